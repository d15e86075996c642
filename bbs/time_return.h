// Handing the caller's new time back to the BBS at the end of the call, the
// way the configuration says (TIME_RETURN):
//
//   EXITINFO  EXITINFO.BBS, minutes used and allowed, as the BBS reads it
//   DOOR_SYS  line 42 of the call's DOOR.SYS (the caller's time credits)
//             gets the minutes won or lost, never below 0. The file is
//             read again at the end of the call under a lock that other
//             doors handing back to it wait for, so two calls on one
//             DOOR.SYS add up; one over 1 MiB is left alone
//   MODUSER   MODUSER.DAT beside the drop file: the minutes won or lost on
//             line 9, nothing else changed
//   NONE      nothing: the minutes count for this call only
//
// Minutes won or lost are the change of the caller's time during the call.
// Minutes beyond an event that the door took without banking them are not
// taken from the caller's stored time: the host ends the call at its event.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The minutes won (positive) or lost in this call.
int32_t minutes_won_in_call();

// What a loss can cost the caller where the time goes back. With
// TIME_RETURN DOOR_SYS the host takes a loss only out of line 42 (the
// caller's minute bank) and never takes it below 0: a loss beyond the bank
// would be lost at the door and never at the host. So the caller may lose
// no more than line 42 as read at start-up plus the minutes won so far in
// the call; a wager that could lose more is refused. The other ways hand
// back whatever the door counted, so there the answer is NO_LOSS_LIMIT.
constexpr int32_t NO_LOSS_LIMIT = INT32_MAX;
int32_t minutes_the_host_can_take();

// Line 42 as the loss limit reads it at start-up. A value that the
// hand-back could not change (not a whole number within 64 bits: the file is
// then left as it is, so the host takes nothing) counts as 0, and so does a
// negative one (the host never takes its bank below 0): no minute the host
// would not take is ever put at stake. A value beyond 32 bits is as good as
// no limit, and is kept as it is.
int64_t door_sys_credits_at_start(std::string_view line_42);

// Hand the time back; a failure is logged. Returns 0 on success (or when
// nothing goes back), 1 when the time could not go back.
int hand_time_back();

// Change line 42 (the time credits) of a DOOR.SYS text by the minutes won or
// lost, never below 0; every other byte as it was. False, with the text
// untouched, when the file has no line 42 or its value is not a plain
// decimal number within 64 bits, or the sum would not be (the door hands
// back nothing rather than a number the host never wrote).
bool door_sys_add_credits(std::string& text, int32_t minutes_won);

// The text as door_sys_add_credits leaves it.
std::string door_sys_with_credits(const std::string& text, int32_t minutes_won);

// The MODUSER.DAT text that adds the minutes won (or takes the minutes lost).
std::string moduser_text(int32_t minutes_won);

// MODUSER.DAT beside the drop file.
std::string moduser_path();
