// The entry point: the BBS starts the door once for one caller, optionally
// with the name of the configuration file.
#include "core/door_main.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
    platform_start();
    start_up(argc, argv);
    main_loop();
}
