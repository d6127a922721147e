#pragma once
// The timeline as a picture (SVG): one lane per target object in order of first
// appearance, a mark per effect shaped by its kind and labelled with its state, clip,
// sprite or text, game time along the axis with whole seconds marked, and inputs as
// vertical lines across every lane.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/trace.h"
#include "platform/value.h"
#include "session/text_table.h"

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
    // shows its latest part); inputs before the oldest mark kept go with it. Its texts
    // (lane names, labels) are kept once each, so that once warm a mark takes nothing
    // from the heap.
    explicit TimelineSvg(std::size_t limit = 0) : limit_(limit), marks_(limit), inputs_(limit) {}

    void effect(const Effect& e);
    // An input: `what` is its verb and argument ("click", "ad close", ...).
    void input(double time, std::string_view what, std::string_view target);
    // `end` extends the axis to at least that time.
    void write(std::ostream& out, const std::string& title, double end = 0, const View& view = {}) const;
    std::size_t marks() const { return marks_.size(); }
    std::size_t inputs() const { return inputs_.size(); }
    // The texts kept: at most kTextsPerItem × limit + kTextsBeyond with a limit.
    std::size_t kept_texts() const { return texts_.size(); }
    static constexpr std::size_t kTextsPerItem = 8, kTextsBeyond = 1024;

private:
    // The latest items, oldest first: `limit` at most, in room made once; all of them
    // when the limit is 0.
    template <class T>
    class Ring {
    public:
        explicit Ring(std::size_t limit) : limit_(limit), items_(limit) {}
        std::size_t size() const { return count_; }
        bool empty() const { return count_ == 0; }
        bool full() const { return limit_ && count_ == limit_; }
        T& operator[](std::size_t i) { return items_[(first_ + i) % items_.size()]; }
        const T& operator[](std::size_t i) const { return items_[(first_ + i) % items_.size()]; }
        const T& front() const { return (*this)[0]; }
        void pop_front() {
            first_ = (first_ + 1) % items_.size();
            --count_;
        }
        void push_back(const T& item) {
            if (count_ == items_.size()) grow();
            (*this)[count_++] = item;
        }

    private:
        void grow() {
            std::vector<T> bigger(std::max<std::size_t>(64, items_.size() * 2));
            for (std::size_t i = 0; i < count_; ++i) bigger[i] = (*this)[i];
            items_ = std::move(bigger);
            first_ = 0;
        }
        std::size_t limit_;
        std::vector<T> items_;
        std::size_t first_ = 0, count_ = 0;
    };
    struct Mark {
        double t = 0;
        EffectKind kind{};
        std::uint32_t target = 0, label = 0;  // texts_
        std::optional<Color> color;  // tint marks: the colour set
    };
    struct Input {
        double t = 0;
        std::uint32_t label = 0;
    };
    void drop_input();
    // Past its bound the text table keeps only what the marks and inputs still name.
    void compact_texts();

    std::size_t limit_;
    Ring<Mark> marks_;
    Ring<Input> inputs_;
    TextTable texts_;
    std::string label_;  // the label being made, kept for its room
    // Counted from the session's start, so that trimming keeps where the scene began.
    std::uint64_t marks_dropped_ = 0, inputs_dropped_ = 0;
    std::uint64_t scene_mark_ = 0, scene_input_ = 0;  // the latest scene load's mark, the first input after it
};

}  // namespace ts::session
