// The floor of the door's start-up: a C++ program that links the libraries
// the door links (the C++ runtime, libtelnet, libsodium) and writes the
// bytes the door sends up to its main menu's prompt, given as its first
// argument, in one write; then it waits for a key, as the door does.
#include <sodium.h>
#include <unistd.h>

#include <cstring>
#include <string>

extern "C" {
#include <libtelnet.h>
}

// Read at run time, so that the linker keeps both libraries, as the door
// has them (it calls neither before its menu).
void* volatile libraries[] = {reinterpret_cast<void*>(&telnet_init), reinterpret_cast<void*>(&sodium_init)};

int main(int argc, char** argv) {
    const std::string bytes = argc > 1 ? argv[1] : "";
    if (write(1, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) return 1;
    char key;
    return read(0, &key, 1) == 1 && libraries[0] ? 0 : 1;
}
