// The league's standings as one JSON object, for a BBS's web page (vtr-keno
// --league-json): the league, this board, when the standings were received,
// every board's month ranked, the league's top ten and worst ten, and last
// month's final standing. Texts from other boards are made printable first
// and come out as UTF-8. The fields are listed in the README ("Score tables
// for a web page").
#pragma once

#include <string>

#include "league/league_view.h"

std::string league_json(const LeagueView& view);
