// The score file read by a program that only reports it (vtr-keno
// --scores-json): one read, nothing written, every fault returned as a
// message rather than ending the program. No lock is needed: a node never
// changes the file in place but renames a whole new one over it, so a read
// sees one node's save or the next, never a mixture.
#pragma once

#include <cstdint>
#include <string>

#include "scores/score_file.h"

// Fills image from VTR-KENO.DAT in door_path (a folder ending in a
// backslash, as the configuration leaves DOOR_PATH), or in the current
// folder when it is not there, as the door itself looks for it. A missing
// or empty file gives the image a new board starts with: empty tables of
// the month of now, no records, sums of 0. False, with the reason in error,
// when the file cannot be read or is damaged: shorter than a whole score
// file, of another version, or with a month outside January to December.
bool read_score_snapshot(const std::string& door_path, int32_t now, ScoreFile& image, std::string& error);

// Where read_score_snapshot finds VTR-KENO.DAT, resolved once as a Linux
// path for a caller that reads it again and again (the league's sync): the
// one in door_path when anything is there under its name, else the one in
// the current folder when anything is there, else the one in door_path (a
// new board's, not made yet).
std::string score_snapshot_path(const std::string& door_path);

// read_score_snapshot of the file at a path resolved already: a missing or
// empty file is a new board's, and anything but a regular file is refused.
bool read_score_snapshot_file(const std::string& path, int32_t now, ScoreFile& image, std::string& error);
