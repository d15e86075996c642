// A strict reader of JSON text for the tests: it checks that a text is one
// JSON value (RFC 8259, valid UTF-8, nothing after it but white space) and
// lists its leaves as "path=value" lines, so a test can find what a writer
// put where: top[0].name=JOHN SMITH, statistics.month_result=12,
// records.best=null. Strings are decoded (escapes undone, as UTF-8);
// numbers, true, false and null stand as written.
#pragma once

#include <map>
#include <string>

struct JsonLeaves {
    std::map<std::string, std::string> values;  // path -> value
    std::string error;                          // empty when the text is valid
};

JsonLeaves json_leaves(const std::string& text);
