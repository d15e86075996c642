// One complete draw for the current game type: 20 distinct balls, or 22 in
// the Extra Ball game, where the last two are held back for sale.
#pragma once

void draw_balls();
