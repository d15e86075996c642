#include "door/door_exit.h"

#include <cstdint>

#include "door/door_control.h"
#include "door/door_output.h"
#include "door/door_process.h"
#include "door/driver_control.h"
#include "door/prompt_bar.h"
#include "door/status_line.h"

DoorExitSteps door_exit_steps;

namespace {

constexpr int REASON_PAUSE_MS = 2000;

struct ExitReason {
    uint8_t word;
    int column;
    const char* text;
};

// In the order they are looked at.
constexpr ExitReason exit_reasons[] = {
    {DC_EXIT_TIME_UP, 27, "Your BBS Time Has Expired."},
    {DC_EXIT_EVENT, 25, "A BBS Event has been reached."},
    {DC_EXIT_INACTIVE, 27, "Exiting Due To Inactivity."},
    {DC_EXIT_CARRIER, 24, "Exiting - User dropped carrier."},
};

[[noreturn]] void finish() {
    if (door_exit_steps.hand_time_back) door_exit_steps.hand_time_back();
    local_screen_reset();
    fossil_deinit();
    platform_exit(EXIT_CODE_DOOR);
}

}  // namespace

void door_exit() {
    ansi_colour(1);
    ansi_colour(31);
    ansi_goto(1, 22);
    ansi_clear_eol();

    for (const ExitReason& reason : exit_reasons) {
        if (!door_control(DC_QUERY, reason.word)) continue;
        if (reason.word == DC_EXIT_CARRIER) door_control(0, DC_REMOTE_OUT);
        show_prompt_bar(PROMPT_CLEAR);
        ansi_goto(reason.column, 22);
        door_printf("%s", reason.text);
        // The reason stands for two seconds where someone can read it: the
        // caller, unless the caller is gone, or the sysop's screen. After a
        // hang-up in a call nobody watches, the node is freed at once.
        if (reason.word != DC_EXIT_CARRIER || platform_screen_watched())
            platform_pause(REASON_PAUSE_MS);
        else
            platform_flush();
        finish();
    }
    if (door_exit_steps.settle_event) door_exit_steps.settle_event();
    finish();
}
