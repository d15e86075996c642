// Every kind of drop file the door reads: the first byte picks the file's
// name (and so its kind), the rest is its content.
#include <string>

#include "bbs/drop_file.h"
#include "bbs/dorinfo.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    fuzz_reset_state();
    static const char* const names[] = {"DOOR32.SYS", "door.sys", "DORINFO1.DEF", "dorinfoa.def", "node.drop"};
    const std::string name = names[data[0] % 5];
    const std::string path = fuzz_file(name, fuzz_bytes(data + 1, size - 1));
    DropFileFault fault;
    read_drop_file(path, fault);
    if (name == "DORINFO1.DEF") read_dorinfo(path);  // as the configuration's DORINFO_FILE reads it
    drop_file_lines(fuzz_bytes(data + 1, size - 1));
    return 0;
}
