/*
 * Creates, loads and converts the board's signing key pair with libsodium. Creation writes the
 * secret half to a new file and hands back the public half as text; loading checks the file and
 * its contents before the caller's buffer is touched. Local copies of the secret are wiped once
 * used. Text conversion goes both ways, and parsing checks itself by encoding its result again.
 */
#include "league/league_keys.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr int BASE64_VARIANT = sodium_base64_VARIANT_URLSAFE_NO_PADDING;

// write may take only part of the bytes, so the pointer and the size move on until nothing is
// left; an interrupted call is repeated.
bool write_all(int fd, const uint8_t* bytes, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

std::string league_public_key_text(const uint8_t public_key[LEAGUE_PUBLIC_KEY_BYTES]) {
    // The length macro counts the closing NUL, which the return to std::string relies on.
    char text[sodium_base64_ENCODED_LEN(LEAGUE_PUBLIC_KEY_BYTES, BASE64_VARIANT)];
    sodium_bin2base64(text, sizeof text, public_key, LEAGUE_PUBLIC_KEY_BYTES, BASE64_VARIANT);
    return text;
}

bool league_public_key_parse(std::string_view text, uint8_t public_key[LEAGUE_PUBLIC_KEY_BYTES]) {
    if (text.size() != LEAGUE_PUBLIC_KEY_TEXT_SIZE) return false;
    uint8_t key[LEAGUE_PUBLIC_KEY_BYTES];
    size_t length = 0;
    const char* end = nullptr;
    // Passing no characters to ignore makes a space or line break an error. 43 characters carry
    // 258 bits for a 256-bit key, so 2 bits are left over; the check below deals with those.
    if (sodium_base642bin(key, sizeof key, text.data(), text.size(), nullptr, &length, &end, BASE64_VARIANT) != 0 ||
        length != sizeof key || end != text.data() + text.size())
        return false;
    // Only the canonical text: the last character's unused bits are zero.
    if (league_public_key_text(key) != text) return false;
    std::memcpy(public_key, key, sizeof key);
    return true;
}

bool league_key_create(const std::string& key_path, std::string& public_text, std::string& why) {
    uint8_t public_key[LEAGUE_PUBLIC_KEY_BYTES];
    uint8_t secret_key[LEAGUE_SECRET_KEY_BYTES];
    // The file is claimed before a key is made. If the name is taken, this returns without
    // reaching the unlink below, so an existing key is not deleted.
    const int fd = open(key_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        why = errno == EEXIST ? key_path + " already exists; it is not replaced (remove it first to make a new key)"
                              : key_path + ": " + std::strerror(errno);
        return false;
    }
    // The umask may have taken bits the mode asked for, never added any;
    // fchmod makes it exactly 0600 all the same.
    crypto_sign_keypair(public_key, secret_key);
    const bool written = fchmod(fd, 0600) == 0 && write_all(fd, secret_key, sizeof secret_key) && fsync(fd) == 0;
    // Saved because the wipe and close may change errno. When the writing went well but close
    // failed, errno is close's own and is the one reported.
    const int saved = errno;
    sodium_memzero(secret_key, sizeof secret_key);
    if (close(fd) != 0 || !written) {
        why = key_path + ": " + std::strerror(written ? errno : saved);
        // Removes the incomplete file, which would otherwise block the next attempt through
        // O_EXCL.
        unlink(key_path.c_str());
        return false;
    }
    public_text = league_public_key_text(public_key);
    return true;
}

bool league_key_load(const std::string& key_path, uint8_t secret_key[LEAGUE_SECRET_KEY_BYTES], std::string& why) {
    const int fd = open(key_path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        why = key_path + (errno == ELOOP ? ": a link, not the key file" : std::string(": ") + std::strerror(errno));
        return false;
    }
    struct stat st {};
    // One byte more than a key, so a longer file shows up: 65 bytes read is not 64.
    uint8_t key[LEAGUE_SECRET_KEY_BYTES + 1];
    // Stays -1 when one of the checks fails before the read, which makes ok false further down.
    ssize_t n = -1;
    if (fstat(fd, &st) != 0)
        why = key_path + ": " + std::strerror(errno);
    else if (!S_ISREG(st.st_mode))
        why = key_path + ": not a regular file";
    else if ((st.st_mode & 077) != 0)
        why = key_path + ": others may read or change it; make it mode 0600 (chmod 600)";
    else if (st.st_uid != geteuid())
        why = key_path + ": owned by another user";
    else {
        do n = read(fd, key, sizeof key);
        while (n < 0 && errno == EINTR);
        if (n != static_cast<ssize_t>(LEAGUE_SECRET_KEY_BYTES)) why = key_path + ": not a key file (wrong size)";
    }
    close(fd);
    bool ok = n == static_cast<ssize_t>(LEAGUE_SECRET_KEY_BYTES);
    if (ok) {
        // libsodium's form: the seed, then the public key made from it.
        uint8_t public_key[LEAGUE_PUBLIC_KEY_BYTES], again[LEAGUE_SECRET_KEY_BYTES];
        // Takes the first half of key as the seed and rebuilds the whole pair. A changed byte in
        // either half makes the comparison fail.
        crypto_sign_seed_keypair(public_key, again, key);
        ok = sodium_memcmp(again, key, sizeof again) == 0;
        sodium_memzero(again, sizeof again);
        if (!ok)
            why = key_path + ": not a key pair: its second half is not the public key of its first, so the file does "
                             "not hold together (damaged, or not made by --league-keygen); remove it, make a new "
                             "key with --league-keygen and send the new public key to the other boards";
    }
    // The caller's buffer is written only here; after a failure it keeps its old contents.
    if (ok) std::memcpy(secret_key, key, LEAGUE_SECRET_KEY_BYTES);
    sodium_memzero(key, sizeof key);
    return ok;
}

void league_key_public_of(const uint8_t secret_key[LEAGUE_SECRET_KEY_BYTES],
                          uint8_t public_key[LEAGUE_PUBLIC_KEY_BYTES]) {
    crypto_sign_ed25519_sk_to_pk(public_key, secret_key);
}
