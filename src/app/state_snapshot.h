#pragma once
// The state a page shows, folded from the effect trace: shown flags, sprites, tints,
// texts, button flags, playing states and sounds, particles, lightning colours, bloom,
// slider values, objects made at run time and the advertisement on screen.
//
// A snapshot is seeded from a scene when it loads (its objects' own flags and the
// elements' field values), then every effect is applied in trace order. It knows the
// engine's elements but no game component, and reads nothing but the trace after the
// seed, so a copy can live away from the engine thread.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/trace.h"
#include "platform/value.h"

namespace ts {
class Engine;
}

namespace ts::app {

struct ObjectState {
    bool shown = true;   // own flag
    bool created = false;  // made at run time, not in the scene file
    // Image
    bool has_image = false;
    Value sprite;  // name or null
    Value color;   // [r, g, b, a]
    bool catches = true;
    // Text
    std::optional<std::string> text;
    // Button
    bool has_button = false;
    bool enabled = true;
    bool interactable = true;
    // AnimationPlayer: the state playing and when it started
    std::optional<std::string> anim;
    double anim_since = 0;
    // SoundSource
    bool has_sound = false;
    std::string clip;
    double volume = 1, pitch = 1, blend = 0;
    bool loop = false;
    bool sounding = false;  // from play until stop, clip change or leaving the active hierarchy
    double sound_since = 0;
    // ParticleEmitter
    bool has_particles = false;
    bool emitting = false;
    double particles_since = 0;
    double lifetime = 5, speed = 1;
    // LightningEffect
    Value lightning_main, lightning_glow;
    // PostProcessVolume
    bool has_volume = false;
    bool has_bloom = false;
    bool bloom = false;
    // Slider
    std::optional<double> slider;
    // SpriteRenderer
    std::optional<std::int64_t> order;
    Value scale;  // [x, y, z] once set at run time
};

class StateSnapshot {
public:
    // The state of the engine's active scene (and the objects kept across loads) as it
    // stands: meant for the moment the scene loads, before its creation hooks.
    static StateSnapshot seed(Engine& engine);

    // Whether the effect changed what the page shows (a call that sets a flag to the value
    // it has, or hides a hidden object, changes nothing).
    bool apply(const Effect& e);

    // As JSON-ready value; `now` decides whether a non-looping sound still sounds.
    Value to_value(double now) const;

    const std::string& scene() const { return scene_; }
    const ObjectState* find(std::string_view path) const;
    bool active(std::string_view path) const;  // the object and all its ancestors shown
    bool sounding(std::string_view path, double now) const;
    // The advertisement on screen: its unit, or nothing.
    const std::optional<std::string>& ad() const { return ad_; }
    std::uint64_t sequence() const { return sequence_; }
    const std::map<std::string, ObjectState, std::less<>>& objects() const { return objects_; }

private:
    ObjectState& at(const std::string& path);
    void left_active(const std::string& path);  // the object and its subtree left the active hierarchy
    void erase_subtree(const std::string& path);

    std::string scene_;
    std::map<std::string, ObjectState, std::less<>> objects_;
    std::unordered_map<std::string, double> clip_lengths_;
    std::optional<std::string> ad_;
    double ad_since_ = 0;
    int frame_rate_ = -1;
    bool quit_ = false;
    std::uint64_t sequence_ = 0;  // the last effect applied
};

// A trace subscriber that keeps the current state of an engine: it seeds itself again
// at each scene load.
class LiveState {
public:
    explicit LiveState(Engine& engine);
    ~LiveState();
    LiveState(const LiveState&) = delete;
    LiveState& operator=(const LiveState&) = delete;
    const StateSnapshot& state() const { return state_; }

private:
    Engine& engine_;
    int sink_;
    StateSnapshot state_;
};

}  // namespace ts::app
