/*
 * Opens a TCP connection by trying the addresses a name resolves to, in order, until one answers.
 * Each failed try leaves its reason in errno, and the last reason goes into the error text.
 */
#include "line/socket_connect.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Counts for each address: three that stay silent take about 15 seconds.
constexpr int CONNECT_WAIT_MS = 5000;

// One address: connect without blocking, then wait for the answer.
int try_address(const addrinfo& address) {
    const int fd = socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, address.ai_protocol);
    if (fd < 0) return -1;
    if (connect(fd, address.ai_addr, address.ai_addrlen) != 0) {
        if (errno != EINPROGRESS) {
            close(fd);
            return -1;
        }
        pollfd p{fd, POLLOUT, 0};
        int failure = 0;
        socklen_t size = sizeof failure;
        // Writable only means the attempt has ended; SO_ERROR tells whether it succeeded.
        if (poll(&p, 1, CONNECT_WAIT_MS) <= 0 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &failure, &size) != 0 ||
            failure != 0) {
            close(fd);
            // A wait that ran out leaves failure at 0, hence ETIMEDOUT.
            errno = failure ? failure : ETIMEDOUT;
            return -1;
        }
    }
    // Clears O_NONBLOCK alone, so the caller gets a blocking socket.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

}  // namespace

int socket_connect(const std::string& host, const std::string& port, std::string& error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int lookup = getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
    if (lookup != 0) {
        error = "Can't find " + host + ": " + gai_strerror(lookup);
        return -1;
    }
    int fd = -1;
    int last_error = 0;
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        fd = try_address(*a);
        if (fd < 0) last_error = errno;
    }
    freeaddrinfo(found);
    if (fd < 0) error = "Can't connect to " + host + " port " + port + ": " + std::strerror(last_error);
    return fd;
}
