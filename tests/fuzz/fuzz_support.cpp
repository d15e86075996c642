#include "fuzz_support.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "bbs/bbs_state.h"
#include "bbs/configuration.h"
#include "door/door_kit.h"
#include "door/product_info.h"
#include "game/game_rules.h"
#include "platform/line_choice.h"
#include "scores/score_file.h"

const std::string& fuzz_folder() {
    static const std::string folder = [] {
        char pattern[] = "/tmp/vtr-keno-fuzz-XXXXXX";
        const char* made = mkdtemp(pattern);
        std::string path = made ? made : "/tmp";
        if (chdir(path.c_str()) != 0) std::perror("chdir");
        // Removed at exit; the handler keeps its own copy of the name, as the
        // static string may be gone by then.
        static char to_remove[sizeof pattern];
        if (made) {
            std::memcpy(to_remove, pattern, sizeof pattern);
            std::atexit([] {
                std::error_code ignored;
                std::filesystem::remove_all(to_remove, ignored);
            });
        }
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
    std::remove((fuzz_folder() + "/VTR-KENO.LOG").c_str());
}
