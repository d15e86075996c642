// The web page from texts of any bytes: the input's first 2425 bytes are a
// score file's image (names, dates, numbers and all), the rest are the
// texts another board sends (the league's name, board names, callers'
// names and dates). No byte of them may become markup: the page has as
// many '<' and '"' as the page made from the same image and view with each
// of those texts replaced by as many plain letters, and it is valid UTF-8.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "league/league_view.h"
#include "scores/score_file.h"
#include "web/web_page.h"

namespace {

// Every byte of a fixed text field before its end, as a letter.
template <size_t N>
void plain_field(char (&field)[N]) {
    for (size_t i = 0; i < N && field[i] != 0; ++i) field[i] = 'x';
}

void plain_table(ScoreTable& table) {
    for (int slot = 0; slot < SCORE_SLOTS; ++slot) {
        plain_field(table.name[slot]);
        plain_field(table.date[slot]);
    }
}

ScoreFile plain_image(ScoreFile image) {
    plain_table(image.top_table);
    plain_table(image.worst_table);
    for (RecordHolder* record : {&image.best_ever, &image.worst_ever}) {
        plain_field(record->name);
        plain_field(record->date);
    }
    return image;
}

// The view with its texts taken, in turn, from texts.
LeagueView view_of(const std::vector<std::string>& texts) {
    size_t next = 0;
    auto text = [&] { return texts.empty() ? std::string() : texts[next++ % texts.size()]; };
    LeagueView view;
    view.league = text();
    view.own_board = text();
    view.own.zone = 21;
    view.own.net = 1;
    view.own.node = 101;
    view.has_standing = true;
    view.received_at = 1772457342;
    view.now.year = 2026;
    view.now.month = 3;
    for (uint16_t node = 100; node < 104; ++node) {
        LeagueBoardLine line;
        line.address = view.own;
        line.address.node = node;
        line.board = text();
        line.result = static_cast<int32_t>(node) - 102;
        view.now.boards.push_back(line);
    }
    for (int i = 0; i < 3; ++i) {
        LeagueEntry entry;
        entry.name = text();
        entry.board = text();
        entry.date = text();
        entry.result = i - 1;
        view.now.top.push_back(entry);
        view.now.worst.push_back(entry);
    }
    view.has_previous = true;
    view.previous = view.now;
    view.previous.month = 2;
    return view;
}

size_t count(const std::string& text, char ch) {
    size_t n = 0;
    for (char c : text) n += c == ch;
    return n;
}

bool utf8_valid(const std::string& bytes) {
    for (size_t i = 0; i < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        const size_t length = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (length == 0 || i + length > bytes.size()) return false;
        for (size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(bytes[i + k]) >> 6) != 2) return false;
        i += length;
    }
    return true;
}

std::string page(const ScoreFile& image, const LeagueView& view, const std::string& board) {
    WebPageContent content;
    content.board_name = board;
    content.scores = &image;
    content.league = &view;
    content.written_at = 1772457342;
    return web_page_html(content);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_reset_state();
    ScoreFile image{};
    std::memcpy(&image, data, size < sizeof image ? size : sizeof image);
    // The rest: texts of up to 40 bytes, each ended by a line feed or its length.
    std::vector<std::string> texts, plain;
    for (size_t at = sizeof image; at < size;) {
        size_t end = at;
        while (end < size && end - at < 40 && data[end] != '\n') ++end;
        texts.emplace_back(reinterpret_cast<const char*>(data) + at, end - at);
        plain.emplace_back(end - at, 'x');
        at = end < size && data[end] == '\n' ? end + 1 : end;
    }
    const std::string board = texts.empty() ? "" : texts.back();
    const std::string made = page(image, view_of(texts), board);
    const std::string expected = page(plain_image(image), view_of(plain), std::string(board.size(), 'x'));
    if (count(made, '<') != count(expected, '<') || count(made, '"') != count(expected, '"') ||
        count(made, '>') != count(expected, '>') || !utf8_valid(made))
        std::abort();
    return 0;
}
