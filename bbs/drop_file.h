// The drop file named on the command line (-d): DORINFO1.DEF or
// DORINFOn.DEF, DOOR32.SYS, or DOOR.SYS in its 31-line or 52-line form. Told
// apart by name (without regard to case), or by content when the name says
// nothing; lines may end in CR LF or a bare LF.
//
// Each gives what DORINFO gives: the caller's name, the line (local or
// not), ANSI or not, and the minutes left; DOOR.SYS also the time of the
// next event. A file that is damaged where it matters (a missing line, a
// number that is not one) is refused with the file's line named; fields
// whose damage costs the caller nothing take a safe default instead: no
// ANSI (the caller is asked), no event. Minutes left are kept within 0 and
// 32767.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// What is wrong with a drop file: the line (1-based) and what is wrong there.
struct DropFileFault {
    int line = 0;
    std::string what;
};

// The kind of drop file, from its name, else from its content.
uint8_t drop_kind_of(std::string_view path, std::string_view text);

// The kind's name as sysops know it ("DOOR32.SYS").
const char* drop_kind_name(uint8_t kind);

// Read the drop file into the BBS state, the door kit and the line choice.
// Returns 0, 1 when it cannot be opened, 2 when it is damaged (fault says
// where).
int read_drop_file(const std::string& path, DropFileFault& fault);

// The node a DORINFOn.DEF name tells: 1 to 9, 0 or A for 10, B 11 and on;
// 0 for any other name.
int dorinfo_node_of(std::string_view path);

// The drop file's text split into lines, each without its line end.
std::vector<std::string> drop_file_lines(std::string_view text);
