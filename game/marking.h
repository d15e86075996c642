// The two preparation commands of the game screen: marking the spots to
// play, and setting the minutes wagered per hand. Both work on the prompt
// line and leave the board on screen.
#pragma once

void mark_spots();
void change_bet();
