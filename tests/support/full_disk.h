// A full disk for a test: a 64 KiB tmpfs mounted on a folder (root only;
// mounted stays false elsewhere, and the test skips), filled to its last
// byte when asked.
#pragma once

#include <string>

struct FullDisk {
    std::string path;
    bool mounted = false;
    explicit FullDisk(const std::string& where);
    ~FullDisk();
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;
    // Every byte taken, and a few empty files besides.
    void fill() const;
};
