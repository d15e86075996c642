// The VTR bank file scan: a deposit into a bank file of any content.
#include <string>

#include "bbs/time_bank.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_reset_state();
    fuzz_file("VTR-BANK.EXT", fuzz_bytes(data, size));
    BankDeposit deposit;
    deposit.status = 1;
    deposit.user_name = "FUZZ CALLER";
    deposit.minutes = 30;
    deposit.program = "VTR-Keno";
    deposit_to_bank(deposit, fuzz_folder() + "/");
    fuzz_file("THEBANK.EXT", fuzz_bytes(data, size));
    append_to_the_bank("FUZZ CALLER", 30, fuzz_folder() + "/");
    return 0;
}
