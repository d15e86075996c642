#include "core/web_page_command.h"

#include <cstdio>

#include "bbs/bbs_state.h"
#include "bbs/configuration.h"
#include "door/error_log.h"
#include "door/product_info.h"
#include "web/web_page_file.h"

int run_web_page(const std::string& config_file) {
    product_info_unscramble();  // the page names the door, and a configuration fault is told under it
    if (!config_file.empty()) bbs.config_file_name = config_file;
    // No call, so no drop file: the configuration's check for one is not
    // this command's (the name is never opened here).
    bbs.drop_file_path = "--web-page";
    load_configuration();
    if (bbs.web_path.empty()) {
        std::fprintf(stderr, "vtr-keno: %s sets no WEB_PATH\n", bbs.config_file_name.c_str());
        return 1;
    }
    std::string why;
    if (!web_page_write(why)) {
        report_error(ERROR_WARNING, log_file_name, "Can't write the web page: %s", why.c_str());
        std::fprintf(stderr, "vtr-keno: can't write the web page: %s\n", why.c_str());
        return 1;
    }
    return 0;
}
