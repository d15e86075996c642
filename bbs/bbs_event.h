// The BBS's next event: a time of day from EXITINFO or DOOR.SYS, due today
// or, once that minute has passed, tomorrow. The call ends when it comes.
#pragma once

#include <string_view>

// A time of day "HH:MM": two numbers of two digits (or a blank and a digit)
// with one character between. Anything else, the zero bytes some hosts
// write included, holds no time.
bool parse_event_time(std::string_view text, int& hour, int& minute);

// The event at hour:minute becomes the door kit's event.
void schedule_event(int hour, int minute);

// BBS_EVENT over what the drop file and EXITINFO gave: no event at all, or
// the sysop's daily event in place of theirs. Called once both are read.
void apply_event_setting();
