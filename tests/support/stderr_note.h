// The settings that preload tests/preload/stderr_note.cpp into a door (see
// there): for DoorProcess::Options::env, in the end-to-end tests.
#pragma once

#include <string>
#include <vector>

constexpr char STDERR_NOTE[] = "A NOTE ON STANDARD ERROR";

inline std::vector<std::string> stderr_note_env() {
    // A checker's runtime that must come first is told the preload is meant.
    return {"LD_PRELOAD=" VTR_STDERR_NOTE_LIBRARY, "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"};
}
