/*
 * Holds a file open in a second process, so a test can meet a file that is in use elsewhere. Two
 * pipes keep the order: the child reports on one whether its open worked, then waits on the other
 * until let_go writes to it.
 */
#include "file_holder.h"

#include <sys/wait.h>
#include <unistd.h>

FileHolder::FileHolder(const std::string& path, DosAccess access, DosShare share) {
    int ready[2], release[2];
    if (pipe(ready) != 0 || pipe(release) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        close(ready[0]);
        close(release[1]);
        DosFile* file = dos_open(path, access, false, share, nullptr);
        char answer = file ? 'y' : 'n';
        if (write(ready[1], &answer, 1) != 1) _exit(3);
        char ignored;
        // A closed pipe ends this read as well, so the child does not outlive a test that dies.
        if (read(release[0], &ignored, 1) < 0) _exit(4);
        if (file) dos_close(file);
        _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    release_fd_ = release[1];
    char answer = 'n';
    // Blocks until the child has tried its open, so holding_ is settled when the constructor
    // returns.
    if (read(ready[0], &answer, 1) == 1) holding_ = answer == 'y';
    close(ready[0]);
}

FileHolder::~FileHolder() {
    let_go();
    wait();
}

void FileHolder::let_go(int after_ms) {
    if (release_fd_ < 0) return;
    if (after_ms > 0) {
        // The delayed release runs in a process of its own, with its own copy of the pipe's end,
        // so the test can go on at once and close its copy.
        releaser_ = fork();
        if (releaser_ == 0) {
            usleep(static_cast<useconds_t>(after_ms) * 1000);
            _exit(write(release_fd_, "x", 1) == 1 ? 0 : 1);
        }
    } else if (write(release_fd_, "x", 1) != 1) {
        // the holder is gone already
    }
    close(release_fd_);
    release_fd_ = -1;
    if (after_ms <= 0) wait();  // let go now: once this returns, the file is free
}

void FileHolder::wait() {
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
    if (releaser_ > 0) waitpid(releaser_, nullptr, 0);
    pid_ = releaser_ = -1;
}
