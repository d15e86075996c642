// The error log and the fatal-error exit.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "door/error_log.h"
#include "support/door_fixture.h"
#include "support/exit_record.h"
#include "support/scratch_dir.h"

namespace {

class ErrorLog : public NodeTest {
  protected:
    void SetUp() override {
        DoorTest::SetUp();
        begin_call();
    }
};

TEST_F(ErrorLog, AWarningIsLoggedAndTheProgramGoesOn) {
    report_error(ERROR_WARNING, log_file_name, "No Fossil Driver Installed.");
    report_error(ERROR_WARNING, log_file_name, "second %d", 2);
    EXPECT_EQ(log(), "13:15:42 02-03-126    No Fossil Driver Installed.\r\n13:15:42 02-03-126    second 2\r\n");
    EXPECT_EQ(sent(), "");
}

TEST_F(ErrorLog, DayAndMonthComeBeforeTheYearCountedFrom1900) {
    clock.set(946717503);  // 2000-01-01 09:05:03 UTC
    report_error(ERROR_WARNING, log_file_name, "millennium");
    clock.set(631152000 + 3600);  // 1990-01-01 01:00:00
    report_error(ERROR_WARNING, log_file_name, "nineties");
    EXPECT_EQ(log(), "09:05:03 01-01-100    millennium\r\n01:00:00 01-01-90    nineties\r\n");
}

TEST_F(ErrorLog, TheLogIsAppendedToAndFoundWithoutRegardToCase) {
    write_file(dir.file("vtr-keno.log"), "earlier\r\n");
    report_error(ERROR_WARNING, log_file_name, "later");
    EXPECT_EQ(read_file(dir.file("vtr-keno.log")), "earlier\r\n13:15:42 02-03-126    later\r\n");
}

TEST_F(ErrorLog, AFatalErrorShowsTheMessageLocallyAndEndsWithCode5) {
    EXPECT_EXIT(
        {
            record_at_exit(&driver, record);
            report_error(ERROR_FATAL, log_file_name, "Can't Open DORINFO file %s.", "D:\\NODE1\\DORINFO1.DEF");
        },
        ::testing::ExitedWithCode(5), "");
    EXPECT_EQ(log(), "13:15:42 02-03-126    Can't Open DORINFO file D:\\NODE1\\DORINFO1.DEF.\r\n");
    const ExitRecord r = read_exit_record(record);
    ASSERT_TRUE(r.found);
    EXPECT_EQ(r.sent, "");  // nothing goes to the caller
    EXPECT_EQ(r.local[0].substr(0, 22), "VTR-Keno V1.0 Error : ");
    EXPECT_EQ(r.local[1].substr(0, 42), "Can't Open DORINFO file D:\\NODE1\\DORINFO1.");
    EXPECT_EQ(r.local[2], std::string(80, ' '));
    EXPECT_EQ(r.line_closes, 1);  // the driver is released
    EXPECT_FALSE(file_exists(dir.file("EXITINFO.BBS")));
}

TEST_F(ErrorLog, OutsideTextIsNeverAFormat) {
    report_error(ERROR_WARNING, log_file_name, "Can't Open EXITINFO file %s.", "%s%n%x");
    EXPECT_EQ(log(), "13:15:42 02-03-126    Can't Open EXITINFO file %s%n%x.\r\n");
}

TEST_F(ErrorLog, ALongMessageIsCutTo199Characters) {
    report_error(ERROR_WARNING, log_file_name, "%s", std::string(300, 'm').c_str());
    EXPECT_EQ(log(), "13:15:42 02-03-126    " + std::string(199, 'm') + "\r\n");
}

TEST_F(ErrorLog, ALogThatCannotBeOpenedEndsTheProgramWithCode10AtEitherLevel) {
    std::filesystem::create_directory(dir.file("VTR-KENO.LOG"));  // not a file
    EXPECT_EXIT(
        {
            record_at_exit(&driver, record);
            report_error(ERROR_WARNING, log_file_name, "No Fossil Driver Installed.");
        },
        ::testing::ExitedWithCode(10), "");
    ExitRecord r = read_exit_record(record);
    ASSERT_TRUE(r.found);
    EXPECT_EQ(r.local[0].substr(0, 40), "ERROR opening the ERROR LOG VTR-KENO.LOG");
    EXPECT_EQ(r.line_closes, 0);  // a warning leaves the driver alone
    EXPECT_EXIT(
        {
            record_at_exit(&driver, record);
            report_error(ERROR_FATAL, log_file_name, "Mangled/Incompatible VTR-KENO.DAT file");
        },
        ::testing::ExitedWithCode(10), "");
    r = read_exit_record(record);
    ASSERT_TRUE(r.found);
    EXPECT_EQ(r.local[0].substr(0, 40), "ERROR opening the ERROR LOG VTR-KENO.LOG");
    EXPECT_EQ(r.local[1], std::string(80, ' '));  // the message itself is not shown
    EXPECT_EQ(r.line_closes, 1);
}

}  // namespace
