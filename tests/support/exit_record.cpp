/*
 * Passes the last state of a program that exits to the test that outlives it. record_at_exit
 * registers write_record, which runs in the exiting process and writes clocks, sent bytes and
 * screens to a file; read_exit_record takes them back in the same order, so the two must change
 * together.
 */
#include "exit_record.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/clock.h"
#include "sysop/console.h"

namespace {

// An exit handler takes no arguments, so its input is kept here; the driver must still exist when
// the program exits.
const ScriptedDriver* recorded_driver = nullptr;
std::string record_path;
// Starts as a full blank screen, so the record has its whole length even if no long pause came.
std::string paused_screen(CONSOLE_WIDTH * CONSOLE_HEIGHT, ' ');

void write_record() {
    std::ofstream out(record_path, std::ios::binary);
    const std::string sent = recorded_driver ? recorded_driver->line.output() : "";
    out << clock_current().now_ms() / 1000 << "\n" << clock_current().monotonic_ms() << "\n" << (recorded_driver ? recorded_driver->line.closes : 0) << "\n"
        << sent.size() << "\n";
    out.write(sent.data(), static_cast<std::streamsize>(sent.size()));
    for (int row = 1; row <= CONSOLE_HEIGHT; ++row) out << console_row_text(local_console, row);
    out << paused_screen;
}

}  // namespace

void record_at_exit(const ScriptedDriver* driver, const std::string& path) {
    recorded_driver = driver;
    record_path = path;
    std::atexit(write_record);
}

ExitRecord read_exit_record(const std::string& path) {
    ExitRecord record;
    std::ifstream in(path, std::ios::binary);
    if (!in) return record;
    size_t length = 0;
    in >> record.clock_seconds >> record.monotonic_ms >> record.line_closes >> length;
    // Skips the newline after the length; the sent bytes begin right behind it and may hold
    // newlines themselves.
    in.get();
    record.sent.resize(length);
    in.read(record.sent.data(), static_cast<std::streamsize>(length));
    for (std::string& row : record.local) {
        row.resize(CONSOLE_WIDTH);
        in.read(row.data(), CONSOLE_WIDTH);
    }
    for (std::string& row : record.paused) {
        row.resize(CONSOLE_WIDTH);
        in.read(row.data(), CONSOLE_WIDTH);
    }
    // A short read fails the stream, so a record that was cut off counts as not found.
    record.found = static_cast<bool>(in);
    return record;
}

void RecordingClock::sleep_ms(int wait) {
    if (wait >= 1000) {
        paused_screen.clear();
        for (int row = 1; row <= CONSOLE_HEIGHT; ++row) paused_screen += console_row_text(local_console, row);
    }
    SetClock::sleep_ms(wait);
}
