// The help pages and the About screen.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "core/info_screens.h"
#include "support/door_fixture.h"

namespace {

// Queues the caller's keys first, runs a help or About screen to its end, then checks what went
// down the line, either as raw bytes or as the screen those bytes draw. The keys must be queued
// before the call, because the screen functions return only once their questions are answered.
// Whatever is left in the queue afterwards shows where reading stopped.
class InfoScreens : public DoorTest {
  protected:
    void SetUp() override {
        DoorTest::SetUp();
        begin_call();
    }
};

// The X queued behind the n is a marker: still being there proves that the refusal ended the pages
// without waiting for a further key.
TEST_F(InfoScreens, NoAtTheFirstQuestionEndsAfterPageOne) {
    driver.line.type("nX");
    show_instructions();
    EXPECT_EQ(count_of(sent(), "More [Yes/no] :"), 1);
    EXPECT_EQ(sent().find("Playing Keno"), std::string::npos);
    EXPECT_EQ(driver.line.typed.size(), 1u);  // the X was not read
}

TEST_F(InfoScreens, AllFivePagesTakeFourAnswersAndOneKey) {
    // Read as y, Enter, Y, Enter for the four questions, so Enter counts as yes and case does not
    // matter. The z is neither answer and is passed over without a second prompt, and k is the
    // closing key.
    driver.line.type("y\rzY\rk");
    show_instructions();
    EXPECT_EQ(count_of(sent(), "More [Yes/no] :"), 4);
    EXPECT_NE(sent().find("Press Any Key To Continue."), std::string::npos);
    EXPECT_TRUE(driver.line.typed.empty());
    // One clear per page, so no page is drawn below the one before it.
    EXPECT_EQ(count_of(sent(), "\x1b[H\x1b[J"), 5);
}

TEST_F(InfoScreens, ThePagesStateTheRulesAndTheirNumbers) {
    driver.line.type("yyyyk");
    show_instructions();
    const std::string text = sent();
    // Facts that contain \n\r also pin where a line breaks, so rewrapping a paragraph can fail
    // here though its words are unchanged.
    for (const char* fact :
         {"In VTR-Keno you wager your BBS online time on a game of Keno.\n\r\n\r", "What is Keno ?\n\r\n\r",
          "between 2 and 10 numbers", "grid\n\rof 80 numbers", "20 numbers are drawn", "Odds table",
          "Playing Keno\n\r\n\r", "Mark Spots", "(P) for play", "green spot", "Winning !\n\r\n\r",
          "After you have played a draw, VTR-Keno will work out your winnings\n\r", "7 spots marked and only 2 hits",
          "of 5 minutes per draw", "4 hits of your 7 spots", "value 3", "15 minutes",
          "Variations - Standard Keno\n\r", "Variations - Wild Ball Keno\n\r", "3 to 10 spots",
          "other 80 balls", "Variations - Extra Ball Keno\n\r", "2 more balls", "drawn in blue", "2 extra balls"})
        EXPECT_NE(text.find(fact), std::string::npos) << fact;
    // Every line fits 79 columns.
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line, '\n')) {
        std::string visible;
        for (size_t i = 0; i < line.size(); ++i) {
            // Colour sequences take no column. The skip stops on the sequence's final letter, and
            // the outer loop's increment then steps over it.
            if (line[i] == '\x1b') {
                while (i < line.size() && !std::isalpha(static_cast<unsigned char>(line[i]))) ++i;
                continue;
            }
            // Lines end in \n\r, so splitting at \n leaves the \r at the front of the next line.
            if (line[i] != '\r') visible += line[i];
        }
        EXPECT_LE(visible.size(), 79u) << visible;
    }
}

TEST_F(InfoScreens, PageOneLayout) {
    driver.line.type("n");
    show_instructions();
    const AnsiScreen s = caller_screen();
    // Centred on 80 columns counted from 1: 13 characters start at column 34, the 29 below at
    // column 26.
    EXPECT_EQ(s.find(3, "VTR-Keno V1.0"), 1 + (80 - 13) / 2);
    EXPECT_EQ(s.at(s.find(3, "VTR"), 3).fg, 33);
    EXPECT_EQ(s.find(4, "Copyright 2026, Vantrel Games"), 1 + (80 - 29) / 2);
    EXPECT_EQ(s.at(s.find(4, "Copyright"), 4).fg, 34);
    EXPECT_EQ(s.trimmed(6), "In VTR-Keno you wager your BBS online time on a game of Keno.");
    EXPECT_EQ(s.at(1, 6).fg, 36);
    EXPECT_EQ(s.trimmed(8), "What is Keno ?");
    EXPECT_EQ(s.at(1, 8).fg, 32);
    EXPECT_EQ(s.at(1, 10).fg, 36);
    EXPECT_EQ(s.trimmed(15), "");
    EXPECT_EQ(s.trimmed(16), "");  // the paragraph's empty line, then the question's own line end
    EXPECT_EQ(s.trimmed(17), "More [Yes/no] :");
    EXPECT_EQ(s.at(1, 17).fg, 31);
}

TEST_F(InfoScreens, TheAboutScreen) {
    driver.line.type("k");
    show_about();
    const AnsiScreen s = caller_screen();
    EXPECT_EQ(s.find(3, "VTR-Keno V1.0"), 5);
    EXPECT_EQ(s.at(5, 3).fg, 33);
    EXPECT_EQ(s.find(5, "Copyright 2026, Vantrel Games"), 5);
    EXPECT_EQ(s.trimmed(7), "    Vantrel Games :");
    EXPECT_EQ(s.trimmed(9), "    Three Keno Games, Shared Score Tables, Sysop Chat, Time Bank Deposits");
    EXPECT_EQ(s.at(5, 9).fg, 32);
    EXPECT_EQ(s.trimmed(11), "    Author Contacts :-");
    EXPECT_EQ(s.at(5, 11).fg, 33);
    // Just the 15 columns of the label are compared; the contact detail after it may change
    // freely.
    EXPECT_EQ(s.text(13, 1, 15), "    Mail     : ");
    EXPECT_EQ(s.text(14, 1, 15), "    BBS      : ");
    EXPECT_EQ(s.text(15, 1, 15), "    Fidonet  : ");
    EXPECT_EQ(s.text(16, 1, 15), "    Internet : ");
    EXPECT_EQ(s.at(5, 13).fg, 32);
    EXPECT_EQ(s.trimmed(17), "");
    EXPECT_EQ(s.trimmed(18), "    Press Any Key.");
    EXPECT_EQ(s.at(5, 18).fg, 37);
    EXPECT_TRUE(driver.line.typed.empty());
}

}  // namespace
