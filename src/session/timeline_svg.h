#pragma once
// The timeline as a picture (SVG): one lane per target object in order of first
// appearance, a mark per effect shaped by its kind and labelled with its state, clip,
// sprite or text, game time along the axis with whole seconds marked, and inputs as
// vertical lines across every lane.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/trace.h"
#include "platform/value.h"

namespace ts::session {

// What a picture shows: the whole session or the current scene only (from its latest
// scene load on), at 120 px a second or fitted to a width (a narrow column: shorter lane
// names, labels only where marks are far enough apart to read them).
struct TimelineView {
    bool current_scene = false;
    double width = 0;  // CSS pixels; 0: not fitted
};

class TimelineSvg {
public:
    using View = TimelineView;

    // Keeps at most `limit` marks and `limit` inputs, dropping the oldest (a long session
    // shows its latest part); inputs before the oldest mark kept go with it.
    explicit TimelineSvg(std::size_t limit = 0) : limit_(limit) {}

    void effect(const Effect& e);
    // An input: `what` is its verb and argument ("click", "ad close", ...).
    void input(double time, std::string_view what, std::string_view target);
    // `end` extends the axis to at least that time.
    void write(std::ostream& out, const std::string& title, double end = 0, const View& view = {}) const;
    std::size_t marks() const { return marks_.size(); }
    std::size_t inputs() const { return inputs_.size(); }

private:
    struct Mark {
        double t;
        EffectKind kind;
        std::string target;
        std::string label;
        Value color;  // tint marks: the colour set
    };
    struct Input {
        double t;
        std::string label;
    };
    void trim();

    std::size_t limit_;
    std::deque<Mark> marks_;
    std::deque<Input> inputs_;
    // Counted from the session's start, so that trimming keeps where the scene began.
    std::uint64_t marks_dropped_ = 0, inputs_dropped_ = 0;
    std::uint64_t scene_mark_ = 0, scene_input_ = 0;  // the latest scene load's mark, the first input after it
};

}  // namespace ts::session
