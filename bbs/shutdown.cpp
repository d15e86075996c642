#include "bbs/shutdown.h"

#include <cstdint>

#include "bbs/bbs_state.h"
#include "bbs/time_bank.h"
#include "bbs/time_return.h"
#include "door/door_control.h"
#include "door/door_exit.h"
#include "door/door_output.h"
#include "door/error_log.h"
#include "door/key_input.h"
#include "door/product_info.h"
#include "door/prompt_bar.h"

namespace {

void press_any_key() {
    uint8_t key = 0;
    door_getkey(key);
}

// The time beyond the next event is taken back; the caller keeps exactly the
// time up to the event, and a bank gets the rest if one is configured.
void settle_time_beyond_event() {
    ansi_goto(1, 22);
    ansi_clear_eol();
    if (!door_control(DC_QUERY, DC_EVENT_ACTIVE)) return;  // the BBS named no event
    const int32_t excess_minutes = minutes_left() - minutes_to_event();
    if (excess_minutes < 0) return;
    adjust_time_limit(static_cast<int32_t>(-static_cast<int64_t>(excess_minutes) * 60));

    show_prompt_bar(PROMPT_CLEAR);
    if (bbs.bank_type == BANK_OFF) {
        bbs.event_minutes_dropped = excess_minutes;
        ansi_goto(15, 22);
        door_printf("%ld minutes lost due to BBS event.  Press Any Key.", static_cast<long>(excess_minutes));
        press_any_key();
        return;
    }
    ansi_goto(10, 22);
    door_printf("%ld minutes placed in bank due to BBS event.  Press Any Key.",
                static_cast<long>(excess_minutes));
    press_any_key();

    if (bbs.bank_type == BANK_VTR) {
        BankDeposit deposit;
        deposit.status = 1;
        deposit.user_name = bbs.user_name;
        deposit.minutes = static_cast<int16_t>(excess_minutes > INT16_MAX ? INT16_MAX : excess_minutes);
        deposit.program = product_info.product_name;
        if (deposit_to_bank(deposit, bbs.bank_path) != 0)
            report_error(ERROR_WARNING, log_file_name, "Can't write VTR-BANK.EXT: %ld minutes of %s not banked",
                         static_cast<long>(deposit.minutes), bbs.user_name.c_str());
    } else if (!append_to_the_bank(bbs.user_name, excess_minutes, bbs.bank_path)) {
        // The caller's time is written back before the fatal error, so that
        // only the banked minutes are lost, not the whole call's result.
        hand_time_back();
        report_error(ERROR_FATAL, log_file_name, "Unable to Open External Banking File");
    }
}

void hand_back() { hand_time_back(); }

}  // namespace

void shutdown_install() {
    door_exit_steps.settle_event = settle_time_beyond_event;
    door_exit_steps.hand_time_back = hand_back;
}
