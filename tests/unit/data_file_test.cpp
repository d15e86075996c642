// Opening data files that other processes may hold: the bare-name fallback
// and the 25-second busy retry, between real processes.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "bbs/data_file.h"
#include "platform/clock.h"
#include "support/door_fixture.h"
#include "support/file_holder.h"
#include "support/scratch_dir.h"

namespace {

// Checks which file open_data_file() picks, the one in its configured folder or the bare name in
// the current folder, and how long it waits while another process holds it. A scratch folder
// serves as the current folder, with "door" below it as the usual configured one, and FileHolder
// keeps files busy from outside. Waits that run to the limit use a SetClock installed with
// clock_use(), so their length is read from clock.ms. Waits that end because the holder lets go
// run in real time. TearDown takes the set clock out again even when a failed ASSERT leaves a test
// early.
class DataFile : public ::testing::Test {
  protected:
    ScratchDir dir;
    InDirectory here{dir.path};
    void SetUp() override { std::filesystem::create_directory(dir.file("door")); }
    void TearDown() override { clock_use(nullptr); }
};

// Processor time of this process so far, user and system together. Time spent in child processes
// is not in RUSAGE_SELF, so a difference of two calls measures only the work done here.
double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Both candidate files are held, so an open that tried the bare name as well would find it busy
// too. Only the configured file is let go, and the write must end up there.
TEST_F(DataFile, AWriterWaitsForAnotherProcessToLetGoWithoutBurningTheProcessor) {
    write_file(dir.file("door/VTR-KENO.DAT"), "old");
    write_file(dir.file("VTR-KENO.DAT"), "bare");
    FileHolder other(dir.file("door/VTR-KENO.DAT"), DOS_WRITE, DOS_DENY_WRITE);
    FileHolder bare(dir.file("VTR-KENO.DAT"), DOS_WRITE, DOS_DENY_WRITE);
    ASSERT_TRUE(other.holding());
    ASSERT_TRUE(bare.holding());
    // The countdown starts before the open because the open blocks this thread until it succeeds
    // or gives up.
    other.let_go(1500);
    const auto started = std::chrono::steady_clock::now();
    const double cpu_before = cpu_seconds();
    DosFile* file = open_data_file(OPEN_WRITE, "VTR-KENO.DAT", "door\\", true);
    const double cpu_used = cpu_seconds() - cpu_before;
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_NE(file, nullptr);
    dos_write(file, "new");
    EXPECT_EQ(dos_close(file), 0);
    other.wait();
    EXPECT_EQ(read_file(dir.file("door/VTR-KENO.DAT")), "new");
    // A little under the 1.5 seconds asked for, since the countdown began shortly before the
    // stopwatch did.
    EXPECT_GE(waited, 1.4);
    // A wait of 1.5 seconds may use less than 0.15 seconds of processor time. A loop that tries
    // again without sleeping would use nearly all of it.
    EXPECT_LT(cpu_used, 0.1 * waited) << "the retry spins";
}

// Here no bare file exists, so a fallback would not be stopped by a second holder: it would create
// one. That is why the absence of the bare file is checked as well as the new contents.
TEST_F(DataFile, ABusyConfiguredFileIsWaitedForNotReplacedByTheBareName) {
    write_file(dir.file("door/VTR-KENO.DAT"), "old");
    FileHolder other(dir.file("door/VTR-KENO.DAT"), DOS_WRITE, DOS_DENY_WRITE);
    ASSERT_TRUE(other.holding());
    other.let_go(1000);
    DosFile* file = open_data_file(OPEN_WRITE, "VTR-KENO.DAT", "door\\", true);
    ASSERT_NE(file, nullptr);
    dos_write(file, "new");
    EXPECT_EQ(dos_close(file), 0);
    other.wait();
    EXPECT_EQ(read_file(dir.file("door/VTR-KENO.DAT")), "new");
    EXPECT_FALSE(file_exists(dir.file("VTR-KENO.DAT"))) << "the save landed in the current folder";
}

TEST_F(DataFile, TheRetryGivesUpAfter25Seconds) {
    // The three modes that write share the retry. Reading does not, and has its own test below.
    for (OpenMode mode : {OPEN_WRITE, OPEN_WRITE_TEXT, OPEN_APPEND_TEXT}) {
        write_file(dir.file("door/FILE.TXT"), "x");
        write_file(dir.file("FILE.TXT"), "x");
        FileHolder other(dir.file("door/FILE.TXT"), DOS_APPEND, DOS_DENY_READ_WRITE);
        FileHolder bare(dir.file("FILE.TXT"), DOS_APPEND, DOS_DENY_READ_WRITE);
        ASSERT_TRUE(other.holding() && bare.holding());
        SetClock clock;
        // Set in seconds but read back in milliseconds: 1'000'000 here is 1'000'000'000 in
        // clock.ms.
        clock.set(1'000'000);
        clock_use(&clock);
        EXPECT_EQ(open_data_file(mode, "FILE.TXT", "door\\", true), nullptr);
        // Dividing by 1000 drops the part of a second, so a last sleep that runs slightly past the
        // limit still passes. With 25 seconds of retry the result is 1'000'025.
        EXPECT_EQ(clock.ms / 1000, 1'000'000 + OPEN_RETRY_SECONDS) << mode;
        // The clock belongs to this pass of the loop, so it is taken out before it is destroyed.
        clock_use(nullptr);
    }
}

TEST_F(DataFile, ReadingIsOnePassAndFailsAtOnceWhenReadingIsDenied) {
    write_file(dir.file("door/VTR-KENO.DAT"), "scores");
    FileHolder other(dir.file("door/VTR-KENO.DAT"), DOS_APPEND, DOS_DENY_READ_WRITE);
    ASSERT_TRUE(other.holding());
    SetClock clock;
    clock.set(1'000'000);
    clock_use(&clock);
    EXPECT_EQ(open_data_file(OPEN_READ, "VTR-KENO.DAT", "door\\", true), nullptr);
    // Not one millisecond has passed on the set clock, so the refusal came without any sleep.
    EXPECT_EQ(clock.ms, 1'000'000'000);
    // A read has no retry to cover a slow release, so the hold must be gone when this returns. The
    // second open then shows that the denial alone caused the first failure.
    other.let_go();
    DosFile* file = open_data_file(OPEN_READ, "VTR-KENO.DAT", "door\\", true);
    ASSERT_NE(file, nullptr);
    dos_close(file);
}

TEST_F(DataFile, AFileMissingFromTheDirectoryIsReadFromTheCurrentFolder) {
    write_file(dir.file("VTR-KENO.DAT"), "here");
    DosFile* file = open_data_file(OPEN_READ, "VTR-KENO.DAT", "door\\", true);
    ASSERT_NE(file, nullptr);
    // Zeroed and longer than the four bytes read, so the text is terminated for the comparison
    // below.
    char buffer[8] = {};
    EXPECT_EQ(dos_read(file, buffer, sizeof buffer), 4u);
    EXPECT_STREQ(buffer, "here");
    dos_close(file);
}

// A busy configured file is never swapped for the bare name in the current
// folder: the write waits, and gives up after 25 seconds, but never lands in
// another folder's file.
TEST_F(DataFile, ABusyFileInTheDirectoryIsNotReplacedByTheBareName) {
    write_file(dir.file("door/VTR-KENO.DAT"), "held");
    FileHolder other(dir.file("door/VTR-KENO.DAT"), DOS_WRITE, DOS_DENY_WRITE);
    ASSERT_TRUE(other.holding());
    SetClock clock;
    clock.set(1'000'000);
    clock_use(&clock);
    EXPECT_EQ(open_data_file(OPEN_WRITE, "VTR-KENO.DAT", "door\\", true), nullptr);
    // At least, not exactly: the last sleep may carry the clock past the limit.
    EXPECT_GE(clock.ms, 1'000'025'000);  // 25 seconds of waiting
    clock_use(nullptr);
    EXPECT_FALSE(file_exists(dir.file("VTR-KENO.DAT")));
    EXPECT_EQ(read_file(dir.file("door/VTR-KENO.DAT")), "held");
}

// With an empty name the directory argument is the whole path, so there is no other place to fall
// back to. The wait must be the same as for a name in a folder.
TEST_F(DataFile, ABusyFileOpenedByItsPathAloneIsWaitedFor) {
    write_file(dir.file("EXITINFO.BBS"), "record");
    FileHolder other(dir.file("EXITINFO.BBS"), DOS_WRITE, DOS_DENY_WRITE);
    ASSERT_TRUE(other.holding());
    SetClock clock;
    clock.set(1'000'000);
    clock_use(&clock);
    EXPECT_EQ(open_data_file(OPEN_WRITE, "", dir.file("EXITINFO.BBS"), true), nullptr);
    EXPECT_EQ(clock.ms / 1000, 1'000'000 + OPEN_RETRY_SECONDS);
    // The holder below lets go after 300 milliseconds of real time, which a set clock does not
    // follow, so the second open needs the real one.
    clock_use(nullptr);
    other.let_go(300);
    DosFile* file = open_data_file(OPEN_WRITE, "", dir.file("EXITINFO.BBS"), true);
    ASSERT_NE(file, nullptr);
    dos_close(file);
}

// A data file opened by its bare name in the current folder, not in its
// configured one, is named in the log with both folders and the reason, when
// the caller gives the folder's keyword; a file opened where it belongs, or
// a caller that gives none (the reports' reads), leaves no line.
enum class Folder { MISSING, A_FILE, EMPTY, HOLDS_IT };

// One row of the table: what is on disk and how the open is made, then whether it succeeds and
// what the log says.
struct FallbackCase {
    const char* label;
    OpenMode mode;
    const char* name;
    // The state of the folder "data", which the test builds itself; MISSING means it is not
    // created.
    Folder folder;
    bool bare_file;       // a file of the name in the current folder
    const char* keyword;  // what the caller names the folder by, or nullptr
    bool opened;
    const char* logged;   // the line's end after the configured folder, "" for no line
};

class DataFileFallback : public DataFile, public ::testing::WithParamInterface<FallbackCase> {};

// Sets up the disk as the row says, opens and closes the file, then compares the log with the
// single line expected. The bytes written also show which file was opened.
TEST_P(DataFileFallback, IsLoggedWithBothFolders) {
    const FallbackCase& c = GetParam();
    const std::string folder = dir.file("data");
    if (c.folder == Folder::A_FILE) write_file(folder, "not a folder");
    if (c.folder == Folder::EMPTY || c.folder == Folder::HOLDS_IT) std::filesystem::create_directory(folder);
    if (c.folder == Folder::HOLDS_IT) write_file(folder + "/" + c.name, "configured");
    if (c.bare_file) write_file(dir.file(c.name), "bare");

    DosFile* file = open_data_file(c.mode, c.name, folder + "\\", true, c.keyword);
    EXPECT_EQ(file != nullptr, c.opened);
    if (file) {
        if (c.mode != OPEN_READ) dos_write(file, "new");
        EXPECT_EQ(dos_close(file), 0);
    }
    const std::string log = read_file(dir.file("VTR-KENO.LOG"));
    // Rows without a line must leave here: one of them has a null keyword, which may not be added
    // to the string built below.
    if (*c.logged == 0) {
        EXPECT_EQ(log, "");
        return;
    }
    // The folder is passed with a backslash but logged with a slash. The first row gives
    // "VTR-KENO.DAT opened in the current folder <scratch>/: DOOR_PATH <scratch>/data/ is
    // missing".
    const std::string line = std::string(c.name) + " opened in the current folder " + dir.path + "/: " + c.keyword +
                             " " + folder + "/ " + c.logged + "\r\n";
    EXPECT_EQ(count_of(log, line), 1) << log;
    if (c.mode != OPEN_READ) {
        // Appending to the existing "bare" gives "barenew"; writing starts the file afresh, and a
        // file that was not there holds just "new".
        EXPECT_EQ(read_file(dir.file(c.name)), c.mode == OPEN_APPEND_TEXT && c.bare_file ? "barenew" : "new");
    }
}

// An empty folder divides the modes: a read finds nothing there and takes the bare file, while a
// write creates its file in the folder and logs nothing. The labels become part of the test names,
// so they must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, DataFileFallback,
    ::testing::Values(
        FallbackCase{"ReadFolderMissing", OPEN_READ, "VTR-KENO.DAT", Folder::MISSING, true, "DOOR_PATH", true,
                     "is missing"},
        FallbackCase{"WriteFolderMissing", OPEN_WRITE, "VTR-KENO.DAT", Folder::MISSING, false, "DOOR_PATH", true,
                     "is missing"},
        FallbackCase{"AppendFolderMissing", OPEN_APPEND_TEXT, "THEBANK.EXT", Folder::MISSING, true, "BANK_PATH",
                     true, "is missing"},
        FallbackCase{"WriteFolderIsAFile", OPEN_WRITE, "VTR-KENO.DAT", Folder::A_FILE, false, "DOOR_PATH", true,
                     "is not a folder"},
        FallbackCase{"ReadFolderWithoutTheFile", OPEN_READ, "VTR-KENO.DAT", Folder::EMPTY, true, "DOOR_PATH", true,
                     "holds no VTR-KENO.DAT"},
        FallbackCase{"ReadNowhere", OPEN_READ, "VTR-KENO.DAT", Folder::MISSING, false, "DOOR_PATH", false, ""},
        FallbackCase{"ReadInTheFolder", OPEN_READ, "VTR-KENO.DAT", Folder::HOLDS_IT, true, "DOOR_PATH", true, ""},
        FallbackCase{"WriteInTheFolder", OPEN_WRITE, "VTR-KENO.DAT", Folder::EMPTY, true, "DOOR_PATH", true, ""},
        FallbackCase{"ReadForAReport", OPEN_READ, "VTR-KENO.DAT", Folder::MISSING, true, nullptr, true, ""}),
    [](const ::testing::TestParamInfo<FallbackCase>& info) { return std::string(info.param.label); });

// An empty answer means the folder can be used. For a deeper path the fault comes from the part
// that fails: below a missing folder it is missing, below a plain file it is not a folder.
TEST_F(DataFile, AFolderIsMissingOrNotAFolderOrThere) {
    write_file(dir.file("file"), "x");
    EXPECT_EQ(data_folder_fault(dir.file("gone\\")), "is missing");
    EXPECT_EQ(data_folder_fault(dir.file("gone/deeper\\")), "is missing");
    EXPECT_EQ(data_folder_fault(dir.file("file\\")), "is not a folder");
    EXPECT_EQ(data_folder_fault(dir.file("file/below\\")), "is not a folder");
    EXPECT_EQ(data_folder_fault(dir.file("door\\")), "");
    EXPECT_EQ(data_folder_fault("DOOR\\"), "") << "found without regard to case";
    EXPECT_EQ(data_folder_fault(""), "") << "the current folder";
    EXPECT_EQ(data_current_folder(), dir.path + "/");
}

// With joining off the name is not added to the directory text; joined, the path would hold
// "door\KENO.ANS" twice. The text mode shows in the line end, written as LF and stored as CR LF.
TEST_F(DataFile, NoJoinUsesTheDirectoryTextAsThePath) {
    write_file(dir.file("door/KENO.ANS"), "");
    DosFile* file = open_data_file(OPEN_WRITE_TEXT, "door\\KENO.ANS", "door\\KENO.ANS", false);
    ASSERT_NE(file, nullptr);
    dos_write(file, "a\n");
    EXPECT_EQ(dos_close(file), 0);
    EXPECT_EQ(read_file(dir.file("door/KENO.ANS")), "a\r\n");
}

}  // namespace
