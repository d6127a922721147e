#pragma once
// The timeline of a run: effects (and the inputs that caused them) as text aligned for
// reading, or as JSON lines (docs/timeline.md).
#include <concepts>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/trace.h"
#include "platform/value.h"

namespace ts {

enum class TimelineFormat { Text, Jsonl };

std::string timeline_payload_json(double time, std::int64_t frame, std::string_view kind, std::string_view target, const Payload& payload);
// One JSON object: {"t":0.300,"frame":36,"kind":"anim","target":"Canvas/LED","state":"Blink"}.
std::string timeline_json(double time, std::int64_t frame, std::string_view kind, std::string_view target, const ValueMap& payload);
// The same for an effect's typed payload (a template, so that a braced list of values is not taken for one).
template <class P>
    requires std::same_as<P, Payload>
std::string timeline_json(double time, std::int64_t frame, std::string_view kind, std::string_view target, const P& payload) {
    return timeline_payload_json(time, frame, kind, target, payload);
}
// A value as the timeline writes it: JSON, with numbers to 7 significant digits.
std::string timeline_value(const Value& v);

// Text gathered for writing: room is made for what comes, then filled through a pointer.
class TextBuffer {
public:
    // At least `n` writable bytes at the end; commit() says how far they were filled.
    char* room(std::size_t n) {
        if (cap_ - size_ < n) grow(n);
        return data_.get() + size_;
    }
    void commit(char* end) { size_ = static_cast<std::size_t>(end - data_.get()); }
    void put(char c) { *room(1) = c, ++size_; }
    void put(std::string_view s) {
        if (!s.empty()) std::memcpy(room(s.size()), s.data(), s.size());
        size_ += s.size();
    }
    void put_spaces(std::size_t n) {
        std::memset(room(n), ' ', n);
        size_ += n;
    }
    // Drops the spaces at the end, back to `from` at most.
    void trim_spaces(std::size_t from) {
        while (size_ > from && data_[size_ - 1] == ' ') --size_;
    }
    char* data() { return data_.get(); }
    std::size_t size() const { return size_; }
    std::string_view view() const { return {data_.get(), size_}; }
    void clear() { size_ = 0; }

private:
    void grow(std::size_t n);
    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0, cap_ = 0;
};

class TimelinePrinter {
public:
    // `target_width` aligns the text format's target column (the longest path expected).
    // Lines are written to `out` in blocks: at flush() and when the printer goes.
    TimelinePrinter(std::ostream& out, TimelineFormat format, std::size_t target_width = 24);
    ~TimelinePrinter();
    TimelinePrinter(const TimelinePrinter&) = delete;
    TimelinePrinter& operator=(const TimelinePrinter&) = delete;

    void header();  // the text format's column names; nothing for JSON lines
    void effect(const Effect& e);
    void input(double time, std::int64_t frame, std::string_view target, const ValueMap& payload);
    void flush();

private:
    template <class P>
    void line(double time, std::int64_t frame, std::string_view kind, std::string_view target, const P& payload);
    std::ostream& out_;
    TimelineFormat format_;
    std::size_t target_width_;
    TextBuffer buffer_;
    TextBuffer moment_;  // the start of a line at this time and frame
    double moment_time_ = 0;
    std::int64_t moment_frame_ = 0;
};

}  // namespace ts
