// One-time warnings on the prompt line as the BBS event or the end of the
// caller's time comes near. The menu loops call it before each key read.
#pragma once

// prompt: the prompt-bar variant of the calling screen, drawn again afterwards.
void time_warnings(int prompt);
