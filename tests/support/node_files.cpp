/*
 * Writes the drop files and configuration a node folder needs and reads numbers back from what the
 * door leaves. Text files go through dos_text; the binary ones are built as whole images in
 * memory, with zero in all fields not set.
 */
#include "node_files.h"

#include <cstdint>
#include <cstdio>
#include <ctime>

#include "scores/score_file.h"

std::string dos_text(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

int int16_at(const std::string& bytes, size_t offset) {
    // -99999 lies outside the 16-bit range, so no stored number can be taken for it; the bytes FF
    // FF give -1.
    if (bytes.size() < offset + 2) return -99999;
    return static_cast<int16_t>(static_cast<uint8_t>(bytes[offset]) | (static_cast<uint8_t>(bytes[offset + 1]) << 8));
}

std::string event_far_away() {
    time_t now = time(nullptr) - 60;
    tm local{};
    localtime_r(&now, &local);
    char text[8];
    std::snprintf(text, sizeof text, "%02d:%02d", local.tm_hour, local.tm_min);
    return text;
}

std::string this_months_scores(int32_t month_profit) {
    ScoreFile image{};
    image.version = 1;
    const time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    // tm_mon counts from 0, so January is stored as 0.
    image.month = static_cast<int16_t>(local.tm_mon);
    image.reset_time = static_cast<int32_t>(now);
    image.month_profit = month_profit;
    // The struct's memory is the file's content, byte for byte.
    return std::string(reinterpret_cast<const char*>(&image), sizeof image);
}

void NodeFiles::write_config(const std::vector<std::string>& extra) {
    std::vector<std::string> lines = {"DORINFO_FILE DORINFO1.DEF", "EXITINFO_FILE EXITINFO.BBS", "BBS_VERSION 1",
                                      "DOOR_PATH ."};
    lines.insert(lines.end(), extra.begin(), extra.end());
    write_file(node.file("VTR-KENO.CFG"), dos_text(lines));
}

void NodeFiles::write_dorinfo(const std::string& graphics, const std::string& minutes, const std::string& port) {
    write_file(node.file("DORINFO1.DEF"), dos_text({"TEST BOARD", "PAT", "SYSOP", port, "38400 BAUD,N,8,1", "0",
                                                    "JOHN", "SMITH", "SPRINGFIELD", graphics, "100", minutes}));
}

void NodeFiles::write_exitinfo(const std::string& event, int used, int allowed) {
    std::string image(1493, '\0');
    // The event must be exactly five characters, as in "23:59": another length would shift what
    // follows, the minutes allowed at 435 included.
    image.replace(401, 5, event);
    // Only one byte is set for each count, so minutes must lie between 0 and 255.
    image[EXITINFO_USED] = static_cast<char>(used);
    image[EXITINFO_ALLOWED] = static_cast<char>(allowed);
    write_file(node.file("EXITINFO.BBS"), image);
}
