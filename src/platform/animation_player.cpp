/*
 * Turns a scene's list of states into AnimationState records and runs the timed calls of the state
 * being played. assign() reads and checks the declarations and sorts the moments' indices; play()
 * then finds the state by name and starts run_moments(), a sequence that waits from one moment to
 * the next. The two are tied by play_, a counter that play() and on_disable() raise: a sequence
 * carries the number it was started with and ends once the two differ.
 */
#include "platform/animation_player.h"

#include <algorithm>

#include "platform/engine.h"

namespace ts {

namespace {
// The name of a moments run, made in one text per engine.
struct MomentRunName {
    std::string text;
};

void order_moments(AnimationState& st) {
    // Sorts indices and leaves the moments themselves in authored order: times 2, 0.5, 0.5 give
    // the order 1, 2, 0.
    st.moment_order.resize(st.moments.size());
    for (std::size_t i = 0; i < st.moment_order.size(); ++i) st.moment_order[i] = i;
    std::stable_sort(st.moment_order.begin(), st.moment_order.end(),
                     [&](std::size_t a, std::size_t b) { return st.moments[a].at < st.moments[b].at; });
}
}  // namespace

void FieldTraits<AnimationStates>::assign(AnimationStates& f, const Value& v, Resolver& r) {
    // Null leaves the list empty. When a later entry throws, the states read before it stay in the
    // list.
    f.clear();
    if (v.is_null()) return;
    if (!v.is_list()) throw BindError("expected a list of states");
    for (std::size_t i = 0; i < v.as_list().size(); ++i) {
        const Value& s = v.as_list()[i];
        const std::string at = "[" + std::to_string(i) + "]";
        AnimationState st;
        if (s.is_string()) {
            // A bare text declares a state without motion or moments.
            st.name = s.as_string();
        } else {
            const Value* name = s.find("name");
            if (!s.is_map() || !name || !name->is_string()) throw BindError(at + ": a state needs a \"name\" text");
            st.name = name->as_string();
            for (const auto& [k, val] : s.as_map()) {
                if (k == "name") continue;
                if (k == "motion") {
                    if (!val.is_map()) throw BindError(at + ".motion: expected an object");
                    st.motion = val;
                } else if (k == "moments") {
                    if (!val.is_list()) throw BindError(at + ".moments: expected a list");
                    for (std::size_t j = 0; j < val.as_list().size(); ++j) {
                        const Value& m = val.as_list()[j];
                        const std::string mat = at + ".moments[" + std::to_string(j) + "]";
                        const Value* when = m.find("at");
                        // Times below 0 are refused, so that with the sorted order no wait in
                        // run_moments() is negative.
                        if (!m.is_map() || !when || !when->is_number() || when->as_number() < 0)
                            throw BindError(mat + ": a moment needs \"at\", seconds (0 or more)");
                        // What remains of the moment without "at" is one call in the form that an
                        // event list takes, so it is wrapped in a list of one entry.
                        ValueMap call;
                        for (const auto& [mk, mv] : m.as_map())
                            if (mk != "at") call.emplace_back(mk, mv);
                        AnimationMoment moment;
                        moment.at = when->as_number();
                        try {
                            FieldTraits<EventList>::assign(moment.calls, ValueList{Value(std::move(call))}, r);
                        } catch (const BindError& e) {
                            std::string what = e.what();
                            // The index "[0]" belongs to the wrapping list, not to the scene's
                            // text; without it the message goes on straight from a place such as
                            // "[1].moments[2]".
                            if (what.rfind("[0]", 0) == 0) what = what.substr(3);
                            throw BindError(mat + what);
                        }
                        st.moments.push_back(std::move(moment));
                    }
                } else {
                    throw BindError(at + ": unknown key \"" + k + "\"");
                }
            }
        }
        // find_state() returns the first match, so a second state of the same name could not be
        // reached.
        for (const auto& prev : f)
            if (prev.name == st.name) throw BindError(at + ": state \"" + st.name + "\" is declared twice");
        order_moments(st);
        f.push_back(std::move(st));
    }
}

// Gives the name and, when there is one, the motion; moments are not part of the result. A state
// declared as bare text comes back as an object.
Value FieldTraits<AnimationStates>::read(const AnimationStates& f) {
    ValueList out;
    for (const auto& s : f) {
        ValueMap m{{"name", s.name}};
        if (!s.motion.is_null()) m.emplace_back("motion", s.motion);
        out.push_back(std::move(m));
    }
    return out;
}

void AnimationPlayer::bind(Binder<AnimationPlayer>& b) {
    TS_FIELD(b, states);
    TS_OPERATION(b, Play);
}
TS_REGISTER_COMPONENT(AnimationPlayer)

const AnimationState* AnimationPlayer::find_state(std::string_view name) const {
    for (const auto& s : states)
        if (s.name == name) return &s;
    return nullptr;
}

const std::string& AnimationPlayer::current_state() const {
    // kNone is the largest index, so it fails the range test and the undeclared name is returned.
    return current_ < states.size() ? states[current_].name : undeclared_;
}

void AnimationPlayer::play(std::string_view state) {
    engine().record<EffectKind::Anim>(object(), state);
    // Raised before the lookup, so that playing an undeclared state also ends the moments of the
    // previous one.
    ++play_;
    const AnimationState* st = find_state(state);
    if (!st) {
        current_ = kNone;
        undeclared_.assign(state);
        log_warn("animation player " + object().path() + " has no state \"" + std::string(state) + "\"");
        return;
    }
    // find_state() points into `states`, so the difference is the state's index.
    current_ = static_cast<std::size_t>(st - states.data());
    // An inactive player still changes its current state, but its moments are not started.
    if (!st->moments.empty() && active()) {
        // The text is kept per engine and overwritten by the next play that has moments, so its
        // content holds no longer than that.
        std::string& name = engine().statics<MomentRunName>().text;
        name.assign("moments of ").append(st->name);
        start_sequence(name, run_moments(play_, current_));
    }
}

const std::vector<std::size_t>& AnimationPlayer::moment_order(std::size_t state_index) {
    AnimationState& st = states[state_index];
    // An order of matching length is taken as current; this builds it for states that were filled
    // in without assign().
    if (st.moment_order.size() != st.moments.size()) order_moments(st);
    return st.moment_order;
}

Sequence AnimationPlayer::run_moments(std::uint64_t play, std::size_t state_index) {
    double elapsed = 0;
    bool first = true;
    // The order is looked up again after every wait: nothing of the player is held across one.
    for (std::size_t k = 0; k < moment_order(state_index).size(); ++k) {
        const std::size_t i = moment_order(state_index)[k];
        const double at = states[state_index].moments[i].at;
        // Even a moment at 0 fires in a later frame, never inside play().
        if (first || at > elapsed) {
            first = false;
            // Waits for the difference, not the full time: moments at 0.5, 0.5 and 2 wait 0.5,
            // then not at all, then 1.5.
            co_await wait_seconds(at - elapsed);
            elapsed = at;
        }
        // Tested before each moment, also between two at the same time, because the call just made
        // may itself have played another state or disabled the player.
        if (play != play_) co_return;  // another state was played
        states[state_index].moments[i].calls.invoke();
    }
}

}  // namespace ts
