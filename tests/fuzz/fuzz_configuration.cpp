// The configuration file's lines, as the reader takes them apart.
#include <string>
#include <vector>

#include "bbs/configuration.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_reset_state();
    std::vector<ConfigEntry> keywords = {{"DORINFO_FILE", CONFIG_TEXT, "", 0}, {"BBS_VERSION", CONFIG_NUMBER, "", 0},
                                         {"TIME_RETURN", CONFIG_TEXT, "", 0}};
    const std::string_view text = fuzz_bytes(data, size);
    size_t start = 0;
    while (start < text.size()) {  // the reader's own pieces: at most 99 characters, up to a line feed
        size_t end = text.find('\n', start);
        end = end == std::string_view::npos ? text.size() : end + 1;
        if (end - start > 99) end = start + 99;
        config_parse_line(keywords, text.substr(start, end - start));
        start = end;
    }
    read_config_file(keywords, fuzz_file("FUZZ.CFG", text));
    return 0;
}
