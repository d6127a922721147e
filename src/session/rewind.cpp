/*
 * Folds gathered effects into one running state and also stores the effects, each frame's time and
 * an occasional copy of the state, so that an earlier frame is rebuilt from the nearest copy
 * before it. keep() takes a batch and ends in frame_done(), which adds times and copies and calls
 * drop_oldest() once a limit is passed. dropped_ ties the parts together: a copy's effect count
 * less dropped_ is the place in effects_ where folding goes on. state_change_json() uses none of
 * this and compares two states for the page.
 */
#include "session/rewind.h"

#include <algorithm>
#include <optional>
#include <type_traits>

#include "session/delta_names.h"

namespace ts::session {

namespace {

std::size_t value_bytes(const Value& v) {
    std::size_t n = sizeof(Value);
    if (v.is_string()) n += v.as_string().capacity();
    else if (v.is_list())
        for (const auto& x : v.as_list()) n += value_bytes(x);
    else if (v.is_map())
        for (const auto& [k, x] : v.as_map()) n += k.capacity() + value_bytes(x);
    return n;
}

// What a payload member holds beyond its own size: a text's room, a list's.
template <class T>
std::size_t member_bytes(const T& m) {
    // A payload member of a new type that owns heap memory needs its own branch here, or it counts
    // as 0.
    if constexpr (std::is_same_v<T, std::string>) return m.capacity();
    else if constexpr (std::is_same_v<T, std::optional<std::string>>) return m ? m->capacity() : 0;
    else if constexpr (std::is_same_v<T, std::vector<std::int64_t>>) return m.capacity() * sizeof(std::int64_t);
    else return 0;
}

std::size_t effect_bytes(const Effect& e) {
    std::size_t n = sizeof(Effect) + e.target.capacity();
    payload::for_each_member(e.payload, [&](const auto&, const auto& m) { n += member_bytes(m); });
    return n;
}

// A state's objects with their paths, map nodes and the values they hold.
std::size_t snapshot_bytes(const StateSnapshot& s) {
    std::size_t n = sizeof(StateSnapshot);
    for (const auto& [path, st] : s.objects()) {
        n += 4 * sizeof(void*) + sizeof(std::string) + path.capacity() + sizeof(ObjectState) + st.clip.capacity();
        n += value_bytes(st.sprite) + value_bytes(st.color) + value_bytes(st.lightning_main) + value_bytes(st.lightning_glow) +
             value_bytes(st.scale);
        if (st.text) n += st.text->capacity();
        if (st.anim) n += st.anim->capacity();
    }
    return n;
}

}  // namespace

void Rewind::start(const Published& load) {
    scene_ = load.scene;
    load_ = load.effect;
    // The load effect is folded onto the seed and kept only in load_, so effects_ and the counts
    // in states_ start with the effect after it.
    state_ = load.scene->seed;
    state_.apply(load.effect);
    effects_.clear();
    dropped_ = 0;
    states_.clear();
    times_.clear();
    marks_.clear();
    first_frame_ = load.effect.frame;
    from_load_ = true;
    spacing_ = limits_.spacing;
}

void Rewind::keep(const Gathered& gathered, std::int64_t frame, double time) {
    for (const Published& p : gathered) {
        if (p.scene) {
            start(p);
            continue;
        }
        // Before the first scene load there is no state to fold onto, so such items are passed
        // over.
        if (!scene_) continue;
        if (!p.input.empty()) {
            marks_.push_back({p.effect.frame, p.effect.time, p.input, p.effect.target});
            continue;
        }
        state_.apply(p.effect);
        effects_.push_back(p.effect);
    }
    if (scene_) frame_done(frame, time);
}

void Rewind::frame_done(std::int64_t frame, double time) {
    const std::uint64_t counted = dropped_ + effects_.size();
    if (states_.empty()) {
        // The kept frames begin at the end of the frame the scene loaded in.
        first_frame_ = frame;
        times_.assign(1, time);
        states_.push_back({frame, counted, state_});
        state_bytes_ = snapshot_bytes(state_);
        return;
    }
    // A frame that has its time already gets no second one; the effects just gathered are in
    // effects_ and state_ by now.
    if (frame <= last_frame()) return;
    // Frames that ran without being kept one by one get their times from their neighbours.
    const std::int64_t from = last_frame() + 1;
    // With frame 10 kept at 1.0 s and frame 13 ending at 1.3 s, frames 11 and 12 get 1.1 and 1.2.
    // times_ must hold one entry a frame, as it is indexed by frame - first_frame_.
    const double t0 = times_.back();
    for (std::int64_t f = from; f < frame; ++f)
        times_.push_back(t0 + (time - t0) * static_cast<double>(f - from + 1) / static_cast<double>(frame - from + 1));
    times_.push_back(time);

    if (counted - states_.back().effects >= spacing_) {
        states_.push_back({frame, counted, state_});
        state_bytes_ = std::max(state_bytes_, snapshot_bytes(state_));
        // With 8 MiB for all states, a state of 1 MiB allows 8 of them, while one of 10,000 bytes
        // is held to limits_.states. Two are allowed however large they are.
        const std::size_t most = std::clamp<std::size_t>(limits_.state_bytes / std::max<std::size_t>(1, state_bytes_), 2, std::max<std::size_t>(2, limits_.states));
        if (states_.size() > most) {
            // Every other one goes; the first stays, where the kept frames begin.
            std::vector<Kept> thinned;
            // Of 9 states, 0, 2, 4, 6 and 8 stay. Of 10, number 9 stays as well: the distance to
            // the next state is measured from the last one.
            for (std::size_t i = 0; i < states_.size(); ++i)
                if (i % 2 == 0 || i + 1 == states_.size()) thinned.push_back(std::move(states_[i]));
            states_ = std::move(thinned);
            spacing_ *= 2;
        }
    }
    // A single frame may hold more effects than the limit: drop_oldest() then returns false and
    // ends the loop.
    while ((effects_.size() > limits_.effects || times_.size() > limits_.frames) && drop_oldest()) {
    }
}

bool Rewind::drop_oldest() {
    // The kept frames then begin at a kept state: one at the last frame when there is no other.
    if (states_.back().frame != last_frame()) states_.push_back({last_frame(), dropped_ + effects_.size(), state_});
    if (states_.size() < 2) return false;
    // Of 40 states the first 10 go and the eleventh becomes the new start; with 2 to 7 states just
    // one goes.
    const std::size_t k = std::max<std::size_t>(1, states_.size() / 4);
    const std::int64_t frame = states_[k].frame;
    const std::uint64_t effects = states_[k].effects;
    // The new first state has these effects folded in. Raising dropped_ with each one keeps the
    // counts in the later states valid.
    while (!effects_.empty() && dropped_ < effects) {
        effects_.pop_front();
        ++dropped_;
    }
    // The time of `frame` itself stays, now at the front, to match first_frame_ below.
    times_.erase(times_.begin(), times_.begin() + (frame - first_frame_));
    while (!marks_.empty() && marks_.front().frame <= frame) marks_.pop_front();
    states_.erase(states_.begin(), states_.begin() + static_cast<std::ptrdiff_t>(k));
    first_frame_ = frame;
    from_load_ = false;
    return true;
}

double Rewind::time_of(std::int64_t frame) const {
    if (times_.empty()) return 0;
    frame = std::clamp(frame, first_frame_, last_frame());
    return times_[static_cast<std::size_t>(frame - first_frame_)];
}

StateSnapshot Rewind::state_at(std::int64_t frame) const {
    if (states_.empty()) return state_;
    frame = std::clamp(frame, first_frame_, last_frame());
    auto it = std::upper_bound(states_.begin(), states_.end(), frame, [](std::int64_t f, const Kept& k) { return f < k.frame; });
    // The clamp and the first state at first_frame_ guarantee a state before `it`. With states at
    // frames 0, 40 and 90, frame 60 starts from the one at 40; if that counts 300 effects and 200
    // were dropped, folding goes on at effects_[100].
    const Kept& from = *std::prev(it);
    StateSnapshot s = from.state;
    for (std::size_t i = static_cast<std::size_t>(from.effects - dropped_); i < effects_.size() && effects_[i].frame <= frame; ++i)
        s.apply(effects_[i]);
    return s;
}

std::size_t Rewind::bytes() const {
    // Each state counts as the largest estimated since the load, so their share errs on the high
    // side.
    std::size_t n = sizeof(Rewind) + states_.size() * state_bytes_ + times_.size() * sizeof(double) + effect_bytes(load_);
    for (const auto& e : effects_) n += effect_bytes(e);
    for (const auto& m : marks_) n += sizeof(Mark) + m.input.capacity() + m.target.capacity();
    return n;
}

std::string state_change_json(const Value& shown, const Value& now) {
    // objects_of returns a reference, so the empty map has to outlive the lambda's call.
    static const ValueMap kNone;
    auto objects_of = [](const Value& v) -> const ValueMap& {
        const Value* o = v.is_map() ? v.find(names::objects) : nullptr;
        return o && o->is_map() ? o->as_map() : kNone;
    };
    const ValueMap& before = objects_of(shown);
    const ValueMap& after = objects_of(now);
    // Both in path order, as a state gives them.
    ValueMap changed;
    std::size_t i = 0, j = 0;
    while (i < before.size() || j < after.size()) {
        // One pass over two sorted lists: with a and b shown and b and c now, a becomes null, b
        // goes in only if it differs, and c goes in whole. Unsorted input would report objects as
        // gone that are still there.
        if (j == after.size() || (i < before.size() && before[i].first < after[j].first)) {
            changed.emplace_back(before[i++].first, Value());
        } else if (i == before.size() || after[j].first < before[i].first) {
            changed.push_back(after[j++]);
        } else {
            if (!(before[i].second == after[j].second)) changed.push_back(after[j]);
            ++i, ++j;
        }
    }
    ValueMap out;
    if (now.is_map())
        for (const auto& [k, v] : now.as_map())
            if (k != names::objects) out.emplace_back(k, v);
    out.emplace_back(names::objects, std::move(changed));
    return Value(std::move(out)).to_json();
}

}  // namespace ts::session
