/*
 * Builds the whole page as one string, from the head to the footer, with the scores and the league
 * in between if they are given. Each table goes the same way: a heading with an id, open_table()
 * pointing to that id, rows added one by one, and close_table(), which draws the frame around it.
 * The helpers put strings into the markup as they get them, so a text from outside must go through
 * html_text() or league_text() before it reaches a cell or a heading. Nothing is kept from one
 * call to the next.
 */
#include "web/web_page.h"

#include <cstdio>
#include <initializer_list>
#include <vector>

#include "door/game_state.h"
#include "door/product_info.h"
#include "league/league_screen.h"
#include "platform/clock.h"
#include "scores/score_json.h"
#include "scores/score_screens.h"
#include "web/html_text.h"

namespace {

// The screens' colours as the ANSI bulletin shows them (bright, on black),
// by ANSI number: 31 red, 32 green, 33 yellow, 34 blue, 36 cyan, 37 white;
// the frames in the board's grey. The frame's pieces stand in a grid: the
// corners and sides one character wide, the runs and the sides as long as
// the box is wide or tall (what is beyond it hidden), so the frame is
// drawn with the characters themselves in whatever monospace font the
// reader has. A table wider than the screen scrolls inside its frame.
constexpr char PAGE_STYLE[] =
    ":root{color-scheme:dark}"
    "html{background:#000;color:#aaa}"
    "body{margin:0;padding:1em 1ch;font:clamp(13px,3.4vw,16px)/1.25 ui-monospace,\"Cascadia Mono\","
    "\"DejaVu Sans Mono\",Menlo,Consolas,\"Liberation Mono\",monospace;overflow-wrap:anywhere}"
    "main{max-width:86ch;margin:0 auto}"
    "h1,h2,h3,p{margin:0.75em 0 0.25em;font-size:inherit;font-weight:normal;text-align:center}"
    ".box{display:grid;grid-template-columns:1ch minmax(0,1fr) 1ch;width:fit-content;max-width:100%;"
    "margin:0 auto 1em;color:#aaa}"
    ".frame{white-space:pre;line-height:1}"
    ".run,.side{position:relative;overflow:hidden}"
    ".run>span,.side>span{position:absolute;left:0;top:0}"
    ".in{min-width:0;overflow-x:auto}"
    "table{border-collapse:collapse;margin:0.25em 0}"
    "th,td{padding:0 1ch;white-space:pre;text-align:left;font-weight:normal}"
    "thead th{color:#fff}"
    "tbody th{color:#ff5}"
    ".n{text-align:right}"
    ".c31{color:#f55}.c32{color:#5f5}.c33{color:#ff5}.c34{color:#55f}.c36{color:#5ff}.c37{color:#fff}";

// PAGE_STYLE holds the page to 86ch, which this has to exceed. Raise it if that width ever grows
// past it.
constexpr size_t FRAME_RUN = 160;  // wider than any box

// PAGE_STYLE has rules for 31 to 34, 36 and 37. Another number gives a class without a rule, and
// the row stays in the grey of its box.
std::string colour_class(int colour) { return "c" + std::to_string(colour); }

// A frame character: its code page 437 byte as the page's text.
std::string frame_char(char cp437) { return html_text(std::string(1, cp437)); }

// The content framed as the board's box, for content about `lines` lines
// tall (the sides are drawn a good deal longer and cut to the box).
std::string boxed(const std::string& content, size_t lines) {
    std::string run;
    for (size_t i = 0; i < FRAME_RUN; ++i) run += frame_char('\xc4');
    std::string side;
    const std::string bar = frame_char('\xb3');
    // Twice the lines, because a line of the frame is lower than one of the table (line height 1
    // against 1.25). For 2,003 lines of content that makes 4,010 bars, where about 2,504 are
    // needed.
    for (size_t i = 0; i < 2 * lines + 4; ++i) side += bar + "\n";
    // Hidden from screen readers, which would otherwise read out the line characters one by one.
    auto piece = [](const char* kind, const std::string& text) {
        return std::string("<span class=\"frame") + kind + "\" aria-hidden=\"true\">" + text + "</span>";
    };
    // The single character in front gives the grid row its height. The long run is positioned
    // absolutely and takes no room, so it can't widen the box. The sides need no such character,
    // as the content gives their row its height.
    const std::string edge_run = piece(" run", frame_char('\xc4') + "<span>" + run + "</span>");
    const std::string edge_side = piece(" side", "<span>" + side + "</span>");
    // The grid has three columns and fills them in order, so the sequence matters: corner, run,
    // corner, then side, content, side, then corner, run, corner.
    return "<div class=\"box\">" + piece("", frame_char('\xda')) + edge_run + piece("", frame_char('\xbf')) +
           edge_side + "<div class=\"in\">" + content + "</div>" + edge_side + piece("", frame_char('\xc0')) +
           edge_run + piece("", frame_char('\xd9')) + "</div>\n";
}

// A number column has its heading set to the right. Its cells don't take this over: each Cell says
// it for itself.
struct Column {
    const char* heading;
    bool number;
};

struct Cell {
    std::string html;  // already escaped
    bool number = false;
};

// The markup has no end tags until close_table(). The row count serves two ends: it shows whether
// a notice is needed and how tall the frame must be.
struct Table {
    std::string html;
    size_t rows = 0;
};

// The id must be that of a heading on the page, or the table has no name for a screen reader.
// Nothing compares the number of columns with the cells given later, so the two must be kept in
// step by hand.
Table open_table(const char* labelled_by, std::initializer_list<Column> columns) {
    Table table;
    table.html = std::string("<table aria-labelledby=\"") + labelled_by + "\"><thead><tr>";
    for (const Column& column : columns)
        table.html += std::string("<th scope=\"col\"") + (column.number ? " class=\"n\"" : "") + ">" +
                      column.heading + "</th>";
    table.html += "</tr></thead><tbody>";
    return table;
}

// A row in a colour; the first cell is the row's header when row_header.
void table_row(Table& table, int colour, std::initializer_list<Cell> cells, bool row_header = false) {
    table.html += "<tr class=\"" + colour_class(colour) + "\">";
    bool first = true;
    for (const Cell& cell : cells) {
        // A row header is a th, which PAGE_STYLE shows in yellow whatever the colour of its row.
        const char* tag = first && row_header ? "th" : "td";
        table.html += std::string("<") + tag + (first && row_header ? " scope=\"row\"" : "") +
                      (cell.number ? " class=\"n\"" : "") + ">" + cell.html + "</" + tag + ">";
        first = false;
    }
    table.html += "</tr>";
    ++table.rows;
}

// For a table that got no rows, so it is called after the others and before close_table(). The
// column count must be the table's own for the notice to span it. It counts as a row, so the frame
// leaves room for it.
void empty_row(Table& table, size_t columns, const char* text) {
    table.html += "<tr class=\"c37\"><td colspan=\"" + std::to_string(columns) + "\">" + text + "</td></tr>";
    ++table.rows;
}

// The two lines more are for the column headings and the table's margins. To be called once per
// table, as it adds the end tags.
std::string close_table(Table& table) {
    table.html += "</tbody></table>";
    return boxed(table.html, table.rows + 2);
}

// The id must be used once on a page, since the tables are tied to their headings by it.
std::string heading(const char* tag, const char* id, int colour, const std::string& html) {
    return std::string("<") + tag + " id=\"" + id + "\" class=\"" + colour_class(colour) + "\">" + html + "</" +
           tag + ">\n";
}

// Takes 64 bits so that the unsigned session counts and the signed results both fit unchanged.
std::string number(int64_t n) { return std::to_string(n); }

std::string minutes(int32_t n) { return number(n) + (n == 1 || n == -1 ? " minute" : " minutes"); }

// "2 March 2026, 13:15" of a wall-clock time, in a <time> element.
std::string time_element(int32_t at) {
    // The year counts from 1900 and the month from 0, so 126 and 2 stand for March 2026. The
    // machine-readable form needs month + 1, while month_name() takes the month as it is.
    const LocalTime t = platform_local_time(at);
    char iso[40], shown[80];
    std::snprintf(iso, sizeof iso, "%04d-%02d-%02dT%02d:%02d", 1900 + t.year, t.month + 1, t.day, t.hour, t.minute);
    std::snprintf(shown, sizeof shown, "%d %s %d, %02d:%02d", t.day, month_name(t.month), 1900 + t.year, t.hour,
                  t.minute);
    return std::string("<time datetime=\"") + iso + "\">" + html_text(shown) + "</time>";
}

// ---- the score screens

std::string tables_month(const ScoreFile& scores) {
    // A negative year means that none is known, and the month then stands alone.
    const int year = year_of_tables(scores);
    std::string text = month_name(scores.month);
    if (year >= 0) text += " " + std::to_string(1900 + year);
    return html_text(text);
}

std::string score_table(const char* id, const char* title, const ScoreFile& scores, const ScoreTable& places) {
    std::string out = heading("h2", id, 33, std::string(title) + " for the month of " + tables_month(scores));
    Table table = open_table(id, {{"Position", true}, {"Name", false}, {"Winnings", true}, {"Date", false},
                                  {"Game", false}});
    for (int slot = 0; slot < SCORE_PLACES; ++slot) {
        // An empty name marks a free slot. It is skipped and doesn't end the loop, so a place
        // after a gap keeps its own number: slot 4 is still shown as 5.
        if (places.name[slot][0] == 0) continue;
        table_row(table, sign_colour(places.result[slot]),
                  {{number(slot + 1), true},
                   {html_text(field_text(places.name[slot]))},
                   {number(places.result[slot]), true},
                   {html_text(field_text(places.date[slot]))},
                   {html_text(game_name(places.game[slot]))}});
    }
    if (table.rows == 0) empty_row(table, 5, "No scores yet this month.");
    return out + close_table(table);
}

void record_row(Table& table, const char* which, const RecordHolder& record) {
    // Without a name the record's other fields mean nothing, so they are not read.
    if (record.name[0] == 0) {
        table_row(table, 37, {{which}, {"None yet"}, {""}, {""}, {""}}, true);
        return;
    }
    // The date as the statistics screen gives it: the date text, the month, the year.
    std::string date = field_text(record.date) + " " + month_name(record.month) + " " +
                       std::to_string(1900 + static_cast<int>(record.year));
    table_row(table, sign_colour(record.result),
              {{which},
               {html_text(field_text(record.name))},
               {number(record.result), true},
               {html_text(date)},
               {html_text(game_name(record.game))}},
              true);
}

std::string scores_part(const ScoreFile& scores) {
    std::string out = score_table("top", "Top 10 Scores", scores, scores.top_table);
    out += score_table("worst", "Worst 10 Scores", scores, scores.worst_table);

    out += heading("h2", "players", 33, "Players of All Time");
    Table players = open_table("players", {{"Player", false}, {"Name", false}, {"Winnings", true}, {"Date", false},
                                           {"Game", false}});
    record_row(players, "Top", scores.best_ever);
    record_row(players, "Worst", scores.worst_ever);
    out += close_table(players);

    out += heading("h2", "profit", 33, "BBS Profit");
    Table profit = open_table("profit", {{"For", false}, {"Minutes", true}});
    // The month and the total are coloured each by its own sign, so a losing month can stand in
    // red above a green total.
    table_row(profit, sign_colour(scores.month_profit), {{tables_month(scores)}, {minutes(scores.month_profit), true}},
              true);
    table_row(profit, sign_colour(scores.total_profit), {{"All time"}, {minutes(scores.total_profit), true}}, true);
    out += close_table(profit);
    return out;
}

// ---- the league

std::string league_month(const LeagueStanding& standing) {
    // A standing counts its months from 1 and month_name() from 0, so 3 becomes 2, March. The
    // number can come from another board's file, so anything outside 1 to 12 is shown as "?" and
    // never reaches month_name().
    const int month = standing.month >= 1 && standing.month <= 12 ? standing.month - 1 : -1;
    return html_text(std::string(month >= 0 ? month_name(month) : "?") + " " +
                     std::to_string(static_cast<unsigned>(standing.year)));
}

// Another board's text, shown as the league's screens show it, then escaped.
std::string league_text(const std::string& text) { return html_text(league_printable(text)); }

const char* own_mark(bool own) { return own ? "*" : ""; }

std::string boards_table(const char* id, const LeagueView& view, const LeagueStanding& standing) {
    Table table = open_table(id, {{"*", false}, {"Rank", true}, {"Board", false}, {"Sessions", true},
                                  {"Result", true}});
    // The order is a list of indexes into the boards, which stay unsorted themselves. Rank and
    // index are therefore different numbers: the first row may well be boards[7].
    const std::vector<size_t> order = league_board_order(standing);
    for (size_t rank = 0; rank < order.size(); ++rank) {
        const LeagueBoardLine& line = standing.boards[order[rank]];
        const bool own = league_view_is_own_board(view, line);
        // The own board's cyan replaces the colour of its sign, so its result shows a loss by the
        // minus alone.
        table_row(table, own ? 36 : sign_colour(line.result),
                  {{own_mark(own)},
                   {number(static_cast<int64_t>(rank + 1)), true},
                   {league_text(line.board)},
                   {number(line.sessions), true},
                   {number(line.result), true}});
    }
    if (table.rows == 0) empty_row(table, 5, "No boards yet.");
    return close_table(table);
}

std::string entries_table(const char* id, const LeagueView& view, const std::vector<LeagueEntry>& entries) {
    Table table = open_table(id, {{"*", false}, {"Place", true}, {"Name", false}, {"Board", false},
                                  {"Result", true}, {"Date", false}, {"Game", false}});
    // Entries are shown in the order they have, unlike the boards, and a longer list is cut off at
    // the table's limit.
    for (size_t i = 0; i < entries.size() && i < LEAGUE_TABLE_MAX; ++i) {
        const LeagueEntry& entry = entries[i];
        const bool own = league_view_is_own_entry(view, entry);
        table_row(table, own ? 36 : sign_colour(entry.result),
                  {{own_mark(own)},
                   {number(static_cast<int64_t>(i + 1)), true},
                   {league_text(entry.name)},
                   {league_text(entry.board)},
                   {number(entry.result), true},
                   {league_text(entry.date)},
                   {html_text(game_name(entry.game))}});
    }
    if (table.rows == 0) empty_row(table, 7, "None yet.");
    return close_table(table);
}

// The boards, the top ten and the worst ten of a month; ids get the prefix.
std::string standing_part(const std::string& prefix, const LeagueView& view, const LeagueStanding& standing,
                          const std::string& boards_heading) {
    // The prefix keeps the ids of two months apart on one page: "league-top" and "previous-top".
    const std::string boards = prefix + "boards", top = prefix + "top", worst = prefix + "worst";
    std::string out;
    if (!boards_heading.empty()) out += heading("h3", boards.c_str(), 33, boards_heading);
    // Without a heading of its own the table is labelled by the "league" heading that
    // league_part() has already written. At most one standing on a page can be given that way.
    out += boards_table(boards_heading.empty() ? "league" : boards.c_str(), view, standing);
    out += heading("h3", top.c_str(), 33, "Top 10 of the league for " + league_month(standing));
    out += entries_table(top.c_str(), view, standing.top);
    out += heading("h3", worst.c_str(), 33, "Worst 10 of the league for " + league_month(standing));
    out += entries_table(worst.c_str(), view, standing.worst);
    return out;
}

std::string league_part(const LeagueView& view) {
    std::string head = league_text(view.league) + " League Standings";
    if (view.has_standing) head += " for " + league_month(view.now);
    std::string out = "<section aria-labelledby=\"league\">\n" + heading("h2", "league", 33, head);
    // Ends the section itself, so last month's standing is not shown either, even if the view has
    // one.
    if (!view.has_standing) return out + "<p class=\"c34\">No standings received yet.</p>\n</section>\n";
    out += "<p class=\"c34\">";
    // The time is held in 64 bits but time_element() takes 32. Checking the range before the cast
    // keeps a large value from turning into a wrong date, and zero or less is taken as unknown.
    out += view.received_at > 0 && view.received_at <= INT32_MAX
               ? "Received " + time_element(static_cast<int32_t>(view.received_at))
               : std::string("Received at an unknown time");
    out += "</p>\n";
    out += standing_part("league-", view, view.now, "");
    if (view.has_previous)
        out += standing_part("previous-", view, view.previous, "Final Standings for " + league_month(view.previous));
    return out + "</section>\n";
}

// ---- the page

std::string product_line() {
    return html_text(std::string(product_info.product_name) + " V" + product_info.product_version);
}

// Joined first and escaped afterwards as a whole, so the board's name can't end the title element.
std::string page_title(const WebPageContent& content) {
    std::string title = product_info.product_name;
    if (!content.board_name.empty()) title = content.board_name + ": " + title;
    return html_text(title);
}

}  // namespace

std::string web_page_html(const WebPageContent& content) {
    std::string out =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    out += "<title>" + page_title(content) + "</title>\n";
    out += "<meta name=\"generator\" content=\"" + product_line() + "\">\n";
    // The style goes in unescaped, because a browser doesn't read character references inside a
    // style element. It must therefore never contain the element's end tag.
    out += std::string("<style>") + PAGE_STYLE + "</style>\n</head>\n<body>\n<main>\n<header>\n";
    // With no board name the product moves up into the h1, so the page has a main heading either
    // way.
    if (!content.board_name.empty()) {
        out += "<h1 class=\"c33\">" + html_text(content.board_name) + "</h1>\n";
        out += "<p class=\"c33\">" + product_line() + "</p>\n";
    } else {
        out += "<h1 class=\"c33\">" + product_line() + "</h1>\n";
    }
    out += "<p class=\"c34\">" +
           html_text(std::string(product_info.credit_label) + " " + product_info.credit_date + ", " +
                     product_info.credit_holder) +
           "</p>\n</header>\n";
    // Either pointer may be null, and its part is then left out.
    if (content.scores) out += "<section>\n" + scores_part(*content.scores) + "</section>\n";
    if (content.league) out += league_part(*content.league);
    out += "<footer>\n<p class=\"c37\">Written " + time_element(content.written_at) + "</p>\n</footer>\n";
    out += "</main>\n</body>\n</html>\n";
    return out;
}
