// Entering a finished session's result into the score image: the monthly
// top and worst tables, the all-time records (not in fake mode) and the sums.
#pragma once

#include <string>

// "%2d:%2.2d, %2d%s" of a local time: hour, minute, day and its suffix.
std::string result_date_text(int hour, int minute, int day);
const char* day_suffix(int day);

// Changes score_file in memory only; the caller saves.
void record_session();

// held + result, kept within the 32-bit range.
int32_t saturated_sum(int32_t held, int32_t result);

// The locked part of the update at the end of a session: with the scores
// locked against other nodes, reload the file, record the result and save
// it. With the league configured it also counts the session in the league's
// month (count_month_session). The lock covers this and nothing else.
void save_session_result();

// The whole update at the end of a session with a played hand:
// save_session_result, then, with the lock let go, the files made from the
// score file (publish_scores: both bulletins; announced before the save).
void store_session_result();

// How many sessions store_session_result has stored in this call.
extern int sessions_stored;
