#pragma once
// Animation player: plays a named state from its start. The states it declares carry
// a stand-in motion for the page and optional moments: bound calls at a time into the
// state, fired on game time while that state plays on a player that stays active.
// Playing another state, or hiding the player, drops the moments not yet reached.
#include <vector>

#include "platform/binder.h"

namespace ts {

struct AnimationMoment {
    double at = 0;  // seconds into the state
    EventList calls;
};

struct AnimationState {
    std::string name;
    Value motion;  // stand-in motion for the page ({"kind": "blink", "duration": 0.5, ...})
    std::vector<AnimationMoment> moments;
    // The moments' indices in time order, ties in their authored order: made with the
    // states (or when first needed), not at every play.
    std::vector<std::size_t> moment_order;
};

using AnimationStates = std::vector<AnimationState>;

template <>
struct FieldTraits<AnimationStates> {
    static std::string kind() { return "states"; }
    static void assign(AnimationStates& f, const Value& v, Resolver& r);
    static Value read(const AnimationStates& f);
};

class AnimationPlayer : public Component {
    TS_COMPONENT(AnimationPlayer)
public:
    AnimationStates states;

    // Records the state even when it is not declared (with a warning naming both).
    void play(std::string_view state);
    const std::string& current_state() const;
    const AnimationState* find_state(std::string_view name) const;
    void on_disable() override { ++play_; }

    void Play(std::string_view state) { play(state); }

private:
    Sequence run_moments(std::uint64_t play, std::size_t state_index);
    const std::vector<std::size_t>& moment_order(std::size_t state_index);
    // The state playing: a declared one by its place (no copy of its name), else its name.
    std::size_t current_ = kNone;
    std::string undeclared_;
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::uint64_t play_ = 0;
};

}  // namespace ts
