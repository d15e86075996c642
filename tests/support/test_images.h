// Score images and league views as the unit tests build them, field by
// field, for the writers that show them (JSON, the web page).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "league/league_file.h"
#include "scores/score_file.h"

// A fixed text field set to the text, cut at the field's size, the rest zero.
void put_text(char* field, size_t size, const std::string& text);
void put_place(ScoreTable& table, int slot, const std::string& name, int32_t result, const std::string& date,
               uint8_t game);

// An image of a board with nothing recorded yet, its tables started at
// reset_time in month (0 .. 11).
ScoreFile new_board_image(int32_t reset_time, int16_t month);

FtnAddress ftn(uint16_t zone, uint16_t net, uint16_t node, uint16_t point = 0);
LeagueBoardLine board_line(const FtnAddress& at, const std::string& name, uint32_t sessions, int32_t result);
// An entry of the hub's tables; at is the address of the caller's board
// (what tells this board's own callers from the others).
LeagueEntry league_entry(const std::string& name, const std::string& board, int32_t result, uint8_t game,
                         const std::string& date, const FtnAddress& at = {});
