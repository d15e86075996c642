// The driver check at start-up and the carrier watch.
#include <gtest/gtest.h>

#include <string>

#include "bbs/bbs_state.h"
#include "door/door_kit.h"
#include "door/driver_control.h"
#include "door/error_log.h"
#include "door/fossil_call.h"
#include "support/door_fixture.h"
#include "support/scratch_dir.h"

namespace {

// Tests the driver check at start-up, the driver's release, the carrier watch and block transmit
// against a simulated driver and line. SetUp puts a call in place first. A test then changes the
// globals fossil_driver and door_kit or the fixture's driver.line, runs the door's function and
// looks at the log, the line or the way the process ended. Those settings have to come before the
// call under test, which acts on them as they stand.
class DriverControl : public NodeTest {
  protected:
    void SetUp() override {
        DoorTest::SetUp();
        begin_call();
    }
};

TEST_F(DriverControl, ADriverThatAnswersIsNotLogged) {
    fossil_init(log_file_name);
    EXPECT_FALSE(file_exists(dir.file("VTR-KENO.LOG")));
}

TEST_F(DriverControl, NoDriverOrAWrongAnswerIsAWarningAndStartUpGoesOn) {
    fossil_driver.signature = 0x1234;
    fossil_init(log_file_name);
    fossil_driver.installed = false;
    fossil_init(log_file_name);
    // Both calls return and add the same line, so a wrong signature and an absent driver look
    // alike in the log. The year counts from 1900: 126 is 2026.
    EXPECT_EQ(log(), "13:15:42 02-03-126    No Fossil Driver Installed.\r\n13:15:42 02-03-126    No Fossil Driver Installed.\r\n");
}

TEST_F(DriverControl, DeinitClosesTheDriver) {
    fossil_deinit();
    EXPECT_EQ(driver.line.closes, 1);
}

TEST_F(DriverControl, CarrierIsIgnoredInALocalCall) {
    door_kit.control[DC_COM_PORT] = 0;
    driver.line.carrier_up = false;
    carrier_watch();
    EXPECT_EQ(door_kit.carrier_latch, 0);
}

TEST_F(DriverControl, AfterTheLatchNoRequestIsMade) {
    door_kit.carrier_latch = 1;
    driver.line.carrier_up = false;
    fossil_driver.installed = true;
    carrier_watch();  // would end the call if it asked
    SUCCEED();
}

// A block of bytes for the caller stops after the byte after which the
// carrier is gone; where the status would show no carrier at all (no
// driver, a local call) it is a single byte's transmit.
TEST_F(DriverControl, ABlockStopsAfterTheByteThatLostTheCarrier) {
    // carrier_after is the number of bytes after which the line drops, -1 for never. The carrier
    // counts only once a byte is out, so with the carrier lost already one byte still goes and the
    // result is 1, not 0.
    const struct {
        const char* what;
        int com_port;
        bool installed;
        bool carrier_up;
        int carrier_after;
        int taken;
        const char* queued;
    } cases[] = {
        {"carrier all along", 1, true, true, -1, 10, "0123456789"},
        {"lost after the third", 1, true, true, 3, 3, "012"},
        {"lost after the last", 2, true, true, 10, 10, "0123456789"},
        {"lost already", 1, true, false, -1, 1, "0"},
        {"no driver", 1, false, true, -1, 1, ""},
        {"a local call", 0, true, true, -1, 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        forget_sent();
        door_kit.control[DC_COM_PORT] = static_cast<int16_t>(c.com_port);
        fossil_driver.installed = c.installed;
        driver.line.carrier_up = c.carrier_up;
        driver.line.carrier_after = c.carrier_after;
        EXPECT_EQ(fossil_transmit_block(reinterpret_cast<const uint8_t*>("0123456789"), 10), c.taken);
        EXPECT_EQ(driver.line.queued, c.queued);
    }
    fossil_driver.installed = true;
}

class CarrierOnEveryPort : public DriverControl, public ::testing::WithParamInterface<int> {};

TEST_P(CarrierOnEveryPort, LossEndsTheCall) {
    door_kit.control[DC_COM_PORT] = static_cast<int16_t>(GetParam());
    bbs.exitinfo_path = dir.file("EXITINFO.BBS");
    // The block runs in a child process, so its changes in memory are lost here. The path is set
    // before it, and the file on disk is what remains to be checked.
    EXPECT_EXIT(
        {
            driver.line.carrier_up = false;
            carrier_watch();
        },
        ::testing::ExitedWithCode(1), "");
    EXPECT_TRUE(file_exists(bbs.exitinfo_path));
}

INSTANTIATE_TEST_SUITE_P(Ports, CarrierOnEveryPort, ::testing::Values(1, 2, 3, 4));

}  // namespace
