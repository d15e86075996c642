// Opening data files that other processes may hold: the bare-name fallback
// and the 25-second busy retry, between real processes.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "bbs/data_file.h"
#include "platform/clock.h"
#include "support/scratch_dir.h"

namespace {

// Another process holding a file open until told to let go.
class Holder {
  public:
    Holder(const std::string& path, DosAccess access, DosShare share) {
        int ready[2], release[2];
        if (pipe(ready) != 0 || pipe(release) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            close(release[1]);
            DosFile* file = dos_open(path, access, false, share, nullptr);
            char answer = file ? 'y' : 'n';
            if (write(ready[1], &answer, 1) != 1) _exit(3);
            char ignored;
            if (read(release[0], &ignored, 1) < 0) _exit(4);
            if (file) dos_close(file);
            _exit(0);
        }
        close(ready[1]);
        close(release[0]);
        release_fd_ = release[1];
        char answer = 'n';
        if (read(ready[0], &answer, 1) == 1) holding_ = answer == 'y';
        close(ready[0]);
    }
    ~Holder() { let_go(); }
    bool holding() const { return holding_; }
    // Let go now, or after a delay (from another process, so the caller may block meanwhile).
    void let_go(int after_ms = 0) {
        if (release_fd_ < 0) return;
        if (after_ms > 0) {
            if (fork() == 0) {
                usleep(static_cast<useconds_t>(after_ms) * 1000);
                if (write(release_fd_, "x", 1) != 1) _exit(1);
                _exit(0);
            }
        } else if (write(release_fd_, "x", 1) != 1) {
        }
        close(release_fd_);
        release_fd_ = -1;
        if (after_ms == 0) waitpid(pid_, nullptr, 0);
    }
    void wait() { waitpid(pid_, nullptr, 0); }

  private:
    pid_t pid_ = -1;
    int release_fd_ = -1;
    bool holding_ = false;
};

class DataFile : public ::testing::Test {
  protected:
    ScratchDir dir;
    InDirectory here{dir.path};
    void SetUp() override { std::filesystem::create_directory(dir.file("door")); }
    void TearDown() override { clock_use(nullptr); }
};

double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

TEST_F(DataFile, AWriterWaitsForAnotherProcessToLetGoWithoutBurningTheProcessor) {
    write_file(dir.file("door/VTR-KENO.DAT"), "old");
    write_file(dir.file("VTR-KENO.DAT"), "bare");
    Holder other(dir.file("door/VTR-KENO.DAT"), DOS_WRITE, DOS_DENY_WRITE);
    Holder bare(dir.file("VTR-KENO.DAT"), DOS_WRITE, DOS_DENY_WRITE);
    ASSERT_TRUE(other.holding());
    ASSERT_TRUE(bare.holding());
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
    EXPECT_GE(waited, 1.4);
    EXPECT_LT(cpu_used, 0.1 * waited) << "the retry spins";
}

TEST_F(DataFile, TheRetryGivesUpAfter25Seconds) {
    for (OpenMode mode : {OPEN_WRITE, OPEN_WRITE_TEXT, OPEN_APPEND_TEXT}) {
        write_file(dir.file("door/FILE.TXT"), "x");
        write_file(dir.file("FILE.TXT"), "x");
        Holder other(dir.file("door/FILE.TXT"), DOS_APPEND, DOS_DENY_READ_WRITE);
        Holder bare(dir.file("FILE.TXT"), DOS_APPEND, DOS_DENY_READ_WRITE);
        ASSERT_TRUE(other.holding() && bare.holding());
        SetClock clock;
        clock.set(1'000'000);
        clock_use(&clock);
        EXPECT_EQ(open_data_file(mode, "FILE.TXT", "door\\", true), nullptr);
        EXPECT_EQ(clock.ms / 1000, 1'000'000 + OPEN_RETRY_SECONDS) << mode;
        clock_use(nullptr);
    }
}

TEST_F(DataFile, ReadingIsOnePassAndFailsAtOnceWhenReadingIsDenied) {
    write_file(dir.file("door/VTR-KENO.DAT"), "scores");
    Holder other(dir.file("door/VTR-KENO.DAT"), DOS_APPEND, DOS_DENY_READ_WRITE);
    ASSERT_TRUE(other.holding());
    SetClock clock;
    clock.set(1'000'000);
    clock_use(&clock);
    EXPECT_EQ(open_data_file(OPEN_READ, "VTR-KENO.DAT", "door\\", true), nullptr);
    EXPECT_EQ(clock.ms, 1'000'000'000);
    other.let_go();
    DosFile* file = open_data_file(OPEN_READ, "VTR-KENO.DAT", "door\\", true);
    ASSERT_NE(file, nullptr);
    dos_close(file);
}

TEST_F(DataFile, AFileMissingFromTheDirectoryIsReadFromTheCurrentFolder) {
    write_file(dir.file("VTR-KENO.DAT"), "here");
    DosFile* file = open_data_file(OPEN_READ, "VTR-KENO.DAT", "door\\", true);
    ASSERT_NE(file, nullptr);
    char buffer[8] = {};
    EXPECT_EQ(dos_read(file, buffer, sizeof buffer), 4u);
    EXPECT_STREQ(buffer, "here");
    dos_close(file);
}

TEST_F(DataFile, AWriteRefusedInTheDirectoryGoesToTheBareName) {
    write_file(dir.file("door/VTR-KENO.DAT"), "held");
    Holder other(dir.file("door/VTR-KENO.DAT"), DOS_WRITE, DOS_DENY_WRITE);
    ASSERT_TRUE(other.holding());
    DosFile* file = open_data_file(OPEN_WRITE, "VTR-KENO.DAT", "door\\", true);
    ASSERT_NE(file, nullptr);
    dos_write(file, "bare");
    EXPECT_EQ(dos_close(file), 0);
    EXPECT_EQ(read_file(dir.file("VTR-KENO.DAT")), "bare");
    EXPECT_EQ(read_file(dir.file("door/VTR-KENO.DAT")), "held");
}

TEST_F(DataFile, AnotherFailureOfTheBareNameEndsTheRetryAtOnce) {
    write_file(dir.file("door/VTR-KENO.DAT"), "held");
    Holder other(dir.file("door/VTR-KENO.DAT"), DOS_WRITE, DOS_DENY_WRITE);
    ASSERT_TRUE(other.holding());
    SetClock clock;
    clock.set(1'000'000);
    clock_use(&clock);
    EXPECT_EQ(open_data_file(OPEN_WRITE, "nofolder\\VTR-KENO.DAT", "door\\VTR-KENO.DAT", false), nullptr);
    EXPECT_EQ(clock.ms, 1'000'000'000);
}

TEST_F(DataFile, NoJoinUsesTheDirectoryTextAsThePath) {
    write_file(dir.file("door/KENO.ANS"), "");
    DosFile* file = open_data_file(OPEN_WRITE_TEXT, "door\\KENO.ANS", "door\\KENO.ANS", false);
    ASSERT_NE(file, nullptr);
    dos_write(file, "a\n");
    EXPECT_EQ(dos_close(file), 0);
    EXPECT_EQ(read_file(dir.file("door/KENO.ANS")), "a\r\n");
}

}  // namespace
