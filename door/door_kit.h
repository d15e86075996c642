// The door kit's state: the table of door control words and the plain
// variables beside it. The door kit's own routines use the table directly;
// the rest of the program goes through door_control.
#pragma once

#include <array>
#include <cstdint>

// Door control words. Flags hold 255 for on and 0 for off.
constexpr uint8_t DC_COM_PORT = 1;         // serial port of the caller's line; 0 a local call
constexpr uint8_t DC_IN_CHAT = 2;          // a sysop chat is in progress
constexpr uint8_t DC_CHAT_REQUEST = 3;     // the sysop asked for a chat that has not ended
constexpr uint8_t DC_CHAT_HELD = 4;        // a sysop chat took place during this call
constexpr uint8_t DC_SYSOP_KEYS = 5;       // the sysop's arrow keys change the time
constexpr uint8_t DC_HOTKEY_RETURN = 6;    // a local extended key makes the key wait return 0
constexpr uint8_t DC_ANSI = 7;             // the caller's terminal takes ANSI sequences
constexpr uint8_t DC_LAST_KEY_LOCAL = 8;   // 255 the last key came from the keyboard, 0 the modem
constexpr uint8_t DC_EXITINFO_KIND = 9;    // 171 or 172: the EXITINFO layout
constexpr uint8_t DC_EVENT_ACTIVE = 10;    // event_time holds a BBS event
constexpr uint8_t DC_INACTIVITY_MIN = 11;  // idle minutes before logging off; 0 or less: never
constexpr uint8_t DC_EXIT_INACTIVE = 15;   // exit reason: inactivity
constexpr uint8_t DC_EXIT_TIME_UP = 16;    // exit reason: the time limit was reached
constexpr uint8_t DC_EXIT_EVENT = 17;      // exit reason: the BBS event was reached
constexpr uint8_t DC_EXIT_CARRIER = 18;    // exit reason: the caller dropped carrier
constexpr uint8_t DC_REMOTE_IN = 20;       // keys are read from the modem
constexpr uint8_t DC_REMOTE_OUT = 21;      // output goes to the modem
constexpr uint8_t DC_LOCAL_IN = 22;        // keys are read from the local keyboard
constexpr uint8_t DC_LOCAL_OUT = 23;       // output is shown on the local screen

constexpr int DOOR_CONTROL_WORDS = 50;
constexpr int16_t DC_QUERY = 250;  // the value that asks door_control for a word
constexpr int16_t DC_ON = 255;

struct DoorKit {
    std::array<int16_t, DOOR_CONTROL_WORDS> control{};  // the door control words
    int ansi_bold = 1;            // the last of ANSI codes 0 and 1 seen was 1: bright colours
    int carrier_latch = 0;        // carrier loss has started the exit; carrier is not tested
    int time_exit_latch = 0;      // the time or event exit has started; neither is tested
    int inactivity_latch = 0;     // the inactivity exit has started; idle time is not counted
    int clock_hour_shown = 0;     // clock hour when the status row was last redrawn
    int clock_minute_shown = 0;   // and its minute
    int32_t time_limit = 0;       // second of the monotonic clock at which the caller's time runs out
    int32_t event_time = 0;       // calendar second of the next BBS event (a time of day: wall clock)
    char status_text[40] = {};    // text at the left of the status row
    int status_fg = 0;            // local colours of the title and status rows
    int status_bg = 0;
    int warned_event = 0;         // the time warnings already shown
    int warned_10 = 0;
    int warned_5 = 0;
    bool in_game = false;         // the caller is at the game screen, not a menu (what a console lists)
};

extern DoorKit door_kit;
