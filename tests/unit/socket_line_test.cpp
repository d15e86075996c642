// The caller's line on a socket: telnet taken out of what the caller sends
// and 0xFF doubled in what the door sends; plain bytes when telnet is off
// (and then never a lone 0xFF); UTF-8 for a caller who speaks it; a closed
// or reset connection is a hang-up.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "line/line_codec.h"
#include "line/stdio_line.h"
#include "support/loopback.h"

namespace {

constexpr char IAC = '\xff';

class SocketLine : public ::testing::Test {
  protected:
    int pair[2] = {-1, -1};  // [0] the door's end, [1] the caller's
    StdioLine line;
    void SetUp() override {
        signal(SIGPIPE, SIG_IGN);
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        fcntl(pair[1], F_SETFL, O_NONBLOCK);
        line.in_fd = line.out_fd = pair[0];
    }
    void TearDown() override {
        for (int fd : pair)
            if (fd >= 0) close(fd);
    }
    void caller_sends(const std::string& bytes) { ASSERT_EQ(write(pair[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }
    std::string caller_reads() {
        std::string out;
        char buffer[8192];
        ssize_t n;
        while ((n = read(pair[1], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
        return out;
    }
    std::string door_takes() {
        pollfd p{pair[0], POLLIN, 0};
        poll(&p, 1, 200);
        std::string got;
        for (int byte; (byte = line.receive()) >= 0;) got.push_back(static_cast<char>(byte));
        return got;
    }
    void door_sends(const std::string& bytes) {
        for (char ch : bytes) line.transmit(static_cast<uint8_t>(ch));
        line.flush();
    }
};

TEST_F(SocketLine, TelnetIsTakenOutAndAnEnterIsOneCr) {
    line.telnet = make_telnet_codec();
    line.open();
    line.flush();
    const std::string greeting = caller_reads();
    EXPECT_NE(greeting.find(std::string{IAC, '\xfb', '\x01'}), std::string::npos);  // WILL ECHO
    EXPECT_NE(greeting.find(std::string{IAC, '\xfb', '\x03'}), std::string::npos);  // WILL SGA
    // The client's negotiation, a doubled 0xFF, then Enter as CR NUL and as CR LF.
    caller_sends(std::string{IAC, '\xfd', '\x01', IAC, '\xfb', '\x1f', 'P', IAC, IAC, '\r', '\0', 'Q', '\r', '\n', 'Y'});
    EXPECT_EQ(door_takes(), std::string("P\xff\rQ\rY"));
    line.flush();
    const std::string answers = caller_reads();
    EXPECT_NE(answers.find(std::string{IAC, '\xfe', '\x1f'}), std::string::npos);  // DONT NAWS: refused
}

TEST_F(SocketLine, TelnetDoublesTheDoorsOxFFInOneWrite) {
    line.telnet = make_telnet_codec();
    door_sends("A\xff" "B");
    EXPECT_EQ(caller_reads(), std::string("A\xff\xff" "B"));
}

TEST_F(SocketLine, WithoutTelnetBytesPassButNeverALoneOxFF) {
    const std::string raw{IAC, '\xfd', '\x01', '\r', '\0'};
    caller_sends(raw);
    EXPECT_EQ(door_takes(), raw);
    door_sends("\xc9\xcd\xbb\xff");
    EXPECT_EQ(caller_reads(), "\xc9\xcd\xbb ");
}

TEST_F(SocketLine, Utf8BothWays) {
    line.charset = make_utf8_codec();
    door_sends("\x1b[1;1H\xc9\xcd\xbb\r\n");  // box drawing after an ANSI sequence
    EXPECT_EQ(caller_reads(), "\x1b[1;1H\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97\r\n");
    caller_sends("a\xc3\xa9");  // a, e acute
    caller_sends("\xe2\x82");   // a character split across reads
    EXPECT_EQ(door_takes(), "a\x82");
    caller_sends("\xac" "b\xf0\x9f\x98\x80" "c");  // the euro sign has no CP437 byte; nor has the emoji
    EXPECT_EQ(door_takes(), "bc");
}

TEST_F(SocketLine, Utf8UnderTelnet) {
    line.telnet = make_telnet_codec();
    line.charset = make_utf8_codec();
    door_sends("\xdb");  // full block
    EXPECT_EQ(caller_reads(), "\xe2\x96\x88");
    caller_sends(std::string{IAC, IAC});  // 0xFF is no UTF-8 lead byte: dropped
    caller_sends("\xc3\xa4");
    EXPECT_EQ(door_takes(), "\x84");
}

TEST_F(SocketLine, AClosedConnectionIsAHangUp) {
    close(pair[1]);
    pair[1] = -1;
    EXPECT_EQ(door_takes(), "");
    EXPECT_FALSE(line.carrier());
}

TEST_F(SocketLine, AResetConnectionIsAHangUp) {
    linger hard{1, 0};
    int tcp[2] = {-1, -1};
    // A reset needs TCP: a listening socket on loopback.
    int port = 0;
    const int listener = loopback_listener(port);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    tcp[1] = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(connect(tcp[1], reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    tcp[0] = accept(listener, nullptr, nullptr);
    close(listener);
    StdioLine over_tcp;
    over_tcp.in_fd = over_tcp.out_fd = tcp[0];
    setsockopt(tcp[1], SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    close(tcp[1]);  // a reset
    pollfd p{tcp[0], POLLIN, 0};
    poll(&p, 1, 1000);
    EXPECT_EQ(over_tcp.receive(), -1);
    over_tcp.transmit('x');
    over_tcp.flush();
    EXPECT_FALSE(over_tcp.carrier());
    close(tcp[0]);
}

}  // namespace
