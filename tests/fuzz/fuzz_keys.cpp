// The caller's key stream through a whole call: start-up, the main menu and
// its screens, fake mode, the game screen with marking, the wager and hands
// of all three games, the Extra Ball offer, the quit question, and the
// sysop's hot keys and chat on the local keyboard.
//
// The first two bytes shape the call; the rest are keys. A key byte is the
// caller's, except that 0xFF takes the byte after it as a sysop key. When
// the keys run out the caller hangs up. Every call must end in door_exit
// (exit code 1): the platform's exit hook brings the end back here, and any
// other exit code (a fatal error) is a crash.
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>

#include "bbs/configuration.h"
#include "core/door_main.h"
#include "door/door_exit.h"
#include "door/door_process.h"
#include "door/key_input.h"
#include "fuzz_support.h"
#include "platform/clock.h"
#include "platform/scripted_driver.h"

namespace {

constexpr int64_t START_TIME = 1772457342;  // 2026-03-02 13:15:42 UTC
constexpr size_t EXITINFO_EVENT_HOURS = 401;  // "HH:MM" in the 1493-byte layout
constexpr size_t EXITINFO_SIZE = 1493;

struct CallEnded {
    int code;
};

// The sysop's keys a byte after 0xFF stands for; other values are typed
// characters (for a chat).
constexpr uint8_t sysop_scans[] = {KEY_ALT_C, KEY_ALT_K, KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT};

ScriptedDriver driver;
SetClock fuzz_clock;

// The caller hangs up once every key has been read.
void hang_up_when_done() {
    if (driver.line.typed.empty() && driver.keyboard.keys.empty()) driver.line.carrier_up = false;
}

void end_of_call(int code) {
    if (code != EXIT_CODE_DOOR) {
        std::fprintf(stderr, "the call ended with exit code %d, not through door_exit\n", code);
        std::abort();
    }
    throw CallEnded{code};
}

void write_call_files(uint8_t shape, uint8_t minutes) {
    const bool ansi = shape & 1;
    const bool remote = shape & 2;
    static const char* const banks[] = {"OFF", "VTR", "THE_BANK", "OFF"};
    std::string config = "DORINFO_FILE DORINFO1.DEF\r\nEXITINFO_FILE EXITINFO.BBS\r\nBBS_VERSION 1\r\n"
                         "DOOR_PATH .\r\nANSI_SCORE_FILE VTR-KENO.ANS\r\nASCII_SCORE_FILE VTR-KENO.ASC\r\n"
                         "BANK_PATH .\r\nMINIMUM_BET 1\r\nMAXIMUM_BET 10\r\nSYSOP_CONSOLE OFF\r\n";
    config += std::string("BANK_TYPE ") + banks[(shape >> 2) & 3] + "\r\n";
    config += std::string("FAKE_PLAY ") + (shape & 16 ? "OFF" : "ON") + "\r\n";
    fuzz_file("VTR-KENO.CFG", config);

    const std::string dorinfo = std::string("Fuzz Board\r\nPat\r\nSysop\r\n") + (remote ? "COM1" : "COM0") +
                                "\r\n19200 BAUD,N,8,1\r\n0\r\nFuzz\r\nCaller\r\nNowhere\r\n" + (ansi ? "1" : "0") +
                                "\r\n100\r\n" + std::to_string(1 + minutes % 90) + "\r\n";
    fuzz_file("DORINFO1.DEF", dorinfo);

    // The next event somewhere in the coming hour, or none.
    std::string exitinfo(EXITINFO_SIZE, '\0');
    if (shape & 32) {
        char event[6];
        std::snprintf(event, sizeof event, "%02d:%02d", 13 + (minutes / 45) % 2, 15 + minutes % 45);
        exitinfo.replace(EXITINFO_EVENT_HOURS, 5, event);
    }
    fuzz_file("EXITINFO.BBS", exitinfo);
}

void script_keys(const uint8_t* data, size_t size) {
    driver.line = ScriptedLine{};
    driver.keyboard = ScriptedKeyboard{};
    for (size_t at = 0; at < size; ++at) {
        if (data[at] != 0xFF || at + 1 == size) {
            driver.line.typed.push_back(data[at]);
            continue;
        }
        const uint8_t key = data[++at];
        if (key < sizeof sysop_scans)
            driver.keyboard.press_scan(sysop_scans[key]);
        else
            driver.keyboard.keys.push_back(key);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    fuzz_reset_state();
    write_call_files(data[0], data[1]);
    script_keys(data + 2, size - 2);
    driver.install();
    fuzz_clock.set(START_TIME);
    clock_use(&fuzz_clock);
    platform_idle_hook = hang_up_when_done;
    platform_exit_hook = end_of_call;

    CommandLine command_line;
    command_line.config_file = fuzz_folder() + "/VTR-KENO.CFG";
    try {
        start_up(command_line);
        main_loop();
    } catch (const CallEnded&) {
    }
    platform_exit_hook = nullptr;
    platform_idle_hook = nullptr;
    clock_use(nullptr);
    return 0;
}
