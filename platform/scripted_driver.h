// A driver for tests: the caller's keys and the sysop's keys are queued
// beforehand, what the door sends is recorded, and the carrier can be
// dropped at any moment.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "platform/fossil_driver.h"

struct ScriptedLine : SerialLine {
    std::deque<uint8_t> typed;  // bytes the caller will type
    std::string sent;           // bytes that reached the caller (flushed)
    std::string queued;         // bytes transmitted, not yet flushed
    bool carrier_up = true;
    int carrier_after = -1;     // the carrier drops once this many more bytes are transmitted (-1: never)
    int flushes = 0;            // flushes that had something to send
    int closes = 0;             // times the driver was closed

    void type(std::string_view bytes) {
        for (char ch : bytes) typed.push_back(static_cast<uint8_t>(ch));
    }
    // Everything transmitted so far, flushed or not.
    std::string output() const { return sent + queued; }

    void transmit(uint8_t byte) override {
        queued.push_back(static_cast<char>(byte));
        if (carrier_after > 0 && --carrier_after == 0) carrier_up = false;
    }
    void flush() override {
        if (queued.empty()) return;
        sent += queued;
        queued.clear();
        ++flushes;
    }
    int peek() override { return typed.empty() ? -1 : typed.front(); }
    int receive() override {
        if (typed.empty()) return -1;
        int byte = typed.front();
        typed.pop_front();
        return byte;
    }
    bool carrier() override { return carrier_up; }
    void close() override {
        flush();
        ++closes;
    }
};

struct ScriptedKeyboard : LocalKeyboard {
    std::deque<uint16_t> keys;  // scan code << 8 | character

    void type(std::string_view text) {
        for (char ch : text) keys.push_back(static_cast<uint8_t>(ch));
    }
    void press_scan(uint8_t scan) { keys.push_back(static_cast<uint16_t>(scan << 8)); }
    int peek() override { return keys.empty() ? -1 : keys.front(); }
    int read() override {
        if (keys.empty()) return -1;
        int key = keys.front();
        keys.pop_front();
        return key;
    }
};

// Both halves, installed in the driver in place of the real line and keyboard.
struct ScriptedDriver {
    ScriptedLine line;
    ScriptedKeyboard keyboard;

    void install() {
        fossil_driver = FossilDriver{};
        fossil_driver.line = &line;
        fossil_driver.keyboard = &keyboard;
        fossil_driver.attached = true;
    }
};
