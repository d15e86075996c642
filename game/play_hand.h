// One hand: the checks, the stake, the draw and its reveal, the Wild Ball
// and Extra Ball variations, the payout credited as online time, and the
// hand booked in the session totals.
#pragma once

#include <cstdint>

constexpr int EXTRA_BALL_PAUSE_MS = 500;  // between the two extra balls

void play_hand();

// A stake the host would not take if it were lost (see
// minutes_the_host_can_take) is refused with the one message that says what
// is left to lose ("Bet refused: only 5 minutes left in your minute bank.
// Press Any Key.", refused naming what was refused), after which one key is
// waited for. False, with nothing shown, when the host takes the stake or in
// fake play.
bool refuse_stake_beyond_the_host(int32_t stake, const char* refused);
