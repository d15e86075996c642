/*
 * Gives each door test the same starting point. SetUp clears the global state, then puts the
 * scripted driver and the set clock in place; a test calls begin_call to fill in a call's control
 * words and reads what the caller got from the driver's line. TearDown detaches the globals from
 * the fixture again.
 */
#include "door_fixture.h"

#include <cstdlib>
#include <ctime>

#include "bbs/bbs_state.h"
#include "bbs/configuration.h"
#include "bbs/shutdown.h"
#include "core/fake_mode.h"
#include "door/door_kit.h"
#include "door/door_process.h"
#include "door/error_log.h"
#include "door/product_info.h"
#include "game/game_rules.h"
#include "line/line_choice.h"
#include "platform/random.h"
#include "scores/score_file.h"
#include "web/web_page_file.h"

void reset_all_state() {
    door_kit = DoorKit{};
    game = GameState{};
    bbs = BbsState{};
    config_keywords.clear();
    fake_mode_state = FakeModeState{};
    score_file = ScoreFile{};
    console_reset(local_console);
    product_info_unscramble();
    shutdown_install();
    random_seed(1);
    platform_idle_hook = nullptr;
    platform_screen_watched_hook = nullptr;
    line_choice = LineChoice{};
    error_log_place("", nullptr);
    web_page_state = WebPageState{};
}

void DoorTest::SetUp() {
    setenv("TZ", "UTC", 1);
    tzset();
    // The reset empties the two platform hooks and the door kit, so whatever a test installs has
    // to come after it.
    reset_all_state();
    driver.install();
    clock.set(TEST_START_TIME);
    clock_use(&clock);
}

void DoorTest::TearDown() {
    // The clock is a member of the fixture, so the global pointer to it must go before the fixture
    // does.
    clock_use(nullptr);
    fossil_driver = FossilDriver{};
    platform_idle_hook = nullptr;
    platform_screen_watched_hook = nullptr;
}

void DoorTest::begin_call(int com_port, bool ansi, int minutes) {
    door_kit.control[DC_LOCAL_OUT] = DC_ON;
    door_kit.control[DC_LOCAL_IN] = DC_ON;
    door_kit.control[DC_REMOTE_OUT] = DC_ON;
    door_kit.control[DC_REMOTE_IN] = DC_ON;
    door_kit.control[DC_INACTIVITY_MIN] = 10;
    door_kit.control[DC_COM_PORT] = static_cast<int16_t>(com_port);
    door_kit.control[DC_ANSI] = ansi ? DC_ON : 0;
    door_kit.control[DC_SYSOP_KEYS] = DC_ON;
    // The time limit is counted on the monotonic clock and the event on the wall clock; 60 minutes
    // put the limit 3600 seconds ahead.
    door_kit.time_limit = platform_monotonic() + minutes * 60;
    door_kit.event_time = platform_time() + 600 * 60;  // the next BBS event, ten hours away
    door_kit.control[DC_EVENT_ACTIVE] = DC_ON;
}

AnsiScreen DoorTest::caller_screen() const {
    AnsiScreen screen;
    screen.feed(sent());
    return screen;
}

int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    // The search goes on one character after each hit, so overlapping hits count: "aa" is found
    // twice in "aaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}
