// One hand: the checks, the stake, the draw and its reveal, the Wild Ball
// and Extra Ball variations, the payout credited as online time, and the
// hand booked in the session totals.
#pragma once

constexpr int EXTRA_BALL_PAUSE_MS = 500;  // between the two extra balls

void play_hand();
