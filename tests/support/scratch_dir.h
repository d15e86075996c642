// A scratch folder for one test, removed afterwards, and small file helpers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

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
// The names in a folder but the dot names, in the order listed.
std::vector<std::string> files_in(const std::string& folder);

// The current folder while it lives.
struct InDirectory {
    std::string previous;
    explicit InDirectory(const std::string& dir);
    ~InDirectory();
};
