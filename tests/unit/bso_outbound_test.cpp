// The mailer's outbound: where a link's files are, a file handed over as a
// new file and a line at the end of the link's flow file, the busy flag
// respected (waited for briefly, then reported busy), and no line lost when
// two programs add theirs at once.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "league/bso_outbound.h"
#include "platform/clock.h"
#include "platform/process_start.h"
#include "support/scratch_dir.h"

namespace {

// Reads the steady clock directly, so that measured waits stay real and can't be bent by a change
// of the system time.
int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void sleep_ms(int ms) {
    timespec left{ms / 1000, static_cast<long>(ms % 1000) * 1000 * 1000};
    // A signal can end nanosleep early; it then stores the time remaining in left, and the loop
    // sleeps that out.
    while (nanosleep(&left, &left) != 0) {
    }
}

FtnAddress address(const char* text) {
    FtnAddress a;
    // EXPECT rather than ASSERT, since a fatal assertion returns without a value and can't be used
    // in a function that returns one.
    EXPECT_TRUE(ftn_address_parse(text, a)) << text;
    return a;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The names in a folder, hidden ones too, sorted.
std::vector<std::string> entries(const std::string& folder) {
    // Dot names are kept, unlike in files_in, so that a hidden temporary file left behind shows up
    // too.
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* e = readdir(dir))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
        closedir(dir);
    }
    // readdir gives no particular order, and the tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

// Tells whether two paths, or one path at two moments, are the same file; 0 stands for a missing
// one.
ino_t inode_of(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// One address and flavour, with the folder, flow file and busy flag that must follow from them.
struct PathCase {
    const char* outbound;
    const char* link;
    BsoFlavour flavour;
    const char* folder, *flow, *flag;
};

TEST(BsoOutbound, PathsOfEveryKindOfLink) {
    // Net and node become four hex digits each: 5020 is 139c, so 2:5020/1 gives 139c0001. Another
    // zone adds three hex digits to the folder, 21 giving .015, and a point gets eight digits
    // inside the node's .pnt folder. The flavour changes the flow file's ending but not the flag,
    // so one flag guards all flavours of a link.
    const PathCase cases[] = {
        {"/o/outb", "2:5020/1", BsoFlavour::NORMAL, "/o/outb", "/o/outb/139c0001.flo", "/o/outb/139c0001.bsy"},
        {"/o/outb/", "2:5020/1", BsoFlavour::NORMAL, "/o/outb", "/o/outb/139c0001.flo", "/o/outb/139c0001.bsy"},
        {"/o/outb", "21:1/100@fsxnet", BsoFlavour::NORMAL, "/o/outb.015", "/o/outb.015/00010064.flo",
         "/o/outb.015/00010064.bsy"},
        {"/o/outb", "4095:65535/65535", BsoFlavour::NORMAL, "/o/outb.fff", "/o/outb.fff/ffffffff.flo",
         "/o/outb.fff/ffffffff.bsy"},
        {"/o/outb", "2:5020/1.12", BsoFlavour::NORMAL, "/o/outb/139c0001.pnt", "/o/outb/139c0001.pnt/0000000c.flo",
         "/o/outb/139c0001.pnt/0000000c.bsy"},
        {"/o/outb", "21:1/100.65535", BsoFlavour::NORMAL, "/o/outb.015/00010064.pnt",
         "/o/outb.015/00010064.pnt/0000ffff.flo", "/o/outb.015/00010064.pnt/0000ffff.bsy"},
        {"/o/outb", "2:5020/1", BsoFlavour::CRASH, "/o/outb", "/o/outb/139c0001.clo", "/o/outb/139c0001.bsy"},
        {"/o/outb", "2:5020/1", BsoFlavour::DIRECT, "/o/outb", "/o/outb/139c0001.dlo", "/o/outb/139c0001.bsy"},
        {"/o/outb", "2:5020/1", BsoFlavour::HOLD, "/o/outb", "/o/outb/139c0001.hlo", "/o/outb/139c0001.bsy"},
        {"/o/outb", "2:5020/1", BsoFlavour::IMMEDIATE, "/o/outb", "/o/outb/139c0001.ilo", "/o/outb/139c0001.bsy"},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.link);
        // The 2 is the home zone, whose links use the outbound itself without a zone ending.
        BsoPaths paths = bso_paths(c.outbound, 2, address(c.link), c.flavour);
        EXPECT_EQ(paths.folder, c.folder);
        EXPECT_EQ(paths.flow_file, c.flow);
        EXPECT_EQ(paths.busy_flag, c.flag);
    }
}

// dir must be declared before outbound, as members are initialised in that order and outbound is
// built from dir. Each test gets a new object and so an empty outbound.
struct Outbound : ::testing::Test {
    ScratchDir dir;
    std::string outbound = dir.file("outb");
    void SetUp() override { ASSERT_EQ(mkdir(outbound.c_str(), 0750), 0); }
    BsoPaths link(const char* text) { return bso_paths(outbound, 2, address(text)); }
};

TEST_F(Outbound, ZoneAndPointFoldersAreMadeWithTheOutboundsPermissions) {
    BsoPaths point = link("21:1/100.12");
    ASSERT_EQ(bso_send_file(outbound, 2, address("21:1/100.12"), "K1", "KLG", "x").status, BsoStatus::OK);
    // Sending to this point needs two new folders, one inside the other: outb.015 and in it
    // 00010064.pnt. Both must take over the 0750 of the outbound.
    for (const std::string& folder : {outbound + ".015", point.folder}) {
        struct stat st {};
        ASSERT_EQ(lstat(folder.c_str(), &st), 0) << folder;
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0750u) << folder;
    }
    EXPECT_EQ(bso_send_file(outbound, 2, address("21:1/100.12"), "K1", "KLG", "x").status, BsoStatus::OK)
        << "the folders are there already";
    // One line for each of the two sends shows that the second added to the first.
    EXPECT_EQ(lines_of(read_file(point.flow_file)).size(), 2u);
}

TEST_F(Outbound, AMissingOrBlockedOutboundIsAStatus) {
    const FtnAddress hub = address("21:1/100");
    BsoResult missing = bso_send_file(dir.file("none"), 2, hub, "K1", "KLG", "data");
    EXPECT_EQ(missing.status, BsoStatus::NO_OUTBOUND);
    write_file(dir.file("plain"), "");
    EXPECT_EQ(bso_send_file(dir.file("plain"), 2, hub, "K1", "KLG", "data").status, BsoStatus::NO_OUTBOUND);
    // A plain file in the folder's place makes the creation fail for root as well, which
    // permission bits would not.
    write_file(outbound + ".015", "a file where the zone's folder goes");
    BsoResult blocked = bso_send_file(outbound, 2, hub, "K1", "KLG", "data");
    EXPECT_EQ(blocked.status, BsoStatus::CANNOT_WRITE);
    EXPECT_NE(blocked.os_error, 0);
    EXPECT_STREQ(bso_status_text(BsoStatus::BUSY), "busy");
}

TEST_F(Outbound, TheLineGoesAtTheEndOfTheFlowFileWhichIsNeverRewritten) {
    BsoPaths hub = link("2:5020/1");
    const std::string earlier = "~/already/sent.pkt\n^/var/spool/ftn/waiting.klg\n";
    write_file(hub.flow_file, earlier);
    // The text alone couldn't tell an append from a new file renamed over the old one; the inode
    // number can.
    const ino_t inode = inode_of(hub.flow_file);
    ASSERT_EQ(bso_append_flow_line(hub, "^/x/NEW00001.KLG").status, BsoStatus::OK);
    EXPECT_EQ(read_file(hub.flow_file), earlier + "^/x/NEW00001.KLG\n");
    EXPECT_EQ(inode_of(hub.flow_file), inode) << "the flow file was replaced, not appended to";
    EXPECT_FALSE(file_exists(hub.busy_flag));
    // A newline inside the line would put two entries into the flow file, so the call is refused
    // and the file stays as it was.
    EXPECT_EQ(bso_append_flow_line(hub, "^/x/TWO\n^/x/THREE").status, BsoStatus::BAD_ARGUMENT);
    EXPECT_EQ(read_file(hub.flow_file), earlier + "^/x/NEW00001.KLG\n");
}

TEST_F(Outbound, AFileSentIsWholeAndListedWithItsFullPath) {
    // The length is given because the bytes hold a zero, at which a plain C string would end.
    const std::string bytes("league\0data\n", 12);
    // The slash at the end must not show up doubled in the path that is listed.
    BsoResult sent = bso_send_file(outbound + "/", 2, address("21:1/100"), "K1", "KLG", bytes);
    ASSERT_EQ(sent.status, BsoStatus::OK);
    EXPECT_EQ(sent.data_file.rfind(outbound + ".015/", 0), 0u) << sent.data_file;
    // Two characters of prefix and six in base 36 make a name of eight, followed by the extension
    // of three.
    EXPECT_TRUE(std::regex_match(sent.data_file.substr(sent.data_file.rfind('/') + 1),
                                 std::regex("K1[0-9A-Z]{6}\\.KLG")))
        << sent.data_file;
    EXPECT_EQ(read_file(sent.data_file), bytes);
    // The leading ^ asks the mailer to delete the file once it has been sent.
    EXPECT_EQ(read_file(outbound + ".015/00010064.flo"), "^" + sent.data_file + "\n");
}

TEST_F(Outbound, ANewFileNeverTakesANameThatExists) {
    SetClock set;
    set.set(1'760'000'000);  // 1760000000 % 36^6 is T3UWOW in base 36
    clock_use(&set);
    write_file(outbound + "/KVT3UWOW.KLG", "taken");
    write_file(outbound + "/KVT3UWOX.KLG", "taken");
    std::vector<std::string> names;
    // The names ending in W and X are taken, so the first call gets Y and the second Z. The third
    // carries into the next digit, from OZ to P0.
    for (int i = 0; i < 3; ++i) {
        BsoResult r = bso_write_new_file(outbound, "KV", "KLG", "new");
        EXPECT_EQ(r.status, BsoStatus::OK);
        names.push_back(r.data_file.substr(outbound.size() + 1));
    }
    // The clock in use points at the local set, so it must be put back before the test returns.
    clock_use(nullptr);
    EXPECT_EQ(names, (std::vector<std::string>{"KVT3UWOY.KLG", "KVT3UWOZ.KLG", "KVT3UWP0.KLG"}));
    EXPECT_EQ(read_file(outbound + "/KVT3UWOW.KLG"), "taken");
    EXPECT_EQ(read_file(outbound + "/KVT3UWOX.KLG"), "taken");
    // Refused are an empty prefix or extension, a prefix of five characters or an extension of
    // four, lower case, and characters other than letters and digits.
    const char* refused[][2] = {{"", "KLG"}, {"K1234", "KLG"}, {"kv", "KLG"}, {"KV", "KLGX"}, {"KV", "K-G"},
                                {"K/", "KLG"}, {"KV", ""}};
    for (auto& r : refused) {
        SCOPED_TRACE(std::string(r[0]) + "." + r[1]);
        EXPECT_EQ(bso_write_new_file(outbound, r[0], r[1], "x").status, BsoStatus::BAD_ARGUMENT);
    }
    // Two files taken beforehand and three written make five, so the refused calls left nothing
    // behind.
    EXPECT_EQ(entries(outbound).size(), 5u);
}

TEST_F(Outbound, ABusyLinkIsWaitedForBrieflyThenReportedWithNothingLeft) {
    BsoPaths hub = link("21:1/100");
    // The zone's folder is made by hand because the flag has to be in it before the first send.
    ASSERT_EQ(mkdir(hub.folder.c_str(), 0750), 0);
    write_file(hub.busy_flag, "4242\n");
    write_file(hub.flow_file, "^/earlier\n");
    BsoWait wait;
    wait.busy_wait_ms = 300;
    const int64_t start = now_ms();
    BsoResult r = bso_send_file(outbound, 2, address("21:1/100"), "K1", "KLG", "data", wait);
    const int64_t took = now_ms() - start;
    EXPECT_EQ(r.status, BsoStatus::BUSY);
    // Slightly under the 300 ms asked for, to allow for rounding to whole milliseconds; the upper
    // bound leaves room for a slow machine.
    EXPECT_GE(took, 290);
    EXPECT_LT(took, 5000);
    EXPECT_EQ(read_file(hub.flow_file), "^/earlier\n");
    EXPECT_EQ(read_file(hub.busy_flag), "4242\n") << "another's flag was touched";
    // The listing holds just the flag and the flow file, so a data file written before the link
    // proved busy must have been removed again.
    EXPECT_EQ(entries(hub.folder), (std::vector<std::string>{"00010064.bsy", "00010064.flo"}))
        << "the data file of a busy pass was left behind";
}

TEST_F(Outbound, AFlagRemovedDuringTheWaitLetsTheLineIn) {
    BsoPaths hub = link("2:5020/1");
    write_file(hub.busy_flag, "");
    pid_t mailer = fork();
    if (mailer == 0) {
        sleep_ms(150);
        unlink(hub.busy_flag.c_str());
        // _exit keeps the child from running on into the rest of the test and from destroying dir,
        // which would delete the folder under the parent.
        _exit(0);
    }
    BsoWait wait;
    wait.busy_wait_ms = 10000;
    const int64_t start = now_ms();
    BsoResult r = bso_append_flow_line(hub, "^/x/A", wait);
    const int64_t took = now_ms() - start;
    int status = 0;
    waitpid(mailer, &status, 0);
    EXPECT_EQ(r.status, BsoStatus::OK);
    // The child may begin its 150 ms before start is read, so a little less is accepted.
    EXPECT_GE(took, 140);
    // Staying under the full wait shows that the call went on when the flag disappeared, not at
    // the end of its time.
    EXPECT_LT(took, 10000);
    EXPECT_EQ(read_file(hub.flow_file), "^/x/A\n");
    EXPECT_FALSE(file_exists(hub.busy_flag));
}

TEST_F(Outbound, AFlagLeftByACrashIsRemovedAFreshOneIsNot) {
    BsoPaths hub = link("2:5020/1");
    write_file(hub.busy_flag, "crashed\n");
    // utimensat takes the access time and the modification time, in that order; both are set back.
    const timespec two_hours_ago[2] = {{time(nullptr) - 7200, 0}, {time(nullptr) - 7200, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, hub.busy_flag.c_str(), two_hours_ago, 0), 0);
    BsoWait wait;
    // With no time to wait, the outcome depends on the flag's age alone.
    wait.busy_wait_ms = 0;
    ASSERT_EQ(bso_append_flow_line(hub, "^/x/A", wait).status, BsoStatus::OK);
    EXPECT_EQ(read_file(hub.flow_file), "^/x/A\n");
    EXPECT_FALSE(file_exists(hub.busy_flag));
    // The flow file must be the only entry: a stale flag moved to another name would still be
    // listed.
    EXPECT_EQ(entries(outbound), (std::vector<std::string>{"139c0001.flo"})) << "the old flag was left aside";

    write_file(hub.busy_flag, "fresh\n");
    // Ten minutes is too fresh and two hours is old enough; the test fixes the limit no closer
    // than that.
    const timespec ten_minutes_ago[2] = {{time(nullptr) - 600, 0}, {time(nullptr) - 600, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, hub.busy_flag.c_str(), ten_minutes_ago, 0), 0);
    EXPECT_EQ(bso_append_flow_line(hub, "^/x/B", wait).status, BsoStatus::BUSY);
    EXPECT_EQ(read_file(hub.busy_flag), "fresh\n");
    EXPECT_EQ(read_file(hub.flow_file), "^/x/A\n");
}

// What this door writes into its busy flags: the process, the machine's
// boot and the process's start time.
std::string door_flag(pid_t pid, const std::string& boot, unsigned long long start) {
    // These words must stay the same as those the outbound code writes. Otherwise the flags of
    // dead processes would count as another program's, and the cases that expect OK would fail.
    return std::to_string(pid) + " vtr-keno " + boot + " " + std::to_string(start) + "\n";
}

std::string this_boot() {
    // The kernel makes a new id at each boot. Process numbers and start times mean something only
    // within one boot, which is why the flag carries it.
    std::string id = read_file("/proc/sys/kernel/random/boot_id");
    while (!id.empty() && id.back() == '\n') id.pop_back();
    return id;
}

// A pass killed (by the OOM killer, say) while it held flags leaves them:
// one of this door's whose process is gone is stale at once, however
// fresh; a live one's, another machine's and the mailer's are not.
TEST_F(Outbound, AFlagOfAKilledPassIsStaleAtOnceOthersAreNot) {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    unsigned long long child_start = 0;
    // Must come before waitpid: an exited child keeps its process entry only until its parent has
    // collected it.
    process_start_time(child, child_start);
    waitpid(child, nullptr, 0);  // gone now
    unsigned long long own_start = 0;
    ASSERT_TRUE(process_start_time(getpid(), own_start));
    // A process number alone isn't enough, as it may have been given to a new process. The second
    // case uses this living process with a start time one too high, which must count as stale.
    struct Case {
        const char* what;
        std::string flag;
        BsoStatus status;
    } cases[] = {
        {"a killed pass's", door_flag(child, this_boot(), child_start), BsoStatus::OK},
        {"a reused number's", door_flag(getpid(), this_boot(), own_start + 1), BsoStatus::OK},
        {"a live pass's", door_flag(getpid(), this_boot(), own_start), BsoStatus::BUSY},
        {"another machine's", door_flag(child, "another-boot", child_start), BsoStatus::BUSY},
        {"the mailer's", std::to_string(child) + "\n", BsoStatus::BUSY},
        {"an empty one", "", BsoStatus::BUSY},
    };
    BsoWait wait;
    wait.busy_wait_ms = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const BsoPaths hub = link("2:5020/1");
        write_file(hub.busy_flag, c.flag);
        // Each case starts without a flow file, so the line read back can only be its own.
        unlink(hub.flow_file.c_str());
        EXPECT_EQ(bso_append_flow_line(hub, "^/x/A", wait).status, c.status);
        if (c.status == BsoStatus::OK) {
            EXPECT_FALSE(file_exists(hub.busy_flag));
            EXPECT_EQ(read_file(hub.flow_file), "^/x/A\n");
        } else {
            EXPECT_EQ(read_file(hub.busy_flag), c.flag) << "another's flag was touched";
        }
        // A busy case leaves its flag in place, and it must not reach the next case.
        unlink(hub.busy_flag.c_str());
    }
}

// Many links busy at once: waited for together, once, within the bound,
// not once a link; and a flag that goes during the wait lets its link in.
TEST_F(Outbound, BusyLinksAreWaitedForOnceTogether) {
    std::vector<FtnAddress> links;
    for (int node = 1; node <= 40; ++node) {
        links.push_back(address(("2:5020/" + std::to_string(node)).c_str()));
        write_file(bso_paths(outbound, 2, links.back()).busy_flag, "4242\n");
    }
    // Index 7 is node 8, the one link whose flag is removed during the wait.
    const std::string freed = bso_paths(outbound, 2, links[7]).busy_flag;
    const pid_t mailer = fork();
    if (mailer == 0) {
        sleep_ms(100);
        unlink(freed.c_str());
        _exit(0);
    }
    BsoWait wait;
    wait.busy_wait_ms = 400;
    const int64_t start = now_ms();
    const std::vector<BsoResult> results = bso_send_file_to_links(outbound, 2, links, "KV", "KLG", "data", wait);
    const int64_t took = now_ms() - start;
    waitpid(mailer, nullptr, 0);
    EXPECT_GE(took, 390);
    // The other 39 stay busy, which would take 39 * 400 ms, over 15 seconds, if they were waited
    // for in turn. The limit of 1600 ms is far below that yet allows for a slow machine.
    EXPECT_LT(took, 4 * 400) << "the busy links were waited for one by one";
    for (size_t i = 0; i < links.size(); ++i)
        EXPECT_EQ(results[i].status, i == 7 ? BsoStatus::OK : BsoStatus::BUSY) << ftn_address_text(links[i]);
}

// The flavour names the flow file: the hub's files on hold for its
// members' polls, a member's crash to the hub.
TEST_F(Outbound, TheFlavourNamesTheFlowFile) {
    const struct {
        BsoFlavour flavour;
        const char* flow;
    } cases[] = {{BsoFlavour::NORMAL, "00010064.flo"}, {BsoFlavour::CRASH, "00010064.clo"},
                 {BsoFlavour::DIRECT, "00010064.dlo"}, {BsoFlavour::HOLD, "00010064.hlo"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flow);
        // Here the home zone is 21, so the link's files lie in the outbound itself and not in
        // outb.015. The empty braces stand for the default wait.
        const BsoResult r = bso_send_file(outbound, 21, address("21:1/100"), "K1", "KLG", "x", {}, c.flavour);
        ASSERT_EQ(r.status, BsoStatus::OK);
        EXPECT_EQ(read_file(outbound + "/" + c.flow), "^" + r.data_file + "\n");
        unlink((outbound + "/" + c.flow).c_str());
    }
}

TEST_F(Outbound, ProgramsAddingAtOnceLoseNoLine) {
    BsoPaths hub = link("2:5020/1");
    // 4 programs with 150 lines each make the 600 lines expected below, all added under the same
    // flag.
    constexpr int programs = 4, lines = 150;
    std::vector<pid_t> children;
    for (int p = 0; p < programs; ++p) {
        pid_t pid = fork();
        if (pid == 0) {
            BsoWait wait;
            // Much longer than any one turn should take, since a program may have to let the
            // others go first many times.
            wait.busy_wait_ms = 20000;
            for (int i = 0; i < lines; ++i) {
                std::string line = "^/x/P" + std::to_string(p) + "L" + std::to_string(i);
                // A failed expectation in a child would not reach the parent's test result, so the
                // exit code carries it.
                if (bso_append_flow_line(hub, line, wait).status != BsoStatus::OK) _exit(1);
            }
            _exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::vector<std::string> got = lines_of(read_file(hub.flow_file));
    std::set<std::string> unique(got.begin(), got.end());
    // The count of lines shows a lost one, and the count of different lines shows one written
    // twice in place of another.
    EXPECT_EQ(got.size(), static_cast<size_t>(programs * lines));
    EXPECT_EQ(unique.size(), static_cast<size_t>(programs * lines));
    EXPECT_FALSE(file_exists(hub.busy_flag));
}

}  // namespace

// One file for many links: more links in one folder than one name's 256
// tries reach, links in a zone folder and a point folder, one link busy.
// Every other link has its own name, a hard link of the one file written,
// on its flow line; the busy one gets nothing and keeps its flag; no flag
// of the batch is left.
TEST_F(Outbound, OneFileForManyLinksIsOneFileUnderANameForEach) {
    SetClock set;
    set.set(1'760'000'000);
    clock_use(&set);
    std::vector<FtnAddress> links;
    // With 300 nodes in one folder and the clock standing still, the names needed are more than
    // 256.
    for (int node = 1; node <= 300; ++node) links.push_back(address(("2:5020/" + std::to_string(node)).c_str()));
    links.push_back(address("21:1/100"));
    links.push_back(address("2:5020/1.12"));
    // The busy link goes last, so that the loop over the results can leave it out by stopping one
    // short.
    links.push_back(address("2:5020/999"));
    const BsoPaths busy = link("2:5020/999");
    write_file(busy.busy_flag, "4242\n");
    BsoWait wait;
    wait.busy_wait_ms = 50;
    const std::string bytes("standings\0of the league", 23);
    const std::vector<BsoResult> results = bso_send_file_to_links(outbound, 2, links, "KV", "KLG", bytes, wait);
    // Put back before the first ASSERT, which returns from the test at once and would leave the
    // clock pointing at a destroyed object.
    clock_use(nullptr);
    ASSERT_EQ(results.size(), links.size());
    std::set<std::string> names;
    std::set<ino_t> inodes;
    for (size_t i = 0; i + 1 < links.size(); ++i) {
        SCOPED_TRACE(ftn_address_text(links[i]));
        ASSERT_EQ(results[i].status, BsoStatus::OK);
        const BsoPaths paths = bso_paths(outbound, 2, links[i]);
        EXPECT_EQ(read_file(paths.flow_file), "^" + results[i].data_file + "\n");
        // rfind with position 0 looks only at the beginning, so this checks that the name lies in
        // the link's own folder.
        EXPECT_EQ(results[i].data_file.rfind(paths.folder + "/", 0), 0u) << results[i].data_file;
        EXPECT_EQ(read_file(results[i].data_file), bytes);
        EXPECT_FALSE(file_exists(paths.busy_flag));
        names.insert(results[i].data_file);
        inodes.insert(inode_of(results[i].data_file));
    }
    EXPECT_EQ(names.size(), links.size() - 1) << "two links were given one name";
    // Hard links share one inode, so 302 names with a single inode number mean the bytes were
    // written once.
    EXPECT_EQ(inodes.size(), 1u) << "the file was written more than once";
    EXPECT_EQ(results.back().status, BsoStatus::BUSY);
    EXPECT_FALSE(file_exists(busy.flow_file));
    EXPECT_EQ(read_file(busy.busy_flag), "4242\n") << "another's flag was touched";
    // The mailer deleting one link's name leaves the others' bytes.
    unlink(results[0].data_file.c_str());
    // Removing a name only takes one link away; the bytes stay for as long as another name is
    // left.
    EXPECT_EQ(read_file(results[1].data_file), bytes);
}
