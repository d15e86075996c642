// The table of door control words.
#include <gtest/gtest.h>

#include "door/door_control.h"
#include "support/door_fixture.h"

namespace {

using DoorControl = DoorTest;

// Checks that door_control() both stores and reads the table in door_kit.control: the second
// argument picks the word, and the first is the value to store, or DC_QUERY to read it.
TEST_F(DoorControl, EveryWordStartsAtZero) {
    for (int i = 0; i < DOOR_CONTROL_WORDS; ++i) EXPECT_EQ(door_control(DC_QUERY, static_cast<uint8_t>(i)), 0) << i;
}

TEST_F(DoorControl, StoreThenQuery) {
    door_control(0, DC_HOTKEY_RETURN);
    // Zero is also the starting value, so the stores of 255 and 172 are what prove that a value is
    // kept.
    EXPECT_EQ(door_control(DC_QUERY, DC_HOTKEY_RETURN), 0);
    door_control(255, DC_HOTKEY_RETURN);
    EXPECT_EQ(door_control(DC_QUERY, DC_HOTKEY_RETURN), 255);
    door_control(172, DC_EXITINFO_KIND);
    EXPECT_EQ(door_control(DC_QUERY, DC_EXITINFO_KIND), 172);
}

TEST_F(DoorControl, StoringOneWordLeavesTheOthers) {
    door_control(255, DC_ANSI);
    for (int i = 0; i < DOOR_CONTROL_WORDS; ++i)
        if (i != DC_ANSI) {
            EXPECT_EQ(door_control(DC_QUERY, static_cast<uint8_t>(i)), 0) << i;
        }
}

TEST_F(DoorControl, UnnamedWordsReadZeroAndIndexesBeyondTheTableAreIgnored) {
    EXPECT_EQ(door_control(DC_QUERY, 30), 0);
    door_control(255, 50);
    door_control(255, 255);
    EXPECT_EQ(door_control(DC_QUERY, 50), 0);
    // Looks at the table itself, so a store of 255 that wrapped round to a valid index would be
    // seen.
    for (int i = 0; i < DOOR_CONTROL_WORDS; ++i) EXPECT_EQ(door_kit.control[static_cast<size_t>(i)], 0);
}

}  // namespace
