// The score file's tables as one JSON object, for a BBS's web page: the
// month's top and worst tables, the records of all time and the sums, with
// names and dates as UTF-8. The fields are listed in the README
// ("Score tables for a web page").
#pragma once

#include <string>

#include "scores/score_file.h"

// The year (since 1900) of the month the tables stand for: the year of the
// monthly reset that started them, or -1 when the reset time is of another
// month (a file that never had one).
int year_of_tables(const ScoreFile& image);

// The object alone, as the text of a document ending in a line feed.
std::string scores_json(const ScoreFile& image);
