/*
 * Gives tests temporary folders and whole-file reads and writes, and changes the working directory
 * for the life of an object. Constructors throw on failure, while the destructors swallow errors,
 * because an exception leaving a destructor would end the test program.
 */
#include "scratch_dir.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

ScratchDir::ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vtr-keno-test-XXXXXX").string();
    // mkdtemp replaces the six X's inside pattern's own buffer, so the path can only be taken from
    // it afterwards.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path = pattern;
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

void write_file(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A file that can't be opened reads as an empty string, the same as an empty file.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

bool file_exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

InDirectory::InDirectory(const std::string& dir) {
    char here[PATH_MAX];
    if (getcwd(here, sizeof here)) previous = here;
    if (chdir(dir.c_str()) != 0) throw std::runtime_error("chdir failed");
}

InDirectory::~InDirectory() {
    // previous is empty when getcwd failed, and then the process stays where it is.
    if (!previous.empty() && chdir(previous.c_str()) != 0) {
    }
}

std::vector<std::string> files_in(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}
