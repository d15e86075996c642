// What a door that ended in a death test's child sent and showed: the child
// writes it to a file as the program exits, the test reads it afterwards.
#pragma once

#include <cstdint>
#include <string>

#include "platform/clock.h"
#include "platform/scripted_driver.h"

struct ExitRecord {
    bool found = false;
    int64_t clock_seconds = 0;  // the wall clock when the program ended
    int64_t monotonic_ms = 0;   // and the monotonic clock
    std::string sent;           // everything transmitted to the caller
    std::string local[25];      // the local screen's rows
    int line_closes = 0;        // times the driver was closed
    std::string paused[25];     // the local screen when the program last paused a second or more
};

// A set clock that notes the local screen whenever the program pauses for a
// second or more (the shutdown's message pause), for the exit record.
struct RecordingClock : SetClock {
    void sleep_ms(int wait) override;
};

// Call inside the death test's statement, before the door runs.
void record_at_exit(const ScriptedDriver* driver, const std::string& path);
ExitRecord read_exit_record(const std::string& path);
