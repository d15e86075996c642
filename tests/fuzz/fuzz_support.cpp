#include "fuzz_support.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "bbs/bbs_state.h"
#include "bbs/configuration.h"
#include "core/fake_mode.h"
#include "door/door_kit.h"
#include "door/product_info.h"
#include "game/game_rules.h"
#include "line/line_choice.h"
#include "scores/score_file.h"
#include "sysop/console.h"

const std::string& fuzz_folder() {
    static const std::string folder = [] {
        // Memory-backed when there is such a folder: the door flushes every
        // file it replaces, which a disk would make the slowest part of a run.
        const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        static char pattern[64];
        std::snprintf(pattern, sizeof pattern, "%s/vtr-keno-fuzz-XXXXXX", base);
        const char* made = mkdtemp(pattern);
        std::string path = made ? made : "/tmp";
        if (chdir(path.c_str()) != 0) std::perror("chdir");
        // Removed at exit, by the name in static storage (the string may be
        // gone by then).
        if (made)
            std::atexit([] {
                std::error_code ignored;
                std::filesystem::remove_all(pattern, ignored);
            });
        product_info_unscramble();
        return path;
    }();
    return folder;
}

std::string fuzz_file(const std::string& name, std::string_view bytes) {
    const std::string path = fuzz_folder() + "/" + name;
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return path;
}

void fuzz_reset_state() {
    fuzz_folder();
    door_kit = DoorKit{};
    bbs = BbsState{};
    game = GameState{};
    score_file = ScoreFile{};
    line_choice = LineChoice{};
    config_keywords.clear();
    fake_mode_state = FakeModeState{};
    console_reset(local_console);
    setenv("TZ", "UTC", 1);
    tzset();
    std::remove((fuzz_folder() + "/VTR-KENO.LOG").c_str());
}
