/*
 * Mounts a small tmpfs that lives as long as the object, and fill() uses up first its bytes, then
 * up to 64 of its inodes.
 */
#include "full_disk.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

FullDisk::FullDisk(const std::string& where) : path(where) {
    mkdir(path.c_str(), 0755);
    mounted = geteuid() == 0 && mount("tmpfs", path.c_str(), "tmpfs", 0, "size=64k,mode=0755") == 0;
}

FullDisk::~FullDisk() {
    if (mounted) umount2(path.c_str(), MNT_DETACH);
}

void FullDisk::fill() const {
    FILE* filler = std::fopen((path + "/filler").c_str(), "wb");
    if (!filler) return;
    std::vector<char> block(1024, 'f');
    // Without the flush a block could sit in stdio's buffer and count as written on a disk already
    // full.
    while (std::fwrite(block.data(), 1, block.size(), filler) == block.size() && std::fflush(filler) == 0) {
    }
    std::fclose(filler);
    for (int i = 0; i < 64; ++i) {  // and the inodes a new file would need
        FILE* f = std::fopen((path + "/i" + std::to_string(i)).c_str(), "wb");
        if (f) std::fclose(f);
    }
}
