#include "platform/timeline.h"

#include <cmath>
#include <cstdio>

namespace ts {

namespace {

// Columns of the text format.
constexpr std::size_t kKindWidth = 19;

void append_number(std::string& out, double d) {
    if (!std::isfinite(d)) {
        out += "null";
        return;
    }
    char buf[32];
    // Float fields carry about seven digits; more would print their binary noise.
    std::snprintf(buf, sizeof buf, "%.7g", d);
    out += buf;
}

void append_value(std::string& out, const Value& v) {
    if (v.is_float()) {
        append_number(out, v.as_number());
    } else if (v.is_list()) {
        out += '[';
        bool first = true;
        for (const auto& e : v.as_list()) {
            if (!first) out += ',';
            first = false;
            append_value(out, e);
        }
        out += ']';
    } else if (v.is_map()) {
        out += '{';
        bool first = true;
        for (const auto& [k, e] : v.as_map()) {
            if (!first) out += ',';
            first = false;
            out += Value(k).to_json();
            out += ':';
            append_value(out, e);
        }
        out += '}';
    } else {
        out += v.to_json();
    }
}

// Display width of UTF-8 text: one column per code point.
std::size_t width(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

void pad(std::string& out, std::string_view s, std::size_t w) {
    out += s;
    const std::size_t n = width(s);
    out.append(n < w ? w - n + 2 : 2, ' ');
}

bool reserved(std::string_view k) { return k == "t" || k == "frame" || k == "kind" || k == "target"; }

}  // namespace

std::string timeline_value(const Value& v) {
    std::string out;
    append_value(out, v);
    return out;
}

std::string timeline_json(double time, std::int64_t frame, std::string_view kind, std::string_view target, const ValueMap& payload) {
    char t[48];
    std::snprintf(t, sizeof t, "%.3f", time);
    std::string out = "{\"t\":";
    out += t;
    out += ",\"frame\":" + std::to_string(frame) + ",\"kind\":" + Value(kind).to_json() + ",\"target\":" + Value(target).to_json();
    for (const auto& [k, v] : payload) {
        out += ',';
        // A payload member never hides one of the fixed members.
        out += Value(reserved(k) ? "payload." + k : k).to_json();
        out += ':';
        append_value(out, v);
    }
    out += '}';
    return out;
}

TimelinePrinter::TimelinePrinter(std::ostream& out, TimelineFormat format, std::size_t target_width)
    : out_(out), format_(format), target_width_(target_width) {}

void TimelinePrinter::header() {
    if (format_ != TimelineFormat::Text) return;
    std::string s;
    char head[48];
    std::snprintf(head, sizeof head, "%9s  %7s  ", "t", "frame");
    s += head;
    pad(s, "kind", kKindWidth);
    pad(s, "target", target_width_);
    s += "details\n";
    out_ << s;
}

void TimelinePrinter::effect(const Effect& e) { line(e.time, e.frame, e.kind, e.target, e.payload); }

void TimelinePrinter::input(double time, std::int64_t frame, std::string_view target, const ValueMap& payload) {
    line(time, frame, "input", target, payload);
}

void TimelinePrinter::line(double time, std::int64_t frame, std::string_view kind, std::string_view target, const ValueMap& payload) {
    if (format_ == TimelineFormat::Jsonl) {
        out_ << timeline_json(time, frame, kind, target, payload) << '\n';
        return;
    }
    std::string s;
    char head[64];
    std::snprintf(head, sizeof head, "%9.3f  %7lld  ", time, static_cast<long long>(frame));
    s += head;
    pad(s, kind, kKindWidth);
    pad(s, target.empty() ? std::string_view("-") : target, target_width_);
    bool first = true;
    for (const auto& [k, v] : payload) {
        if (!first) s += ' ';
        first = false;
        s += k;
        s += '=';
        append_value(s, v);
    }
    while (!s.empty() && s.back() == ' ') s.pop_back();
    s += '\n';
    out_ << s;
}

}  // namespace ts
