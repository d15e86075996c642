// DOS file services: paths, sharing modes, text mode, and writes that never
// leave a torn file.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <filesystem>
#include <string>

#include "platform/dos_file.h"
#include "support/scratch_dir.h"

namespace {

class DosFiles : public ::testing::Test {
  protected:
    ScratchDir dir;
    InDirectory here{dir.path};

    std::string read_all(const std::string& path, bool text = false) {
        int error = -1;
        DosFile* f = dos_open(path, DOS_READ, text, DOS_DENY_NONE, &error);
        if (!f) return "<error " + std::to_string(error) + ">";
        std::string out;
        char buffer[256];
        size_t n;
        while ((n = dos_read(f, buffer, sizeof buffer)) > 0) out.append(buffer, n);
        dos_close(f);
        return out;
    }
    void write_all(const std::string& path, const std::string& bytes, DosAccess access = DOS_WRITE,
                   bool text = false) {
        DosFile* f = dos_open(path, access, text, DOS_DENY_WRITE, nullptr);
        ASSERT_NE(f, nullptr);
        dos_write(f, bytes);
        ASSERT_EQ(dos_close(f), 0);
    }
};

TEST_F(DosFiles, BackslashesAndDriveLettersBecomeLinuxPaths) {
    std::filesystem::create_directories(dir.file("Doors/Keno"));
    write_file(dir.file("Doors/Keno/Scores.dat"), "x");
    EXPECT_EQ(dos_resolve_path("DOORS\\KENO\\SCORES.DAT"), "Doors/Keno/Scores.dat");
    EXPECT_EQ(dos_resolve_path("c:DOORS\\keno\\"), "Doors/Keno/");
    EXPECT_EQ(dos_resolve_path(dir.path + "\\doors\\KENO\\scores.DAT"), dir.path + "/Doors/Keno/Scores.dat");
    EXPECT_EQ(dos_resolve_path("C:\\"), "/");
    // A name that exists nowhere keeps the case it was written in.
    EXPECT_EQ(dos_resolve_path("DOORS\\KENO\\NEW.DAT"), "Doors/Keno/NEW.DAT");
    EXPECT_EQ(dos_resolve_path(".\\doors"), "./Doors");
    EXPECT_EQ(dos_resolve_path(""), "");
}

// A call keeps what it has found of an absolute path, for as long as it is
// there: a name found in another case, and its folder. Each kept name gives
// way to the name as written, once that exists, and is looked for again once
// it is gone; so is a folder.
TEST_F(DosFiles, NamesFoundOnceAreKeptWhileTheyLast) {
    std::filesystem::create_directories(dir.file("Doors/Keno"));
    write_file(dir.file("Doors/Keno/scores.dat"), "x");
    const std::string dos = dir.path + "\\DOORS\\KENO\\SCORES.DAT";
    EXPECT_EQ(dos_resolve_path(dos), dir.path + "/Doors/Keno/scores.dat");
    EXPECT_EQ(dos_resolve_path(dos), dir.path + "/Doors/Keno/scores.dat");
    // Another node renames it: found again.
    std::filesystem::rename(dir.file("Doors/Keno/scores.dat"), dir.file("Doors/Keno/Scores.Dat"));
    EXPECT_EQ(dos_resolve_path(dos), dir.path + "/Doors/Keno/Scores.Dat");
    // The name as written comes to exist: it wins.
    write_file(dir.file("Doors/Keno/SCORES.DAT"), "y");
    EXPECT_EQ(dos_resolve_path(dos), dir.path + "/Doors/Keno/SCORES.DAT");
    // A new file in the kept folder, and the folder moved to another case.
    EXPECT_EQ(dos_resolve_path(dir.path + "\\DOORS\\KENO\\NEW.DAT"), dir.path + "/Doors/Keno/NEW.DAT");
    std::filesystem::rename(dir.file("Doors"), dir.file("doors"));
    EXPECT_EQ(dos_resolve_path(dos), dir.path + "/doors/Keno/SCORES.DAT");
    EXPECT_EQ(dos_resolve_path(dir.path + "\\DOORS\\KENO\\NEW.DAT"), dir.path + "/doors/Keno/NEW.DAT");
    EXPECT_EQ(read_all(dos), "y");
}

TEST_F(DosFiles, AnExactNameWinsOverOtherCases) {
    write_file(dir.file("Keno.cfg"), "mixed");
    write_file(dir.file("KENO.CFG"), "upper");
    EXPECT_EQ(read_all("KENO.CFG"), "upper");
    EXPECT_EQ(read_all("keno.cfg"), "upper");  // no exact match: the first in name order
}

TEST_F(DosFiles, TextModeReadsCrLfAsLfAndStopsAtCtrlZ) {
    write_file("notes.txt", "one\r\ntwo\rthree\r\n\x1a" "after");
    EXPECT_EQ(read_all("NOTES.TXT", true), "one\ntwo\rthree\n");
    EXPECT_EQ(read_all("NOTES.TXT", false), "one\r\ntwo\rthree\r\n\x1a" "after");
}

TEST_F(DosFiles, TextModeWritesLfAsCrLf) {
    write_all("out.txt", "a\nb\n", DOS_WRITE, true);
    EXPECT_EQ(read_file("out.txt"), "a\r\nb\r\n");
    write_all("out.txt", "c\n", DOS_APPEND, true);
    EXPECT_EQ(read_file("out.txt"), "a\r\nb\r\nc\r\n");
}

TEST_F(DosFiles, GetsReadsLikeFgets) {
    write_file("lines", "first\nsecond line\nlast");
    DosFile* f = dos_open("lines", DOS_READ, false, DOS_DENY_NONE, nullptr);
    ASSERT_NE(f, nullptr);
    char buffer[8];
    ASSERT_TRUE(dos_gets(f, buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "first\n");
    ASSERT_TRUE(dos_gets(f, buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "second ");  // at most 7 characters
    ASSERT_TRUE(dos_gets(f, buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "line\n");
    EXPECT_FALSE(dos_eof(f));
    ASSERT_TRUE(dos_gets(f, buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "last");
    EXPECT_TRUE(dos_eof(f));  // this read reached the end
    EXPECT_FALSE(dos_gets(f, buffer, sizeof buffer));
    dos_close(f);
}

TEST_F(DosFiles, OpenErrorsAreDosErrorNumbers) {
    int error = 0;
    EXPECT_EQ(dos_open("missing", DOS_READ, false, DOS_DENY_NONE, &error), nullptr);
    EXPECT_EQ(error, DOS_FILE_NOT_FOUND);
    EXPECT_EQ(dos_open("nodir\\new", DOS_WRITE, false, DOS_DENY_WRITE, &error), nullptr);
    EXPECT_EQ(error, DOS_PATH_NOT_FOUND);
    std::filesystem::create_directory(dir.file("sub"));
    EXPECT_EQ(dos_open("sub", DOS_WRITE, false, DOS_DENY_WRITE, &error), nullptr);
    EXPECT_EQ(error, DOS_NOT_A_FILE);  // refused at once, not waited for as a busy file
}

// What is no regular file is refused without waiting: a FIFO would block
// the open for ever, a device such as /dev/zero would never end.
TEST_F(DosFiles, OnlyRegularFilesAreOpened) {
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    for (DosAccess access : {DOS_READ, DOS_WRITE, DOS_UPDATE, DOS_APPEND}) {
        int error = 0;
        EXPECT_EQ(dos_open("fifo", access, false, DOS_DENY_NONE, &error), nullptr);
        EXPECT_EQ(error, DOS_NOT_A_FILE);
        EXPECT_EQ(dos_open("/dev/zero", access, false, DOS_DENY_NONE, &error), nullptr);
        EXPECT_EQ(error, DOS_NOT_A_FILE);
    }
}

TEST_F(DosFiles, AFileFarLargerThanAnyOfTheDoorsIsRefused) {
    {
        std::ofstream big(dir.file("big"), std::ios::binary);
        big.seekp(static_cast<std::streamoff>(DOS_FILE_MAX_BYTES));
        big.put('x');
    }
    int error = 0;
    EXPECT_EQ(dos_open("big", DOS_READ, false, DOS_DENY_NONE, &error), nullptr);
    EXPECT_EQ(error, DOS_GENERAL_FAILURE);
}

TEST_F(DosFiles, WriteModesCreateEmptyOrKeep) {
    write_file("data", "0123456789");
    DosFile* f = dos_open("data", DOS_UPDATE, false, DOS_DENY_WRITE, nullptr);
    ASSERT_NE(f, nullptr);
    dos_seek(f, 4);
    dos_write(f, "ab");
    dos_seek(f, 12);
    dos_write(f, "Z");
    ASSERT_EQ(dos_close(f), 0);
    EXPECT_EQ(read_file("data"), std::string("0123ab6789\0\0Z", 13));
    f = dos_open("data", DOS_WRITE, false, DOS_DENY_WRITE, nullptr);
    ASSERT_EQ(dos_close(f), 0);  // nothing written: emptied
    EXPECT_EQ(read_file("data"), "");
    f = dos_open("fresh", DOS_CREATE_UPDATE, false, DOS_DENY_WRITE, nullptr);
    ASSERT_NE(f, nullptr);
    dos_write(f, "new");
    ASSERT_EQ(dos_close(f), 0);
    EXPECT_EQ(read_file("fresh"), "new");
}

TEST_F(DosFiles, AWriteKeepsTheFilesModeAndItsLink) {
    write_file("real.dat", "old");
    chmod("real.dat", 0640);
    symlink("real.dat", "link.dat");
    write_all("link.dat", "new");
    struct stat st {};
    ASSERT_EQ(lstat("link.dat", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(read_file("real.dat"), "new");
    ASSERT_EQ(stat("real.dat", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(DosFiles, AFailedWriteLeavesTheOldContentsAndNoLeftovers) {
    write_file("EXITINFO.BBS", std::string(1493, 'o'));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{100, 100};  // the disk "fills" after 100 bytes
        setrlimit(RLIMIT_FSIZE, &limit);
        DosFile* f = dos_open("EXITINFO.BBS", DOS_WRITE, false, DOS_DENY_WRITE, nullptr);
        if (!f) _exit(2);
        dos_write(f, std::string(1493, 'n'));
        _exit(dos_close(f) != 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the failed write was reported as success";
    EXPECT_EQ(read_file("EXITINFO.BBS"), std::string(1493, 'o'));
    int entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path)) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 1);
}

// Sharing, between two opens of one file.
struct ShareCase {
    DosAccess first_access;
    DosShare first_share;
    DosAccess second_access;
    DosShare second_share;
    bool allowed;
};

class Sharing : public DosFiles, public ::testing::WithParamInterface<ShareCase> {};

TEST_P(Sharing, IsKeptBetweenOpens) {
    write_file("shared", "data");
    const ShareCase& c = GetParam();
    DosFile* first = dos_open("shared", c.first_access, false, c.first_share, nullptr);
    ASSERT_NE(first, nullptr);
    int error = 0;
    DosFile* second = dos_open("shared", c.second_access, false, c.second_share, &error);
    EXPECT_EQ(second != nullptr, c.allowed);
    if (second) dos_close(second);
    if (!c.allowed) {
        EXPECT_EQ(error, DOS_ACCESS_DENIED);
    }
    dos_close(first);
    // Once the first lets go, the second always gets in.
    second = dos_open("shared", c.second_access, false, c.second_share, nullptr);
    EXPECT_NE(second, nullptr);
    if (second) dos_close(second);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, Sharing,
    ::testing::Values(
        // A reader that lets everyone in.
        ShareCase{DOS_READ, DOS_DENY_NONE, DOS_READ, DOS_DENY_NONE, true},
        ShareCase{DOS_READ, DOS_DENY_NONE, DOS_WRITE, DOS_DENY_WRITE, true},
        ShareCase{DOS_READ, DOS_DENY_NONE, DOS_WRITE, DOS_DENY_READ_WRITE, false},  // it denies our reading
        // A writer that denies writing.
        ShareCase{DOS_WRITE, DOS_DENY_WRITE, DOS_READ, DOS_DENY_NONE, true},
        ShareCase{DOS_WRITE, DOS_DENY_WRITE, DOS_WRITE, DOS_DENY_WRITE, false},
        ShareCase{DOS_WRITE, DOS_DENY_WRITE, DOS_UPDATE, DOS_DENY_WRITE, false},
        // A writer that denies everything.
        ShareCase{DOS_APPEND, DOS_DENY_READ_WRITE, DOS_READ, DOS_DENY_NONE, false},
        ShareCase{DOS_APPEND, DOS_DENY_READ_WRITE, DOS_APPEND, DOS_DENY_READ_WRITE, false},
        // A reader that denies writing keeps writers out, not readers.
        ShareCase{DOS_READ, DOS_DENY_WRITE, DOS_READ, DOS_DENY_NONE, true},
        ShareCase{DOS_READ, DOS_DENY_WRITE, DOS_WRITE, DOS_DENY_WRITE, false}));

}  // namespace

namespace {

// Temporary files left by saves that were killed go with a later save of the
// same file, once they are clearly stale; a fresh one may be a live save's.
TEST(StaleTemporaries, AreRemovedByALaterSave) {
    ScratchDir dir;
    InDirectory here(dir.path);
    const std::string old_temp = dir.file(".SCORES.DAT.a1b2c3");
    const std::string fresh_temp = dir.file(".SCORES.DAT.d4e5f6");
    const std::string other_file = dir.file(".OTHER.DAT.a1b2c3");
    for (const std::string& path : {old_temp, fresh_temp, other_file}) write_file(path, "half a save");
    const time_t long_ago = time(nullptr) - 3600;
    const timeval times[2] = {{long_ago, 0}, {long_ago, 0}};
    utimes(old_temp.c_str(), times);
    utimes(other_file.c_str(), times);
    DosFile* f = dos_open("SCORES.DAT", DOS_WRITE, false, DOS_DENY_WRITE, nullptr);
    ASSERT_NE(f, nullptr);
    dos_write(f, "new");
    ASSERT_EQ(dos_close(f), 0);
    EXPECT_FALSE(file_exists(old_temp));
    EXPECT_TRUE(file_exists(fresh_temp));
    EXPECT_TRUE(file_exists(other_file)) << "another file's temporaries are its own saves' business";
    EXPECT_EQ(read_file(dir.file("SCORES.DAT")), "new");
}

}  // namespace
