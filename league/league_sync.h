// One pass of the league's sync: the league files the mailer left in the
// inbound taken into the state, this board's own file handed to the mailer
// when something changed, the state saved.
//
// A member takes only the hub's files (kind hub, from the hub's address)
// and sends its own month to the hub, with the month before's final
// figures once a month has begun; the hub takes only its members' files
// (kind member, from a configured member's address) and sends the merged
// standings (with last month's once a month has ended) to every member.
// A file that is refused (among them one whose month begins more than two
// days after this board's clock, and on the hub one whose board name is
// another member's in the same month) goes to bad/ under the inbound with
// a log line naming it and why; a file taken, a repeat or an older one is
// removed, the last two with a line naming the sender and both numbers.
// A pass with nothing new to say writes nothing to the outbound, so a cron
// every few minutes does not flood the mailer.
//
// The whole pass holds the state lock: two nodes (or the cron and a node)
// syncing at once run one after the other and lose nothing. A busy or
// missing mailer folder is logged and the pass goes on; what was not sent
// is sent by the next pass.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "league/bso_outbound.h"
#include "league/ftn_address.h"
#include "league/league_file.h"
#include "league/league_state.h"

constexpr char LEAGUE_FILE_EXTENSION[] = "KLG";

// What a pass needs to know, from the configuration and the key file,
// every path resolved once.
struct LeagueSyncSetup {
    LeaguePaths paths;      // DOOR_PATH and the league's files in it
    std::string league;     // LEAGUE_NAME
    std::string board;      // LEAGUE_BOARD
    FtnAddress self;        // LEAGUE_ADDRESS
    bool is_hub = false;    // LEAGUE_MEMBER lines given
    struct Peer {
        FtnAddress address;
        uint8_t public_key[LEAGUE_PUBLIC_KEY_BYTES] = {};
    };
    std::vector<Peer> peers;  // the hub on a member; the members on the hub
    std::string outbound;     // Linux path, no trailing slash
    std::string inbound;      // Linux path, no trailing slash
    BsoFlavour flavour = BsoFlavour::NORMAL;  // LEAGUE_FLAVOUR: the flow file this board's files go on
    uint8_t secret_key[LEAGUE_SECRET_KEY_BYTES] = {};
};

// The setup from the league's keywords (bbs.league_*) and LEAGUE.KEY in
// DOOR_PATH; calls sodium_init. False, with why (for the sysop: never a
// key), when the league is not configured, a key does not parse, or the key
// file cannot be read.
bool league_sync_setup_from_configuration(LeagueSyncSetup& setup, std::string& why);

// How long a pass may wait for what others hold.
struct LeagueSyncBounds {
    int state_lock_wait_ms = 10 * 1000;  // the state lock
    BsoWait mailer;                      // the links' busy flags, all together
    int total_wait_ms = -1;              // both waits of the pass together at most (-1: no such bound)
};

enum class LeagueSyncStatus {
    DONE,         // the pass ran (a mailer fault among its counts is logged)
    STATE_BUSY,   // the state lock stayed held for the whole wait: nothing done
    STATE_FAULT,  // the state could not be saved: nothing taken, nothing removed
};

struct LeagueSyncResult {
    LeagueSyncStatus status = LeagueSyncStatus::DONE;
    int taken = 0;      // files that changed the state
    int stale = 0;      // repeats and older files, removed
    int refused = 0;    // moved to bad/
    int sent = 0;       // files handed to the mailer
    int not_sent = 0;   // links the mailer's folder did not take (busy, missing)
    bool inbound_missing = false;
    bool standings_changed = false;  // files taken, or the hub's standings sent anew
    std::string fault;  // STATE_FAULT: why, for the sysop (the log may be on the same full disk)
};

// One pass at wall-clock time now (Unix seconds; its month is "this month"
// on the hub). Log lines go to the door's log.
LeagueSyncResult league_sync_pass(const LeagueSyncSetup& setup, const LeagueSyncBounds& bounds, int32_t now);

// The short pass at the end of a call that recorded a session: the setup
// from the configuration, the state lock and the links' busy flags waited
// for 200 ms in all, however many links are busy.
// A busy state lock is not waited out: the pass holding it is asked to
// look at this board's month again (see league_sync_after_session); any
// other fault is logged, never fatal.
void league_sync_after_call();

// The short pass itself, for a setup: the state waited for briefly; when
// another pass holds it, that pass is asked (LEAGUE.RDO beside the state)
// to read this board's own month again before it lets go, and one more try
// follows. STATE_BUSY when neither got to it (the holder then did).
LeagueSyncStatus league_sync_after_session(const LeagueSyncSetup& setup, int32_t now);
