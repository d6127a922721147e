#include "platform/json_value.h"

#include <algorithm>
#include <vector>

#include <nlohmann/json.hpp>

namespace ts {

namespace {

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

    bool null() { return put(Value()); }
    bool boolean(bool b) { return put(Value(b)); }
    bool number_integer(json::number_integer_t i) { return put(Value(static_cast<std::int64_t>(i))); }
    bool number_unsigned(json::number_unsigned_t u) {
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
        if (skipping_) return true;
        Frame& f = stack_.back();
        if (is_annotation(k)) {
            f.key.clear();
            skip_next_ = true;
            return true;
        }
        const auto& m = std::get<ValueMap>(f.value.v);
        if (std::any_of(m.begin(), m.end(), [&](const auto& kv) { return kv.first == k; })) {
            f.key = k;
            return fail("key \"" + k + "\" is given twice");
        }
        f.key = std::move(k);
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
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
    struct Frame {
        Value value;
        std::string key;  // member being read, in an object
    };

    bool fail(std::string message) {
        failed_ = true;
        error_ = {where(), std::move(message)};
        return false;
    }

    std::string where() const {
        std::string out = "$";
        for (const auto& f : stack_) {
            if (f.value.is_map()) {
                if (!f.key.empty()) out += json_path_key(f.key);
            } else {
                out += "[" + std::to_string(f.value.as_list().size()) + "]";
            }
        }
        return out;
    }

    bool open(Value container) {
        if (skipping_ || skip_next_) {
            skip_next_ = false;
            ++skipping_;
            return true;
        }
        if (stack_.size() >= kMaxJsonDepth) return fail("nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
        stack_.push_back(Frame{std::move(container), {}});
        return true;
    }

    bool close() {
        if (skipping_) {
            --skipping_;
            return true;
        }
        Value done = std::move(stack_.back().value);
        stack_.pop_back();
        return put(std::move(done));
    }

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

}  // namespace

std::optional<Value> parse_json(std::string_view text, JsonError* error) {
    Builder b;
    const bool ok = nlohmann::json::sax_parse(text.begin(), text.end(), &b, nlohmann::json::input_format_t::json, true);
    if (!ok || b.failed()) {
        if (error) *error = b.failed() ? b.error() : JsonError{"$", "malformed JSON"};
        return std::nullopt;
    }
    return b.take();
}

std::string json_path_key(std::string_view key) {
    if (is_identifier(key)) return "." + std::string(key);
    return "[" + Value(key).to_json() + "]";
}

std::string JsonPath::str() const {
    std::vector<const JsonPath*> chain;
    for (const JsonPath* p = this; p; p = p->parent) chain.push_back(p);
    std::string out = "$";
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const JsonPath* p = *it;
        if (p->index >= 0) out += "[" + std::to_string(p->index) + "]";
        else if (!p->key.empty()) out += json_path_key(p->key);
    }
    return out;
}

}  // namespace ts
