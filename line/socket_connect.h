// A TCP connection the door makes to a host that listens for it (a BBS that
// joins the caller to the first connection made to a port).
#pragma once

#include <string>

// The connected socket, or -1 with what went wrong in error. Gives up after
// a few seconds.
int socket_connect(const std::string& host, const std::string& port, std::string& error);
