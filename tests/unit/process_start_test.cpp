// A process's start time from /proc/PID/stat, whose command name may hold
// anything a program chose to call itself.
#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/process_start.h"

namespace {

// Fields 3 to 21 of a stat line, then the start time, then a few more.
std::string stat_line(const std::string& name, const std::string& start) {
    return "4242 (" + name + ") S 1 4242 4242 0 -1 4194560 120 0 0 0 3 1 0 0 20 0 1 0 " + start +
           " 9420800 846 18446744073709551615 1 1 0 0 0 0 0 4096 0 0 0 17 3 0 0 0 0 0\n";
}

struct StatCase {
    const char* what;
    std::string text;
    bool read;
    unsigned long long start;
};

TEST(ProcessStart, IsField22CountedFromTheLastParenthesis) {
    const StatCase cases[] = {
        {"a plain name", stat_line("vtr-keno", "98765"), true, 98765},
        {"blanks in the name", stat_line("my door 2", "98765"), true, 98765},
        {"parentheses in the name", stat_line("a) b (c", "98765"), true, 98765},
        {"a name that mimics fields", stat_line(") S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 777", "98765"),
         true, 98765},
        {"the largest start", stat_line("x", "18446744073709551615"), true, 18446744073709551615ULL},
        {"a start beyond 64 bits", stat_line("x", "18446744073709551616"), false, 0},
        {"a start that is no number", stat_line("x", "12a"), false, 0},
        {"no closing parenthesis", "4242 (vtr-keno S 1 4242", false, 0},
        {"too few fields", "4242 (vtr-keno) S 1 4242 4242\n", false, 0},
        {"nothing", "", false, 0},
    };
    for (const StatCase& c : cases) {
        SCOPED_TRACE(c.what);
        unsigned long long start = 0;
        EXPECT_EQ(parse_process_start_time(c.text, start), c.read);
        if (c.read) {
            EXPECT_EQ(start, c.start);
        }
    }
}

// A real process named to trip a careless reader: read under that name its
// start time is the one it had before, and later than its parent's.
TEST(ProcessStart, OfARealProcessWithAHostileName) {
    unsigned long long parent = 0;
    ASSERT_TRUE(process_start_time(getpid(), parent));
    usleep(50 * 1000);  // a few clock ticks
    int told[2], named[2];
    ASSERT_EQ(pipe(told), 0);
    ASSERT_EQ(pipe(named), 0);
    const pid_t child = fork();
    if (child == 0) {
        close(told[1]);
        close(named[0]);
        char byte;
        if (read(told[0], &byte, 1) != 1) _exit(1);
        prctl(PR_SET_NAME, ") R 1 2 3 (", 0, 0, 0);
        if (write(named[1], "n", 1) != 1) _exit(1);
        if (read(told[0], &byte, 1) < 0) _exit(1);
        _exit(0);
    }
    ASSERT_GT(child, 0);
    close(told[0]);
    close(named[1]);
    unsigned long long before = 0, after = 0;
    EXPECT_TRUE(process_start_time(child, before));
    char byte;
    ASSERT_EQ(write(told[1], "g", 1), 1);
    ASSERT_EQ(read(named[0], &byte, 1), 1);
    EXPECT_TRUE(process_start_time(child, after));
    close(told[1]);  // it may end
    close(named[0]);
    waitpid(child, nullptr, 0);
    EXPECT_EQ(after, before);
    EXPECT_GT(before, parent);
    unsigned long long none = 0;
    EXPECT_FALSE(process_start_time(child, none)) << "a process that is gone";
}

}  // namespace
