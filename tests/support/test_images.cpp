/*
 * Fills score tables, board images and league records from plain arguments, so that a test can
 * state one in a line.
 */
#include "test_images.h"

#include <cstring>

void put_text(char* field, size_t size, const std::string& text) {
    std::memset(field, 0, size);
    // A text as long as the field or longer leaves no closing zero: with size 4, "ABCDE" is stored
    // as "ABCD".
    std::memcpy(field, text.data(), text.size() < size ? text.size() : size);
}

// slot indexes four parallel arrays, whose entries at that index together make one place, so it
// must lie within them.
void put_place(ScoreTable& table, int slot, const std::string& name, int32_t result, const std::string& date,
               uint8_t game) {
    put_text(table.name[slot], sizeof table.name[slot], name);
    table.result[slot] = result;
    put_text(table.date[slot], sizeof table.date[slot], date);
    table.game[slot] = game;
}

ScoreFile new_board_image(int32_t reset_time, int16_t month) {
    // The empty braces value-initialise the image, so that fields not set below start out defined.
    ScoreFile image{};
    image.version = 1;
    image.reset_time = reset_time;
    image.month = month;
    return image;
}

FtnAddress ftn(uint16_t zone, uint16_t net, uint16_t node, uint16_t point) {
    FtnAddress a;
    a.zone = zone;
    a.net = net;
    a.node = node;
    a.point = point;
    return a;
}

LeagueBoardLine board_line(const FtnAddress& at, const std::string& name, uint32_t sessions, int32_t result) {
    LeagueBoardLine line;
    line.address = at;
    line.board = name;
    line.sessions = sessions;
    line.result = result;
    return line;
}

LeagueEntry league_entry(const std::string& name, const std::string& board, int32_t result, uint8_t game,
                         const std::string& date, const FtnAddress& at) {
    LeagueEntry e;
    e.name = name;
    e.board = board;
    e.address = at;
    e.result = result;
    e.game = game;
    e.date = date;
    return e;
}
