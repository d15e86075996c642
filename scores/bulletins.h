// The month's top and worst five as two bulletins for the BBS to show: a
// plain text file and an ANSI colour file with the same text.
#pragma once

#include <string>

#include "scores/score_file.h"

// The text of one bulletin made from a score image, before text mode turns
// each line feed into CR LF.
std::string bulletin_text(const ScoreFile& image, bool ansi);

// Both bulletins made from the image, each replaced whole. A bulletin that
// cannot be written is skipped with a line in the log; false when one was.
bool write_bulletins(const ScoreFile& image);
