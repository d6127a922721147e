#pragma once
// The effects a page's timeline lists, as rows: an effect identical to the row before it
// (kind, target, payload) is counted on that row instead of making one, when it falls in
// the same frame or changes nothing the page shows. A per-frame call that re-hides a
// hidden object is then one row with a count, not a row (and a stream message) a frame.
//
// The stream sends a new row as an effect message and the counting as a fold message
// ({"from", "seq", "t", "frame"}: the effects from..seq were counted on the last row), at
// most once a second of game time for one row and always before the next message, so a
// page sees every sequence number once, in order.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "platform/trace.h"

namespace ts::session {

// An effect as the stream and the history give it.
std::string effect_json(const Effect& e);
// JSON texts as one JSON array.
std::string json_array(const std::deque<std::string>& items);

class EffectRows {
public:
    static constexpr double kFoldEvery = 1.0;  // game seconds between fold messages of one row

    explicit EffectRows(std::size_t limit) : limit_(limit) {}

    // Takes the next effect; `changed` is what the state fold said of it. Returns the
    // stream messages it makes, as [event, JSON] in order: at most a fold and an effect.
    struct Message {
        const char* event;
        std::string data;
    };
    struct Messages {
        Message items[2];
        std::size_t count = 0;
        void push(const char* event, std::string data) { items[count++] = {event, std::move(data)}; }
        Message* begin() { return items; }
        Message* end() { return items + count; }
        const Message& operator[](std::size_t i) const { return items[i]; }
        std::size_t size() const { return count; }
        bool empty() const { return count == 0; }
    };
    Messages add(const Effect& e, bool changed);
    // The fold not sent yet, if any: to go before a message that is not an effect.
    Messages flush();

    // The latest rows, oldest first, as a JSON list; a row of more than one effect has
    // "count" and the time, frame and sequence number of the latest.
    std::string json() const;
    std::size_t size() const { return rows_.size(); }
    void clear();

private:
    struct Row {
        Effect last;
        std::uint64_t count = 1;
    };
    std::string fold_json() const;

    std::size_t limit_;
    std::deque<Row> rows_;
    std::uint64_t unsent_from_ = 0;  // first effect counted but not yet sent, or 0
    double sent_at_ = 0;             // game time of the last message about the last row
};

}  // namespace ts::session
