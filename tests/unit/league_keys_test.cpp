// The board's key pair: made once, never overwritten, loaded only from a
// file nobody else may read; the public key's text form.
#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "league/league_keys.h"
#include "support/scratch_dir.h"

namespace {

// Makes real key files in a scratch folder and loads them back, using libsodium directly to check
// that the secret file, the public half taken from it and the printed text belong together.
// Refusals are provoked one property at a time, starting from a key that is known to load.
// libsodium has to be initialised before the first test, which the suite does once for all of
// them.
class LeagueKeys : public ::testing::Test {
  protected:
    // sodium_init returns 1 when it was initialised earlier and -1 on failure, so anything from 0
    // up is good.
    static void SetUpTestSuite() { ASSERT_GE(sodium_init(), 0); }
    ScratchDir dir;
};

TEST_F(LeagueKeys, KeygenMakesAPrivateFileWhosePublicHalfIsPrinted) {
    const mode_t old_mask = umask(0);  // a careless umask still gives 0600
    const std::string path = dir.file("LEAGUE.KEY");
    std::string public_text, why;
    ASSERT_TRUE(league_key_create(path, public_text, why)) << why;
    umask(old_mask);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask takes in the set-id and sticky bits as well, so none of those may be set either.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // The file is the raw libsodium secret key with no header or newline: a 32-byte seed followed
    // by the 32-byte public key.
    EXPECT_EQ(st.st_size, 64);
    // 32 bytes are 256 bits; at 6 bits a character that takes 43 characters, with no padding.
    EXPECT_EQ(public_text.size(), 43u);

    uint8_t sk[LEAGUE_SECRET_KEY_BYTES], pk[LEAGUE_PUBLIC_KEY_BYTES], printed[LEAGUE_PUBLIC_KEY_BYTES];
    ASSERT_TRUE(league_key_load(path, sk, why)) << why;
    league_key_public_of(sk, pk);
    ASSERT_TRUE(league_public_key_parse(public_text, printed));
    EXPECT_EQ(std::memcmp(pk, printed, sizeof pk), 0);
    // What the secret key signs, the printed key verifies.
    uint8_t signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const uint8_t*>("x"), 1, sk);
    EXPECT_EQ(crypto_sign_verify_detached(signature, reinterpret_cast<const uint8_t*>("x"), 1, printed), 0);
    // A second run makes nothing and says why.
    const std::string before = read_file(path);
    std::string second;
    EXPECT_FALSE(league_key_create(path, second, why));
    EXPECT_NE(why.find("already exists"), std::string::npos) << why;
    EXPECT_EQ(read_file(path), before);
    EXPECT_TRUE(second.empty());
}

TEST_F(LeagueKeys, KeygenFollowsNoLink) {
    // The target is never created, so an open that followed the link would make the key there; the
    // last check would find it.
    const std::string target = dir.file("elsewhere");
    ASSERT_EQ(symlink(target.c_str(), dir.file("LEAGUE.KEY").c_str()), 0);
    std::string public_text, why;
    EXPECT_FALSE(league_key_create(dir.file("LEAGUE.KEY"), public_text, why));
    EXPECT_FALSE(file_exists(target));
}

TEST_F(LeagueKeys, LoadRefusesWhatOthersMayReadALinkOrAWrongSize) {
    std::string public_text, why;
    const std::string path = dir.file("LEAGUE.KEY");
    ASSERT_TRUE(league_key_create(path, public_text, why));
    uint8_t sk[LEAGUE_SECRET_KEY_BYTES];
    struct Case {
        const char* what;
        std::string path;
        mode_t mode;
    };
    // One byte to either side of the 64 that a key file holds, so both a short read and trailing
    // bytes must be noticed.
    write_file(dir.file("SHORT.KEY"), std::string(63, 'k'));
    write_file(dir.file("LONG.KEY"), std::string(65, 'k'));
    // The right size, but no pair: 64 random bytes, and a real pair whose
    // public half is another key's.
    uint8_t random_key[LEAGUE_SECRET_KEY_BYTES];
    randombytes_buf(random_key, sizeof random_key);
    write_file(dir.file("RANDOM.KEY"), std::string(reinterpret_cast<char*>(random_key), sizeof random_key));
    std::string swapped = read_file(path);
    uint8_t other_public[LEAGUE_PUBLIC_KEY_BYTES], other_secret[LEAGUE_SECRET_KEY_BYTES];
    crypto_sign_keypair(other_public, other_secret);
    // Bytes 32 to 63 are the public half; the seed before them stays the real one, so the two
    // halves no longer match.
    swapped.replace(32, 32, reinterpret_cast<char*>(other_public), 32);
    write_file(dir.file("SWAPPED.KEY"), swapped);
    // With the mode right, these files can be refused only for what they hold.
    for (const char* name : {"SHORT.KEY", "LONG.KEY", "RANDOM.KEY", "SWAPPED.KEY"}) chmod(dir.file(name).c_str(), 0600);
    ASSERT_EQ(symlink(path.c_str(), dir.file("LINK.KEY").c_str()), 0);
    // The first three cases spoil only the mode of the good key, and 0620 shows that a group which
    // may write but not read is refused too. The link leads to that same good key, and the
    // folder's 0700 gives nothing to others, so neither is refused over its mode.
    const Case cases[] = {
        {"group may read", path, 0640}, {"anybody may read", path, 0604}, {"group may write", path, 0620},
        {"short", dir.file("SHORT.KEY"), 0600}, {"long", dir.file("LONG.KEY"), 0600},
        {"link", dir.file("LINK.KEY"), 0600},   {"missing", dir.file("NONE.KEY"), 0600},
        {"folder", dir.path, 0700},
        {"random bytes", dir.file("RANDOM.KEY"), 0600}, {"another's public half", dir.file("SWAPPED.KEY"), 0600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Follows the link to the real key and fails on the missing file; both are harmless here,
        // so the result is not looked at.
        chmod(c.path.c_str(), c.mode);
        why.clear();
        EXPECT_FALSE(league_key_load(c.path, sk, why));
        EXPECT_FALSE(why.empty());
        // A pair that does not match must be refused for that very reason, otherwise a wrong size
        // or mode could pass for it.
        if (std::string(c.what) == "random bytes" || std::string(c.what) == "another's public half") {
            EXPECT_NE(why.find("does not hold together"), std::string::npos) << why;
        }
        // The mode cases changed the shared key file; left so, the link case would be refused for
        // the mode of its target.
        chmod(path.c_str(), 0600);
    }
    // The same file loads again once its mode is back, so the refusals above came from what each
    // case changed.
    EXPECT_TRUE(league_key_load(path, sk, why));
    chmod(path.c_str(), 0400);  // read-only for its owner is fine
    EXPECT_TRUE(league_key_load(path, sk, why)) << why;
}

TEST_F(LeagueKeys, ThePublicKeyTextIsReadOnlyInItsOwnForm) {
    uint8_t pk[LEAGUE_PUBLIC_KEY_BYTES];
    // The bytes start 250, 31, 68: the sum wraps at 256, and since 37 is odd no two of the 32 are
    // alike, so a swapped or dropped byte shows.
    for (size_t i = 0; i < sizeof pk; ++i) pk[i] = static_cast<uint8_t>(i * 37 + 250);
    const std::string text = league_public_key_text(pk);
    ASSERT_EQ(text.size(), 43u);
    EXPECT_EQ(text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos);
    uint8_t back[LEAGUE_PUBLIC_KEY_BYTES];
    ASSERT_TRUE(league_public_key_parse(text, back));
    EXPECT_EQ(std::memcmp(pk, back, sizeof pk), 0);
    // Covers one character too few, one too many, padding, a leading space at the right length,
    // and the two characters of ordinary base64 that this form replaces with - and _. 43
    // characters carry 258 bits for a key of 256, so the last has two spare bits; B has the value
    // 1 and sets one. Were that accepted, several texts would stand for one key.
    const std::string bad[] = {"", text.substr(1), text + "A", text + "=", " " + text.substr(1),
                               std::string(42, 'A') + "+", std::string(42, 'A') + "/", std::string(42, 'A') + "B" /* spare bits set */};
    for (const std::string& t : bad) EXPECT_FALSE(league_public_key_parse(t, back)) << t;
}

}  // namespace
