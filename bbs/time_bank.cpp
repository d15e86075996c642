/*
 * Stores minutes for a caller in one of two bank files: a fixed-size binary record in the first
 * free place, or a line of text added at the end. For the binary file, one open handle serves both
 * the search and the write, and it denies writing to others throughout, so two nodes can't take
 * the same free record.
 */
#include "bbs/time_bank.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "bbs/data_file.h"
#include "platform/clock.h"
#include "platform/dos_file.h"

namespace {

constexpr size_t NAME_FIELD = 50;
constexpr size_t PROGRAM_FIELD = 20;
constexpr size_t USER_NAME_OFFSET = 1;

// Relies on a zero-filled record: at most field - 1 bytes are copied, so a name keeps 49
// characters and a zero always ends it.
void put_text(std::array<uint8_t, BANK_RECORD_SIZE>& record, size_t offset, size_t field,
              const std::string& text) {
    const size_t n = text.size() < field - 1 ? text.size() : field - 1;
    std::memcpy(record.data() + offset, text.data(), n);
}

DosFile* open_bank_file(const std::string& path, int& error) {
    const int32_t started = platform_monotonic();
    while (platform_monotonic() - started < OPEN_RETRY_SECONDS) {
        if (DosFile* file = dos_open(path, DOS_UPDATE, false, DOS_DENY_WRITE, &error)) return file;
        // Only a failure other than access denied leads to creating the file; a bank that is held
        // elsewhere is waited for.
        if (error != DOS_ACCESS_DENIED) {
            if (DosFile* file = dos_open(path, DOS_CREATE_UPDATE, false, DOS_DENY_WRITE, &error))
                return file;
            if (error != DOS_ACCESS_DENIED) {
                // The caller takes 0 as a stored deposit, so a failed open must not return it.
                if (error == 0) error = 1;
                return nullptr;
            }
        }
        clock_current().sleep_ms(OPEN_RETRY_PAUSE_MS);
    }
    error = DOS_ACCESS_DENIED;
    return nullptr;
}

}  // namespace

std::array<uint8_t, BANK_RECORD_SIZE> bank_record_bytes(const BankDeposit& deposit) {
    std::array<uint8_t, BANK_RECORD_SIZE> record{};
    record[0] = deposit.status;
    put_text(record, USER_NAME_OFFSET, NAME_FIELD, deposit.user_name);
    const uint16_t minutes = static_cast<uint16_t>(deposit.minutes);
    // Low byte first: 300 minutes are stored as 44, then 1.
    record[51] = static_cast<uint8_t>(minutes & 0xFF);
    record[52] = static_cast<uint8_t>(minutes >> 8);
    put_text(record, 53, PROGRAM_FIELD, deposit.program);
    const uint32_t when = static_cast<uint32_t>(deposit.deposit_time);
    for (int i = 0; i < 4; ++i) record[73 + static_cast<size_t>(i)] = static_cast<uint8_t>(when >> (8 * i));
    return record;  // the 128 reserved bytes stay zero
}

int deposit_to_bank(BankDeposit& deposit, const std::string& bank_path) {
    deposit.deposit_time = platform_time();
    const std::string path = bank_path + "VTR-BANK.EXT";
    int error = 0;
    DosFile* file = open_bank_file(path, error);
    if (!file) return error;

    uint8_t record[BANK_RECORD_SIZE];
    long place = 0;
    for (;;) {
        const long noted = dos_tell(file);
        if (dos_read(file, record, sizeof record) < sizeof record) {
            place = dos_tell(file);  // the end, after any partial record
            break;
        }
        // An empty name alone marks a record as free; its status byte is not looked at.
        if (record[USER_NAME_OFFSET] == 0) {
            place = noted;  // a free record
            break;
        }
    }
    const auto bytes = bank_record_bytes(deposit);
    // Reading a free record moved the position past it, so the write must first go back to its
    // start.
    dos_seek(file, place);
    dos_write(file, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    const int stored = dos_close(file);
    return stored == 0 ? 0 : stored;
}

bool append_to_the_bank(const std::string& user_name, int32_t minutes, const std::string& bank_path) {
    DosFile* file = open_data_file(OPEN_APPEND_TEXT, "THEBANK.EXT", bank_path, true, "BANK_PATH");
    if (!file) return false;
    char line[200];
    std::snprintf(line, sizeof line, "%s:%ld\n", user_name.c_str(), static_cast<long>(minutes));
    dos_write(file, line);
    // The result comes from the close, after the line has been written.
    return dos_close(file) == 0;
}
