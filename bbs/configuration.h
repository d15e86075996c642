// The sysop's keyword file, read once at start-up. Every fault is fatal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

enum ConfigKind : uint8_t {
    CONFIG_TEXT = 150,
    CONFIG_NUMBER = 151,
    CONFIG_LIST = 152,  // a keyword that may be given on many lines, each kept
};

struct ConfigEntry {
    ConfigEntry(std::string name_, ConfigKind kind_, std::string text_, int32_t number_)
        : name(std::move(name_)), kind(kind_), text(std::move(text_)), number(number_) {}

    std::string name;   // the keyword, at most 19 characters
    ConfigKind kind;
    std::string text;   // CONFIG_TEXT: the value, at most 79 characters
    int32_t number;     // CONFIG_NUMBER: the value
    std::vector<std::string> lines;  // CONFIG_LIST: every line's value, in order, at most CONFIG_LIST_MAX
    bool given = false;              // the keyword was on a line of the file, with a value or none
};

// The most values a CONFIG_LIST keeps; one more than any list may hold, so
// that a check can tell that the file gave too many.
constexpr size_t CONFIG_LIST_MAX = 2001;

// Characters that make up a keyword.
constexpr std::string_view config_word_chars =
    "_1234567890ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// The keyword list, built fresh by load_configuration.
extern std::vector<ConfigEntry> config_keywords;

// Reads, checks and stores the settings; returns only when all is well.
void load_configuration();

// Fills the entries from the file. Returns false when the file was read to
// its end, true when it cannot be opened.
bool read_config_file(std::vector<ConfigEntry>& keywords, const std::string& file_name);

// One line of the file, its line end still on it.
void config_parse_line(std::vector<ConfigEntry>& keywords, std::string_view line);

// The DOOR_PATH of a configuration file (VTR-KENO.CFG when config_file is
// empty), for the commands that run beside a call, as the door keeps it:
// ending in a backslash. False, with a line for the sysop in error, when
// the file cannot be read or sets no DOOR_PATH.
bool config_door_path(const std::string& config_file, std::string& door_path, std::string& error);
