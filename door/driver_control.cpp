/*
 * Checks for the serial driver, closes it, and ends the call when a remote caller's carrier drops.
 * The key wait runs the carrier check on each of its passes.
 */
#include "door/driver_control.h"

#include "door/door_exit.h"
#include "door/door_kit.h"
#include "door/error_log.h"
#include "door/fossil_call.h"
#include "platform/fossil_driver.h"

void fossil_init(const char* log_file) {
    if (!fossil_driver.installed) {
        report_error(ERROR_WARNING, log_file, "No Fossil Driver Installed.");
        return;
    }
    if (fossil_call(FOSSIL_INIT) != FOSSIL_SIGNATURE)
        report_error(ERROR_WARNING, log_file, "No Fossil Driver Installed.");
}

void fossil_deinit() { fossil_call(FOSSIL_DEINIT); }

void carrier_watch() {
    if (door_kit.carrier_latch) return;
    const uint16_t status = fossil_call(FOSSIL_STATUS);
    if ((status & FOSSIL_CARRIER) == 0 && door_kit.control[DC_COM_PORT] != 0) {
        // Set before door_exit, so a carrier check made during the exit returns at once instead of
        // starting the exit again.
        door_kit.carrier_latch = 1;
        door_kit.control[DC_EXIT_CARRIER] = DC_ON;
        door_exit();
    }
}
