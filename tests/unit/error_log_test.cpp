// The error log and the fatal-error exit.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "door/door_process.h"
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

// What stands in the log's place that is no regular file: refused at once
// (a FIFO nobody reads must not hold the door), with the documented code 10.
struct NotALog {
    const char* label;
    bool fifo;         // a FIFO, else a link to /dev/full
    bool fifo_reader;  // someone reads the FIFO: still no log
};

class ErrorLogInPlace : public ErrorLog, public ::testing::WithParamInterface<NotALog> {};

TEST_P(ErrorLogInPlace, IsRefusedAtOnceWithCode10) {
    const std::string path = dir.file("VTR-KENO.LOG");
    int reader = -1;
    if (GetParam().fifo) {
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        if (GetParam().fifo_reader) reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    } else {
        std::filesystem::create_symlink("/dev/full", path);
    }
    for (int16_t level : {ERROR_WARNING, ERROR_FATAL}) {
        SCOPED_TRACE(level);
        EXPECT_EXIT(
            {
                alarm(10);  // a door that waits on the FIFO ends by the alarm instead: no hang
                record_at_exit(&driver, record);
                report_error(level, log_file_name, "Can't Open DORINFO file %s.", "DORINFO1.DEF");
            },
            ::testing::ExitedWithCode(10), "");
        const ExitRecord r = read_exit_record(record);
        ASSERT_TRUE(r.found);
        EXPECT_EQ(r.local[0].substr(0, 40), "ERROR opening the ERROR LOG VTR-KENO.LOG");
    }
    if (reader >= 0) {
        char bytes[64];
        EXPECT_LE(read(reader, bytes, sizeof bytes), 0);  // no line went down the FIFO
        close(reader);
    }
}

INSTANTIATE_TEST_SUITE_P(NotARegularFile, ErrorLogInPlace,
                         ::testing::Values(NotALog{"FifoNobodyReads", true, false},
                                           NotALog{"FifoWithAReader", true, true},
                                           NotALog{"DevFull", false, false}),
                         [](const ::testing::TestParamInfo<NotALog>& info) { return std::string(info.param.label); });

// A log the disk takes no more of: a file size limit at the log's present
// size. Standard error goes through a pipe meanwhile (the limit would cut the
// death test's capture file too) and is passed on at the end, limit lifted.
struct SizeLimitedLog {
    static inline int stderr_copy = -1;
    static inline int pipe_out = -1;
    static void start(rlim_t bytes) {
        signal(SIGXFSZ, SIG_IGN);
        int ends[2];
        if (pipe(ends) != 0) return;
        stderr_copy = dup(2);
        dup2(ends[1], 2);
        close(ends[1]);
        pipe_out = ends[0];
        fcntl(pipe_out, F_SETFL, O_NONBLOCK);
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
        platform_exit_hook = finish;
    }
    static void finish(int code) {
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_FSIZE, &limit);
        char bytes[4096];
        ssize_t n;
        while ((n = read(pipe_out, bytes, sizeof bytes)) > 0)
            if (write(stderr_copy, bytes, static_cast<size_t>(n)) != n) break;
        _exit(code);
    }
};

// The line goes to the sysop at exit on standard error, with why, and the
// program goes on (a warning) or ends with code 5 (a fatal error).
TEST_F(ErrorLog, ALineTheLogDoesNotTakeGoesToTheSysopAtExit) {
    write_file(dir.file("VTR-KENO.LOG"), "earlier\r\n");
    const struct {
        int16_t level;
        int code;
    } cases[] = {{ERROR_WARNING, 3}, {ERROR_FATAL, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        EXPECT_EXIT(
            {
                SizeLimitedLog::start(9);  // what the log holds now
                report_error(c.level, log_file_name, "No Fossil Driver Installed.");
                platform_exit(3);  // a warning returns: the door goes on to its end
            },
            ::testing::ExitedWithCode(c.code),
            "ERROR writing the ERROR LOG VTR-KENO.LOG \\(File too large\\): "
            "13:15:42 02-03-126    No Fossil Driver Installed.\n");
        EXPECT_EQ(log(), "earlier\r\n");
    }
}

// A log kept in a folder of its own (LOG_PATH) is shared by several nodes:
// each line names its node, as the node is known when the line is written.
// Where the folder's log cannot be opened, the current folder's takes the
// line, as it would without a folder.
std::string test_node_tag;  // what the tests' node tag gives
std::string node_tag_for_test() { return test_node_tag; }

struct LogPlaceCase {
    const char* label;
    const char* folder_state;  // "folder", "missing", or "blocked" (a folder in the log's place)
    const char* tag;
    bool in_folder;            // the line is in the folder's log, else in the current folder's
    const char* line;
};

class SharedLog : public ErrorLog, public ::testing::WithParamInterface<LogPlaceCase> {};

TEST_P(SharedLog, NamesTheNodeAndFallsBackToTheCurrentFolder) {
    const LogPlaceCase& c = GetParam();
    const std::string folder = dir.file("logs");
    if (std::string(c.folder_state) != "missing") std::filesystem::create_directory(folder);
    if (std::string(c.folder_state) == "blocked") std::filesystem::create_directory(folder + "/VTR-KENO.LOG");
    test_node_tag = c.tag;
    error_log_place(folder + "\\", node_tag_for_test);
    report_error(ERROR_WARNING, log_file_name, "No Fossil Driver Installed.");
    const std::string expected = std::string("13:15:42 02-03-126    ") + c.line + "\r\n";
    if (c.in_folder) {
        EXPECT_EQ(read_file(folder + "/VTR-KENO.LOG"), expected);
        EXPECT_FALSE(file_exists(dir.file("VTR-KENO.LOG")));
    } else {
        EXPECT_EQ(log(), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Places, SharedLog,
    ::testing::Values(
        LogPlaceCase{"InItsFolder", "folder", "node 3", true, "node 3: No Fossil Driver Installed."},
        LogPlaceCase{"NothingNamesTheNode", "folder", "", true, "node ?: No Fossil Driver Installed."},
        LogPlaceCase{"FolderMissing", "missing", "node 12", false, "node 12: No Fossil Driver Installed."},
        LogPlaceCase{"NoFileInItsPlace", "blocked", "node 4", false, "node 4: No Fossil Driver Installed."}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(ErrorLog, ASharedLogNamesTheNodeAsItIsWhenTheLineIsWritten) {
    std::filesystem::create_directory(dir.file("logs"));
    test_node_tag = "";
    error_log_place(dir.file("logs") + "/", node_tag_for_test);
    report_error(ERROR_WARNING, log_file_name, "before the drop file");
    test_node_tag = "node 7";
    report_error(ERROR_WARNING, log_file_name, "after it");
    EXPECT_EQ(read_file(dir.file("logs/VTR-KENO.LOG")),
              "13:15:42 02-03-126    node ?: before the drop file\r\n13:15:42 02-03-126    node 7: after it\r\n");
}

TEST_F(ErrorLog, NoLogInItsFolderNorInTheCurrentOneEndsWithCode10) {
    std::filesystem::create_directory(dir.file("VTR-KENO.LOG"));  // not a file
    test_node_tag = "node 2";
    error_log_place(dir.file("missing") + "/", node_tag_for_test);
    EXPECT_EXIT(
        {
            record_at_exit(&driver, record);
            report_error(ERROR_FATAL, log_file_name, "Mangled/Incompatible VTR-KENO.DAT file");
        },
        ::testing::ExitedWithCode(10), "");
    const ExitRecord r = read_exit_record(record);
    ASSERT_TRUE(r.found);
    EXPECT_EQ(r.local[0].substr(0, 40), "ERROR opening the ERROR LOG VTR-KENO.LOG");
}

}  // namespace
