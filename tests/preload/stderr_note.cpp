// A library the end-to-end tests preload into the door: it writes a line on
// standard error as the process ends, as a library or a checker's runtime
// may (a fatal fault's words, a leak checker's report). Blocking, as the
// descriptor is. Only in the door itself, not in a host's shell around it.
#include <errno.h>
#include <string.h>
#include <unistd.h>

namespace {

__attribute__((destructor)) void note_on_standard_error() {
    if (strcmp(program_invocation_short_name, "vtr-keno") != 0) return;
    static const char note[] = "A NOTE ON STANDARD ERROR\n";
    if (write(2, note, sizeof note - 1) < 0) {
    }
}

}  // namespace
