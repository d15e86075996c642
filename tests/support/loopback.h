// A TCP listener on the loopback address, for tests of socket lines.
#pragma once

// A listening socket on 127.0.0.1 at a port the system picks; the port
// through port. -1 when none could be made.
int loopback_listener(int& port);
