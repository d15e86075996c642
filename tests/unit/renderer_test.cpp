// Painting the console model onto the sysop's terminal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <csignal>
#include <unistd.h>

#include <string>

#include "sysop/console.h"
#include "sysop/renderer.h"

namespace {

// A pipe stands in for the terminal: the renderer writes to one end, and the tests read what it
// sent from the other.
class Renderer : public ::testing::Test {
  protected:
    int pipe_fd[2] = {-1, -1};
    Console c{};
    void SetUp() override {
        signal(SIGPIPE, SIG_IGN);
        ASSERT_EQ(pipe(pipe_fd), 0);
        // The write end stays open, so a blocking read of an empty pipe would hang drain(); this
        // way it returns -1 and ends the loop.
        fcntl(pipe_fd[0], F_SETFL, O_NONBLOCK);
        // Nothing reads while a paint is under way, so the pipe needs room for all of its output:
        // 1 << 20 is 1048576 bytes.
        fcntl(pipe_fd[1], F_SETPIPE_SZ, 1 << 20);
        console_reset(c);
    }
    void TearDown() override {
        // Closed before the pipe, while its descriptor is still valid.
        renderer_close();
        close(pipe_fd[0]);
        close(pipe_fd[1]);
    }
    std::string drain() {
        std::string out;
        char buffer[65536];
        ssize_t n;
        while ((n = read(pipe_fd[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
        return out;
    }
};

TEST_F(Renderer, FirstPaintShowsTheWholeScreenInUtf8) {
    ASSERT_TRUE(renderer_open(pipe_fd[1]));
    EXPECT_NE(drain().find("\x1b[?1049h"), std::string::npos);  // the alternate screen
    console_set_fg(c, 14);
    console_set_bg(c, 1);
    // The bytes C4 and B3 are line-drawing characters of code page 437, expected below as U+2500
    // and U+2502.
    console_write(c, "\xc4\xb3K");
    renderer_paint(c);
    const std::string out = drain();
    EXPECT_NE(out.find("\u2500\u2502K"), std::string::npos);
    EXPECT_NE(out.find("\x1b[0;93;44m"), std::string::npos);  // yellow on blue
    EXPECT_GE(out.size(), 80u * 25u);
}

TEST_F(Renderer, LaterPaintsSendOnlyWhatChanged) {
    renderer_open(pipe_fd[1]);
    renderer_paint(c);
    // Discards the first full paint, so that what follows is measured alone.
    drain();
    renderer_paint(c);
    EXPECT_EQ(drain(), "");  // nothing changed
    console_goto(c, 40, 12);
    console_write(c, "x");
    renderer_paint(c);
    const std::string out = drain();
    // console_goto takes the column first, the escape sequence the row: 40, 12 becomes 12;40.
    EXPECT_NE(out.find("\x1b[12;40H"), std::string::npos);
    EXPECT_NE(out.find('x'), std::string::npos);
    EXPECT_LT(out.size(), 40u);
}

TEST_F(Renderer, CloseLeavesTheAlternateScreen) {
    renderer_open(pipe_fd[1]);
    drain();
    renderer_close();
    const std::string out = drain();
    EXPECT_NE(out.find("\x1b[?1049l"), std::string::npos);
    // The cursor has to be shown again as well.
    EXPECT_NE(out.find("\x1b[?25h"), std::string::npos);
    EXPECT_FALSE(renderer_active());
}

TEST_F(Renderer, ATerminalThatGoesAwayLeavesTheDoorHeadless) {
    renderer_open(pipe_fd[1]);
    close(pipe_fd[0]);
    // Keeps TearDown from closing a descriptor number that may have been reused.
    pipe_fd[0] = -1;
    console_write(c, "lost");
    renderer_paint(c);  // EPIPE (SIGPIPE is ignored by the door)
    EXPECT_FALSE(renderer_active());
}

}  // namespace
