// The shared score file: loaded, a session entered into it, saved and
// published. Its first byte is kept 1, as any other value is the fatal
// "Mangled" error by design.
#include <string>

#include "bbs/bbs_state.h"
#include "fuzz_support.h"
#include "game/game_rules.h"
#include "scores/bulletins.h"
#include "scores/record_session.h"
#include "scores/score_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    fuzz_reset_state();
    std::string image(reinterpret_cast<const char*>(data) + 4, size - 4);
    if (!image.empty()) image[0] = 1;
    bbs.door_path = fuzz_folder() + "/";
    bbs.ansi_bulletin_path = "VTR-KENO.ANS";
    bbs.ascii_bulletin_path = "VTR-KENO.ASC";
    fuzz_file("VTR-KENO.DAT", image);
    load_scores();
    bbs.user_name = "FUZZ CALLER";
    game.session_profit = static_cast<int32_t>(data[0] | (data[1] << 8) | (data[2] << 16) | (data[3] << 24));
    game.game_type = static_cast<uint16_t>(data[0] % 3);
    record_session();
    save_scores();
    write_bulletins(score_file);
    return 0;
}
