// EXITINFO.BBS in both layouts: read, then written back.
#include <string>

#include "bbs/bbs_state.h"
#include "bbs/exitinfo.h"
#include "door/door_control.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    fuzz_reset_state();
    // The first byte's low bit picks the layout and its other bits are ignored: 0x02 gives 171,
    // 0x03 gives 172.
    door_control(data[0] & 1 ? 172 : 171, DC_EXITINFO_KIND);
    const std::string path = fuzz_file("EXITINFO.BBS", fuzz_bytes(data + 1, size - 1));
    // A read that returns nonzero skips the write, which goes back to the same path.
    if (read_exitinfo(path) == 0) write_exitinfo(path);
    return 0;
}
