#pragma once
// The state a page shows, folded from the effect trace: shown flags, sprites, tints,
// texts, button flags, playing states and sounds, particles, lightning colours, bloom,
// slider values, objects made at run time and the advertisement on screen.
//
// A snapshot is seeded from a scene when it loads (its objects' own flags and the
// elements' field values), then every effect is applied in trace order. It knows the
// engine's elements but no game component, and reads nothing but the trace after the
// seed, so a copy can live away from the engine thread.
//
// It is the one place where effects become what is drawn and heard: besides the whole
// state (for a page that joins) it gathers what the effects since the last delta changed
// (take_delta), which is all a page that follows needs. The rules of the active
// hierarchy live here too: an object leaving it silences the sounds and stops the
// particles under it, and a sound played on an inactive object does not sound.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/trace.h"
#include "platform/value.h"

namespace ts {
class Engine;
}

namespace ts::session {

// A text that may be absent and keeps its room while absent: the fold sets, clears and
// copies the texts of every object again and again, and they then take nothing from the
// heap once they have grown to their length. Read as a std::optional<std::string> is.
class OptionalText {
public:
    OptionalText() = default;
    explicit operator bool() const { return set_; }
    bool has_value() const { return set_; }
    const std::string& operator*() const { return text_; }
    const std::string* operator->() const { return &text_; }
    OptionalText& operator=(std::string_view text) {
        text_.assign(text);
        set_ = true;
        return *this;
    }
    void reset() {
        text_.clear();
        set_ = false;
    }
    friend bool operator==(const OptionalText& a, const OptionalText& b) { return a.set_ == b.set_ && a.text_ == b.text_; }

private:
    std::string text_;
    bool set_ = false;
};

struct ObjectState {
    bool shown = true;   // own flag
    bool created = false;  // made at run time, not in the scene file
    // Image
    bool has_image = false;
    Value sprite;  // name or null
    Value color;   // [r, g, b, a]
    bool catches = true;
    // Text
    OptionalText text;
    // Button
    bool has_button = false;
    bool enabled = true;
    bool interactable = true;
    // AnimationPlayer: the state playing and when it started
    OptionalText anim;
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

    // The fold's own: what changed of the object since the last delta (StateSnapshot's bits).
    std::uint32_t unsent = 0;
};

// What a frame changed of one object: only the members that changed, with their values
// at the end of the frame. Three are starts as well as values: `anim` (the state began
// again, its motion starts over), a sound's `playing` (true: it starts now, at `since`;
// false: it stops) and the particles' `playing` (true: they burst; false: they stop).
struct SoundDelta {
    std::optional<std::string> clip;
    std::optional<double> volume, pitch, blend;
    std::optional<bool> loop;
    std::optional<bool> playing;  // with `since`
    double since = 0;
};

struct ParticlesDelta {
    std::optional<bool> playing;  // with `since`
    double since = 0;
    std::optional<double> lifetime, speed;
};

struct AnimDelta {
    std::string state;
    double since = 0;
};

struct LightningDelta {
    Value main, glow;
};

struct ObjectDelta {
    std::string path;
    // Made at run time in this frame: the members hold its whole state. In a whole
    // state (StateSnapshot::to_value), made at run time at all.
    bool created = false;
    std::optional<bool> shown;  // own flag
    std::optional<Value> sprite;  // name or null
    std::optional<Value> color;   // [r, g, b, a]
    std::optional<bool> catches;
    std::optional<std::string> text;
    std::optional<bool> enabled, interactable;
    std::optional<AnimDelta> anim;
    std::optional<SoundDelta> sound;
    std::optional<ParticlesDelta> particles;
    std::optional<LightningDelta> lightning;
    std::optional<bool> bloom;
    std::optional<double> slider;
    std::optional<std::int64_t> order;
    std::optional<Value> scale;  // [x, y, z]

    bool empty() const;
    Value to_value() const;  // the members that are set, under the names of the state
};

struct AdOnScreen {
    std::string unit;
    double since = 0;
};

// What the effects from..seq changed of what a page shows; a page applies `gone` first,
// then `objects` in order.
struct FrameDelta {
    std::uint64_t from = 0, seq = 0;
    double time = 0;
    std::int64_t frame = 0;
    std::vector<std::string> gone;     // destroyed, each with everything under it
    std::vector<ObjectDelta> objects;  // in path order
    bool ad_changed = false;
    std::optional<AdOnScreen> ad;  // when ad_changed: what is on screen now
    std::optional<bool> bloom;     // the stage's bloom (any volume's), when it changed
    std::optional<int> frame_rate;
    bool quit = false;  // the application quit in these effects

    bool empty() const;
    // {"from", "seq", "t", "frame"} and whichever of "gone", "objects" ({PATH: {...}}),
    // "ad", "bloom", "frameRate", "quit" hold something.
    std::string to_json() const;
};

class StateSnapshot {
public:
    StateSnapshot() = default;
    // A copy is the state alone: what a snapshot keeps to reuse (its spare room) stays its own.
    StateSnapshot(const StateSnapshot& other) { *this = other; }
    StateSnapshot& operator=(const StateSnapshot& other);
    StateSnapshot(StateSnapshot&&) = default;
    StateSnapshot& operator=(StateSnapshot&&) = default;

    // The state of the engine's active scene (and the objects kept across loads) as it
    // stands: meant for the moment the scene loads, before its creation hooks.
    static StateSnapshot seed(Engine& engine);

    // Whether the effect changed what the page shows (a call that sets a flag to the value
    // it has, or hides a hidden object, changes nothing).
    bool apply(const Effect& e);

    // As JSON-ready value; `now` decides whether a non-looping sound still sounds.
    Value to_value(double now) const;

    // What the effects applied since the last delta that held anything changed, at game
    // time `time` of frame `frame`; empty when they changed nothing shown, and then the
    // next delta covers them too.
    FrameDelta take_delta(double time, std::int64_t frame);
    // The same delta as its JSON text (FrameDelta::to_json) at the end of `out`, written
    // straight from the state; false, writing nothing, when it is empty. What a transport
    // calls every frame: once warm it takes nothing from the heap.
    bool take_delta_json(std::string& out, double time, std::int64_t frame);

    const std::string& scene() const { return scene_; }
    const ObjectState* find(std::string_view path) const;
    bool active(std::string_view path) const;  // the object and all its ancestors shown
    bool sounding(std::string_view path, double now) const;
    // The advertisement on screen: its unit, or nothing.
    const std::optional<std::string>& ad() const { return ad_; }
    bool bloom_on() const;  // any post-process volume's bloom
    std::uint64_t sequence() const { return sequence_; }
    const std::map<std::string, ObjectState, std::less<>>& objects() const { return objects_; }

private:
    using Objects = std::map<std::string, ObjectState, std::less<>>;
    // What changed of an object since the last delta.
    enum Changed : std::uint32_t {
        kShown = 1u << 0,
        kSprite = 1u << 1,
        kColor = 1u << 2,
        kCatches = 1u << 3,
        kText = 1u << 4,
        kEnabled = 1u << 5,
        kInteractable = 1u << 6,
        kAnim = 1u << 7,
        kClip = 1u << 8,
        kVolume = 1u << 9,
        kPitch = 1u << 10,
        kBlend = 1u << 11,
        kSounding = 1u << 12,  // started or stopped
        kEmitting = 1u << 13,  // burst or stopped
        kLifetime = 1u << 14,
        kSpeed = 1u << 15,
        kLightning = 1u << 16,
        kBloom = 1u << 17,
        kSlider = 1u << 18,
        kOrder = 1u << 19,
        kScale = 1u << 20,
        kLoop = 1u << 21,
        kCreated = 1u << 22,  // the whole object
        kAll = kCreated - 1,
        kImage = kSprite | kColor | kCatches,
        kButton = kEnabled | kInteractable,
        kSound = kClip | kVolume | kPitch | kBlend | kSounding | kLoop,
        kParticles = kEmitting | kLifetime | kSpeed,
    };
    // Which members of `st` a delta shows for `changed` (the Changed bits of the members
    // that are there; kCreated for an object made in the frame): an image's tint and
    // catching, a source's sound and so on only once the object is known to have one.
    // `whole`: every member the state shows, as a page that has none of it needs.
    static std::uint32_t shown_members(const ObjectState& st, std::uint32_t changed, bool whole);
    ObjectDelta describe(const std::string& path, const ObjectState& st, std::uint32_t changed, bool whole = false) const;
    void mark(Objects::iterator it, std::uint32_t changed);
    Objects::iterator at(std::string_view path);
    // A node for `path`: a spare one, that path's own if it had one (its texts have that object's room).
    Objects::node_type spare_node(std::string_view path);
    void left_active(std::string_view path);  // the object and its subtree left the active hierarchy
    void erase_subtree(std::string_view path);
    // The objects marked since the last delta, in path order, their marks cleared: for take_delta.
    void take_changed();
    void end_delta(bool empty);

    std::string scene_;
    Objects objects_;
    std::unordered_map<std::string, double> clip_lengths_;
    std::optional<std::string> ad_;
    double ad_since_ = 0;
    int frame_rate_ = -1;
    bool quit_ = false;
    std::uint64_t sequence_ = 0;  // the last effect applied

    // Since the last delta that held anything.
    std::uint64_t delta_from_ = 1;
    std::vector<Objects::iterator> changed_;  // objects with marks, in the order marked
    std::vector<std::string> gone_;           // the first gone_count_ are this delta's
    std::size_t gone_count_ = 0;
    bool ad_changed_ = false, bloom_changed_ = false, frame_rate_changed_ = false, quit_changed_ = false;
    bool bloom_sent_ = false;  // the stage's bloom as the last delta or the seed left it

    // Room kept for use again: nodes of objects that went, and the scratch of take_changed.
    std::vector<Objects::node_type> spare_nodes_;
    std::vector<std::pair<Objects::iterator, std::uint32_t>> taken_;
    std::string range_;  // "PATH/", the first key of a subtree
};

}  // namespace ts::session
