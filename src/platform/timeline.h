#pragma once
// The timeline of a run: effects (and the inputs that caused them) as text aligned for
// reading, or as JSON lines (docs/timeline.md).
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/trace.h"
#include "platform/value.h"

namespace ts {

enum class TimelineFormat { Text, Jsonl };

// One JSON object: {"t":0.300,"frame":36,"kind":"anim","target":"Canvas/LED","state":"Blink"}.
std::string timeline_json(double time, std::int64_t frame, std::string_view kind, std::string_view target, const ValueMap& payload);
// A value as the timeline writes it: JSON, with numbers to 7 significant digits.
std::string timeline_value(const Value& v);

class TimelinePrinter {
public:
    // `target_width` aligns the text format's target column (the longest path expected).
    TimelinePrinter(std::ostream& out, TimelineFormat format, std::size_t target_width = 24);

    void header();  // the text format's column names; nothing for JSON lines
    void effect(const Effect& e);
    void input(double time, std::int64_t frame, std::string_view target, const ValueMap& payload);

private:
    void line(double time, std::int64_t frame, std::string_view kind, std::string_view target, const ValueMap& payload);
    std::ostream& out_;
    TimelineFormat format_;
    std::size_t target_width_;
};

}  // namespace ts
