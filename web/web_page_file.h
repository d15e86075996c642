// The web page in WEB_PATH: keno.html, made from the score file in
// DOOR_PATH as it is at that moment and the league's standings, and put in
// place whole (a new file renamed over the old one, as the bulletins are),
// so a web server serving it never sends a part of one. Without WEB_PATH
// nothing is written, and nothing made.
//
// Nodes that end sessions at the same moment write one after the other,
// under a lock of the page's own (VTR-WEB.LCK beside the score file), each
// reading the score file once it holds the lock: the last page written is
// made from the newest score file, whatever order their writes took.
#pragma once

#include <string>

constexpr char WEB_PAGE_NAME[] = "keno.html";
constexpr char WEB_PAGE_LOCK_NAME[] = "VTR-WEB.LCK";
// How long a node waits for another node's page to be written, at most.
constexpr int WEB_PAGE_LOCK_WAIT_MS = 10 * 1000;

struct WebPageState {
    bool fault_logged = false;  // web_page_update has logged a fault in this process
};

extern WebPageState web_page_state;

// Writes the page. True when it was written or WEB_PATH is not set; false,
// with the reason in why, when WEB_PATH is missing, no folder or not
// writable, or the score file could not be read: the page is then as it was.
bool web_page_write(std::string& why);

// The same for a call or a sync, which the page never ends: a fault goes
// to the log, once per process however often the page fails.
void web_page_update();
