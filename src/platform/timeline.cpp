/*
 * Turns effects and inputs into lines of aligned text or JSON. TimelinePrinter::line() appends the
 * moment, kind, target and payload to one buffer, which flush() hands to the stream in blocks, so
 * the stream lags behind until a flush or the printer's end. The free timeline functions build
 * their text with the same helpers, so a value reads the same either way. Helpers that write
 * through a pointer first ask room() for the most they may need, then commit() the end they
 * reached.
 */
#include "platform/timeline.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <vector>

namespace ts {

// At least doubles, so that many small additions copy little, while the second term covers one
// large request: an empty buffer asked for 400 bytes gets 656. Pointers taken from the buffer
// earlier are invalid afterwards.
void TextBuffer::grow(std::size_t n) {
    const std::size_t cap = std::max(cap_ * 2, size_ + n + 256);
    auto bigger = std::make_unique<char[]>(cap);
    if (size_) std::memcpy(bigger.get(), data_.get(), size_);
    data_ = std::move(bigger);
    cap_ = cap;
}

namespace {

// Columns of the text format.
constexpr std::size_t kKindWidth = 19;
// Lines are gathered and written to the stream in blocks of about this size.
constexpr std::size_t kBlockBytes = 64 * 1024;

// std::to_chars prints as printf does in the C locale, without parsing a format; the
// room holds the longest fixed-point double.
void put_chars(TextBuffer& out, double d, std::chars_format format, int precision) {
    // The largest double with three decimals takes 314 characters: a sign, 309 digits, the point
    // and 3 decimals.
    char* p = out.room(400);
    out.commit(std::to_chars(p, p + 400, d, format, precision).ptr);
}

// Time as "%.3f".
void put_time(TextBuffer& out, double t) { put_chars(out, t, std::chars_format::fixed, 3); }

void put_int(TextBuffer& out, std::int64_t i) {
    // The longest value, -9223372036854775808, takes 20 characters.
    char* p = out.room(24);
    out.commit(std::to_chars(p, p + 24, i).ptr);
}

// JSON has no infinity or NaN, so both become null. Others get at most seven significant digits:
// the float 0.1, which is 0.10000000149 as a double, prints as 0.1, and 12345678 prints as
// 1.234568e+07.
void put_number(TextBuffer& out, double d) {
    if (!std::isfinite(d)) {
        out.put("null");
        return;
    }
    // Float fields carry about seven digits; more would print their binary noise.
    put_chars(out, d, std::chars_format::general, 7);
}

// Bytes that a JSON string escapes.
constexpr auto kEscaped = [] {
    // Bytes from 0x80 up stay false, so UTF-8 text passes through unchanged.
    std::array<bool, 256> t{};
    for (int c = 0; c < 0x20; ++c) t[c] = true;
    t['"'] = t['\\'] = true;
    return t;
}();

// True when one of the eight bytes is below 0x20, '"' or '\\'.
bool word_needs_escape(std::uint64_t w) {
    constexpr std::uint64_t ones = 0x0101010101010101, highs = 0x8080808080808080;
    // The xor turns a wanted byte into zero. Taking 1 from a zero byte, or 0x20 from a byte below
    // 0x20, borrows and sets its high bit: 0x1f gives 0xff, while a space gives 0. The `& ~` drops
    // bytes whose high bit was set before. A borrow may also mark the byte above a real match,
    // which does not change the yes or no.
    const std::uint64_t quote = w ^ (ones * '"'), backslash = w ^ (ones * '\\');
    return (((w - ones * 0x20) & ~w) | ((quote - ones) & ~quote) | ((backslash - ones) & ~backslash)) & highs;
}

// A JSON string, escaped as Value::to_json escapes it. Text with nothing to escape (the
// usual case) is found eight bytes at a time and copied whole.
void put_string(TextBuffer& out, std::string_view s) {
    std::size_t clean = 0;
    for (; clean + 8 <= s.size(); clean += 8) {
        std::uint64_t w;
        // Copied, because the text may start at an address that does not suit a 64-bit read.
        std::memcpy(&w, s.data() + clean, 8);
        if (word_needs_escape(w)) break;
    }
    // An unchecked byte may grow to six, a clean one stays one, and two are for the quotes: 10
    // bytes with 8 clean need 6 * 2 + 8 + 2 = 22. The loop below writes without further checks and
    // relies on this.
    char* p = out.room(6 * (s.size() - clean) + clean + 2);
    *p++ = '"';
    std::memcpy(p, s.data(), clean);
    p += clean;
    for (const char ch : s.substr(clean)) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (!kEscaped[c]) {
            *p++ = ch;
            continue;
        }
        *p++ = '\\';
        switch (c) {
            case '"': *p++ = '"'; break;
            case '\\': *p++ = '\\'; break;
            case '\n': *p++ = 'n'; break;
            case '\r': *p++ = 'r'; break;
            case '\t': *p++ = 't'; break;
            default: {
                static constexpr char kHex[] = "0123456789abcdef";
                *p++ = 'u';
                *p++ = '0';
                *p++ = '0';
                *p++ = kHex[c >> 4];
                *p++ = kHex[c & 15];
            }
        }
    }
    *p++ = '"';
    out.commit(p);
}

void put_value(TextBuffer& out, const Value& v) {
    // The numbers are the positions of the alternatives in Value's variant, so this switch must
    // follow any change of their order.
    switch (v.v.index()) {
        case 0: out.put("null"); break;
        case 1: out.put(v.as_bool() ? std::string_view("true") : std::string_view("false")); break;
        case 2: put_int(out, v.as_int()); break;
        case 3: put_number(out, v.as_number()); break;
        case 4: put_string(out, v.as_string()); break;
        case 5: {
            out.put('[');
            bool first = true;
            for (const auto& e : v.as_list()) {
                if (!first) out.put(',');
                first = false;
                put_value(out, e);
            }
            out.put(']');
            break;
        }
        default: {
            out.put('{');
            bool first = true;
            for (const auto& [k, e] : v.as_map()) {
                if (!first) out.put(',');
                first = false;
                put_string(out, k);
                out.put(':');
                put_value(out, e);
            }
            out.put('}');
        }
    }
}

// A payload member as put_value writes the value it stands for.
void put_member(TextBuffer& out, const std::string& s) { put_string(out, s); }
void put_member(TextBuffer& out, double d) { put_number(out, d); }
void put_member(TextBuffer& out, int i) { put_int(out, i); }
void put_member(TextBuffer& out, std::int64_t i) { put_int(out, i); }
void put_member(TextBuffer& out, bool b) { out.put(b ? std::string_view("true") : std::string_view("false")); }
void put_floats(TextBuffer& out, std::initializer_list<float> fs) {
    out.put('[');
    bool first = true;
    for (const float f : fs) {
        if (!first) out.put(',');
        first = false;
        put_number(out, double{f});
    }
    out.put(']');
}
void put_member(TextBuffer& out, const Color& c) { put_floats(out, {c.r, c.g, c.b, c.a}); }
void put_member(TextBuffer& out, const Vec3& v) { put_floats(out, {v.x, v.y, v.z}); }
void put_member(TextBuffer& out, const Quat& q) { put_floats(out, {q.x, q.y, q.z, q.w}); }
void put_member(TextBuffer& out, const std::vector<std::int64_t>& l) {
    out.put('[');
    for (std::size_t i = 0; i < l.size(); ++i) {
        if (i) out.put(',');
        put_int(out, l[i]);
    }
    out.put(']');
}
template <class T>
void put_member(TextBuffer& out, const std::optional<T>& o) {
    if (o) put_member(out, *o);
    else out.put("null");
}

// A payload's members, whether values (inputs) or a typed payload (effects).
template <class F>
void each_member(const ValueMap& payload, F&& f) {
    for (const auto& [k, v] : payload) f(std::string_view(k), v);
}
template <class F>
void each_member(const Payload& payload, F&& f) {
    payload::for_each_member(payload, [&](const char* name, const auto& member) { f(std::string_view(name), member); });
}
// With put_any() one lambda serves both kinds of payload: a Value goes to put_value(), a typed
// member to its put_member().
void put_any(TextBuffer& out, const Value& v) { put_value(out, v); }
template <class T>
void put_any(TextBuffer& out, const T& member) {
    put_member(out, member);
}

// Display width of UTF-8 text: one column per code point.
std::size_t width(std::string_view s) {
    std::size_t n = 0;
    // Continuation bytes have the form 10xxxxxx and are not counted, so a two-byte letter takes
    // one column.
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

void pad(TextBuffer& out, std::string_view s, std::size_t w) {
    out.put(s);
    const std::size_t n = width(s);
    // Two spaces always follow, even after text that is too long, which then pushes the rest of
    // its line right. "kind" in 19 columns gets 17 spaces.
    out.put_spaces(n < w ? w - n + 2 : 2);
}

// What was written since `from`, right-aligned in `w` columns as printf's "%9s" aligns.
void right_align(TextBuffer& out, std::size_t from, std::size_t w) {
    // "12.345" in 9 columns has n = 6: three spaces are added at the end, the text moves right by
    // three, and the gap in front is blanked.
    const std::size_t n = out.size() - from;
    if (n >= w) return;
    out.put_spaces(w - n);
    // Taken only after put_spaces(), which may move the buffer; for the same reason callers pass
    // an offset and not a pointer.
    char* d = out.data() + from;
    // The old and new places overlap, which memcpy does not allow.
    std::memmove(d + (w - n), d, n);
    std::memset(d, ' ', w - n);
}

bool reserved(std::string_view k) { return k == "t" || k == "frame" || k == "kind" || k == "target"; }

// `{"t":0.300,"frame":36,"kind":`, the part of a line that its moment gives.
void put_json_moment(TextBuffer& out, double time, std::int64_t frame) {
    out.put("{\"t\":");
    put_time(out, time);
    out.put(",\"frame\":");
    put_int(out, frame);
    out.put(",\"kind\":");
}

template <class P>
void put_json_rest(TextBuffer& out, std::string_view kind, std::string_view target, const P& payload) {
    put_string(out, kind);
    out.put(",\"target\":");
    put_string(out, target);
    each_member(payload, [&](std::string_view k, const auto& v) {
        out.put(',');
        // A payload member never hides one of the fixed members.
        if (reserved(k)) put_string(out, "payload." + std::string(k));
        else put_string(out, k);
        out.put(':');
        put_any(out, v);
    });
    out.put('}');
}

// `    0.300       36  `, the text format's columns of the moment.
void put_text_moment(TextBuffer& out, double time, std::int64_t frame) {
    const std::size_t start = out.size();
    put_time(out, time);
    right_align(out, start, 9);
    out.put("  ");
    const std::size_t frame_at = out.size();
    put_int(out, frame);
    right_align(out, frame_at, 7);
    out.put("  ");
}

}  // namespace

std::string timeline_value(const Value& v) {
    TextBuffer out;
    put_value(out, v);
    return std::string(out.view());
}

// Gives one JSON object without a line break.
std::string timeline_json(double time, std::int64_t frame, std::string_view kind, std::string_view target, const ValueMap& payload) {
    TextBuffer out;
    put_json_moment(out, time, frame);
    put_json_rest(out, kind, target, payload);
    return std::string(out.view());
}

std::string timeline_payload_json(double time, std::int64_t frame, std::string_view kind, std::string_view target, const Payload& payload) {
    TextBuffer out;
    put_json_moment(out, time, frame);
    put_json_rest(out, kind, target, payload);
    return std::string(out.view());
}

TimelinePrinter::TimelinePrinter(std::ostream& out, TimelineFormat format, std::size_t target_width)
    : out_(out), format_(format), target_width_(target_width) {}

// Writes what is still held, so the stream must outlive the printer.
TimelinePrinter::~TimelinePrinter() { flush(); }

void TimelinePrinter::flush() {
    if (!buffer_.size()) return;
    // Passes the bytes on but does not flush the stream itself.
    out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    buffer_.clear();
}

// JSON lines have no header. The widths 9 and 7 must stay those of put_text_moment(), or the
// titles no longer stand over their columns.
void TimelinePrinter::header() {
    if (format_ != TimelineFormat::Text) return;
    TextBuffer& s = buffer_;
    const std::size_t start = s.size();
    s.put('t');
    right_align(s, start, 9);
    s.put("  ");
    const std::size_t frame_at = s.size();
    s.put("frame");
    right_align(s, frame_at, 7);
    s.put("  ");
    pad(s, "kind", kKindWidth);
    pad(s, "target", target_width_);
    s.put("details\n");
    flush();
}

void TimelinePrinter::effect(const Effect& e) { line(e.time, e.frame, name(e.kind), e.target, e.payload); }

void TimelinePrinter::input(double time, std::int64_t frame, std::string_view target, const ValueMap& payload) {
    line(time, frame, "input", target, payload);
}

template <class P>
void TimelinePrinter::line(double time, std::int64_t frame, std::string_view kind, std::string_view target, const P& payload) {
    // Most lines share their moment with the line before: its text is kept.
    if (time != moment_time_ || frame != moment_frame_ || !moment_.size()) {
        moment_time_ = time;
        moment_frame_ = frame;
        // The kept text depends on the format too, which is fixed when the printer is made.
        moment_.clear();
        if (format_ == TimelineFormat::Jsonl) put_json_moment(moment_, time, frame);
        else put_text_moment(moment_, time, frame);
    }
    TextBuffer& s = buffer_;
    const std::size_t start = s.size();
    s.put(moment_.view());
    if (format_ == TimelineFormat::Jsonl) {
        put_json_rest(s, kind, target, payload);
    } else {
        pad(s, kind, kKindWidth);
        // The dash keeps the column filled, so that a payload is not read as the target.
        pad(s, target.empty() ? std::string_view("-") : target, target_width_);
        bool first = true;
        each_member(payload, [&](std::string_view k, const auto& v) {
            if (!first) s.put(' ');
            first = false;
            s.put(k);
            s.put('=');
            put_any(s, v);
        });
        // With an empty payload the padding after the target would otherwise end the line.
        s.trim_spaces(start);
    }
    s.put('\n');
    // Tested after a whole line, so a block never ends inside one and may be somewhat larger than
    // kBlockBytes.
    if (s.size() >= kBlockBytes) flush();
}

}  // namespace ts
