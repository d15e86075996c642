#include "exit_record.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/clock.h"
#include "platform/console.h"

namespace {

const ScriptedDriver* recorded_driver = nullptr;
std::string record_path;

void write_record() {
    std::ofstream out(record_path, std::ios::binary);
    const std::string sent = recorded_driver ? recorded_driver->line.output() : "";
    out << clock_current().now_ms() / 1000 << "\n" << sent.size() << "\n";
    out.write(sent.data(), static_cast<std::streamsize>(sent.size()));
    for (int row = 1; row <= CONSOLE_HEIGHT; ++row) out << console_row_text(local_console, row);
}

}  // namespace

void record_at_exit(const ScriptedDriver* driver, const std::string& path) {
    recorded_driver = driver;
    record_path = path;
    std::atexit(write_record);
}

ExitRecord read_exit_record(const std::string& path) {
    ExitRecord record;
    std::ifstream in(path, std::ios::binary);
    if (!in) return record;
    size_t length = 0;
    in >> record.clock_seconds >> length;
    in.get();
    record.sent.resize(length);
    in.read(record.sent.data(), static_cast<std::streamsize>(length));
    for (std::string& row : record.local) {
        row.resize(CONSOLE_WIDTH);
        in.read(row.data(), CONSOLE_WIDTH);
    }
    record.found = static_cast<bool>(in);
    return record;
}
