// The caller's line on standard input and output, tried on pipes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "line/stdio_line.h"
#include "platform/fossil_driver.h"

namespace {

class StdioLineTest : public ::testing::Test {
  protected:
    int to_door[2] = {-1, -1};    // the caller types here
    int from_door[2] = {-1, -1};  // the caller reads here
    StdioLine line;
    void SetUp() override {
        signal(SIGPIPE, SIG_IGN);
        ASSERT_EQ(pipe(to_door), 0);
        ASSERT_EQ(pipe(from_door), 0);
        fcntl(from_door[0], F_SETFL, O_NONBLOCK);
        line.in_fd = to_door[0];
        line.out_fd = from_door[1];
    }
    void TearDown() override {
        for (int fd : {to_door[0], to_door[1], from_door[0], from_door[1]})
            if (fd >= 0) close(fd);
    }
    std::string caller_reads() {
        std::string out;
        char buffer[8192];
        ssize_t n;
        while ((n = read(from_door[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
        return out;
    }
};

TEST_F(StdioLineTest, BytesAreQueuedUntilFlushed) {
    for (char ch : std::string("Main menu")) line.transmit(static_cast<uint8_t>(ch));
    EXPECT_EQ(caller_reads(), "");
    line.flush();
    EXPECT_EQ(caller_reads(), "Main menu");
    EXPECT_TRUE(line.carrier());
}

TEST_F(StdioLineTest, APeekThatFindsNothingSendsTheQueue) {
    line.transmit('A');
    EXPECT_EQ(line.peek(), -1);
    line.flush();  // what the driver does when the peek finds nothing
    EXPECT_EQ(caller_reads(), "A");
}

TEST_F(StdioLineTest, KeysArePeekedThenReceivedInOrder) {
    ASSERT_EQ(write(to_door[1], "\x00\xffq", 3), 3);
    EXPECT_EQ(line.peek(), 0);
    EXPECT_EQ(line.receive(), 0);
    EXPECT_EQ(line.receive(), 0xFF);
    EXPECT_EQ(line.peek(), 'q');
    EXPECT_EQ(line.receive(), 'q');
    EXPECT_EQ(line.peek(), -1);
    EXPECT_TRUE(line.carrier());
}

TEST_F(StdioLineTest, EndOfInputIsCarrierLossAfterTheLastKeys) {
    ASSERT_EQ(write(to_door[1], "y", 1), 1);
    close(to_door[1]);
    to_door[1] = -1;
    EXPECT_EQ(line.receive(), 'y');
    EXPECT_EQ(line.peek(), -1);
    EXPECT_FALSE(line.carrier());
}

TEST_F(StdioLineTest, AReaderThatGoesAwayIsCarrierLossWithoutAWrite) {
    close(from_door[0]);
    from_door[0] = -1;
    EXPECT_EQ(line.peek(), -1);
    EXPECT_FALSE(line.carrier());
}

TEST_F(StdioLineTest, AFailedWriteIsCarrierLoss) {
    close(from_door[0]);
    from_door[0] = -1;
    line.transmit('x');
    line.flush();
    EXPECT_FALSE(line.carrier());
    line.transmit('y');  // dropped from now on
    EXPECT_TRUE(line.queued.empty());
}

TEST_F(StdioLineTest, TheDriverAnswersForTheLine) {
    fossil_driver = FossilDriver{};
    fossil_driver.line = &line;
    fossil_driver.attached = true;
    EXPECT_EQ(fossil_driver_request(0x0400, 0), FOSSIL_SIGNATURE);
    EXPECT_EQ(fossil_driver_request(0x0C00, 0), FOSSIL_NOTHING);
    ASSERT_EQ(write(to_door[1], "k", 1), 1);
    EXPECT_EQ(fossil_driver_request(0x0C00, 0), 'k');
    EXPECT_EQ(fossil_driver_request(0x0200, 0) & 0xFF, 'k');
    EXPECT_NE(fossil_driver_request(0x0300, 0) & FOSSIL_CARRIER, 0);
    fossil_driver_request(0x0100 | 'Z', 0);
    EXPECT_EQ(caller_reads(), "");  // queued
    fossil_driver_request(0x0C00, 0);  // finds nothing: sends
    EXPECT_EQ(caller_reads(), "Z");
    // Port -1, a local call: nothing goes out, nothing comes in.
    ASSERT_EQ(write(to_door[1], "j", 1), 1);
    fossil_driver_request(0x0100 | 'Q', -1);
    EXPECT_EQ(fossil_driver_request(0x0C00, -1), FOSSIL_NOTHING);
    line.flush();
    EXPECT_EQ(caller_reads(), "");
    EXPECT_EQ(fossil_driver_request(0x0D00, -1), FOSSIL_NOTHING);  // no keyboard
    close(to_door[1]);
    to_door[1] = -1;
    line.receive();
    line.peek();
    EXPECT_EQ(fossil_driver_request(0x0300, 0) & FOSSIL_CARRIER, 0);
    fossil_driver = FossilDriver{};
}

}  // namespace
