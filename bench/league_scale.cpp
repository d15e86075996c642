// The league at scale: one hub's sync pass with N member boards, beside
// its floor built here from the same necessary calls.
//
// In a scratch folder: a hub with N members (each its own key pair), every
// member's signed month (a full top ten and worst ten, every name, date
// and board name at its bound) dropped into the hub's inbound as the
// mailer leaves it. A first pass fills the hub's state; each timed run then
// drops every member's newer month (a higher sequence number, a new
// result, so the standings change), with the outbound emptied as the
// mailer would, and times one pass in a process of its own (its peak
// resident memory is that process's): import N files, merge, hand the
// standings to N links, save the state, remove the files taken.
//
// The floor, timed the same way on the same files in the same run, makes
// only the calls such a pass cannot do without: the inbound listed, each
// file opened, read into a buffer of its size and closed, its signature
// verified once; the hub's file (of the size the pass wrote) written and
// flushed once, one hard link of it and one flow line (open, write, close)
// per member; the state (of the size the pass wrote) written, flushed and
// renamed into place; each file taken removed. Printed for each N: the
// pass's and the floor's medians of the runs, their ratio, and the peak
// resident memory of each.
//
// Then a member's side: one member's pass taking the hub's file of the
// largest N and handing its own month to the hub.
#include <fcntl.h>
#include <sodium.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "league/bso_outbound.h"
#include "league/league_file.h"
#include "league/league_keys.h"
#include "league/league_state.h"
#include "league/league_sync.h"
#include "platform/clock.h"
#include "scores/score_file.h"

namespace {

constexpr int RUNS = 5;

int64_t now_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

double ms(int64_t ns) { return static_cast<double>(ns) / 1e6; }

bool write_whole(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

std::string padded(const std::string& head, size_t size) {
    std::string text = head;
    while (text.size() < size) text += static_cast<char>('a' + text.size() % 26);
    return text.substr(0, size);
}

// A board's score file with a month of play, so its pass has its own month.
void write_scores(const std::string& score_path, int32_t now, int32_t result) {
    ScoreFile image{};
    image.version = 1;
    image.reset_time = now;
    image.month = static_cast<int16_t>(platform_local_time(now).month);
    const ScoreFile before = image;
    image.month_profit = result;
    std::snprintf(image.top_table.name[0], 40, "%s", padded("Own", LEAGUE_PLAYER_NAME_MAX).c_str());
    image.top_table.result[0] = result;
    count_month_session(before, image, now);
    write_whole(score_path, std::string(reinterpret_cast<const char*>(&image), sizeof image));
}

struct Member {
    FtnAddress address;
    uint8_t public_key[LEAGUE_PUBLIC_KEY_BYTES];
    uint8_t secret_key[LEAGUE_SECRET_KEY_BYTES];
};

// A member's month, every field at its bound.
std::string member_file(const Member& m, int index, int32_t now, uint64_t sequence, int32_t shift) {
    LeagueFile f;
    f.kind = LEAGUE_KIND_MEMBER;
    f.league = "KENOLEAG";
    f.sender = m.address;
    f.board = padded("Board" + std::to_string(index) + " ", LEAGUE_BOARD_NAME_MAX);
    league_month_of(now, f.year, f.month);
    f.sequence = sequence;
    f.sessions = 100 + static_cast<uint32_t>(index);
    f.result = index * 7 - 3000 + shift;
    for (int i = 0; i < static_cast<int>(LEAGUE_TABLE_MAX); ++i) {
        LeagueEntry e;
        e.name = padded("Caller" + std::to_string(index) + "-" + std::to_string(i) + " ", LEAGUE_PLAYER_NAME_MAX);
        e.date = padded("2024-01-01 ", LEAGUE_DATE_MAX);
        e.result = 500 - i * 10 + index % 97 + shift;
        e.game = static_cast<uint8_t>(i % 3);
        f.top.push_back(e);
        e.result = -500 + i * 10 - index % 89 - shift;
        f.worst.push_back(e);
    }
    std::string bytes;
    if (league_file_encode(f, m.secret_key, bytes) != LEAGUE_ACCEPTED) {
        std::fprintf(stderr, "league_scale: a member file can't be made\n");
        std::exit(1);
    }
    return bytes;
}

void make_board_folders(const std::string& root) {
    for (const char* sub : {"", "/door", "/in", "/out"}) mkdir((root + sub).c_str(), 0755);
}

void empty_folder(const std::string& folder) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) std::filesystem::remove_all(entry.path(), ec);
}

// Every file the flow files name, once (hard links of one file count once).
struct Outbound {
    size_t flow_lines = 0;
    size_t data_files = 0;
    uintmax_t hub_file_bytes = 0;
    std::string one_file;
};

Outbound look_at(const std::string& outbound) {
    Outbound o;
    std::error_code ec;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(outbound, ec)) {
        const std::string path = entry.path().string();
        if (path.size() > 4 && path.compare(path.size() - 4, 4, ".flo") == 0) {
            FILE* f = std::fopen(path.c_str(), "r");
            char line[1024];
            while (f && std::fgets(line, sizeof line, f)) ++o.flow_lines;
            if (f) std::fclose(f);
        } else if (path.size() > 4 && path.compare(path.size() - 4, 4, ".KLG") == 0) {
            ++o.data_files;
            o.hub_file_bytes = std::filesystem::file_size(entry.path(), ec);
            o.one_file = path;
        }
    }
    return o;
}

// A step run in a process of its own: its time (measured in the child)
// and its peak resident memory in KiB.
struct Measured {
    int64_t ns = 0;
    long peak_kib = 0;
    bool ok = false;
};

template <typename Step>
Measured in_a_process(Step step) {
    Measured m;
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return m;
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        close(pipe_fds[0]);
        const int64_t start = now_ns();
        const bool ok = step();
        const int64_t took = now_ns() - start;
        if (write(pipe_fds[1], &took, sizeof took) != static_cast<ssize_t>(sizeof took)) _exit(2);
        _exit(ok ? 0 : 1);
    }
    close(pipe_fds[1]);
    const bool read_ok = read(pipe_fds[0], &m.ns, sizeof m.ns) == static_cast<ssize_t>(sizeof m.ns);
    close(pipe_fds[0]);
    int status = 0;
    struct rusage usage {};
    if (child < 0 || wait4(child, &status, 0, &usage) != child) return m;
    m.peak_kib = usage.ru_maxrss;
    m.ok = read_ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return m;
}

bool write_synced(const std::string& path, const std::string& bytes) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool ok = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) && fsync(fd) == 0;
    return close(fd) == 0 && ok;
}

// The floor: what any pass must do with these files, and nothing else.
bool floor_pass(const std::string& inbound, const std::string& outbound, const std::vector<Member>& members,
                size_t hub_file_size, size_t state_size, const std::string& state_folder) {
    std::vector<std::string> names;
    DIR* dir = opendir(inbound.c_str());
    if (!dir) return false;
    while (const dirent* entry = readdir(dir))
        if (entry->d_name[0] != '.') names.push_back(entry->d_name);
    closedir(dir);
    std::sort(names.begin(), names.end());  // M0000000.KLG ... in the members' order
    if (names.size() != members.size()) return false;
    for (size_t i = 0; i < names.size(); ++i) {
        const int fd = open((inbound + "/" + names[i]).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        struct stat st {};
        fstat(fd, &st);
        std::string bytes(static_cast<size_t>(st.st_size), '\0');
        const ssize_t n = read(fd, bytes.data(), bytes.size());
        close(fd);
        if (n != st.st_size || bytes.size() < LEAGUE_SIGNATURE_BYTES) return false;
        const size_t body = bytes.size() - LEAGUE_SIGNATURE_BYTES;
        if (crypto_sign_verify_detached(reinterpret_cast<const uint8_t*>(bytes.data()) + body,
                                        reinterpret_cast<const uint8_t*>(bytes.data()), body,
                                        members[i].public_key) != 0)
            return false;
    }
    const std::string hub_file = outbound + "/FLOOR000.KLG";
    if (!write_synced(hub_file, std::string(hub_file_size, 'h'))) return false;
    for (size_t i = 0; i < members.size(); ++i) {
        const BsoPaths paths = bso_paths(outbound, 21, members[i].address, BsoFlavour::HOLD);
        char name[32];
        std::snprintf(name, sizeof name, "/F%07zu.KLG", i);
        const std::string linked = outbound + name;
        if (link(hub_file.c_str(), linked.c_str()) != 0) return false;
        const int fd = open(paths.flow_file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        const std::string line = "^" + linked + "\n";
        if (fd < 0 || write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return false;
        close(fd);
    }
    const std::string state = state_folder + "/FLOOR.DAT";
    if (!write_synced(state + ".new", std::string(state_size, 's')) || rename((state + ".new").c_str(), state.c_str()) != 0)
        return false;
    for (const std::string& name : names)
        if (unlink((inbound + "/" + name).c_str()) != 0) return false;
    return true;
}

double median(std::vector<int64_t> v) {
    std::sort(v.begin(), v.end());
    return ms(v[v.size() / 2]);
}

struct Scale {
    std::string hub_file;  // a copy of the hub's last file
    LeagueSyncSetup hub;
    std::vector<Member> members;
};

// One N: prints its line; keeps the hub's file for the member's side.
bool run_scale(const std::string& scratch, int boards, int32_t now, Scale& scale) {
    const std::string root = scratch + "/hub" + std::to_string(boards);
    make_board_folders(root);
    LeagueSyncSetup& hub = scale.hub;
    hub = LeagueSyncSetup{};
    hub.paths = league_paths(root + "/door/");
    hub.league = "KENOLEAG";
    hub.board = padded("The Hub ", LEAGUE_BOARD_NAME_MAX);
    hub.self = {21, 1, 1, 0, ""};
    hub.is_hub = true;
    hub.inbound = root + "/in";
    hub.outbound = root + "/out";
    uint8_t hub_public[LEAGUE_PUBLIC_KEY_BYTES];
    crypto_sign_keypair(hub_public, hub.secret_key);
    write_scores(hub.paths.score, now, 42);

    scale.members.assign(static_cast<size_t>(boards), Member{});
    for (int i = 0; i < boards; ++i) {
        Member& m = scale.members[static_cast<size_t>(i)];
        // Nodes spread over a few nets of the hub's zone, as a league's are.
        m.address = {21, static_cast<uint16_t>(2 + i / 500), static_cast<uint16_t>(1 + i % 500), 0, ""};
        crypto_sign_keypair(m.public_key, m.secret_key);
        LeagueSyncSetup::Peer peer;
        peer.address = m.address;
        std::copy(m.public_key, m.public_key + LEAGUE_PUBLIC_KEY_BYTES, peer.public_key);
        hub.peers.push_back(peer);
    }
    auto drop = [&](uint64_t sequence, int32_t shift) {
        for (int i = 0; i < boards; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "M%07d.KLG", i);
            write_whole(hub.inbound + "/" + name,
                        member_file(scale.members[static_cast<size_t>(i)], i, now, sequence, shift));
        }
    };

    // The first pass fills the state; the timed ones find every board there.
    drop(1, 0);
    // In a process of its own, as the timed ones: the bench's own memory stays small.
    const Measured first = in_a_process([&] {
        const LeagueSyncResult r = league_sync_pass(hub, LeagueSyncBounds{}, now);
        return r.status == LeagueSyncStatus::DONE && r.taken == boards;
    });
    if (!first.ok) {
        std::printf("league sync, %4d boards: the first pass failed\n", boards);
        return false;
    }
    std::vector<int64_t> passes, floors;
    long pass_peak = 0, floor_peak = 0;
    Outbound out;
    struct stat st {};
    for (int run = 0; run < RUNS; ++run) {
        empty_folder(hub.outbound);
        drop(static_cast<uint64_t>(run) * 2 + 2, run + 1);
        sync();  // the dropped files on the disk, not in the pass's time
        // What the pass did, told from its process.
        struct Counts {
            int done = 0, taken = -1, sent = -1, not_sent = -1;
        } r;
        int result_pipe[2];
        if (pipe(result_pipe) != 0) return false;
        const Measured pass = in_a_process([&] {
            const LeagueSyncResult got = league_sync_pass(hub, LeagueSyncBounds{}, now);
            const Counts counts{got.status == LeagueSyncStatus::DONE, got.taken, got.sent, got.not_sent};
            return write(result_pipe[1], &counts, sizeof counts) == static_cast<ssize_t>(sizeof counts);
        });
        if (read(result_pipe[0], &r, sizeof r) != static_cast<ssize_t>(sizeof r)) r = Counts{};
        close(result_pipe[0]);
        close(result_pipe[1]);
        out = look_at(hub.outbound);
        if (!pass.ok || !r.done || r.taken != boards || r.sent != boards ||
            out.flow_lines != static_cast<size_t>(boards)) {
            std::printf("league sync, %4d boards: a pass fell short (taken %d, sent %d, not sent %d, flow lines %zu)\n",
                        boards, r.taken, r.sent, r.not_sent, out.flow_lines);
            return false;
        }
        passes.push_back(pass.ns);
        pass_peak = std::max(pass_peak, pass.peak_kib);
        FILE* f = std::fopen(out.one_file.c_str(), "rb");  // kept for the member's side
        scale.hub_file.clear();
        char buffer[65536];
        for (size_t n; f && (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) scale.hub_file.append(buffer, n);
        if (f) std::fclose(f);
        stat(hub.paths.state.c_str(), &st);

        // The floor on the same files, dropped again as they were.
        empty_folder(hub.outbound);
        drop(static_cast<uint64_t>(run) * 2 + 3, run + 1);
        sync();
        const Measured floor = in_a_process([&] {
            return floor_pass(hub.inbound, hub.outbound, scale.members, out.hub_file_bytes,
                              static_cast<size_t>(st.st_size), root);
        });
        if (!floor.ok) {
            std::printf("league sync, %4d boards: the floor fell short\n", boards);
            return false;
        }
        floors.push_back(floor.ns);
        floor_peak = std::max(floor_peak, floor.peak_kib);
        // The state goes on from the pass's: the floor's files were not taken.
        empty_folder(hub.inbound);
    }
    std::printf("league sync, %4d boards: pass median %7.1f ms (worst %7.1f), floor %7.1f ms, ratio %.2f; "
                "peak RSS pass %6ld KiB, floor %6ld KiB; hub file %6ju bytes, LEAGUE.DAT %lld KiB\n",
                boards, median(passes), ms(*std::max_element(passes.begin(), passes.end())), median(floors),
                median(passes) / median(floors), pass_peak, floor_peak, out.hub_file_bytes,
                static_cast<long long>(st.st_size / 1024));
    return true;
}

// A member taking the hub's file and sending its own month.
void run_member(const std::string& scratch, const Scale& scale, int32_t now) {
    const std::string root = scratch + "/member";
    make_board_folders(root);
    const Member& m = scale.members.front();
    LeagueSyncSetup member;
    member.paths = league_paths(root + "/door/");
    member.league = scale.hub.league;
    member.board = padded("Board0 ", LEAGUE_BOARD_NAME_MAX);
    member.self = m.address;
    member.is_hub = false;
    member.inbound = root + "/in";
    member.outbound = root + "/out";
    std::copy(m.secret_key, m.secret_key + LEAGUE_SECRET_KEY_BYTES, member.secret_key);
    LeagueSyncSetup::Peer hub;
    hub.address = scale.hub.self;
    league_key_public_of(scale.hub.secret_key, hub.public_key);
    member.peers.push_back(hub);
    std::vector<int64_t> passes;
    for (int run = 0; run < RUNS; ++run) {
        write_scores(member.paths.score, now, 10 + run);  // a new month to send at every pass
        empty_folder(member.outbound);
        write_whole(member.inbound + "/HUB" + std::to_string(run) + ".KLG", scale.hub_file);
        sync();
        const int64_t start = now_ns();
        const LeagueSyncResult r = league_sync_pass(member, LeagueSyncBounds{}, now);
        passes.push_back(now_ns() - start);
        if (r.status != LeagueSyncStatus::DONE || r.sent != 1 || r.taken + r.stale != 1) {
            std::printf("league sync, a member: a pass fell short (taken %d, stale %d, sent %d)\n", r.taken, r.stale,
                        r.sent);
            return;
        }
    }
    std::printf("league sync, a member of %zu boards: pass (taking the hub's %zu-byte file, sending its month) "
                "median %.1f ms, worst %.1f ms\n",
                scale.members.size(), scale.hub_file.size(), median(passes),
                ms(*std::max_element(passes.begin(), passes.end())));
}

}  // namespace

int main(int argc, char** argv) {
    if (sodium_init() < 0) return 1;
    std::vector<int> sizes = {10, 100, 1000, 2000};
    if (argc > 1) {
        sizes.clear();
        for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
    }
    char scratch_template[] = "/tmp/vtr-bench-league.XXXXXX";
    const char* made = mkdtemp(scratch_template);
    if (!made) return 1;
    const std::string scratch = made;
    if (chdir(scratch.c_str()) != 0) return 1;  // the door's log lands here
    const int32_t now = platform_time();
    Scale scale;
    bool ok = true;
    for (int boards : sizes) {
        Scale this_scale;
        if (!run_scale(scratch, boards, now, this_scale)) {
            ok = false;
            continue;
        }
        scale = std::move(this_scale);
    }
    if (!scale.members.empty()) run_member(scratch, scale, now);
    std::error_code ec;
    std::filesystem::remove_all(scratch, ec);
    return ok ? 0 : 1;
}
