/*
 * Holds the shared line choice; an explicit telnet setting outranks the default for its kind.
 */
#include "line/line_choice.h"

#include <unistd.h>

LineChoice line_choice;

bool line_uses_telnet(const LineChoice& choice) {
    if (choice.telnet != TelnetMode::DEFAULT) return choice.telnet == TelnetMode::ON;
    return choice.kind == LineKind::SOCKET;
}

bool line_on_terminal() { return isatty(0) != 0; }
