/*
 * Turns JSON text into a Value or into a JsonTree of flat nodes. A one-pass reader takes the
 * document first; if it refuses, the nlohmann parser reads the text again from the start, and
 * Builder turns its events into a Value or into an error with a JSON path. Both readers leave out
 * annotation members, refuse a repeated key and share one depth limit, so a change to these rules
 * has to be made in both. The fast reader may refuse too much, but must not accept what the
 * library would refuse.
 */
#include "platform/json_value.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

namespace ts {

namespace {

// ASCII only, and no digit in front: "a1" passes, "1a" and "" do not. It decides between the
// dotted and the quoted form in a path.
bool is_identifier(std::string_view k) {
    if (k.empty()) return false;
    for (std::size_t i = 0; i < k.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(k[i]);
        const bool ok = c == '_' || c == '$' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (i > 0 && c >= '0' && c <= '9');
        if (!ok) return false;
    }
    return true;
}

bool is_annotation(std::string_view k) { return k == "$schema" || k == "$comment"; }

// Builds the Value as the parser reads, and knows at every moment where it is, so a
// syntax error can be placed on a JSON path as well as on a line and column.
class Builder {
public:
    using json = nlohmann::json;

    // Each event returns whether to go on; false makes sax_parse stop and return false itself.
    bool null() { return put(Value()); }
    bool boolean(bool b) { return put(Value(b)); }
    bool number_integer(json::number_integer_t i) { return put(Value(static_cast<std::int64_t>(i))); }
    bool number_unsigned(json::number_unsigned_t u) {
        // The library reports integers without a minus sign here. 9223372036854775807 still fits
        // and stays an integer; one more becomes a double.
        if (u <= static_cast<json::number_unsigned_t>(INT64_MAX)) return put(Value(static_cast<std::int64_t>(u)));
        return put(Value(static_cast<double>(u)));
    }
    bool number_float(json::number_float_t d, const std::string&) { return put(Value(static_cast<double>(d))); }
    bool string(std::string& s) { return put(Value(std::move(s))); }
    bool binary(json::binary_t&) { return fail("binary values are not JSON"); }

    bool start_object(std::size_t) { return open(Value(ValueMap{})); }
    bool start_array(std::size_t) { return open(Value(ValueList{})); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(std::string& k) {
        // Keys inside a skipped annotation are not looked at, so a repeated one there is no error.
        if (skipping_) return true;
        Frame& f = stack_.back();
        if (is_annotation(k)) {
            f.key.clear();
            // Used up by the next put or open, which is the annotation's value.
            skip_next_ = true;
            return true;
        }
        const auto& m = std::get<ValueMap>(f.value.v);
        // Pairwise for a few members; a large object keeps a set of its keys.
        bool twice;
        if (m.size() < 16) {
            twice = std::any_of(m.begin(), m.end(), [&](const auto& kv) { return kv.first == k; });
        } else {
            // The set is filled once, when the object already has 16 members; from then on each
            // new key enters it through the insert below, which tests and adds in one step.
            if (f.keys.empty())
                for (const auto& kv : m) f.keys.insert(kv.first);
            twice = !f.keys.insert(k).second;
        }
        if (twice) {
            // Set before fail, which builds the path from the stack: a second "b" in
            // {"a":{"b":1,"b":2}} is placed at $.a.b.
            f.key = k;
            return fail("key \"" + k + "\" is given twice");
        }
        f.key = std::move(k);
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
        // An error already noted keeps its own place and message.
        if (!failed_) {
            std::string what = ex.what();
            // Drop the library's "[json.exception.parse_error.101] " tag.
            if (!what.empty() && what[0] == '[') {
                auto close = what.find("] ");
                if (close != std::string::npos) what = what.substr(close + 2);
            }
            fail("malformed JSON: " + what);
        }
        return false;
    }

    bool failed() const { return failed_; }
    const JsonError& error() const { return error_; }
    Value take() { return std::move(root_); }

private:
    // A container still being read. It is joined to its parent only when it closes, so until then
    // the parent's key or element count still points at it.
    struct Frame {
        Value value;
        std::string key;  // member being read, in an object
        std::unordered_set<std::string> keys;  // of a large object
    };

    bool fail(std::string message) {
        failed_ = true;
        // The path is taken from the stack as it stands, so fail has to come before any frame is
        // popped.
        error_ = {where(), std::move(message)};
        return false;
    }

    std::string where() const {
        std::string out = "$";
        for (const auto& f : stack_) {
            if (f.value.is_map()) {
                // Between members the key is empty, and the path ends at the object itself.
                if (!f.key.empty()) out += json_path_key(f.key);
            } else {
                // The number of finished elements is the index of the one being read: a fault in
                // the third element of "a" gives $.a[2].
                out += "[" + std::to_string(f.value.as_list().size()) + "]";
            }
        }
        return out;
    }

    bool open(Value container) {
        if (skipping_ || skip_next_) {
            skip_next_ = false;
            // Counts open containers inside the annotation: for "$comment": {"a": [1]} it goes 1,
            // 2, 1, 0, and at 0 the next member is read normally.
            ++skipping_;
            return true;
        }
        // Tested before the push, so exactly kMaxJsonDepth nested containers are allowed, as in
        // TreeReader, where the outermost has depth 1.
        if (stack_.size() >= kMaxJsonDepth) return fail("nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
        stack_.push_back(Frame{std::move(container), {}, {}});
        return true;
    }

    bool close() {
        if (skipping_) {
            --skipping_;
            return true;
        }
        // Taken off the stack first, so that put sees the parent on top, or an empty stack for the
        // root.
        Value done = std::move(stack_.back().value);
        stack_.pop_back();
        return put(std::move(done));
    }

    // Delivers a finished value, scalar or container, to the place that waits for it: nowhere if
    // it belongs to an annotation, else the root, the current object under its key, or the end of
    // the current list.
    bool put(Value v) {
        if (skipping_) return true;
        if (skip_next_) {
            skip_next_ = false;
            return true;
        }
        if (stack_.empty()) {
            root_ = std::move(v);
            return true;
        }
        Frame& f = stack_.back();
        if (f.value.is_map()) std::get<ValueMap>(f.value.v).emplace_back(std::move(f.key), std::move(v));
        else std::get<ValueList>(f.value.v).push_back(std::move(v));
        // A moved-from string has no specified content, and where() relies on an empty key between
        // members.
        f.key.clear();
        return true;
    }

    std::vector<Frame> stack_;
    Value root_;
    bool skip_next_ = false;
    std::size_t skipping_ = 0;  // depth inside a skipped annotation
    bool failed_ = false;
    JsonError error_;
};

// The tokens of well-formed JSON, for the reader below. Like it, it accepts only what the
// library's parser accepts and gives the same values; anything else (a fault of any
// kind, a byte-order mark, a number too large for its type) is left to the library,
// whose reading names the fault.
class Lexer {
protected:
    explicit Lexer(std::string_view text) : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()) {}

    // A number as the library keeps it: an integer, or else a double.
    struct Number {
        // Tells which of the two fields below holds the number.
        bool integer = false;
        std::int64_t i = 0;
        double d = 0;
    };

    void skip_space() {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) {
            // Indentation comes in long runs of spaces: eight at a time.
            if (*p_++ == '\n') {
                // Eight equal bytes, so byte order does not matter; memcpy because p_ may be
                // unaligned. Of 20 spaces, 16 go in two steps here and the last 4 in the outer
                // loop.
                static constexpr std::uint64_t kSpaces = 0x2020202020202020;
                std::uint64_t w;
                while (end_ - p_ >= 8 && (std::memcpy(&w, p_, 8), w == kSpaces)) p_ += 8;
            }
        }
    }

    // What follows the word is not checked here: in "truex" the caller meets the x where a comma,
    // a closing bracket or the end must be, and refuses.
    bool literal(std::string_view word) {
        if (static_cast<std::size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word) return false;
        p_ += word.size();
        return true;
    }

    static int hex(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    bool code_unit(unsigned& u) {
        // Exactly four hex digits are needed, and p_ moves on only once they have all been read.
        if (end_ - p_ < 4) return false;
        u = 0;
        for (int i = 0; i < 4; ++i) {
            const int h = hex(p_[i]);
            if (h < 0) return false;
            u = u * 16 + static_cast<unsigned>(h);
        }
        p_ += 4;
        return true;
    }

    // The caller has already joined surrogate pairs and refused lone ones, so cp is at most
    // 0x10FFFF. For example, 0x20AC becomes the bytes E2 82 AC.
    static void put_utf8(std::string& s, unsigned cp) {
        if (cp < 0x80) {
            s += static_cast<char>(cp);
        } else if (cp < 0x800) {
            s += static_cast<char>(0xC0 | (cp >> 6));
            s += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            s += static_cast<char>(0xE0 | (cp >> 12));
            s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            s += static_cast<char>(0xF0 | (cp >> 18));
            s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    // Length of the well-formed UTF-8 sequence at p_ (RFC 3629, as the library checks
    // it), or 0.
    std::size_t utf8_length() const {
        const auto b = [this](std::ptrdiff_t i) { return static_cast<unsigned char>(p_[i]); };
        const auto in = [](unsigned char c, unsigned char lo, unsigned char hi) { return c >= lo && c <= hi; };
        const std::ptrdiff_t left = end_ - p_;
        const unsigned char c = b(0);
        // C0 and C1 could only begin an overlong form, so they fall through to 0, as do stray
        // continuation bytes.
        if (in(c, 0xC2, 0xDF)) return left >= 2 && in(b(1), 0x80, 0xBF) ? 2 : 0;
        if (in(c, 0xE0, 0xEF)) {
            if (left < 3) return 0;
            // After E0 a second byte below A0 would be overlong; after ED one above 9F would
            // encode a surrogate.
            const unsigned char lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
            return in(b(1), lo, hi) && in(b(2), 0x80, 0xBF) ? 3 : 0;
        }
        if (in(c, 0xF0, 0xF4)) {
            if (left < 4) return 0;
            // After F0 a second byte below 90 would be overlong; after F4 one above 8F would go
            // past U+10FFFF.
            const unsigned char lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
            return in(b(1), lo, hi) && in(b(2), 0x80, 0xBF) && in(b(3), 0x80, 0xBF) ? 4 : 0;
        }
        return 0;
    }

    // The text of a string: a view of the document when it has no escapes (the usual
    // case, no copy), else of a buffer that the next string reuses.
    bool string(std::string_view& out) {
        ++p_;
        const char* const first = p_;
        while (p_ != end_) {
            const unsigned char c = static_cast<unsigned char>(*p_);
            if (c == '"') {
                out = std::string_view(first, static_cast<std::size_t>(p_ - first));
                ++p_;
                return true;
            }
            // Non-ASCII text leaves the quick scan too, because its UTF-8 must be checked, so it
            // also ends up in the buffer.
            if (c < 0x20 || c == '\\' || c >= 0x80) break;
            ++p_;
        }
        // Back to the opening quote: the slow reading starts the string over and also refuses
        // control characters and a missing end quote.
        p_ = first - 1;
        escaped_.clear();
        if (!escaped_string(escaped_)) return false;
        out = escaped_;
        return true;
    }

    bool escaped_string(std::string& s) {
        ++p_;
        // First byte not yet copied. Plain stretches are appended in one piece, when an escape or
        // the closing quote ends them.
        const char* run = p_;
        for (;;) {
            if (p_ == end_) return false;
            const unsigned char c = static_cast<unsigned char>(*p_);
            if (c == '"') {
                s.append(run, p_);
                ++p_;
                return true;
            }
            if (c < 0x20) return false;
            if (c < 0x80 && c != '\\') {
                ++p_;
                continue;
            }
            if (c >= 0x80) {
                const std::size_t n = utf8_length();
                if (!n) return false;
                p_ += n;
                continue;
            }
            s.append(run, p_);
            // A backslash as the last byte of the document has nothing to escape.
            if (++p_ == end_) return false;
            const char e = *p_++;
            switch (e) {
                case '"': s += '"'; break;
                case '\\': s += '\\'; break;
                case '/': s += '/'; break;
                case 'b': s += '\b'; break;
                case 'f': s += '\f'; break;
                case 'n': s += '\n'; break;
                case 'r': s += '\r'; break;
                case 't': s += '\t'; break;
                case 'u': {
                    unsigned u;
                    if (!code_unit(u)) return false;
                    // A low surrogate is valid only right after a high one, where the branch below
                    // reads it.
                    if (u >= 0xDC00 && u <= 0xDFFF) return false;
                    if (u >= 0xD800 && u <= 0xDBFF) {
                        unsigned low;
                        if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
                        p_ += 2;
                        if (!code_unit(low) || low < 0xDC00 || low > 0xDFFF) return false;
                        // Each half carries ten bits: D83D and DE00 give 0x10000 + (0x3D << 10) +
                        // 0x200 = 0x1F600.
                        u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
                    }
                    put_utf8(s, u);
                    break;
                }
                default: return false;
            }
            run = p_;
        }
    }

    // JSON's number grammar; integers as the library keeps them (signed, else unsigned,
    // else too large: left to it), other numbers read as strtod reads them.
    bool number(Number& out) {
        const char* start = p_;
        const bool negative = *p_ == '-';
        if (negative) ++p_;
        if (p_ == end_) return false;
        const auto digit = [this] { return p_ != end_ && *p_ >= '0' && *p_ <= '9'; };
        const char* int_start = p_;
        // Nothing may follow a leading zero directly: "012" is read as 0, and the caller then
        // refuses the "12" left over.
        if (*p_ == '0') {
            ++p_;
        } else if (digit()) {
            while (digit()) ++p_;
        } else {
            // A character that starts no value also ends here, since value() tries whatever it
            // does not know as a number.
            return false;
        }
        const char* int_end = p_;
        bool is_float = false;
        const char* frac_start = nullptr;
        const char* frac_end = nullptr;
        if (p_ != end_ && *p_ == '.') {
            ++p_;
            if (!digit()) return false;
            frac_start = p_;
            while (digit()) ++p_;
            frac_end = p_;
            is_float = true;
        }
        int exp10 = 0;
        bool exp_big = false;
        if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
            ++p_;
            bool exp_negative = false;
            if (p_ != end_ && (*p_ == '+' || *p_ == '-')) exp_negative = *p_++ == '-';
            if (!digit()) return false;
            while (digit()) {
                // Stops growing before int could overflow. With exp_big set, exp10 is no longer
                // the true exponent, so the quick calculation below is ruled out.
                if (exp10 < 100000) exp10 = exp10 * 10 + (*p_ - '0');
                else exp_big = true;
                ++p_;
            }
            if (exp_negative) exp10 = -exp10;
            is_float = true;
        }
        if (!is_float) {
            std::uint64_t u = 0;
            for (const char* d = int_start; d != int_end; ++d) {
                const unsigned dv = static_cast<unsigned>(*d - '0');
                // Tested before multiplying, so u cannot wrap: 18446744073709551615 just passes,
                // and 18446744073709551616 is refused.
                if (u > (UINT64_MAX - dv) / 10) return false;
                u = u * 10 + dv;
            }
            if (negative) {
                // The negative range reaches one further than the positive, to
                // -9223372036854775808. Negating in unsigned arithmetic avoids the signed overflow
                // that value would cause.
                if (u > static_cast<std::uint64_t>(INT64_MAX) + 1) return false;
                out = {true, static_cast<std::int64_t>(0 - u), 0};
            } else if (u <= static_cast<std::uint64_t>(INT64_MAX)) {
                out = {true, static_cast<std::int64_t>(u), 0};
            } else {
                // Above INT64_MAX but within 64 unsigned bits: a double, as
                // Builder::number_unsigned makes it.
                out = {false, 0, static_cast<double>(u)};
            }
            return true;
        }
        // Up to 15 significant digits and a small power of ten: one exact division or
        // multiplication of exact values, correctly rounded as strtod rounds.
        std::uint64_t mantissa = 0;
        int digits = 0;
        bool simple = !exp_big;
        for (const char* d = int_start; d != int_end && simple; ++d) {
            if (mantissa == 0 && *d == '0') continue;
            mantissa = mantissa * 10 + static_cast<unsigned>(*d - '0');
            // Fifteen digits stay below 2^53, so the mantissa converts to double exactly. Leading
            // zeros are not counted.
            simple = ++digits <= 15;
        }
        // Each fraction digit joins the mantissa and lowers the scale by one: 12.50e1 has mantissa
        // 1250 and scale 1 - 2 = -1, and 1250 / 10 gives 125.
        int scale = exp10;
        if (frac_start)
            for (const char* d = frac_start; d != frac_end && simple; ++d) {
                mantissa = mantissa * 10 + static_cast<unsigned>(*d - '0');
                if (mantissa) simple = ++digits <= 15;
                --scale;
            }
        // 1e22 is the largest power of ten that a double holds exactly, hence the limit of 22
        // either way.
        static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                            1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
        double d;
        if (simple && scale >= -22 && scale <= 22) {
            const double m = static_cast<double>(mantissa);
            d = scale < 0 ? m / kPow10[-scale] : m * kPow10[scale];
            // Applied to the double, so that -0.0 keeps its sign.
            if (negative) d = -d;
        } else {
            // strtod needs a terminated string, which a view of the document does not offer. A
            // number of 64 or more characters is left to the library.
            char buf[64];
            const std::size_t n = static_cast<std::size_t>(p_ - start);
            if (n >= sizeof buf) return false;
            std::memcpy(buf, start, n);
            buf[n] = '\0';
            d = std::strtod(buf, nullptr);
        }
        // A number such as 1e999 overflows to infinity and is refused here, so that the library
        // reports it.
        if (!std::isfinite(d)) return false;
        out = {false, 0, d};
        return true;
    }

    const char* begin_;
    const char* p_;
    const char* end_;
    std::string escaped_;
};

}  // namespace

// The usual case, a well-formed document, read in one pass into the nodes of a JsonTree:
// each list and object is a node whose count and end are filled in once its contents
// are read.
class TreeReader : Lexer {
public:
    TreeReader(std::string_view text, JsonTree& tree) : Lexer(text), tree_(tree) { tree_.document_ = text; }

    // True only if one value fills the whole text, apart from white space. After false the tree is
    // half built and has to be thrown away.
    bool read() {
        skip_space();
        if (!value(0)) return false;
        skip_space();
        return p_ == end_;
    }

private:
    using Raw = JsonTree::Raw;

    Raw& push(std::uint8_t kind) {
        Raw& r = tree_.nodes_.emplace_back();
        r.kind = kind;
        return r;
    }
    std::uint32_t here() const { return tree_.nodes_.size(); }
    bool close(std::uint32_t at, std::uint32_t count) {
        Raw& r = tree_.nodes_[at];
        r.size = count;
        // One past the last node inside. For [1,[2]] the nodes are list, 1, list, 2, and both
        // lists end at 4.
        r.end = here();
        return true;
    }

    // `depth` is the number of containers around this value; list and object get it with
    // themselves counted.
    bool value(std::size_t depth) {
        if (p_ == end_) return false;
        switch (*p_) {
            case '{': return object(depth + 1);
            case '[': return list(depth + 1);
            case '"': return text();
            case 't':
                if (!literal("true")) return false;
                push(1).flag = true;
                return true;
            case 'f':
                if (!literal("false")) return false;
                push(1);
                // The flag is left as a new node has it, which stands for false.
                return true;
            case 'n':
                if (!literal("null")) return false;
                push(0);
                return true;
            default: {
                Number n;
                if (!number(n)) return false;
                Raw& r = push(n.integer ? 2 : 3);
                if (n.integer) r.i = n.i;
                else r.d = n.d;
                return true;
            }
        }
    }

    bool text() {
        std::string_view s;
        if (!string(s)) return false;
        Raw& r = push(4);
        r.size = static_cast<std::uint32_t>(s.size());
        // Where the view points tells whether string() had to use its buffer. That text is copied
        // at once, because the next string overwrites it; other text is kept as an offset into the
        // document.
        if (s.data() == escaped_.data()) {
            r.flag = true;
            r.at = static_cast<std::uint32_t>(tree_.escaped_.size());
            tree_.escaped_.append(s);
        } else {
            r.at = static_cast<std::uint32_t>(s.data() - begin_);
        }
        return true;
    }

    bool list(std::size_t depth) {
        if (depth > kMaxJsonDepth) return false;
        ++p_;
        skip_space();
        // The list's node comes before its elements. Its index is kept because the count and end
        // are known only after they have been read.
        const std::uint32_t at = here();
        push(5);
        if (p_ != end_ && *p_ == ']') {
            ++p_;
            return close(at, 0);
        }
        std::uint32_t count = 0;
        for (;;) {
            if (!value(depth)) return false;
            ++count;
            skip_space();
            if (p_ == end_) return false;
            if (*p_ == ',') {
                ++p_;
                // A value must follow the comma: in "[1,]" value() meets the bracket and refuses.
                skip_space();
                continue;
            }
            if (*p_ != ']') return false;
            ++p_;
            break;
        }
        return close(at, count);
    }

    bool object(std::size_t depth) {
        if (depth > kMaxJsonDepth) return false;
        ++p_;
        skip_space();
        const std::uint32_t at = here();
        push(6);
        if (p_ != end_ && *p_ == '}') {
            ++p_;
            return close(at, 0);
        }
        // Nested objects share keys_: this one's keys start at `base`, and an inner object cuts
        // the vector back to its own base before it returns.
        const std::size_t base = keys_.size();
        for (;;) {
            if (p_ == end_ || *p_ != '"') return false;
            const std::uint32_t key = here();
            // Remembered so that an annotation's text can be taken out again along with its nodes.
            const std::size_t escaped = tree_.escaped_.size();
            if (!text()) return false;
            skip_space();
            if (p_ == end_ || *p_ != ':') return false;
            ++p_;
            skip_space();
            if (!value(depth)) return false;
            // Only now, because the value had to be read to find its end. Cutting back to the
            // key's node removes the key, the value and everything inside it.
            if (is_annotation(tree_.text(key))) {
                tree_.nodes_.shrink(key);
                tree_.escaped_.resize(escaped);
            } else {
                keys_.push_back(key);
            }
            skip_space();
            if (p_ == end_) return false;
            if (*p_ == ',') {
                ++p_;
                skip_space();
                continue;
            }
            if (*p_ != '}') return false;
            ++p_;
            break;
        }
        // A repeated key only makes the fast reading fail; the library's reading then names the
        // key and its path. Annotations are not in keys_, so they may repeat and are not counted.
        const bool twice = has_duplicate(base);
        const auto count = static_cast<std::uint32_t>(keys_.size() - base);
        keys_.resize(base);
        return !twice && close(at, count);
    }

    // Pairwise for a few members, sorted beyond: never quadratic in a large object.
    bool has_duplicate(std::size_t base) {
        const std::size_t n = keys_.size() - base;
        // At most 16 * 15 / 2 = 120 comparisons.
        if (n <= 16) {
            for (std::size_t i = 1; i < n; ++i)
                for (std::size_t j = 0; j < i; ++j)
                    if (tree_.text(keys_[base + i]) == tree_.text(keys_[base + j])) return true;
            return false;
        }
        sorted_.clear();
        for (std::size_t i = base; i < keys_.size(); ++i) sorted_.push_back(tree_.text(keys_[i]));
        // Sorting puts equal keys side by side, so comparing neighbours is enough.
        std::sort(sorted_.begin(), sorted_.end());
        return std::adjacent_find(sorted_.begin(), sorted_.end()) != sorted_.end();
    }

    JsonTree& tree_;
    std::vector<std::uint32_t> keys_;  // key nodes of the objects being read, innermost last
    std::vector<std::string_view> sorted_;
};

// `error` may be null, and is written only when nothing is returned.
std::optional<JsonTree> JsonTree::parse(std::string_view text, JsonError* error) {
    // Offsets into the document and node indices are 32 bits.
    if (text.size() >= UINT32_MAX) {
        if (error) *error = {"$", "a JSON document is limited to 4 GiB"};
        return std::nullopt;
    }
    JsonTree tree;
    if (TreeReader(text, tree).read()) return tree;
    // What the fast reading leaves, the library reads, or names the fault of.
    auto v = parse_json_by_library(text, error);
    if (!v) return std::nullopt;
    // The library can still accept what the fast reader refused, such as a document that starts
    // with a byte-order mark. Its Value goes into a fresh tree, not the half-built one.
    JsonTree slow;
    slow.document_ = text;
    slow.add(*v);
    return slow;
}

void JsonTree::add(const Value& v) {
    const auto at = nodes_.size();
    // Node kinds are the positions of the alternatives in Value's variant, so the numbers given to
    // push, the names in kind_name and the variant's order must agree.
    nodes_.emplace_back().kind = static_cast<std::uint8_t>(v.v.index());
    auto add_text = [this](std::string_view s) {
        Raw& r = nodes_.emplace_back();
        r.kind = 4;
        r.flag = true;
        r.size = static_cast<std::uint32_t>(s.size());
        r.at = static_cast<std::uint32_t>(escaped_.size());
        escaped_.append(s);
    };
    switch (v.v.index()) {
        case 0: break;
        case 1: nodes_[at].flag = v.as_bool(); break;
        case 2: nodes_[at].i = v.as_int(); break;
        case 3: nodes_[at].d = v.as_number(); break;
        case 4:
            // add_text makes a node of its own, so the one made above has to go first.
            nodes_.shrink(at);
            add_text(v.as_string());
            break;
        case 5:
            for (const auto& e : v.as_list()) add(e);
            // Looked up by index again, because the calls to add have appended nodes meanwhile.
            nodes_[at].size = static_cast<std::uint32_t>(v.as_list().size());
            nodes_[at].end = nodes_.size();
            break;
        default:
            for (const auto& [k, x] : v.as_map()) {
                // Key first, its value right after: the layout that members() and next() count on.
                add_text(k);
                add(x);
            }
            nodes_[at].size = static_cast<std::uint32_t>(v.as_map().size());
            nodes_[at].end = nodes_.size();
    }
}

// The 1 is the number of siblings left, itself included, so the root has no next.
JsonTree::Node JsonTree::root() const { return Node(this, 0, 1); }

std::string_view JsonTree::text(std::uint32_t i) const {
    const Raw& r = nodes_[i];
    return r.flag ? std::string_view(escaped_).substr(r.at, r.size) : document_.substr(r.at, r.size);
}

std::string_view JsonTree::Node::kind_name() const {
    static constexpr std::string_view kNames[] = {"null", "bool", "integer", "number", "text", "list", "object"};
    return kNames[raw().kind];
}

JsonTree::Range<JsonTree::Node> JsonTree::Node::elements() const {
    // The first element is the node right after the list's own. Anything but a list with elements
    // gives a range that starts at an empty Node.
    return Range<Node>(is_list() && size() ? Node(tree_, index_ + 1, raw().size) : Node());
}

JsonTree::Range<JsonTree::Member> JsonTree::Node::members() const {
    if (!is_map() || !size()) return Range<Member>(Member{});
    return Range<Member>(Member{tree_->text(index_ + 1), Node(tree_, index_ + 2, raw().size)});
}

JsonTree::Member JsonTree::Member::next() const {
    if (value.left_ <= 1) return {};
    const JsonTree* t = value.tree_;
    // Skips the value with all it contains. For {"a":[1,2],"b":3} the list is node 2 and its
    // elements are 3 and 4, so the next key is node 5 and its value node 6.
    const std::uint32_t key = t->after(value.index_);
    return {t->text(key), Node(t, key + 1, value.left_ - 1)};
}

JsonTree::Node JsonTree::Node::find(std::string_view key) const {
    // A linear search, so each lookup costs time in proportion to the members before the match. A
    // missing key, or a node that is no object, gives an empty Node.
    for (const Member& m : members())
        if (m.key == key) return m.value;
    return Node();
}

Value JsonTree::Node::to_value() const {
    switch (raw().kind) {
        case 0: return Value();
        case 1: return Value(as_bool());
        case 2: return Value(as_int());
        case 3: return Value(raw().d);
        case 4: return Value(as_string());
        case 5: {
            ValueList l;
            l.reserve(size());
            for (const Node& e : elements()) l.push_back(e.to_value());
            return Value(std::move(l));
        }
        default: {
            ValueMap m;
            m.reserve(size());
            // Keys are copied into strings, because the Value from parse_json outlives the tree it
            // was made from.
            for (const Member& e : members()) m.emplace_back(std::string(e.key), e.value.to_value());
            return Value(std::move(m));
        }
    }
}

std::optional<Value> parse_json(std::string_view text, JsonError* error) {
    // Values made from the nodes are each a container of its final size at once.
    if (text.size() < UINT32_MAX) {
        JsonTree tree;
        if (TreeReader(text, tree).read()) return tree.root().to_value();
    }
    return parse_json_by_library(text, error);
}

std::optional<Value> parse_json_by_library(std::string_view text, JsonError* error) {
    Builder b;
    // The final true asks for the whole text to be consumed, so anything after the document is an
    // error.
    const bool ok = nlohmann::json::sax_parse(text.begin(), text.end(), &b, nlohmann::json::input_format_t::json, true);
    if (!ok || b.failed()) {
        if (error) *error = b.failed() ? b.error() : JsonError{"$", "malformed JSON"};
        return std::nullopt;
    }
    return b.take();
}

// "size" becomes .size, while "a b" becomes ["a b"], with to_json doing the quoting and escaping.
std::string json_path_key(std::string_view key) {
    if (is_identifier(key)) return "." + std::string(key);
    return "[" + Value(key).to_json() + "]";
}

std::string JsonPath::str() const {
    std::vector<const JsonPath*> chain;
    // The links lead from the innermost step outwards, so they are collected first and written in
    // reverse. A step with neither index nor member, such as the root, adds nothing.
    for (const JsonPath* p = this; p; p = p->parent) chain.push_back(p);
    std::string out = "$";
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const JsonPath* p = *it;
        if (p->index >= 0) out += "[" + std::to_string(p->index) + "]";
        else if (p->is_member) out += json_path_key(p->key);
    }
    return out;
}

}  // namespace ts
