/*
 * Compares the minutes left, read once on entry, with three limits and shows a warning for each
 * limit whose flag in door_kit is still 0. A warning waits for a key, sets its flag and then puts
 * back the caller's prompt bar.
 */
#include "door/time_warnings.h"

#include "door/door_kit.h"
#include "door/door_output.h"
#include "door/key_input.h"
#include "door/prompt_bar.h"

namespace {

void show_warning(int column, const char* text, int& flag, int prompt) {
    ansi_colour(31);
    show_prompt_bar(PROMPT_CLEAR);
    ansi_goto(column, 22);
    door_printf("%s", text);
    uint8_t key = 0;
    door_getkey(key);
    flag = 1;
    show_prompt_bar(PROMPT_CLEAR);
    show_prompt_bar(prompt);
}

}  // namespace

void time_warnings(int prompt) {
    const int32_t left = minutes_left();
    const int32_t to_event = minutes_to_event();
    if (door_kit.control[DC_EVENT_ACTIVE] && to_event < 7 && !door_kit.warned_event)
        show_warning(8, "Less Than 7 Minutes Remaining Until a BBS event.  Press Any Key.", door_kit.warned_event,
                     prompt);
    // The range starts at 5 so the two time warnings never overlap: a caller first seen with 4
    // minutes gets just the later one.
    if (left >= 5 && left <= 9 && !door_kit.warned_10) {
        show_warning(16, "Less Than 10 Minutes Remaining.  Press Any Key.", door_kit.warned_10, prompt);
        return;
    }
    if (left < 5 && !door_kit.warned_5)
        show_warning(16, "Less Than 5 Minutes Remaining.  Press Any Key.", door_kit.warned_5, prompt);
}
