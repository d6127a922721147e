#include "session/effect_rows.h"

namespace ts::session {

std::string effect_json(const Effect& e) {
    // Written straight into one text: this runs for every effect a page is sent.
    std::string out;
    out.reserve(96 + e.target.size());
    out += "{\"seq\":";
    out += std::to_string(e.sequence);
    out += ",\"frame\":";
    out += std::to_string(e.frame);
    out += ",\"t\":";
    Value(e.time).append_json(out);
    out += ",\"kind\":";
    append_json_string(out, name(e.kind));
    out += ",\"target\":";
    append_json_string(out, e.target);
    out += ",\"payload\":{";
    for (std::size_t i = 0; i < e.payload.size(); ++i) {
        if (i) out += ',';
        append_json_string(out, e.payload[i].first);
        out += ':';
        e.payload[i].second.append_json(out);
    }
    out += "}}";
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

std::string EffectRows::fold_json() const {
    const Effect& e = rows_.back().last;
    return Value(ValueMap{{"from", static_cast<std::int64_t>(unsent_from_)},
                          {"seq", static_cast<std::int64_t>(e.sequence)},
                          {"frame", e.frame},
                          {"t", e.time}})
        .to_json();
}

EffectRows::Messages EffectRows::flush() {
    Messages out;
    if (unsent_from_ && !rows_.empty()) {
        out.push("fold", fold_json());
        sent_at_ = rows_.back().last.time;
    }
    unsent_from_ = 0;
    return out;
}

EffectRows::Messages EffectRows::add(const Effect& e, bool changed) {
    if (!rows_.empty()) {
        Row& last = rows_.back();
        const Effect& l = last.last;
        if (l.kind == e.kind && l.target == e.target && (l.frame == e.frame || !changed) && l.payload == e.payload) {
            last.last = e;
            ++last.count;
            if (!unsent_from_) unsent_from_ = e.sequence;
            if (e.time - sent_at_ >= kFoldEvery) return flush();
            return {};
        }
    }
    Messages out = flush();
    rows_.push_back({e, 1});
    if (rows_.size() > limit_) rows_.pop_front();
    sent_at_ = e.time;
    out.push("effect", effect_json(e));
    return out;
}

std::string EffectRows::json() const {
    std::string out = "[";
    for (const Row& r : rows_) {
        if (out.size() > 1) out += ',';
        std::string row = effect_json(r.last);
        if (r.count > 1) {
            row.pop_back();  // the closing brace
            row += ",\"count\":" + std::to_string(r.count) + "}";
        }
        out += row;
    }
    return out + "]";
}

void EffectRows::clear() {
    rows_.clear();
    unsent_from_ = 0;
    sent_at_ = 0;
}

}  // namespace ts::session
