// Another process holding a file open under a sharing mode until told to
// let go, as another node or program would.
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/dos_file.h"

class FileHolder {
  public:
    FileHolder(const std::string& path, DosAccess access, DosShare share);
    ~FileHolder();
    FileHolder(const FileHolder&) = delete;
    FileHolder& operator=(const FileHolder&) = delete;

    bool holding() const { return holding_; }
    // Let go now (the file is free when this returns), or after a delay
    // (from yet another process, so that the test may block meanwhile).
    void let_go(int after_ms = 0);
    // Wait until the holder has let go and ended.
    void wait();

  private:
    pid_t pid_ = -1;
    pid_t releaser_ = -1;
    int release_fd_ = -1;
    bool holding_ = false;
};
