#include "league/league_sync.h"

#include <fcntl.h>
#include <sodium.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "bbs/bbs_state.h"
#include "door/error_log.h"
#include "league/league_inbound.h"
#include "league/league_keys.h"
#include "league/league_state.h"
#include "platform/clock.h"
#include "platform/dos_file.h"
#include "scores/score_snapshot.h"

namespace {

constexpr int AFTER_CALL_WAIT_MS = 200;

void log_warning(const std::string& text) { report_error(ERROR_WARNING, log_file_name, "League: %s", text.c_str()); }

// A folder as the mailer's tools name it: a Linux path without the
// trailing slash.
std::string linux_folder(const std::string& dos_folder) {
    std::string path = dos_absolute_path(dos_folder);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// Milliseconds of the wall clock: sequence numbers only, never a duration.
int64_t wall_clock_ms() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

struct Candidate {
    std::string name;
    std::string bytes;  // moved into the state when taken
    LeagueFile file;
};

// The first second of a month, as UTC midnight of its 1st.
int64_t month_begins(uint16_t year, uint8_t month) {
    struct tm t {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = 1;
    return static_cast<int64_t>(timegm(&t));
}

// Time zones differ by at most 26 hours: a month that begins more than
// two days after this board's clock is no month of now.
constexpr int64_t FUTURE_MONTH_SLACK = 2 * 24 * 3600;

std::string month_text(uint16_t year, uint8_t month) {
    char text[16];
    std::snprintf(text, sizeof text, "%04u-%02u", static_cast<unsigned>(year), static_cast<unsigned>(month));
    return text;
}

// An entry of the inbound that is not taken goes to bad/, with a line.
void move_to_bad(const LeagueSyncSetup& setup, const std::string& name, const std::string& why,
                 LeagueSyncResult& result) {
    std::string moved_to;
    int os_error = 0;
    const InboundStatus moved = league_inbound_move_bad(setup.inbound, name, &moved_to, &os_error);
    ++result.refused;
    if (moved == InboundStatus::OK)
        log_warning("refused the file " + league_log_text(name) + " (" + why + "); moved to bad/" +
                    league_log_text(moved_to));
    else
        log_warning("refused the file " + league_log_text(name) + " (" + why + "); it can't be moved to bad/: " +
                    inbound_status_text(moved));
}

// A file the state did not take, in the log: the sender and both numbers,
// so that a board whose state was lost while its clock was behind is seen.
void log_not_taken(const std::string& name, const LeagueFile& file, LeagueOffer offer, uint64_t held) {
    const std::string from = "the file " + league_log_text(name) + " from " + ftn_address_text(file.sender) + " (" +
                             league_log_text(file.board) + ")";
    if (offer == LeagueOffer::REPEAT)
        log_warning(from + " is a repeat of the one held; removed");
    else if (offer == LeagueOffer::OLDER)
        log_warning(from + " is older than the one held: sequence " + std::to_string(file.sequence) + ", held " +
                    std::to_string(held) + "; removed");
    else if (offer == LeagueOffer::FULL)
        log_warning(from + " is from one board too many for the state; removed");
}

// An address as one number, for looking it up.
uint64_t address_key(const FtnAddress& a) {
    return (uint64_t{a.zone} << 48) | (uint64_t{a.net} << 32) | (uint64_t{a.node} << 16) | a.point;
}

// Another board that goes by the same name in a month the file gives
// figures of (on the hub: this board, or a member held already), or empty.
std::string board_name_taken(const LeagueSyncSetup& setup, const LeagueState& state, const LeagueFile& file) {
    LeagueBoardMonth unused;
    for (const LeagueMonthFigures* month : {static_cast<const LeagueMonthFigures*>(nullptr), &file.last_month}) {
        const uint16_t year = month ? month->year : file.year;
        const uint8_t of = month ? month->month : file.month;
        if (month && !file.has_last_month) continue;
        if (file.board == setup.board) return ftn_address_text(setup.self) + " (this board) in " + month_text(year, of);
        for (const LeagueSender& sender : state.senders)
            if (!ftn_address_same(sender.address, file.sender) && sender.latest.file.board == file.board &&
                league_sender_month(sender, year, of, unused))
                return ftn_address_text(sender.address) + " in " + month_text(year, of);
    }
    return {};
}

// The files of the inbound, one at a time: each read into a buffer of its
// size, checked once (its signature among the checks), and either taken
// into the state (its name kept, to be removed once the state is saved) or
// moved to bad/ at once.
void take_inbound(const LeagueSyncSetup& setup, LeagueState& state, int32_t now, LeagueSyncResult& result,
                  std::vector<std::string>& taken_names) {
    std::vector<std::string> names;
    std::vector<InboundOther> others;
    int os_error = 0;
    const InboundStatus listed =
        league_inbound_list(setup.inbound, LEAGUE_FILE_EXTENSION, names, &os_error, &others);
    if (listed != InboundStatus::OK) {
        result.inbound_missing = true;
        log_warning("the inbound " + setup.inbound + " can't be read: " + inbound_status_text(listed));
        return;
    }
    // Links, folders, FIFOs under a league file's name: never followed or
    // opened, moved aside themselves.
    for (const InboundOther& other : others)
        move_to_bad(setup, other.name, std::string(other.kind) + ", not a file", result);
    std::unordered_map<uint64_t, const LeagueSyncSetup::Peer*> peers;
    for (const LeagueSyncSetup::Peer& peer : setup.peers) peers.emplace(address_key(peer.address), &peer);
    const LeagueKeyLookup lookup = [&](const FtnAddress& sender, uint8_t out[LEAGUE_PUBLIC_KEY_BYTES]) {
        const auto found = peers.find(address_key(sender));
        if (found == peers.end()) return false;
        std::memcpy(out, found->second->public_key, LEAGUE_PUBLIC_KEY_BYTES);
        return true;
    };
    const LeagueFileKind wanted = setup.is_hub ? LEAGUE_KIND_MEMBER : LEAGUE_KIND_HUB;
    taken_names.reserve(names.size());
    for (const std::string& name : names) {
        Candidate c;
        c.name = name;
        std::string why;
        const InboundStatus read = league_inbound_read(setup.inbound, name, LEAGUE_FILE_MAX, c.bytes, &os_error);
        if (read == InboundStatus::TOO_LARGE || read == InboundStatus::NOT_A_FILE) {
            why = inbound_status_text(read);
        } else if (read != InboundStatus::OK) {
            log_warning("the file " + league_log_text(name) + " in the inbound can't be read: " +
                        inbound_status_text(read));
            continue;
        } else {
            const LeagueRefusal refusal = league_file_decode(c.bytes, setup.league, lookup, c.file);
            if (refusal != LEAGUE_ACCEPTED)
                why = league_refusal_text(refusal);
            else if (c.file.kind != wanted)
                why = setup.is_hub ? "a hub's file, and this board is the hub" : "a member's file, and this board is a member";
            else if (month_begins(c.file.year, c.file.month) > int64_t{now} + FUTURE_MONTH_SLACK)
                why = "from " + ftn_address_text(c.file.sender) + ": its month " + month_text(c.file.year, c.file.month) +
                      " begins more than two days after this board's clock";
            else if (setup.is_hub) {
                const std::string other = board_name_taken(setup, state, c.file);
                if (!other.empty())
                    why = "from " + ftn_address_text(c.file.sender) + ": the board name " +
                          league_log_text(c.file.board) + " is already that of " + other;
            }
        }
        if (!why.empty()) {
            move_to_bad(setup, name, why, result);
            continue;
        }
        taken_names.push_back(name);
        uint64_t held = 0;
        const LeagueOffer offer = league_state_offer(state, std::move(c.file), std::move(c.bytes), now, &held);
        if (offer == LeagueOffer::TAKEN) {
            ++result.taken;
            continue;
        }
        ++result.stale;
        log_not_taken(name, c.file, offer, held);
    }
}

// This board's months from its score file, with the month before's final
// figures the state kept; the state keeps the new ones. False when the
// score file cannot be read.
bool own_months(const LeagueSyncSetup& setup, LeagueState& state, int32_t now, LeagueFile& own) {
    ScoreFile image{};
    std::string why;
    if (!read_score_snapshot_file(setup.paths.score, now, image, why)) {
        log_warning("the score file can't be read: " + why);
        return false;
    }
    own = league_own_months(league_own_month(image, setup.league, setup.board, setup.self),
                            state.has_own ? &state.own : nullptr);
    // Kept as the boards' files are, signed by this board's own key; it
    // carries whatever was held of the month before, so nothing is kept
    // beside it.
    std::string bytes;
    if (league_file_encode(own, setup.secret_key, bytes) == LEAGUE_ACCEPTED) {
        state.has_own = true;
        state.own = LeagueSender{};
        state.own.address = state.self;
        state.own.latest = LeagueHeldFile{std::move(bytes), now, own};
    }
    return true;
}

// The file this board sends now, or false when there is nothing to send.
bool outgoing_file(const LeagueSyncSetup& setup, LeagueState& state, int32_t now, LeagueFile& file) {
    LeagueFile own;
    if (!own_months(setup, state, now, own)) return false;
    if (!setup.is_hub) {
        file = std::move(own);
        return true;
    }
    file = LeagueFile{};
    file.kind = LEAGUE_KIND_HUB;
    file.league = setup.league;
    file.sender = setup.self;
    file.sender.domain.clear();
    file.board = setup.board;
    int64_t received_at = 0;
    league_standing_of_state(state, &state.own.latest.file, now, file.standing, file.has_previous, file.previous,
                             received_at);
    file.year = file.standing.year;
    file.month = file.standing.month;
    return true;
}

void export_file(const LeagueSyncSetup& setup, const BsoWait& mailer, LeagueState& state, int32_t now,
                 LeagueSyncResult& result) {
    LeagueFile file;
    if (!outgoing_file(setup, state, now, file)) return;
    // What it says, without its sequence number: the same content twice is
    // sent once.
    std::string bytes;
    file.sequence = 0;
    LeagueRefusal made = league_file_encode(file, setup.secret_key, bytes);
    if (made == LEAGUE_OVERSIZED && file.has_previous) {
        // A large league's two months may pass the hub file's bound: this
        // month's standing goes out all the same, last month's is left out.
        log_warning("last month's standing is left out of the hub's file: with it the file would pass its bound");
        file.has_previous = false;
        file.previous = LeagueStanding{};
        made = league_file_encode(file, setup.secret_key, bytes);
    }
    if (made != LEAGUE_ACCEPTED) {
        log_warning("this board's league file can't be made: a field beyond its bound");
        return;
    }
    uint8_t digest[LEAGUE_DIGEST_BYTES];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                       nullptr, 0);
    if (state.exported && sodium_memcmp(digest, state.export_digest, sizeof digest) == 0) return;

    file.sequence = league_state_take_sequence(state, wall_clock_ms());
    if (league_file_encode(file, setup.secret_key, bytes) != LEAGUE_ACCEPTED) return;
    const std::string prefix = bso_board_prefix(setup.self);
    bool all_sent = true;
    // The file is written and flushed once; every other link gets a hard
    // link of it under a name of its own.
    std::vector<FtnAddress> links;
    for (const LeagueSyncSetup::Peer& peer : setup.peers) links.push_back(peer.address);
    const std::vector<BsoResult> handed = bso_send_file_to_links(setup.outbound, setup.self.zone, links, prefix,
                                                                 LEAGUE_FILE_EXTENSION, bytes, mailer, setup.flavour);
    for (size_t i = 0; i < links.size(); ++i) {
        const BsoResult& sent = handed[i];
        const LeagueSyncSetup::Peer& peer = setup.peers[i];
        if (sent.status == BsoStatus::OK) {
            ++result.sent;
            continue;
        }
        all_sent = false;
        ++result.not_sent;
        log_warning("the file for " + ftn_address_text(peer.address) + " can't be handed to the mailer: " +
                    bso_status_text(sent.status) + (sent.os_error ? std::string(" (") + std::strerror(sent.os_error) + ")" : ""));
    }
    // A link that did not take it gets it at the next pass.
    if (all_sent) {
        std::memcpy(state.export_digest, digest, sizeof digest);
        state.exported = true;
    }
}

}  // namespace

bool league_sync_setup_from_configuration(LeagueSyncSetup& setup, std::string& why) {
    if (!league_configured()) {
        why = "the configuration has no league (LEAGUE_NAME and the other LEAGUE_ keywords)";
        return false;
    }
    if (sodium_init() < 0) {
        why = "libsodium cannot start";
        return false;
    }
    setup = LeagueSyncSetup{};
    setup.paths = league_paths(bbs.door_path);
    setup.league = bbs.league_name;
    setup.board = bbs.league_board;
    if (!ftn_address_parse(bbs.league_address, setup.self)) {
        why = "LEAGUE_ADDRESS is no FTN address";
        return false;
    }
    setup.is_hub = bbs.league_hub.address.empty();
    std::vector<LeaguePeer> peers = setup.is_hub ? bbs.league_members : std::vector<LeaguePeer>{bbs.league_hub};
    for (const LeaguePeer& p : peers) {
        LeagueSyncSetup::Peer peer;
        if (!ftn_address_parse(p.address, peer.address) || !league_public_key_parse(p.public_key, peer.public_key)) {
            why = "the address or public key of " + p.address + " does not parse";
            return false;
        }
        setup.peers.push_back(peer);
    }
    setup.flavour = bbs.league_flavour == "crash"    ? BsoFlavour::CRASH
                    : bbs.league_flavour == "direct" ? BsoFlavour::DIRECT
                    : bbs.league_flavour == "hold"   ? BsoFlavour::HOLD
                                                     : BsoFlavour::NORMAL;
    setup.outbound = linux_folder(bbs.league_outbound);
    setup.inbound = linux_folder(bbs.league_inbound);
    if (!league_key_load(setup.paths.key, setup.secret_key, why)) return false;
    return true;
}

LeagueSyncResult league_sync_pass(const LeagueSyncSetup& setup, const LeagueSyncBounds& bounds, int32_t now) {
    LeagueSyncResult result;
    const int64_t started = clock_current().monotonic_ms();
    const int lock = league_state_lock(setup.paths, bounds.total_wait_ms >= 0
                                                            ? std::min(bounds.state_lock_wait_ms, bounds.total_wait_ms)
                                                            : bounds.state_lock_wait_ms);
    if (lock < 0) {
        result.status = LeagueSyncStatus::STATE_BUSY;
        return result;
    }
    LeagueState state;
    std::string why;
    const LeagueStateRead read = league_state_read(setup.paths, state, why);
    if (read == LeagueStateRead::DAMAGED) log_warning("the state is damaged and starts anew: " + why);
    if (read == LeagueStateRead::CARRIED_OVER) log_warning("the state of the door before is carried over: " + why);
    if (read == LeagueStateRead::CANNOT_READ) {
        // Never written over unread: it may hold what a read would give next time.
        log_warning(why);
        league_state_unlock(lock);
        result.status = LeagueSyncStatus::STATE_FAULT;
        result.fault = why;
        return result;
    }
    if (state.league != setup.league || !ftn_address_same(state.self, setup.self) || state.is_hub != setup.is_hub) {
        // Another league or role than the state was kept for: what it holds
        // is not this board's any more; only the sequence number goes on.
        const uint64_t sequence = state.next_sequence;
        state = LeagueState{};
        state.next_sequence = sequence;
    }
    state.league = setup.league;
    state.board = setup.board;
    state.self = setup.self;
    state.self.domain.clear();
    state.is_hub = setup.is_hub;

    std::vector<std::string> taken_names;  // removed once the state holds them
    take_inbound(setup, state, now, result, taken_names);
    // What is left of the pass's bound for the mailer's flags.
    const auto mailer_wait = [&] {
        BsoWait mailer = bounds.mailer;
        if (bounds.total_wait_ms >= 0) {
            const int64_t left = bounds.total_wait_ms - (clock_current().monotonic_ms() - started);
            mailer.busy_wait_ms = static_cast<int>(std::max<int64_t>(0, std::min<int64_t>(left, mailer.busy_wait_ms)));
        }
        return mailer;
    };
    export_file(setup, mailer_wait(), state, now, result);
    // A call that ended while this pass held the state asked for a look at
    // its session (which this pass may have read the score file before):
    // the board's own month is read again.
    if (unlink(setup.paths.redo.c_str()) == 0) export_file(setup, mailer_wait(), state, now, result);

    result.standings_changed = result.taken > 0 || (setup.is_hub && result.sent > 0);
    if (!league_state_write(setup.paths, state, why)) {
        log_warning(why);
        league_state_unlock(lock);
        result.status = LeagueSyncStatus::STATE_FAULT;
        result.fault = why;
        return result;
    }
    // Only once the state holds them: a crash before this takes them again
    // at the next pass, where the sequence rule makes them repeats.
    for (const std::string& name : taken_names) {
        const InboundStatus removed = league_inbound_remove(setup.inbound, name);
        if (removed != InboundStatus::OK)
            log_warning("the file " + league_log_text(name) + " can't be removed from the inbound: " +
                        inbound_status_text(removed));
    }
    league_state_unlock(lock);
    return result;
}

void league_sync_after_call() {
    if (!league_configured()) return;
    LeagueSyncSetup setup;
    std::string why;
    if (!league_sync_setup_from_configuration(setup, why)) {
        log_warning("no sync after the call: " + why);
        return;
    }
    league_sync_after_session(setup, platform_time());
    sodium_memzero(setup.secret_key, sizeof setup.secret_key);
}

LeagueSyncStatus league_sync_after_session(const LeagueSyncSetup& setup, int32_t now) {
    LeagueSyncBounds bounds;
    bounds.state_lock_wait_ms = AFTER_CALL_WAIT_MS;
    bounds.mailer.busy_wait_ms = AFTER_CALL_WAIT_MS;
    bounds.total_wait_ms = AFTER_CALL_WAIT_MS;
    LeagueSyncStatus status = league_sync_pass(setup, bounds, now).status;
    if (status == LeagueSyncStatus::STATE_BUSY) {
        // Another pass holds the state, and may have read the score file
        // before this call's session was in it: it is asked to look again
        // before it lets go. Should it have let go meanwhile, one more try
        // here does the look (the call is never held past the short wait).
        const int marker = open(setup.paths.redo.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (marker >= 0) close(marker);
        bounds.state_lock_wait_ms = 0;
        bounds.total_wait_ms = 0;  // the first try took the wait
        status = league_sync_pass(setup, bounds, now).status;
    }
    return status;
}
