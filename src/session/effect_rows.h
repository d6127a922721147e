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
//
// The rows keep their texts in a table (each text once) and their messages in buffers
// used again, so that once warm a row takes nothing from the heap.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/trace.h"
#include "session/text_table.h"

namespace ts::session {

// An effect as the stream and the history give it.
std::string effect_json(const Effect& e);
// The same, at the end of `out`.
void append_effect_json(std::string& out, const Effect& e);
// JSON texts as one JSON array.
std::string json_array(const std::deque<std::string>& items);

class EffectRows {
public:
    static constexpr double kFoldEvery = 1.0;  // game seconds between fold messages of one row

    explicit EffectRows(std::size_t limit);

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
        // The next message's text, emptied but with its room: written in place.
        std::string& next(const char* event) {
            Message& m = items[count++];
            m.event = event;
            m.data.clear();
            return m.data;
        }
        void clear() { count = 0; }
        Message* begin() { return items; }
        Message* end() { return items + count; }
        const Message& operator[](std::size_t i) const { return items[i]; }
        std::size_t size() const { return count; }
        bool empty() const { return count == 0; }
    };
    Messages add(const Effect& e, bool changed);
    // The fold not sent yet, if any: to go before a message that is not an effect.
    Messages flush();
    // The same into `out`, which they empty first: what a transport calls for every
    // effect, as its messages' texts keep their room.
    void add(const Effect& e, bool changed, Messages& out);
    void flush(Messages& out);

    // The latest rows, oldest first, as a JSON list; a row of more than one effect has
    // "count" and the time, frame and sequence number of the latest.
    std::string json() const;
    std::size_t size() const { return count_; }
    std::size_t kept_texts() const { return texts_.size(); }  // at most kTextsPerRow × limit + kTextsBeyond
    static constexpr std::size_t kTextsPerRow = 4, kTextsBeyond = 1024;
    void clear();

private:
    // An effect's text but its number, frame and time: `"kind":…,"target":…,"payload":{…}`.
    struct Row {
        std::uint64_t sequence = 0;
        std::int64_t frame = 0;
        double time = 0;
        std::uint64_t count = 1;
        std::uint32_t text = 0;
    };
    Row& row(std::size_t i) { return rows_[(first_ + i) % rows_.size()]; }
    const Row& row(std::size_t i) const { return rows_[(first_ + i) % rows_.size()]; }
    void push(const Effect& e);
    void fold_message(std::string& out) const;

    std::size_t limit_;
    std::vector<Row> rows_;  // a ring of limit_ rows: the oldest at first_
    std::size_t first_ = 0, count_ = 0;
    TextTable texts_;
    std::string scratch_;
    Effect last_;  // the latest row's latest effect, to tell a repeat
    EffectCopies copies_;
    std::uint64_t unsent_from_ = 0;  // first effect counted but not yet sent, or 0
    double sent_at_ = 0;             // game time of the last message about the last row
};

}  // namespace ts::session
