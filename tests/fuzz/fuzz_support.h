// What the fuzz targets share: a scratch folder of their own to work in,
// files made from the input, and every subsystem's state put back between
// runs. Each target feeds one reader of outside input; none may reach a
// fatal error (those end the process, which the fuzzer would count as a
// crash), so inputs are shaped past those checks where the reader has one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The scratch folder, made once and made the current folder.
const std::string& fuzz_folder();

// The input as a file in the scratch folder; returns its path.
std::string fuzz_file(const std::string& name, std::string_view bytes);

// Every subsystem's state as at program start; the log emptied.
void fuzz_reset_state();

inline std::string_view fuzz_bytes(const uint8_t* data, size_t size) {
    return std::string_view(reinterpret_cast<const char*>(data), size);
}
