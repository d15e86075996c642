// The fixture of the door's unit tests: every subsystem's state reset, a
// scripted driver in place of the line and the keyboard, a set clock that
// moves only when the door waits, and the local screen blank.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "ansi_screen.h"
#include "exit_record.h"
#include "platform/clock.h"
#include "platform/scripted_driver.h"
#include "scratch_dir.h"
#include "sysop/console.h"

// 2026-03-02 13:15:42 UTC, a Monday.
constexpr int64_t TEST_START_TIME = 1772457342;
// The monotonic clock's second at the same moment.
constexpr int32_t TEST_START_MONOTONIC = SET_CLOCK_MONOTONIC_START_MS / 1000;

// Puts every subsystem's state back as at program start.
void reset_all_state();

class DoorTest : public ::testing::Test {
  protected:
    ScriptedDriver driver;
    RecordingClock clock;

    void SetUp() override;
    void TearDown() override;

    // The control words start-up sets, and a call on the given port with
    // the given minutes left. Port 0 is a local call.
    void begin_call(int com_port = 1, bool ansi = true, int minutes = 60);

    std::string sent() const { return driver.line.output(); }
    void forget_sent() {
        driver.line.sent.clear();
        driver.line.queued.clear();
    }
    // The caller's screen after everything sent so far.
    AnsiScreen caller_screen() const;
    // A row of the local screen (screen coordinates: row 1 is the title).
    std::string local_row(int screen_row) const { return console_row_text(local_console, screen_row); }
    const ConsoleCell& local_cell(int col, int screen_row) const {
        return console_cell(local_console, col, screen_row);
    }
};

// A door test run in a node folder of its own, the current folder while it runs.
class NodeTest : public DoorTest {
  protected:
    ScratchDir dir;
    InDirectory here{dir.path};
    std::string record = dir.file("exit.record");  // for record_at_exit
    std::string log() const { return read_file(dir.file("VTR-KENO.LOG")); }
};

// How often what stands in text.
int count_of(const std::string& text, const std::string& what);
