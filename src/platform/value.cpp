/*
 * Looks up the members of a dynamic value, names its type and writes it as compact JSON. Writing
 * is one recursive walk: append() picks a branch by the variant's index and calls itself for list
 * items and map members, adding every piece to the end of the caller's string. The case numbers
 * are positions in Value's variant, so reordering its alternatives means changing both switches
 * here and the tests in the header.
 */
#include "platform/value.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace ts {

// Scans in authored order, so the first of two equal keys wins. The pointer leads into this
// value's own map and does not outlive a change to it.
const Value* Value::find(std::string_view key) const {
    if (!is_map()) return nullptr;
    for (const auto& [k, val] : as_map())
        if (k == key) return &val;
    return nullptr;
}

std::string_view Value::kind_name() const {
    switch (v.index()) {
        case 0: return "null";
        case 1: return "bool";
        case 2: return "integer";
        case 3: return "number";
        case 4: return "text";
        case 5: return "list";
        default: return "object";
    }
}

void append_json_string(std::string& out, std::string_view s) {
    out += '"';
    // Unsigned, so that the bytes of a UTF-8 sequence (0x80 and up) do not compare as negative and
    // fall into the control character branch; they pass through unchanged.
    for (unsigned char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
}

void append_json_number(std::string& out, double d) {
    // JSON has no text for infinity or NaN.
    if (!std::isfinite(d)) {
        out += "null";
        return;
    }
    char buf[32];
    // Shortest text that reads back as the same float for the values scenes use.
    const int n = std::snprintf(buf, sizeof buf, "%.9g", d);
    out.append(buf, static_cast<std::size_t>(n));
}

// The longest 64-bit integer takes 20 characters. to_chars writes no terminator, so the text's end
// is r.ptr.
void append_json_number(std::string& out, std::int64_t i) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, i);
    out.append(buf, r.ptr);
}

namespace {
void append(std::string& out, const Value& val) {
    switch (val.v.index()) {
        case 0: out += "null"; break;
        case 1: out += val.as_bool() ? "true" : "false"; break;
        case 2: append_json_number(out, val.as_int()); break;
        case 3: append_json_number(out, std::get<double>(val.v)); break;
        case 4: append_json_string(out, val.as_string()); break;
        case 5: {
            out += '[';
            bool first = true;
            for (const auto& e : val.as_list()) {
                if (!first) out += ',';
                first = false;
                append(out, e);
            }
            out += ']';
            break;
        }
        default: {
            out += '{';
            bool first = true;
            for (const auto& [k, e] : val.as_map()) {
                if (!first) out += ',';
                first = false;
                append_json_string(out, k);
                out += ':';
                append(out, e);
            }
            out += '}';
        }
    }
}
}  // namespace

std::string Value::to_json() const {
    std::string out;
    append(out, *this);
    return out;
}

void Value::append_json(std::string& out) const { append(out, *this); }

}  // namespace ts
