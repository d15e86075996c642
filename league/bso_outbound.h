// Handing files to the sysop's FTN mailer through its outbound, laid out
// BinkleyTerm style (BSO), as binkd and the other BSO tools read it.
//
// The outbound of a domain holds the files for the nodes of its default
// zone; another zone's nodes are in the folder of the same name with the
// zone appended in three lower-case hex digits ("outb.015" for zone 21). A
// node is named by net and node in four hex digits each ("00010064" for
// 21:1/100); a point's files are in the sub-folder of its node with ".pnt",
// named by the point in eight hex digits ("00010064.pnt/0000000c").
//
// A file goes to a link as a line "^/full/path" (send, then delete) added
// to the end of the link's flow file, under the link's busy flag ("*.bsy",
// created exclusively, removed after). The data file is written first,
// whole and flushed, so the mailer never meets a line whose file is not
// complete; it is written in the link's own outbound folder (the flow
// file's), where the mailer already reads, writes and deletes, on the same
// file system as the flow files (so one file can be hard-linked for many
// links), with nothing to set up in the door's own folder for the mailer's
// user.
//
// Nothing here waits long: busy links are tried again for a short bound,
// together, and then reported busy, with nothing left behind; the caller
// logs it and its next pass writes fresh data anyway.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "league/ftn_address.h"

enum class BsoFlavour {
    NORMAL,     // .flo: at the next session with the link
    CRASH,      // .clo: the mailer calls the link at once
    DIRECT,     // .dlo: the mailer calls the link, directly
    HOLD,       // .hlo: only when the link calls
    IMMEDIATE,  // .ilo
};

// Where a link's files are. Paths without a trailing slash.
struct BsoPaths {
    std::string folder;     // the outbound, its zone folder, or a point's .pnt folder
    std::string flow_file;  // folder + "/" + name + ".flo" (or the flavour's)
    std::string busy_flag;  // folder + "/" + name + ".bsy"
};

// The paths of a link's files, from the domain's outbound folder and
// default zone. Only names: nothing is looked at or made on the disk.
BsoPaths bso_paths(const std::string& outbound, uint16_t default_zone, const FtnAddress& link,
                   BsoFlavour flavour = BsoFlavour::NORMAL);

enum class BsoStatus {
    OK,
    BUSY,            // the link's busy flag stayed for the whole wait
    NO_OUTBOUND,     // the outbound folder is missing or no folder
    CANNOT_WRITE,    // a folder, the data file, the flag or the flow line could not be written
    NO_FREE_NAME,    // every name tried for the data file was taken
    BAD_ARGUMENT,    // a prefix or extension that is not upper-case letters and digits, or too long
};

// A short text for the log: "busy", "no outbound folder", ...
const char* bso_status_text(BsoStatus status);

// How long busy flags are waited for, at most, before BUSY; and the age
// (by its modification time) past which a flag that is not this door's is
// taken for one left by a crash.
constexpr int BSO_BUSY_WAIT_MS = 1000;
constexpr int BSO_STALE_FLAG_SECONDS = 60 * 60;

struct BsoWait {
    int busy_wait_ms = BSO_BUSY_WAIT_MS;
    int stale_flag_seconds = BSO_STALE_FLAG_SECONDS;
};

struct BsoResult {
    BsoStatus status = BsoStatus::OK;
    int os_error = 0;       // errno of the step that failed, or 0
    std::string data_file;  // the file handed over (OK only)
};

// Where the next new name of a batch starts: a pass handing one file to many
// links in one folder goes on from the last name it made instead of trying
// every name taken before it. Left unstarted, a name starts from the clock.
struct BsoNameCounter {
    bool started = false;
    uint64_t next = 0;
};

// Write bytes as a new file in folder, named prefix + a counter + "." +
// extension, 8.3 in upper-case letters and digits ("K1A2QX3F.KLG"): the
// prefix (1..4 characters) tells the board, the counter starts from the
// wall clock's seconds in base 36 and goes up past names that exist, so the
// name is new here and unlikely to meet another board's in the receiver's
// inbound. Created with O_EXCL, written whole and flushed; on failure no
// file is left. With names, the counter goes on from names->next (and is
// left one past the name made).
BsoResult bso_write_new_file(const std::string& folder, std::string_view prefix, std::string_view extension,
                             std::string_view bytes, BsoNameCounter* names = nullptr);

// The same name-making for a hard link to an existing file (a whole one,
// already flushed), for one file handed to many links: nothing is written
// or flushed again. CANNOT_WRITE with the errno of link() (EXDEV: another
// file system; ENOENT: the file went meanwhile), and then nothing is made.
BsoResult bso_link_new_file(const std::string& folder, std::string_view prefix, std::string_view extension,
                            const std::string& existing, BsoNameCounter* names = nullptr);

// Add one line to the link's flow file under its busy flag: the flag made
// with O_CREAT | O_EXCL (waiting up to wait.busy_wait_ms in the kernel
// while another holds it, woken when a file in the folder goes), the line
// added with one write to the file opened O_APPEND (never rewritten), the
// flag removed. The line is written as given, with an LF added.
//
// A flag this door makes holds its process: "PID vtr-keno BOOT START" (the
// number, the machine's boot id and the process's start time). Such a flag
// whose process is gone (the pass was killed) is stale at once; any other
// flag older than wait.stale_flag_seconds is taken for one left by a crash.
// A stale flag is moved aside, checked to be the same old flag (not a fresh
// one made meanwhile, which is put back) and removed, and the flag is taken
// as usual.
BsoResult bso_append_flow_line(const BsoPaths& paths, std::string_view line, const BsoWait& wait = {});

// All of it for one file: the folder made when missing, the data written
// as a new file there, "^" + its path added to the flow file of the
// flavour. On any failure (BUSY among them) the data file is removed
// again: the next pass writes newer data.
BsoResult bso_send_file(const std::string& outbound, uint16_t default_zone, const FtnAddress& link,
                        std::string_view prefix, std::string_view extension, std::string_view bytes,
                        const BsoWait& wait = {}, BsoFlavour flavour = BsoFlavour::NORMAL);

// One file for many links, as bso_send_file does it for each, in three
// steps: every link's folder made and busy flag taken, the busy ones
// waited for together, once, for at most wait.busy_wait_ms in all (woken
// as flags go); the bytes written and flushed once, in the first link's
// folder, and each other link given a hard link of that file under a name
// of its own (written again where a link cannot be made: another file
// system, or the file sent and deleted meanwhile); each name's "^" line
// added to its link's flow file of the flavour; then every flag removed.
// A link's flow file is thus held from the start of the batch to its end,
// a few milliseconds a hundred links. One result a link, in order; a link
// that failed has no name of its own left behind.
std::vector<BsoResult> bso_send_file_to_links(const std::string& outbound, uint16_t default_zone,
                                              const std::vector<FtnAddress>& links, std::string_view prefix,
                                              std::string_view extension, std::string_view bytes,
                                              const BsoWait& wait = {}, BsoFlavour flavour = BsoFlavour::NORMAL);

// A board's prefix for bso_write_new_file: four base-36 characters from
// its address (zone, net, node, point), the same at every run.
std::string bso_board_prefix(const FtnAddress& board);
