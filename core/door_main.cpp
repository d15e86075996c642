#include "core/door_main.h"

#include <cctype>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "bbs/bbs_event.h"
#include "bbs/bbs_state.h"
#include "bbs/configuration.h"
#include "bbs/data_file.h"
#include "bbs/dorinfo.h"
#include "bbs/drop_file.h"
#include "bbs/exitinfo.h"
#include "bbs/shutdown.h"
#include "core/fake_mode.h"
#include "core/info_screens.h"
#include "core/main_menu.h"
#include "door/door_control.h"
#include "door/door_exit.h"
#include "door/door_kit.h"
#include "door/door_output.h"
#include "door/door_process.h"
#include "door/driver_control.h"
#include "door/error_log.h"
#include "door/key_input.h"
#include "door/product_info.h"
#include "door/prompt_bar.h"
#include "door/status_line.h"
#include "door/sysop_chat.h"
#include "door/time_warnings.h"
#include "game/game_rules.h"
#include "game/game_session.h"
#include "game/odds_screen.h"
#include "league/league_sync.h"
#include "league/league_bulletins.h"
#include "league/league_screen.h"
#include "league/league_view.h"
#include "line/line_choice.h"
#include "platform/clock.h"
#include "platform/dos_file.h"
#include "platform/random.h"
#include "scores/record_session.h"
#include "scores/score_file.h"
#include "scores/score_screens.h"
#include "sysop/console_server.h"
#include "web/web_page_file.h"

namespace {

uint8_t upper_key() {
    uint8_t key = 0;
    door_getkey(key);
    return static_cast<uint8_t>(std::toupper(key));
}

void ansi_question() {
    door_printf("\n\r\n\r\n\r");
    door_printf("%s V%s Requires ANSI colour capabilities\n\r", product_info.product_name,
                product_info.product_version);
    door_printf("Would you like to use them anyway [Y/n]");
    if (door_getkey_of("YN\r") == 'N') {
        door_printf("\n\r\n\rReturning you to the BBS...");
        door_exit();
    }
    ansi_clear_screen();
    door_control(DC_ON, DC_ANSI);
}

void draw_menu_screen() {
    ansi_clear_screen();
    draw_main_menu();
    show_prompt_bar(PROMPT_MENU);
}

// What each menu key does; the key may be changed (the quit question does).
struct MenuAction {
    char key;
    void (*run)(char& key);
};

void choose_game(char& key) { game.game_type = static_cast<uint16_t>(key - '1'); }
void show_odds(char& key) { show_odds_screen(static_cast<uint16_t>(key - 'A')); }
void fake_mode(char&) { fake_mode_key(); }
void play_session(char&) {
    door_kit.in_game = true;
    run_game_session();
    door_kit.in_game = false;
    // A session was recorded (the score bulletins are written then): the
    // league bulletins follow.
    if (game.session_hands != 0) {
        if (league_configured()) league_standings_changed();
        web_page_update();  // the web page, as the bulletins
    }
    game.session_hands = 0;
    game.session_profit = 0;
}
void quit(char& key) { key = quit_confirmation(); }
void instructions(char&) { show_instructions(); }
void about(char&) { show_about(); }
void top_scores(char&) { show_top_scores(); }
void statistics(char&) { show_statistics(); }
void league_standings(char&) {
    LeagueView view;
    league_view_current(view);
    show_league_standings(view);
}

constexpr MenuAction menu_actions[] = {
    {'1', choose_game}, {'2', choose_game}, {'3', choose_game}, {'A', show_odds},  {'B', show_odds},
    {'C', show_odds},   {'F', fake_mode},   {'I', instructions}, {'O', about},     {'P', play_session},
    {'Q', quit},        {'S', top_scores},  {'T', statistics}, {'L', league_standings},
};

// A new calendar month starts new monthly tables. Only the month is
// compared, not the year. The file is looked at without the lock first (a
// node replaces it whole, so a read sees one save or the next): only a new
// month takes the lock, and looks again under it, as another node starting
// at the same moment may have begun the month already.
void start_month_if_new() {
    load_scores();
    if (platform_local_time(platform_time()).month == score_file.month) return;
    scores_lock();
    load_scores();
    if (platform_local_time(platform_time()).month != score_file.month) {
        reset_month();
        save_scores();
    }
    scores_unlock();
}

// The sysop's console of this call, opened once, when the first screen
// the caller waits for has gone out: the socket, its folder's checks and
// the sweep of dead calls' sockets cost the caller nothing. Before the
// first key wait, so that no key of a console waits for the caller.
void open_call_console() {
    if (bbs.console_opened || !bbs.console_allowed) return;
    bbs.console_opened = true;
    platform_flush();
    std::string console_error;
    if (!platform_open_console(console_error))
        report_error(ERROR_WARNING, log_file_name, "No sysop console for this call: %s", console_error.c_str());
    else if (!console_server_note().empty())
        report_error(ERROR_WARNING, log_file_name, "Sysop console: %s", console_server_note().c_str());
}

bool is_menu_key(char key) {
    if (key == 'L' && !league_configured()) return false;  // the menu shows L only with a league
    for (const MenuAction& action : menu_actions)
        if (action.key == key) return true;
    return false;
}

// A drop file named on the command line: the door works in its folder, so
// that the log and every file handed back land in that node's folder, while
// the names given on the command line keep meaning what they meant where the
// door was started.
void enter_drop_file_folder(const CommandLine& command_line) {
    bbs.config_file_name = dos_absolute_path(bbs.config_file_name);
    bbs.drop_file_path = dos_absolute_path(command_line.drop_file);
    if (!dos_change_folder(dos_folder_of(bbs.drop_file_path)))
        report_error(ERROR_FATAL, log_file_name, "Can't change to the folder of the drop file %s.",
                     bbs.drop_file_path.c_str());
}

void read_drop_file_of_call() {
    if (bbs.drop_file_path.empty()) {
        if (read_dorinfo(bbs.dorinfo_path) != 0)
            report_error(ERROR_FATAL, log_file_name, "Can't Open DORINFO file %s.", bbs.dorinfo_path.c_str());
        bbs.node_number = dorinfo_node_of(bbs.dorinfo_path);
        return;
    }
    DropFileFault fault;
    const int result = read_drop_file(bbs.drop_file_path, fault);
    if (result == 1)
        report_error(ERROR_FATAL, log_file_name, "Can't Open drop file %s.", bbs.drop_file_path.c_str());
    if (result == 2)
        report_error(ERROR_FATAL, log_file_name, "Drop file %s, line %d: %s", bbs.drop_file_path.c_str(),
                     fault.line, fault.what.c_str());
    if (bbs.time_return == TIME_RETURN_DOOR_SYS && bbs.drop_kind != DROP_DOOR_SYS)
        report_error(ERROR_FATAL, log_file_name, "Configuration Error, TIME_RETURN DOOR_SYS needs a DOOR.SYS drop file");
}

// A data folder that is missing or can't be reached leaves the score file
// (and THEBANK.EXT) to the current folder, a file of this node alone: the
// sysop hears of it at every call until the folder is there.
void note_unusable_data_folders() {
    std::string fault = data_folder_fault(bbs.door_path);
    if (!fault.empty())
        report_error(ERROR_WARNING, log_file_name,
                     "DOOR_PATH %s %s: the score file is kept in the current folder %s, which no other node shares",
                     dos_absolute_path(bbs.door_path).c_str(), fault.c_str(), data_current_folder().c_str());
    if (bbs.bank_type == BANK_OFF) return;
    fault = data_folder_fault(bbs.bank_path);
    if (fault.empty()) return;
    if (bbs.bank_type == BANK_THE_BANK)
        report_error(ERROR_WARNING, log_file_name, "BANK_PATH %s %s: THEBANK.EXT is kept in the current folder %s",
                     dos_absolute_path(bbs.bank_path).c_str(), fault.c_str(), data_current_folder().c_str());
    else
        report_error(ERROR_WARNING, log_file_name, "BANK_PATH %s %s: no deposit to VTR-BANK.EXT can be stored",
                     dos_absolute_path(bbs.bank_path).c_str(), fault.c_str());
}

// Text of a console listing field: no tab or line end in it.
std::string listing_field(std::string text) {
    for (char& ch : text)
        if (ch == '\t' || ch == '\n' || ch == '\r') ch = ' ';
    return text;
}

// What a console's list shows of this call.
std::string console_info() {
    const char* doing = door_kit.control[DC_IN_CHAT] ? "chat" : door_kit.in_game ? "game" : "menu";
    char folder[4096];
    if (!getcwd(folder, sizeof folder)) folder[0] = '\0';
    return std::to_string(bbs.node_number) + "\t" + listing_field(bbs.user_name) + "\t" + doing + "\t" +
           std::to_string(minutes_left()) + "\t" + listing_field(folder);
}

// --line wins over what the drop file says of the line.
void apply_line_choice() {
    if (!line_choice.from_command_line) return;
    const int16_t port = door_control(DC_QUERY, DC_COM_PORT);
    if (line_choice.kind == LineKind::LOCAL)
        door_control(0, DC_COM_PORT);
    else if (port == 0)
        door_control(1, DC_COM_PORT);
}

// The BBS layer's step that hands the caller's time back, and after it, in
// a call that recorded a session, the league's short sync pass: the caller's
// time is already back with the BBS when the pass runs.
void (*bbs_hand_time_back)() = nullptr;

void hand_time_back_then_sync() {
    if (bbs_hand_time_back) bbs_hand_time_back();
    if (sessions_stored > 0 && league_configured()) {
        // The bulletins were written as the session ended; the pass may
        // have brought newer standings, or the hub's own month changed them.
        league_sync_after_call();
        league_standings_changed();
        web_page_update();
    }
}

}  // namespace

void start_up(const CommandLine& command_line) {
    for (int n = 1; n <= BOARD_NUMBERS; ++n) game.board[static_cast<size_t>(n)] = CELL_EMPTY;
    product_info_unscramble();
    shutdown_install();
    bbs_hand_time_back = door_exit_steps.hand_time_back;
    door_exit_steps.hand_time_back = hand_time_back_then_sync;
    door_control(DC_ON, DC_LOCAL_OUT);
    door_control(DC_ON, DC_LOCAL_IN);
    door_control(DC_ON, DC_REMOTE_OUT);
    door_control(DC_ON, DC_REMOTE_IN);
    door_control(10, DC_INACTIVITY_MIN);
    if (!command_line.config_file.empty()) bbs.config_file_name = command_line.config_file;
    line_choice = command_line.line;
    if (!command_line.drop_file.empty()) enter_drop_file_folder(command_line);

    load_configuration();
    game.current_bet = game.minimum_bet;
    game.default_bet = game.minimum_bet;
    random_seed(static_cast<uint32_t>(platform_time()));

    read_drop_file_of_call();
    note_unusable_data_folders();
    apply_line_choice();
    std::string line_error;
    if (door_control(DC_QUERY, DC_COM_PORT) != 0 && !platform_prepare_line(line_error))
        report_error(ERROR_FATAL, log_file_name, "%s", line_error.c_str());
    if (bbs.exitinfo_used && read_exitinfo(bbs.exitinfo_path) != 0)
        report_error(ERROR_FATAL, log_file_name, "Can't Open EXITINFO file %s.", bbs.exitinfo_path.c_str());
    apply_event_setting();
    bbs.time_limit_at_start = door_kit.time_limit;
    door_control(DC_ON, DC_SYSOP_KEYS);

    ansi_clear_screen();
    char title[200];  // the texts are chosen to give at most 49 characters
    std::snprintf(title, sizeof title, "%s V%s, %s %s, by %s", product_info.product_name,
                  product_info.product_version, product_info.credit_label, product_info.credit_date,
                  product_info.credit_holder);
    status_line_init(bbs.user_name.c_str(), title, 0, 2);
    if (bbs.console_allowed) {
        console_server_info = console_info;
        console_configure_folder(bbs.console_path);
    }
    fossil_init(log_file_name);
    start_month_if_new();

    ansi_colour(40);
    ansi_clear_screen();
    if (door_control(DC_QUERY, DC_ANSI) == 0) {
        open_call_console();
        ansi_question();
    }
}

char quit_confirmation() {
    ansi_colour(31);
    ansi_goto(1, 22);
    door_printf("%s", centre_text(80, "Really Quit %s [y/N] : ", product_info.product_name));
    return door_getkey_of("YN\r") == 'Y' ? 'Q' : 0;
}

void main_loop() {
    char key = 0;
    do {
        if (!(key == 'F' && !game.fake_play_allowed)) draw_menu_screen();
        open_call_console();
        key = 0;
        door_control(DC_ON, DC_HOTKEY_RETURN);
        while (!is_menu_key(key)) {
            if (door_control(DC_QUERY, DC_CHAT_REQUEST)) {
                door_control(0, DC_HOTKEY_RETURN);
                sysop_chat();
                door_control(DC_ON, DC_HOTKEY_RETURN);
                draw_menu_screen();
            }
            time_warnings(PROMPT_MENU);
            key = static_cast<char>(upper_key());
        }
        door_control(0, DC_HOTKEY_RETURN);
        for (const MenuAction& action : menu_actions)
            if (action.key == key) {
                action.run(key);
                break;
            }
    } while (key != 'Q');
    ansi_colour(0);
    ansi_colour(37);
    door_exit();
}
