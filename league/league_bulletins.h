// The league bulletins, LEAGUE_ANSI_FILE and LEAGUE_ASCII_FILE (each only
// when set): the League Standings screen's pages with every board, for the
// BBS to show. Each is written whole as a new file renamed into place, as
// the score bulletins are.
#pragma once

#include <string>

#include "league/league_view.h"

// The bulletin's bytes before the text-mode write (ansi: with colours).
std::string league_bulletin_text(const LeagueView& view, bool ansi);

// Writes the configured bulletins from the view; one that cannot be
// written is skipped with a line in the log.
void write_league_bulletins(const LeagueView& view);

// The standings shown may have changed (a session ended, a sync took new
// ones): everything that shows them is made anew from the league's state.
// The one place that does so.
void league_standings_changed();
