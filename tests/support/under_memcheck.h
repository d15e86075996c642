// Whether this test process runs under valgrind's memcheck (make
// test-valgrind runs the unit tests so). Under memcheck a signal does not
// reach a thread that waits for an OFD lock, so a lock wait's timeout never
// fires there: a test that waits out a held lock must not run then.
#pragma once

#include <cstdlib>
#include <cstring>

inline bool under_memcheck() {
    const char* preload = std::getenv("LD_PRELOAD");
    return preload && std::strstr(preload, "/vgpreload");
}
