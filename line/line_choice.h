// How the caller is reached, as the command line or the drop file says:
// standard input and output, an inherited socket, a connection the door
// makes to a host that listens for it, or no line at all (a local call).
// Filled in at start-up, before the driver is first used; the driver's
// attach reads it.
#pragma once

#include <string>

enum class LineKind {
    STDIO,    // standard input and output (pipes, a socket, a terminal)
    SOCKET,   // an inherited, connected socket descriptor
    CONNECT,  // a TCP connection the door makes to host:port
    LOCAL,    // the sysop plays at this terminal
};

enum class TelnetMode {
    DEFAULT,  // telnet on an inherited socket, plain bytes on stdio and connect lines
    ON,
    OFF,
};

struct LineChoice {
    LineKind kind = LineKind::STDIO;
    int socket_fd = -1;           // SOCKET: the descriptor
    std::string host;             // CONNECT: where the host listens
    std::string port;
    TelnetMode telnet = TelnetMode::DEFAULT;
    bool utf8 = false;            // the caller's terminal speaks UTF-8, not CP437
    bool from_command_line = false;  // --line was given: the drop file does not choose
};

extern LineChoice line_choice;

// Whether the line carries telnet, after the default for its kind.
bool line_uses_telnet(const LineChoice& choice);

// Standard input is a terminal (a host's pseudo-terminal, or the sysop's).
bool line_on_terminal();
