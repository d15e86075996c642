// The score screens and the score bulletins.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "bbs/bbs_state.h"
#include "game/game_rules.h"
#include "scores/bulletins.h"
#include "scores/record_session.h"
#include "scores/score_file.h"
#include "scores/score_screens.h"
#include "support/door_fixture.h"
#include "support/scratch_dir.h"

namespace {

// The score_file global is filled directly, a screen or the bulletin writer is run, and the
// outcome is checked by row, column and colour, or byte by byte for the bulletins. Screens are
// judged by what the caller's terminal shows after the ANSI codes are applied, while bulletins are
// read from disk with their codes in place. The last tests go further, covering a bulletin path
// that fails and the whole chain from a session result to the saved file and both bulletins.
class Scores : public NodeTest {
  protected:
    void SetUp() override {
        DoorTest::SetUp();
        begin_call();
        // No file is loaded for the screens, so the version and the month (2 is March) are set by
        // hand.
        score_file.version = 1;
        score_file.month = 2;
    }
    // The text is copied without a length check, so a name may have at most 39 characters and a
    // date 29, leaving room for the null.
    void entry(ScoreTable& table, int slot, const char* name, int32_t result, uint8_t type,
               const char* date = "14:30, 21st") {
        std::strcpy(table.name[slot], name);
        table.result[slot] = result;
        std::strcpy(table.date[slot], date);
        table.game[slot] = type;
    }
    AnsiScreen shown(void (*screen)()) {
        // The key is queued first because the screen ends by waiting for one. The check after the
        // call shows that it was used up, so the prompt really did wait for input.
        driver.line.type("k");
        screen();
        EXPECT_TRUE(driver.line.typed.empty());
        return caller_screen();
    }
    // Columns count from 1 and an odd remainder is dropped: the 13 characters of VTR-Keno V1.0
    // start at 1 + 67 / 2 = 34.
    static int centred(const std::string& text) { return 1 + (80 - static_cast<int>(text.size())) / 2; }
};

TEST_F(Scores, EmptyTablesShowOnlyTheHeadings) {
    const AnsiScreen s = shown(show_top_scores);
    EXPECT_EQ(s.find(2, "VTR-Keno V1.0"), centred("VTR-Keno V1.0"));
    // These are ANSI foreground codes: 31 red, 32 green, 33 yellow, 34 blue.
    EXPECT_EQ(s.at(s.find(2, "VTR"), 2).fg, 33);
    const std::string credit = "Copyright 2026, Vantrel Games";
    EXPECT_EQ(s.find(3, credit), centred(credit));
    EXPECT_EQ(s.at(centred(credit), 3).fg, 34);
    EXPECT_EQ(s.trimmed(4), "      Position   Name                  Winnings    Date          Game");
    EXPECT_EQ(s.trimmed(5), "");
    // An empty table takes no rows, so the headings follow each other with one blank row between
    // them.
    EXPECT_EQ(s.find(6, "Top 5 Scores for the month of March"), centred("Top 5 Scores for the month of March"));
    EXPECT_EQ(s.trimmed(7), "");
    EXPECT_EQ(s.find(8, "Worst 5 Scores for the month of March"), centred("Worst 5 Scores for the month of March"));
    EXPECT_EQ(s.trimmed(9), "");
    EXPECT_EQ(s.find(10, "Press Any Key To Continue"), centred("Press Any Key To Continue"));
    EXPECT_EQ(s.at(centred("Press Any Key To Continue"), 10).fg, 31);
}

TEST_F(Scores, TheTopFiveOfEachTableInTheirSignColours) {
    entry(score_file.top_table, 0, "JOHN SMITH", 790, GAME_KENO);
    entry(score_file.top_table, 1, "F-MARY JONES", 0, GAME_WILD_BALL, " 9:05,  3rd");
    entry(score_file.top_table, 2, "A NAME LONGER THAN TWENTY", -4, GAME_EXTRA_BALL);
    // Fills slots 3 to 6, giving the table seven entries so that the limit of five is put to the
    // test.
    for (int slot = 3; slot < 7; ++slot) entry(score_file.top_table, slot, "MORE", -10 - slot, GAME_KENO);
    entry(score_file.worst_table, 0, "BOB", -40, GAME_KENO);
    const AnsiScreen s = shown(show_top_scores);
    EXPECT_EQ(s.trimmed(7), "          1      JOHN SMITH              790     14:30, 21st  Keno");
    // Column 11 holds the place number. The whole line takes the colour of its result's sign:
    // green above zero, yellow at zero, red below.
    EXPECT_EQ(s.at(11, 7).fg, 32);
    EXPECT_EQ(s.trimmed(8), "          2      F-MARY JONES              0      9:05,  3rd  Wild Ball");
    EXPECT_EQ(s.at(11, 8).fg, 33);
    // The name column is 20 wide but does not cut. This name has 25 characters, so everything
    // after it moves five columns to the right.
    EXPECT_EQ(s.trimmed(9), "          3      A NAME LONGER THAN TWENTY     -4     14:30, 21st  Extra Ball");
    EXPECT_EQ(s.at(11, 9).fg, 31);
    EXPECT_EQ(s.trimmed(11).substr(0, 11), "          5");
    EXPECT_EQ(s.find(13, "Worst 5 Scores"), centred("Worst 5 Scores for the month of March"));  // place 6 and 7 not shown
    EXPECT_EQ(s.trimmed(14), "          1      BOB                     -40     14:30, 21st  Keno");
}

TEST_F(Scores, StatisticsOfAnEmptyFile) {
    const AnsiScreen s = shown(show_statistics);
    EXPECT_EQ(s.trimmed(4), "");
    EXPECT_EQ(s.find(5, "BBS Profit for March."), centred("BBS Profit for March."));
    // The number is right-aligned in five columns, and the text is centred with those leading
    // spaces included. The digit is therefore at the start plus 4, where the colour is checked.
    const std::string zero = "    0 minutes";
    EXPECT_EQ(s.find(6, zero), centred(zero));
    EXPECT_EQ(s.at(centred(zero) + 4, 6).fg, 33);
    EXPECT_EQ(s.find(8, "Press Any Key To Continue"), centred("Press Any Key To Continue"));
}

TEST_F(Scores, StatisticsWithRecordsAndASession) {
    std::strcpy(score_file.best_ever.name, "ANN");
    score_file.best_ever.result = 9000;
    std::strcpy(score_file.best_ever.date, "22:10,  2nd");
    score_file.best_ever.month = 11;
    // The year is printed as stored, counted from 1900: 99 shows as 99 and the 126 below as 126,
    // not as 2026.
    score_file.best_ever.year = 99;
    score_file.best_ever.game = GAME_WILD_BALL;
    std::strcpy(score_file.worst_ever.name, "BOB");
    score_file.worst_ever.result = -75;
    std::strcpy(score_file.worst_ever.date, " 1:00,  1st");
    score_file.worst_ever.month = 0;
    score_file.worst_ever.year = 126;
    score_file.month_profit = -12;
    game.session_hands = 3;
    game.session_profit = 5;
    const AnsiScreen s = shown(show_statistics);
    EXPECT_EQ(s.find(5, "Top Player of All Time"), centred("Top Player of All Time"));
    // The name is right-aligned in 20 columns, so ANN comes after 17 spaces, which is also the
    // offset used for the colour check.
    const std::string best = "                 ANN,  9000 minutes, 22:10,  2nd December 99, Wild Ball";
    EXPECT_EQ(s.find(6, best), centred(best));
    EXPECT_EQ(s.at(centred(best) + 17, 6).fg, 32);
    EXPECT_EQ(s.find(8, "Worst Player of All Time"), centred("Worst Player of All Time"));
    const std::string worst = "                 BOB,   -75 minutes,  1:00,  1st January 126, Keno";
    EXPECT_EQ(s.find(9, worst), centred(worst));
    EXPECT_EQ(s.at(centred(worst) + 17, 9).fg, 31);
    // Each section takes a title, a line and a blank row, so the titles fall on rows 5, 8, 11 and
    // 14. The previous test had neither records nor a session, and there the month's profit came
    // first on row 5.
    EXPECT_EQ(s.find(11, "Your Profit for this session."), centred("Your Profit for this session."));
    EXPECT_EQ(s.find(12, "    5 minutes"), centred("    5 minutes"));
    EXPECT_EQ(s.find(14, "BBS Profit for March."), centred("BBS Profit for March."));
    EXPECT_EQ(s.find(15, "  -12 minutes"), centred("  -12 minutes"));
    // Two spaces fill the five columns before -12, so the minus sign is at the start plus 2.
    EXPECT_EQ(s.at(centred("  -12 minutes") + 2, 15).fg, 31);
}

TEST_F(Scores, ADamagedFileCannotMakeAScreenReadPastAField) {
    // Both fields are filled to the last byte with no null, so only the field size can stop the
    // output.
    std::memset(score_file.top_table.name[0], 'X', sizeof score_file.top_table.name[0]);
    std::memset(score_file.top_table.date[0], 'D', sizeof score_file.top_table.date[0]);
    score_file.top_table.game[0] = 9;
    score_file.month = 40;
    const AnsiScreen s = shown(show_top_scores);
    EXPECT_NE(s.find(7, std::string(40, 'X')), 0);
    // find gives 0 when the text is not on the row. A 41st X would mean that the name was read
    // past its 40 bytes.
    EXPECT_EQ(s.find(7, std::string(41, 'X')), 0);
}

// The bulletins, byte for byte.
const std::string EMPTY_ASCII =
    "\f\r\n\r"
    "\r\n\r                           VTR-Keno V1.0\r\n\r"
    "              Copyright 2026, Vantrel Games\r\n\r"
    "      Position   Name                  Winnings    Date\r\n\r\r\n\r"
    "                   Top 5 Scores for the month of March\r\n\r"
    "\r\n\r                  Worst 5 Scores for the month of March\r\n\r";

TEST_F(Scores, EmptyBulletinsHoldTheTitlesAndHeadings) {
    write_bulletins(score_file);
    EXPECT_EQ(read_file(dir.file("VTR-KENO.ASC")), EMPTY_ASCII);
    // The same text as the plain bulletin with colour codes between the parts. It opens with a
    // reset and a clear screen in place of the form feed, and ends by setting the normal colour
    // again.
    EXPECT_EQ(read_file(dir.file("VTR-KENO.ANS")),
              "\033[0;40m\033[H\033[J\r\n\r"
              "\033[1;33m"
              "\r\n\r                           VTR-Keno V1.0\r\n\r"
              "\033[34m"
              "              Copyright 2026, Vantrel Games\r\n\r"
              "\033[37m"
              "      Position   Name                  Winnings    Date\r\n\r\r\n\r"
              "\033[33m"
              "                   Top 5 Scores for the month of March\r\n\r"
              "\033[33m"
              "\r\n\r                  Worst 5 Scores for the month of March\r\n\r"
              "\033[0;37m");
}

TEST_F(Scores, BulletinLinesAndTheirColours) {
    entry(score_file.top_table, 0, "JOHN SMITH", 790, GAME_KENO);
    entry(score_file.top_table, 1, "MARY", 0, GAME_EXTRA_BALL);
    entry(score_file.worst_table, 0, "BOB", -40, GAME_WILD_BALL);
    write_bulletins(score_file);
    const std::string ascii = read_file(dir.file("VTR-KENO.ASC"));
    const std::string ansi = read_file(dir.file("VTR-KENO.ANS"));
    const std::string john = "          1      JOHN SMITH              790     14:30, 21st  Keno\r\n\r";
    const std::string mary = "          2      MARY                      0     14:30, 21st  Extra Ball\r\n\r";
    const std::string bob = "          1      BOB                     -40     14:30, 21st  Wild Ball\r\n\r";
    // Joining the lines in one search also proves that nothing stands between them and that a
    // blank line comes before the second title.
    EXPECT_NE(ascii.find(john + mary + "\r\n\r                  Worst"), std::string::npos);
    EXPECT_NE(ascii.find("March\r\n\r" + bob), std::string::npos);
    EXPECT_EQ(ascii.find('\033'), std::string::npos);
    // The colour code comes before each line, so a line keeps its colour up to the next code.
    EXPECT_NE(ansi.find("\033[32m" + john + "\033[33m" + mary), std::string::npos);
    EXPECT_NE(ansi.find("\033[31m" + bob + "\033[0;37m"), std::string::npos);
}

TEST_F(Scores, ABulletinThatCannotBeWrittenIsSkippedWithALogLine) {
    bbs.ascii_bulletin_path = "nofolder\\KENO.ASC";
    // A full DOS path with a drive letter and backslashes must still find the folder made below.
    bbs.ansi_bulletin_path = "C:\\" + dir.path + "\\BULL\\KENO.ANS";
    std::filesystem::create_directory(dir.file("BULL"));
    write_bulletins(score_file);
    // A missing folder is not created for the bulletin, and the failure does not keep the second
    // bulletin from being written.
    EXPECT_FALSE(file_exists(dir.file("nofolder")));
    EXPECT_TRUE(file_exists(dir.file("BULL/KENO.ANS")));
    const std::string log = read_file(dir.file("VTR-KENO.LOG"));
    EXPECT_NE(log.find("    Can't write the score bulletin nofolder\\KENO.ASC\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("KENO.ANS"), std::string::npos);  // the one that was written is not reported
}

TEST_F(Scores, StoringASessionResultReloadsRecordsSavesAndPublishes) {
    bbs.user_name = "JOHN SMITH";
    game.session_profit = 15;
    game.session_hands = 2;
    score_file.month_profit = 999;  // what another node saved is read again first
    store_session_result();
    // No score file exists yet, so the reload gives empty tables and the 999 is lost; only this
    // session's 15 remains.
    EXPECT_EQ(+score_file.month_profit, 15);
    EXPECT_EQ(read_file(dir.file("VTR-KENO.DAT")).size(), 2425u);
    EXPECT_NE(read_file(dir.file("VTR-KENO.ASC")).find("JOHN SMITH"), std::string::npos);
    EXPECT_NE(read_file(dir.file("VTR-KENO.ANS")).find("JOHN SMITH"), std::string::npos);
    // The lock file is still there after the update has finished, so its presence alone does not
    // mean that a node is busy.
    EXPECT_TRUE(file_exists(dir.file("VTR-KENO.LCK")));
}

}  // namespace
