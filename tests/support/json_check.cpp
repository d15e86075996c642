#include "json_check.h"

#include <nlohmann/json.hpp>

#include <set>
#include <vector>

namespace {

using Json = nlohmann::json;

void list_leaves(const Json& value, const std::string& path, std::map<std::string, std::string>& out) {
    if (value.empty() && (value.is_object() || value.is_array())) {
        out[path] = value.dump();  // {} or []: a leaf of its own
    } else if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it)
            list_leaves(*it, path.empty() ? it.key() : path + "." + it.key(), out);
    } else if (value.is_array()) {
        for (size_t i = 0; i < value.size(); ++i) list_leaves(value[i], path + "[" + std::to_string(i) + "]", out);
    } else if (value.is_string()) {
        out[path] = value.get<std::string>();
    } else {
        out[path] = value.dump();
    }
}

}  // namespace

// nlohmann's reader (Debian nlohmann-json3-dev) checks the grammar and the
// UTF-8; a repeated key, which it would take as the last one, is caught on
// the way in by its callback.
JsonLeaves json_leaves(const std::string& text) {
    JsonLeaves leaves;
    std::vector<std::set<std::string>> keys;  // the keys met so far in each open object
    bool repeated = false;
    const Json::parser_callback_t watch = [&](int, Json::parse_event_t event, Json& parsed) {
        if (event == Json::parse_event_t::object_start) keys.emplace_back();
        if (event == Json::parse_event_t::object_end && !keys.empty()) keys.pop_back();
        if (event == Json::parse_event_t::key && !keys.empty() && !keys.back().insert(parsed.get<std::string>()).second)
            repeated = true;
        return true;
    };
    const Json value = Json::parse(text, watch, false);
    if (value.is_discarded())
        leaves.error = "not one JSON value";
    else if (repeated)
        leaves.error = "a key repeated in one object";
    else
        list_leaves(value, "", leaves.values);
    return leaves;
}
