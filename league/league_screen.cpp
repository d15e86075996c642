/*
 * Builds the league standings as pages of coloured lines, then shows them one at a time. Building
 * and showing are separate, so the page builder can also serve output that is not a screen. Each
 * page starts with the same title lines; texts taken from the view pass through league_printable
 * before they are formatted, and the line helpers cut at 79 columns. Ranking yields indexes, so
 * the view is never changed.
 */
#include "league/league_screen.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <tuple>

#include "door/door_output.h"
#include "door/game_state.h"
#include "door/key_input.h"
#include "platform/clock.h"
#include "scores/score_file.h"
#include "scores/score_screens.h"

namespace {

constexpr size_t LINE_MAX_COLUMNS = 79;  // never the 80th: a terminal would wrap

std::string formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Cut twice: vsnprintf stops at 255 characters and still ends the text, then the resize brings it
// down to the 79 columns.
std::string formatted(const char* format, ...) {
    char buffer[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    std::string text = buffer;
    if (text.size() > LINE_MAX_COLUMNS) text.resize(LINE_MAX_COLUMNS);
    return text;
}

std::string centred(const std::string& text) {
    const size_t shown = std::min(text.size(), LINE_MAX_COLUMNS);
    // A text of 20 gets 30 spaces before it. At 78 it gets one and at 79 none, so the result stays
    // within 79 columns.
    return std::string((80 - shown) / 2, ' ') + text.substr(0, shown);
}

// "March 2026" for a month of 1..12.
std::string month_text(const LeagueStanding& standing) {
    // The standing counts months from 1 and month_name from 0; a month outside 1 to 12 shows as
    // "?" and is never used as an index.
    const int month = standing.month >= 1 && standing.month <= 12 ? standing.month - 1 : -1;
    return formatted("%s %u", month >= 0 ? month_name(month) : "?", static_cast<unsigned>(standing.year));
}

std::string received_text(int64_t received_at) {
    // The clock call takes 32 bits, so a later time is refused here before the cast could change
    // it.
    if (received_at <= 0 || received_at > INT32_MAX) return "Received at an unknown time";
    const LocalTime at = platform_local_time(static_cast<int32_t>(received_at));
    return formatted("Received %d %s %d, %02d:%02d", at.day, month_name(at.month), 1900 + at.year, at.hour,
                     at.minute);
}

// Adds three lines. With the column heads and the empty line that follow, the first table row is
// the sixth line of the page.
void title(LeaguePage& page, const LeagueView& view, const std::string& second) {
    page.push_back({0, ""});
    std::string head = league_printable(view.league) + " League Standings";
    if (view.has_standing) head += " for " + month_text(view.now);
    page.push_back({33, centred(head)});
    page.push_back({34, centred(second)});
}

std::string board_line(char mark, size_t rank, const LeagueBoardLine& line) {
    // %-30.30s both pads and cuts, so a long board name cannot push the numbers out of their
    // columns.
    return formatted("   %c %4zu   %-30.30s  %8lu   %8ld", mark, rank, league_printable(line.board).c_str(),
                     static_cast<unsigned long>(line.sessions), static_cast<long>(line.result));
}

LeaguePage boards_page(const LeagueView& view, size_t board_rows) {
    LeaguePage page;
    title(page, view, received_text(view.received_at));
    page.push_back({37, formatted("   %c %4s   %-30s  %8s   %8s", ' ', "Rank", "Board", "Sessions", "Result")});
    page.push_back({0, ""});
    const std::vector<size_t> order = league_board_order(view.now);
    // order.size() stands for "no line of this board", since no rank index reaches it.
    size_t own = order.size();
    for (size_t i = 0; i < order.size(); ++i)
        if (league_view_is_own_board(view, view.now.boards[order[i]])) own = i;
    // Over the rows: the first ones, then this board's own when it is not
    // among them, then a line for the rest.
    const bool cut = board_rows != 0 && order.size() > board_rows;
    size_t first = order.size();
    // With 20 boards and 14 rows, a board ranked 4th leaves 13 first rows and "7 more". Ranked
    // 17th, it leaves 12 first rows plus its own, and again "7 more".
    if (cut) first = own < board_rows - 1 ? board_rows - 1 : board_rows - 2;
    for (size_t i = 0; i < order.size(); ++i) {
        if (i >= first && i != own) continue;
        const LeagueBoardLine& line = view.now.boards[order[i]];
        if (i == own)
            page.push_back({36, board_line('*', i + 1, line)});
        else
            page.push_back({sign_colour(line.result), board_line(' ', i + 1, line)});
    }
    if (cut) {
        const size_t shown = own < first ? first : first + 1;
        page.push_back({37, formatted("          ... and %zu more boards", order.size() - shown)});
    }
    return page;
}

LeaguePage table_page(const LeagueView& view, const char* heading, const std::vector<LeagueEntry>& entries) {
    LeaguePage page;
    title(page, view, formatted("%s %s", heading, month_text(view.now).c_str()));
    page.push_back({37, formatted("   %c %2s   %-18s %-16s %7s  %-11s  %s", ' ', "", "Name", "Board", "Result",
                                  "Date", "Game")});
    page.push_back({0, ""});
    const size_t count = std::min(entries.size(), LEAGUE_TABLE_MAX);
    for (size_t i = 0; i < count; ++i) {
        const LeagueEntry& entry = entries[i];
        const bool own = league_view_is_own_entry(view, entry);
        // The columns before the game take 68, which leaves 11 for its name before the cut at 79.
        const std::string text =
            formatted("   %c %2zu   %-18.18s %-16.16s %7ld  %-11.11s  %s", own ? '*' : ' ', i + 1,
                      league_printable(entry.name).c_str(), league_printable(entry.board).c_str(),
                      static_cast<long>(entry.result), league_printable(entry.date).c_str(), game_name(entry.game));
        page.push_back({own ? 36 : sign_colour(entry.result), text});
    }
    return page;
}

}  // namespace

std::vector<size_t> league_board_order(const LeagueStanding& standing) {
    std::vector<size_t> order(standing.boards.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    auto key = [&standing](size_t i) {
        const LeagueBoardLine& b = standing.boards[i];
        // Negated so that an ascending sort puts the largest first; the cast comes before the
        // minus, so the negation is done in 64 bits. Results 500, 500 and -20 with sessions 3, 9
        // and 1 come out as second, first, third.
        return std::make_tuple(-static_cast<int64_t>(b.result), -static_cast<int64_t>(b.sessions), b.address.zone,
                               b.address.net, b.address.node, b.address.point);
    };
    std::stable_sort(order.begin(), order.end(), [&key](size_t a, size_t b) { return key(a) < key(b); });
    return order;
}

std::vector<LeaguePage> league_pages(const LeagueView& view, size_t board_rows) {
    // The other pages read view.now, so without a standing only the title page is built.
    if (!view.has_standing) {
        LeaguePage page;
        title(page, view, "No standings received yet.");
        return {page};
    }
    return {boards_page(view, board_rows), table_page(view, "Top 10 of the league for", view.now.top),
            table_page(view, "Worst 10 of the league for", view.now.worst)};
}

void show_league_standings(const LeagueView& view) {
    for (const LeaguePage& page : league_pages(view, LEAGUE_SCREEN_BOARD_ROWS)) {
        ansi_clear_screen();
        for (const LeagueLine& line : page) {
            // Colour 0 sends no colour code; such lines are empty, so the colour left from the
            // line before does not show.
            if (line.colour != 0) ansi_colour(line.colour);
            door_printf("%s\n\r", line.text.c_str());
        }
        door_printf("\n\r");
        // Waits on each page, the last too, before the next clearing wipes it.
        score_screen_press_any_key();
    }
}
