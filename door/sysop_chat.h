// The sysop breaks in for a chat with the caller. With ANSI the screen is
// split: the sysop's lines in the upper half, the caller's in the lower. The
// sysop's ESC ends it.
#pragma once

void sysop_chat();
