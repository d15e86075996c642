// The sysop's console for a call in progress: the door listens on a
// UNIX-domain socket in a private folder of the door's user, and a console
// (vtr-keno --console, see console_client.h) that connects there sees the
// call as a local call shows it and types as the local keyboard.
//
// The folder is the one SYSOP_CONSOLE_PATH names, else
// $XDG_RUNTIME_DIR/vtr-keno, or /tmp/vtr-keno-UID when XDG_RUNTIME_DIR is
// unset or breaks its rule (not a folder of the user, mode 0700: that is
// told in the log). The folder must be mode 0700 and owned by the door's
// user, and lie in a parent others may not write, unless that parent is
// sticky and root's as /tmp is (anything else is refused: whoever may write
// the parent may swap the folder). A console holds the folder open once it
// has checked it and reaches the sockets through that descriptor, never
// through the name again, and talks to a listener only of its own user.
// each call's socket is call-PID-START.sock in it (START the process's start
// time in clock ticks since boot), so calls of several nodes and door
// folders never collide. A peer of another user is refused on its
// credentials. The socket goes when the call ends; one left by a killed call
// is removed by the next call to start, which tells it by its name alone,
// at one system call a socket and never connecting to a live call (that
// would wake it): its process is gone. One whose number another process has
// taken since is removed by the next console that finds nobody listening on
// it, its process having started at another time. Calls of older versions
// name theirs call-PID.sock; such a socket is removed once no process has
// its number.
//
// Speaking: a console sends lines of at most 63 characters: "INFO" (one
// line about the call comes back), "WATCH" (screens come, each a whole
// screen), "KEY n" (n a key as the local keyboard gives it). Anything else
// ends the connection, and so do a longer line, a KEY that is no key, a
// second WATCH, INFO twice within a second, or no valid command within a
// few seconds from a connection that does not watch. Commands faster than
// a typist's burst and pace are slowed to that pace (what was sent waits in
// the socket); a console that hangs up meanwhile is let go at once. The door
// reads a few lines of a connection per wake-up, never all it sent, and
// takes new connections at a bounded rate. What the door sends:
//   'I' node TAB caller TAB doing TAB minutes-left TAB folder LF
//   'S' 80 x 25 cells (character, attribute) column x, row y: 4003 bytes
//   'F' and the fields of the 'I' line, LF: the answer to WATCH, or to INFO
//       from a connection that does not watch, when every one of the call's
//       CONSOLE_MAX_PEERS places is taken; the door closes at once
// A console of another user hears nothing: the door closes at once.
// A place is a watcher's, from its WATCH on: a connection that has not said
// WATCH (a new one, one that asks INFO) takes none, and waits beside the
// places among at most CONSOLE_MAX_WAITING others, the oldest giving way to
// a newcomer. A console that does not read is never waited for: it is sent
// no screen while the last one is still on its way or unread in its socket,
// and gets a whole fresh screen once it has read that; one that has not
// read a screen a few seconds after it was sent gives its place up, and
// after a second already to a console that comes for a place of a full call.
#pragma once

#include <sys/types.h>

#include <string>

#include "sysop/console.h"

constexpr size_t CONSOLE_FRAME_SIZE = 1 + CONSOLE_WIDTH * CONSOLE_HEIGHT * 2 + 2;
constexpr int CONSOLE_MAX_PEERS = 8;     // the call's places: consoles that watch it
constexpr int CONSOLE_MAX_WAITING = 8;   // connections that wait beside the places
constexpr int CONSOLE_MAX_CONNECTIONS = CONSOLE_MAX_PEERS + CONSOLE_MAX_WAITING;

// The folder SYSOP_CONSOLE_PATH names (absolute), or empty for the usual
// one; the door and its consoles both set it before they look for the folder.
void console_configure_folder(const std::string& folder);

// The private folder of the consoles' sockets, made when it is missing and
// make is true; false (and why, in error) when it cannot be made private.
// note, when given, tells why the folder is not the one XDG_RUNTIME_DIR
// asked for (empty when nothing is amiss). A console does not make it: a
// folder that is not there has no calls.
bool console_socket_folder(std::string& folder, std::string& error, std::string* note = nullptr, bool make = true);

// Whether a console folder may lie in this parent: nobody but this user
// (or root) may write it, unless it is sticky and root's. False with why.
bool console_parent_safe(const std::string& parent, std::string& error);

// Open the console folder (not through a link) and check it is a folder of
// this user, mode 0700: its descriptor, or -1 with why.
int console_folder_open(const std::string& folder, std::string& error);

// Connect to the socket name in the folder held open as folder_fd, and only
// to a listener of this user: -1 with errno (EPERM for another user's).
int console_connect_in(int folder_fd, const std::string& name, int timeout_ms);

// A socket in the folder held open as folder_fd that nobody listens on is
// removed when it is a dead call's: its process is gone, or its number is
// another process's now (a call just starting, between its socket and its
// listening, keeps it).
void console_remove_stale_socket(int folder_fd, const std::string& name);

// The name in that folder of the socket of the call in process pid:
// call-PID-START.sock, or call-PID.sock when the process's start time
// cannot be read.
std::string console_socket_name(pid_t pid);

// Connect to a call's console socket, waiting at most timeout_ms while the
// call is too busy to take the connection. -1 with errno when there is none.
int console_connect(const std::string& path, int timeout_ms);

// The line about the call that "INFO" answers, from the layer that knows
// the call. Fields must hold no tab or line end.
extern std::string (*console_server_info)();

// Start listening for consoles; false with why when there is no socket.
bool console_server_open(std::string& error);
// What the last console_server_open had to say of its folder for the log
// (XDG_RUNTIME_DIR was not taken, and why), or empty.
std::string console_server_note();
// Stop and remove the socket; safe from a signal handler and more than once.
void console_server_close();
// The descriptors to wait on (listener, consoles); returns how many, at most
// max. A console that must wait for its next command's turn is watched for
// its hang-up alone: marked in hangup_only when that is given, else left
// out (-1).
int console_server_fds(int* fds, int max, bool* hangup_only = nullptr);
// Accept, read and send what is waiting. ready[i] tells whether the i-th of
// the descriptors console_server_fds gave woke the wait: with no console
// attached and nothing ready this makes no system call at all.
void console_server_service(const bool* ready);
// A wait should end within this many milliseconds (a console has a screen
// on its way, or one it has not been seen to read, or has said nothing
// yet), or -1.
int console_server_wake_within_ms();
// Send the screen to the consoles that watch, when it changed.
void console_server_update(const Console& c);
// A key from a console, or -1; take it.
int console_server_peek_key();
int console_server_read_key();
// How many consoles are connected (tests and benchmarks).
int console_server_peers();
// How many of them watch the screen.
int console_server_watchers();
