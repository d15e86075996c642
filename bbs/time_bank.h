// Time-bank deposits: the minutes a caller holds beyond the next BBS event,
// handed to a separate time-bank program through an exchange file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

constexpr size_t BANK_RECORD_SIZE = 205;

// One record of "VTR-BANK.EXT" (little-endian, 205 bytes).
struct BankDeposit {
    uint8_t status = 1;
    std::string user_name;   // at most 49 characters are stored
    int16_t minutes = 0;
    std::string program;     // at most 19 characters are stored
    int32_t deposit_time = 0;
};

std::array<uint8_t, BANK_RECORD_SIZE> bank_record_bytes(const BankDeposit& deposit);

// Fills in the deposit time and writes the record into bank_path +
// "VTR-BANK.EXT", reusing the first free record. Returns 0 on success, the
// error number of a failed open (1 if none), or the access-denied error when
// the file stayed busy for OPEN_RETRY_SECONDS.
int deposit_to_bank(BankDeposit& deposit, const std::string& bank_path);

// Appends "name:minutes" and a line end to "THEBANK.EXT" in bank_path (or
// the current folder). Returns false when the file could not be opened or
// the line could not be stored.
bool append_to_the_bank(const std::string& user_name, int32_t minutes, const std::string& bank_path);
