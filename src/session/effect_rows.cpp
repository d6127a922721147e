/*
 * Folds runs of identical effects into rows and makes the stream messages that report them. add()
 * compares each effect with last_: a repeat updates the newest row and waits under unsent_from_,
 * while a different effect first flushes that wait, then takes a row and is sent at once. json()
 * writes the same rows out again from the ring and the text table.
 */
#include "session/effect_rows.h"

namespace ts::session {

namespace {

// `"kind":…,"target":…,"payload":{…}`: what an effect's text holds besides its moment.
void append_effect_text(std::string& out, const Effect& e) {
    out += "\"kind\":";
    append_json_string(out, name(e.kind));
    out += ",\"target\":";
    append_json_string(out, e.target);
    out += ",\"payload\":";
    payload::append_json(out, e.payload);
}

// Leaves the object open after a comma: the caller must add at least one more member and the
// closing brace.
void append_moment(std::string& out, std::uint64_t sequence, std::int64_t frame, double time) {
    out += "{\"seq\":";
    append_json_number(out, static_cast<std::int64_t>(sequence));
    out += ",\"frame\":";
    append_json_number(out, frame);
    out += ",\"t\":";
    append_json_number(out, time);
    out += ',';
}

}  // namespace

void append_effect_json(std::string& out, const Effect& e) {
    append_moment(out, e.sequence, e.frame, e.time);
    append_effect_text(out, e);
    out += '}';
}

std::string effect_json(const Effect& e) {
    std::string out;
    out.reserve(96 + e.target.size());
    append_effect_json(out, e);
    return out;
}

std::string json_array(const std::deque<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += ',';
        out += items[i];
    }
    return out + "]";
}

EffectRows::EffectRows(std::size_t limit) : limit_(limit), rows_(limit) {}

// Needs at least one row, since count_ - 1 would wrap at zero; flush() checks this first.
void EffectRows::fold_message(std::string& out) const {
    const Row& r = row(count_ - 1);
    out += "{\"from\":";
    append_json_number(out, static_cast<std::int64_t>(unsent_from_));
    out += ",\"seq\":";
    append_json_number(out, static_cast<std::int64_t>(r.sequence));
    out += ",\"frame\":";
    append_json_number(out, r.frame);
    out += ",\"t\":";
    append_json_number(out, r.time);
    out += '}';
}

void EffectRows::flush(Messages& out) {
    out.clear();
    if (unsent_from_ && count_ > 0) {
        fold_message(out.next("fold"));
        sent_at_ = row(count_ - 1).time;
    }
    unsent_from_ = 0;
}

// Needs a limit above zero. A full ring gives up its oldest row by moving first_: with a limit of
// 3 and first_ at 0, first_ becomes 1 and count_ 2, so the new row lands on index (1 + 2) % 3 = 0,
// the one just given up.
void EffectRows::push(const Effect& e) {
    if (count_ == limit_) {
        first_ = (first_ + 1) % rows_.size();
        --count_;
    }
    scratch_.clear();
    append_effect_text(scratch_, e);
    // The table grows with every text it has not seen; past its bound it keeps only the rows' texts.
    if (texts_.size() >= kTextsPerRow * limit_ + kTextsBeyond) {
        // Runs after the oldest row is dropped and before the new text is interned, so the table
        // is compacted for the surviving rows and the new id comes from the compacted table. With
        // a limit of 100 this happens at 1424 texts.
        std::vector<std::uint32_t*> ids;
        ids.reserve(count_);
        for (std::size_t i = 0; i < count_; ++i) ids.push_back(&row(i).text);
        texts_.compact(ids);
    }
    Row& r = row(count_++);
    r = {e.sequence, e.frame, e.time, 1, texts_.intern(scratch_)};
    copies_.copy(last_, e);
}

void EffectRows::add(const Effect& e, bool changed, Messages& out) {
    out.clear();
    // Also guards last_, which clear() leaves holding the effect from before.
    if (count_ > 0) {
        const Effect& l = last_;
        if (l.kind == e.kind && l.target == e.target && (l.frame == e.frame || !changed) && l.payload == e.payload) {
            Row& last = row(count_ - 1);
            last.sequence = e.sequence;
            last.frame = e.frame;
            last.time = e.time;
            ++last.count;
            copies_.copy(last_, e);
            // Keeps the first waiting number while later repeats move the row on. If a row is sent
            // as number 10 at 5.0 s and repeats come as 11 at 5.5 s and 12 at 6.0 s, the third
            // effect sends a fold from 11 to 12.
            if (!unsent_from_) unsent_from_ = e.sequence;
            if (e.time - sent_at_ >= kFoldEvery) flush(out);
            return;
        }
    }
    // Must come before push(): the fold is read from the newest row, which is still the old one
    // here. It also empties `out`, so the effect message follows the fold.
    flush(out);
    // With a limit of zero no row is kept, so no effect counts as a repeat and each is sent.
    if (limit_ > 0) push(e);
    sent_at_ = e.time;
    append_effect_json(out.next("effect"), e);
}

EffectRows::Messages EffectRows::add(const Effect& e, bool changed) {
    Messages out;
    add(e, changed, out);
    return out;
}

EffectRows::Messages EffectRows::flush() {
    Messages out;
    flush(out);
    return out;
}

std::string EffectRows::json() const {
    std::string out = "[";
    for (std::size_t i = 0; i < count_; ++i) {
        const Row& r = row(i);
        if (i) out += ',';
        append_moment(out, r.sequence, r.frame, r.time);
        out += texts_[r.text];
        if (r.count > 1) {
            out += ",\"count\":";
            append_json_number(out, static_cast<std::int64_t>(r.count));
        }
        out += '}';
    }
    return out + "]";
}

// The text table keeps its texts; those no row uses go at the next compaction.
void EffectRows::clear() {
    first_ = count_ = 0;
    unsent_from_ = 0;
    sent_at_ = 0;
}

}  // namespace ts::session
