// The door's command line as a host builds it: the input split at NUL bytes
// into the words after the program's name.
#include <string>
#include <vector>

#include "core/command_line.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> words{"vtr-keno"};
    std::string word;
    for (size_t at = 0; at < size && words.size() < 64; ++at) {
        if (data[at] == '\0') {
            words.push_back(word);
            word.clear();
        } else {
            word.push_back(static_cast<char>(data[at]));
        }
    }
    words.push_back(word);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    parse_command_line(static_cast<int>(words.size()), argv.data());
    return 0;
}
