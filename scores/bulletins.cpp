#include "scores/bulletins.h"

#include <cstdio>
#include <string>

#include "bbs/bbs_state.h"
#include "bbs/data_file.h"
#include "door/error_log.h"
#include "door/game_state.h"
#include "door/product_info.h"
#include "scores/score_file.h"

namespace {

const char* sign_sequence(int32_t minutes) {
    if (minutes > 0) return "\033[32m";
    if (minutes == 0) return "\033[33m";
    return "\033[31m";
}

void table_lines(std::string& out, const ScoreTable& table, bool ansi) {
    for (int slot = 0; slot < SCORE_PLACES_SHOWN; ++slot) {
        if (table.name[slot][0] == 0) continue;
        if (ansi) out += sign_sequence(table.result[slot]);
        char line[200];
        std::snprintf(line, sizeof line, "         %2d      %-20s  %5ld     %s  %s\n\r", slot + 1,
                      field_text(table.name[slot]).c_str(), static_cast<long>(table.result[slot]),
                      field_text(table.date[slot]).c_str(), game_name(table.game[slot]));
        out += line;
    }
}

}  // namespace

std::string bulletin_text(const ScoreFile& image, bool ansi) {
    const char* month = month_name(image.month);
    std::string out = ansi ? "\033[0;40m\033[H\033[J\n\r" : "\f\n\r";
    char line[200];
    if (ansi) out += "\033[1;33m";
    std::snprintf(line, sizeof line, "\n\r                           %s V%s\n\r", product_info.product_name,
                  product_info.product_version);
    out += line;
    if (ansi) out += "\033[34m";
    std::snprintf(line, sizeof line, "              %s %s, %s\n\r", product_info.credit_label, product_info.credit_date,
                  product_info.credit_holder);
    out += line;
    if (ansi) out += "\033[37m";
    out += "      Position   Name                  Winnings    Date\n\r\n\r";
    if (ansi) out += "\033[33m";
    std::snprintf(line, sizeof line, "                   Top 5 Scores for the month of %s\n\r", month);
    out += line;
    table_lines(out, image.top_table, ansi);
    if (ansi) out += "\033[33m";
    std::snprintf(line, sizeof line, "\n\r                  Worst 5 Scores for the month of %s\n\r", month);
    out += line;
    table_lines(out, image.worst_table, ansi);
    if (ansi) out += "\033[0;37m";
    return out;
}

namespace {

// Written as a new file renamed into place: a BBS showing the bulletin at
// this moment sees the old one or the new one, never half of it. The folder
// is not flushed: a crash may leave the old one, whole, which the next
// node to publish finds (score_publish.h).
// A bulletin that cannot be written is skipped, with a line in the log.
bool write_bulletin(const ScoreFile& image, const std::string& path, bool ansi) {
    DosFile* file = open_data_file(OPEN_WRITE_TEXT, path, path, false);
    if (file) {
        dos_write(file, bulletin_text(image, ansi));
        if (dos_close_whole(file) == 0) return true;
    }
    report_error(ERROR_WARNING, log_file_name, "Can't write the score bulletin %s", path.c_str());
    return false;
}

}  // namespace

bool write_bulletins(const ScoreFile& image) {
    const bool ascii = write_bulletin(image, bbs.ascii_bulletin_path, false);
    const bool ansi = write_bulletin(image, bbs.ansi_bulletin_path, true);
    return ascii && ansi;
}
