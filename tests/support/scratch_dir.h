// A scratch folder for one test, removed afterwards, and small file helpers.
#pragma once

#include <string>
#include <string_view>

struct ScratchDir {
    std::string path;  // absolute, without a trailing slash
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    std::string file(std::string_view name) const { return path + "/" + std::string(name); }
};

void write_file(const std::string& path, std::string_view bytes);
std::string read_file(const std::string& path);
bool file_exists(const std::string& path);

// The current folder while it lives.
struct InDirectory {
    std::string previous;
    explicit InDirectory(const std::string& dir);
    ~InDirectory();
};
