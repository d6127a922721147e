#pragma once
// JSON text to Value, without exposing any JSON library. Objects keep their authored
// key order; a key given twice, nesting deeper than kMaxJsonDepth and invalid UTF-8
// are errors. "$schema" and "$comment" members are annotations for editors and are
// left out of the result wherever they appear.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/value.h"

namespace ts {

inline constexpr std::size_t kMaxJsonDepth = 128;

struct JsonError {
    std::string path;     // where the fault is, e.g. "$.objects[2].children"
    std::string message;  // what is wrong
};

std::optional<Value> parse_json(std::string_view text, JsonError* error = nullptr);
// The same reading done by the JSON library alone, slower: parse_json hands it every
// text that is not plainly well-formed, so that it names the fault. Tests compare the two.
std::optional<Value> parse_json_by_library(std::string_view text, JsonError* error = nullptr);

// A member name as a JSON path step: ".name", or "[\"odd key\"]" when it is not a plain identifier.
std::string json_path_key(std::string_view key);

// A JSON path built while walking a document; turned into text only when needed.
struct JsonPath {
    const JsonPath* parent = nullptr;
    std::string_view key;
    std::ptrdiff_t index = -1;  // an element of a list when >= 0
    bool is_member = false;     // a member named `key`, "" included; neither for the root

    JsonPath member(std::string_view k) const { return JsonPath{this, k, -1, true}; }
    JsonPath element(std::size_t i) const { return JsonPath{this, {}, static_cast<std::ptrdiff_t>(i), false}; }
    std::string str() const;
};

}  // namespace ts
