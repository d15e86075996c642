// vtr-keno --web-page [CONFIGFILE]: the web page in WEB_PATH written at
// once, for cron or for a board that has just set the keyword.
#pragma once

#include <string>

// Exit code 0 when the page was written; 1, with a message on standard
// error (and the log), when the configuration sets no WEB_PATH or the page
// could not be written.
int run_web_page(const std::string& config_file);
