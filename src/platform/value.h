#pragma once
// A small dynamic value: what scene files, scripts and event-list arguments carry,
// and what effect payloads hold. Kept free of any JSON library so that every
// component header stays light.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace ts {

struct Value;
using ValueList = std::vector<Value>;
using ValueMap = std::vector<std::pair<std::string, Value>>;  // keeps authored order

struct Value {
    std::variant<std::monostate, bool, std::int64_t, double, std::string, ValueList, ValueMap> v;

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : v(b) {}
    Value(int i) : v(std::int64_t{i}) {}
    Value(std::int64_t i) : v(i) {}
    Value(float f) : v(double{f}) {}
    Value(double d) : v(d) {}
    Value(const char* s) : v(std::string(s)) {}
    Value(std::string s) : v(std::move(s)) {}
    Value(std::string_view s) : v(std::string(s)) {}
    Value(ValueList l) : v(std::move(l)) {}
    Value(ValueMap m) : v(std::move(m)) {}

    bool is_null() const { return v.index() == 0; }
    bool is_bool() const { return v.index() == 1; }
    bool is_int() const { return v.index() == 2; }
    bool is_float() const { return v.index() == 3; }
    bool is_number() const { return is_int() || is_float(); }
    bool is_string() const { return v.index() == 4; }
    bool is_list() const { return v.index() == 5; }
    bool is_map() const { return v.index() == 6; }

    bool as_bool() const { return std::get<bool>(v); }
    std::int64_t as_int() const { return std::get<std::int64_t>(v); }
    double as_number() const { return is_int() ? static_cast<double>(as_int()) : std::get<double>(v); }
    const std::string& as_string() const { return std::get<std::string>(v); }
    const ValueList& as_list() const { return std::get<ValueList>(v); }
    const ValueMap& as_map() const { return std::get<ValueMap>(v); }
    // Member of a map, or nullptr.
    const Value* find(std::string_view key) const;

    // "null", "bool", "integer", "number", "text", "list", "object".
    std::string_view kind_name() const;
    // Compact JSON text (used for logs, timelines and error messages).
    std::string to_json() const;
    // The same, at the end of `out` (whose room a caller may keep from one text to the next).
    void append_json(std::string& out) const;

    friend bool operator==(const Value&, const Value&) = default;
};

// A text as a JSON string, at the end of `out`.
void append_json_string(std::string& out, std::string_view s);
// A number as Value::to_json writes it (a float's nine digits; null when not finite), at the end of `out`.
void append_json_number(std::string& out, double d);
void append_json_number(std::string& out, std::int64_t i);

}  // namespace ts
