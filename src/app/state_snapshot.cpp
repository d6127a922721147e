/*
 * Keeps a picture of the scene, keyed by object path, that can be read without touching the
 * engine. StateSnapshot::seed fills it once from the live objects, apply then folds in one trace
 * effect at a time and tells whether the picture changed, and to_value turns the result into a
 * nested value for the page. The hierarchy exists only in the keys: parents and subtrees are found
 * from the slashes in a path. Times are stored as start moments, so whether a sound still plays is
 * worked out at the time of asking. LiveState ties this to an engine by seeding first, then
 * subscribing to its trace.
 */
#include "app/state_snapshot.h"

#include <cmath>

#include "platform/animation_player.h"
#include "platform/button.h"
#include "platform/engine.h"
#include "platform/image.h"
#include "platform/lightning_effect.h"
#include "platform/particle_emitter.h"
#include "platform/post_process_volume.h"
#include "platform/slider.h"
#include "platform/sound_source.h"
#include "platform/sprite_renderer.h"
#include "platform/text.h"

namespace ts::app {

namespace {

// A missing key and a value that is not a number both give the fallback. The fallbacks apply
// passes for object fields match the defaults in ObjectState, such as 1 for volume and 5 for
// lifetime.
double number(const Effect& e, std::string_view key, double fallback) {
    const Value* v = e.get(key);
    return v && v->is_number() ? v->as_number() : fallback;
}

bool flag(const Effect& e, std::string_view key, bool fallback) {
    const Value* v = e.get(key);
    return v && v->is_bool() ? v->as_bool() : fallback;
}

}  // namespace

// Without an active scene the name and the clip lengths stay empty, but the frame rate, the
// advertisement and the loaded objects are still read.
StateSnapshot StateSnapshot::seed(Engine& engine) {
    StateSnapshot s;
    const Scene* scene = engine.scene();
    if (scene) {
        s.scene_ = scene->name();
        // Lengths are kept by clip name because sound effects carry only the name, and sounding()
        // needs the length to tell when a clip has run out. Of two clips with one name, the later
        // asset wins.
        for (const auto& a : scene->assets())
            if (const auto* c = dynamic_cast<const Clip*>(a.get())) s.clip_lengths_[c->name()] = c->length();
    }
    s.frame_rate_ = engine.app().target_frame_rate();
    if (const InterstitialAd* ad = engine.ads().shown()) {
        s.ad_ = ad->unit_id();
        // The moment of seeding stands in for the moment the advertisement appeared.
        s.ad_since_ = engine.time();
    }
    engine.for_each_loaded_object([&](Object& o) {
        if (o.destroyed()) return;
        // Objects that share a path share one entry, and the one visited later overwrites the
        // fields it has.
        ObjectState& st = s.objects_[o.path()];
        st.shown = o.shown();
        for (const auto& c : o.components()) {
            if (auto* img = dynamic_cast<Image*>(c.get())) {
                st.has_image = true;
                Sprite* sp = img->sprite.find();
                // An image without a sprite gives a null value; has_image still tells it apart
                // from an object with no image at all.
                st.sprite = sp ? Value(sp->name()) : Value();
                st.color = color_value(img->color);
                st.catches = img->catches_touches;
            } else if (auto* t = dynamic_cast<Text*>(c.get())) {
                st.text = t->text;
            } else if (auto* b = dynamic_cast<Button*>(c.get())) {
                st.has_button = true;
                st.enabled = b->enabled;
                st.interactable = b->interactable;
            } else if (auto* p = dynamic_cast<AnimationPlayer*>(c.get())) {
                // A player with no current state leaves anim unset, so to_value writes no "anim"
                // entry for it.
                if (!p->current_state().empty()) {
                    st.anim = p->current_state();
                    st.anim_since = engine.time();
                }
            } else if (auto* snd = dynamic_cast<SoundSource*>(c.get())) {
                st.has_sound = true;
                Clip* clip = snd->clip.find();
                st.clip = clip ? clip->name() : std::string();
                st.volume = snd->volume;
                st.pitch = snd->pitch;
                st.blend = snd->spatialBlend;
                st.loop = snd->loop;
                st.sounding = snd->is_playing();
                // A sound already playing is counted from the seed, so a non-looping clip gets its
                // full length from this moment.
                st.sound_since = engine.time();
            } else if (auto* pe = dynamic_cast<ParticleEmitter*>(c.get())) {
                st.has_particles = true;
                st.emitting = pe->is_playing();
                st.particles_since = engine.time();
                st.lifetime = pe->startLifetime;
                st.speed = pe->simulationSpeed;
            } else if (auto* l = dynamic_cast<LightningEffect*>(c.get())) {
                st.lightning_main = color_value(l->mainColor);
                st.lightning_glow = color_value(l->glowColor);
            } else if (auto* v = dynamic_cast<PostProcessVolume*>(c.get())) {
                st.has_volume = true;
                st.has_bloom = v->hasBloom;
                // True only when the volume has a bloom setting and that setting is active.
                st.bloom = v->hasBloom && v->bloomActive;
            } else if (auto* sl = dynamic_cast<Slider*>(c.get())) {
                st.slider = sl->value;
            } else if (auto* sr = dynamic_cast<SpriteRenderer*>(c.get())) {
                st.order = sr->sortingOrder;
                // An Image on the same object decides the sprite in either component order: found
                // earlier, it blocks this write; found later, it overwrites the value set here.
                if (!st.has_image) {
                    Sprite* sp = sr->sprite.find();
                    st.sprite = sp ? Value(sp->name()) : Value();
                }
            }
        }
    });
    s.sequence_ = engine.trace().count();
    return s;
}

// Makes a default entry, shown and with no elements, for a path not met before, so an effect on an
// unknown object is kept. References stay valid while other entries are added, because map nodes
// do not move.
ObjectState& StateSnapshot::at(const std::string& path) { return objects_[path]; }

// The map's transparent comparison lets a string_view be looked up without building a string. The
// pointer is null for an unknown path and lasts only until that entry is erased or the snapshot is
// replaced.
const ObjectState* StateSnapshot::find(std::string_view path) const {
    auto it = objects_.find(path);
    return it == objects_.end() ? nullptr : &it->second;
}

// Tests the path, then cuts it at the last slash and tests again: "A/B/C", "A/B", "A". A level
// with no entry counts as shown, so only a known hidden object makes the answer false.
bool StateSnapshot::active(std::string_view path) const {
    for (;;) {
        if (const ObjectState* st = find(path); st && !st->shown) return false;
        const auto slash = path.rfind('/');
        if (slash == std::string_view::npos) return true;
        path = path.substr(0, slash);
    }
}

// A non-looping clip lasts its length divided by the size of its pitch: 3 s at pitch 1.5 lasts 2
// s, so a sound started at 10 is over at 12. A negative pitch lasts as long as the positive one,
// and a clip of unknown length counts as silent. The current pitch is applied to the whole time
// since the start.
bool StateSnapshot::sounding(std::string_view path, double now) const {
    const ObjectState* st = find(path);
    if (!st || !st->sounding) return false;
    if (st->loop) return true;
    auto len = clip_lengths_.find(st->clip);
    if (len == clip_lengths_.end()) return false;
    const double rate = std::fabs(st->pitch);
    // Pitch 0 is tested before the division: the clip does not advance, so it does not end either.
    return rate == 0 || now - st->sound_since < len->second / rate;
}

// Clears the flags for good rather than pausing them: a later Show does not set them again, only a
// new play effect does.
void StateSnapshot::left_active(const std::string& path) {
    auto quiet = [](ObjectState& st) {
        st.sounding = false;
        st.emitting = false;
    };
    if (auto it = objects_.find(path); it != objects_.end()) quiet(it->second);
    // All keys that begin with "A/" lie from "A/" up to but not including "A0". A sibling such as
    // "A-B" sorts before that range and "AB" after it, so neither is touched.
    const std::string lo = path + "/", hi = path + "0";  // '0' follows '/'
    for (auto it = objects_.lower_bound(lo); it != objects_.end() && it->first < hi; ++it) quiet(it->second);
}

void StateSnapshot::erase_subtree(const std::string& path) {
    // The object itself needs its own erase, because a sibling such as "A.B" can sort between "A"
    // and "A/" and must survive.
    objects_.erase(path);
    const std::string lo = path + "/", hi = path + "0";
    objects_.erase(objects_.lower_bound(lo), objects_.lower_bound(hi));
}

bool StateSnapshot::apply(const Effect& e) {
    // Set before anything can return, so the number moves on even for an effect that changes
    // nothing.
    sequence_ = e.sequence;
    const EffectKind k = e.kind;
    // The test on an empty path returns before the switch, so at() is not given an empty key by an
    // effect that lacks a target.
    const std::string& path = e.target;
    // Effects on the application (scene loads, frame rate, settings, ads) have no object.
    if (path.empty() && k != EffectKind::SceneLoad && k != EffectKind::AppFrameRate && k != EffectKind::AppQuit && !is_ad(k)) return true;
    // Sets a field and tells whether it changed.
    auto set = [](auto& field, auto value) {
        if (field == value) return false;
        field = std::move(value);
        return true;
    };

    // No default: a new kind must say here what it changes.
    switch (k) {
        // Changes only the name. The objects of the old scene stay unless the caller seeds a new
        // snapshot first, as LiveState does.
        case EffectKind::SceneLoad: scene_ = e.text("scene"); return true;
        case EffectKind::Show:
        case EffectKind::Hide: {
            // Read before the flag changes, so that only a real step from active to inactive
            // silences the subtree. Hiding "A/B" while "A" is already hidden changes the flag of
            // "A/B" and nothing else.
            const bool was = active(path);
            if (!set(at(path).shown, k == EffectKind::Show)) return false;
            if (was && !active(path)) left_active(path);
            return true;
        }
        case EffectKind::Create: {
            ObjectState& st = at(path);
            // Starts from a blank state, so an object made at a path used before inherits no
            // sprite, text or sound from the old one.
            st = ObjectState{};
            st.created = true;
            return true;
        }
        case EffectKind::Destroy: erase_subtree(path); return true;
        case EffectKind::Anim: {  // the same state again restarts its motion
            ObjectState& st = at(path);
            st.anim = e.text("state");
            st.anim_since = e.time;
            return true;
        }
        case EffectKind::SoundPlay: {
            ObjectState& st = at(path);
            st.has_sound = true;
            // The clip is stored before the test for an inactive object, so the name is right even
            // when nothing sounds.
            const bool clip = set(st.clip, e.text("clip"));
            if (!active(path)) return clip;  // a source on an inactive object records the call but does not sound
            st.sounding = true;
            st.sound_since = e.time;
            return true;
        }
        case EffectKind::SoundStop: {
            ObjectState& st = at(path);
            const bool had = set(st.has_sound, true);
            // The set call comes first on purpose: with "had" on the left, || would skip the write
            // whenever "had" is true. The other cases that join results follow the same order.
            return set(st.sounding, false) || had;
        }
        case EffectKind::SoundClip: {
            ObjectState& st = at(path);
            const bool had = set(st.has_sound, true);
            const bool clip = set(st.clip, e.text("clip"));
            // A clip effect silences the source even when it names the same clip; a new play is
            // needed to make it sound.
            return set(st.sounding, false) || clip || had;
        }
        case EffectKind::SoundVolume: return set(at(path).volume, number(e, "volume", 1));
        case EffectKind::SoundPitch: return set(at(path).pitch, number(e, "pitch", 1));
        case EffectKind::SoundBlend: return set(at(path).blend, number(e, "blend", 0));
        case EffectKind::Sprite: {
            const Value* v = e.get("sprite");
            return set(at(path).sprite, v ? *v : Value());
        }
        case EffectKind::Tint: {
            ObjectState& st = at(path);
            const bool had = set(st.has_image, true);
            const Value* v = e.get("color");
            // Without a colour the old tint stays, but the object is still marked as having an
            // image.
            return (v && set(st.color, *v)) || had;
        }
        case EffectKind::ImageCatches: return set(at(path).catches, flag(e, "catches", true));
        case EffectKind::Text: return set(at(path).text, std::optional<std::string>(e.text("text")));
        case EffectKind::ButtonEnabled:
        case EffectKind::ButtonInteractable: {
            ObjectState& st = at(path);
            const bool had = set(st.has_button, true);
            if (k == EffectKind::ButtonEnabled) return set(st.enabled, flag(e, "enabled", true)) || had;
            return set(st.interactable, flag(e, "interactable", true)) || had;
        }
        case EffectKind::ParticlePlay: {  // a play again bursts again
            ObjectState& st = at(path);
            st.has_particles = true;
            // On an inactive object the play is recorded with its time but nothing is emitted.
            st.emitting = active(path);
            st.particles_since = e.time;
            return true;
        }
        case EffectKind::ParticleStop: {
            ObjectState& st = at(path);
            const bool had = set(st.has_particles, true);
            return set(st.emitting, false) || had;
        }
        case EffectKind::ParticleLifetime: return set(at(path).lifetime, number(e, "lifetime", 5));
        case EffectKind::ParticleSpeed: return set(at(path).speed, number(e, "speed", 1));
        case EffectKind::Lightning: {
            ObjectState& st = at(path);
            bool changed = false;
            if (const Value* v = e.get("main")) changed = set(st.lightning_main, *v);
            if (const Value* v = e.get("glow")) changed = set(st.lightning_glow, *v) || changed;
            return changed;
        }
        case EffectKind::Bloom: {
            ObjectState& st = at(path);
            const bool volume = set(st.has_volume, true);
            const bool had = set(st.has_bloom, true) || volume;
            return set(st.bloom, flag(e, "enabled", false)) || had;
        }
        case EffectKind::Slider: return set(at(path).slider, std::optional<double>(number(e, "value", 0)));
        case EffectKind::Sort: {
            const Value* v = e.get("order");
            // Only an integer order is taken; anything else leaves the stored order alone and
            // reports no change.
            return v && v->is_int() && set(at(path).order, std::optional<std::int64_t>(v->as_int()));
        }
        case EffectKind::Scale: {
            const Value* v = e.get("scale");
            return v && set(at(path).scale, *v);
        }
        case EffectKind::Transform: return false;  // the page lays objects out from the scene file
        case EffectKind::AppFrameRate: return set(frame_rate_, static_cast<int>(number(e, "fps", -1)));
        case EffectKind::AppQuit: return set(quit_, true);
        case EffectKind::AdDisplayed:
            ad_ = e.text("unit");
            ad_since_ = e.time;
            return true;
        case EffectKind::AdClosed:
        case EffectKind::AdDestroy:
            // Only the unit on screen can clear the advertisement. With unit "A" shown, closing or
            // destroying "B" changes nothing.
            if (!ad_ || *ad_ != e.text("unit")) return false;
            ad_.reset();
            return true;
        // Rows of the log, settings the page keeps, and the advertisement's steps that put
        // nothing on screen: each is worth its own row.
        case EffectKind::LogInfo:
        case EffectKind::LogWarn:
        case EffectKind::LogError:
        case EffectKind::SettingsSet:
        case EffectKind::AdSelfCheck:
        case EffectKind::AdInit:
        case EffectKind::AdInitialized:
        case EffectKind::AdInitFailed:
        case EffectKind::AdCreate:
        case EffectKind::AdLoad:
        case EffectKind::AdLoaded:
        case EffectKind::AdLoadFailed:
        case EffectKind::AdShow:
        case EffectKind::AdDisplayFailed:
        case EffectKind::AdClicked: return true;
    }
    // Each case above returns, so only a kind without a case gets here, and it counts as a change.
    return true;
}

// Optional parts are left out when the object lacks them, so a missing key means "no such element"
// rather than a default value. `now` must be on the same clock as the effect times and
// engine.time().
Value StateSnapshot::to_value(double now) const {
    ValueMap objects;
    objects.reserve(objects_.size());
    for (const auto& [path, st] : objects_) {
        ValueMap m{{"shown", st.shown}};
        if (st.created) m.emplace_back("created", true);
        // A sprite that came from a SpriteRenderer is written without colour and touch flag, which
        // belong to an Image.
        if (st.has_image || !st.sprite.is_null()) {
            m.emplace_back("sprite", st.sprite);
            if (st.has_image) {
                // An image whose tint is not known yet gets the colour of a default Color, so the
                // key is present for each image.
                m.emplace_back("color", st.color.is_null() ? color_value(Color{}) : st.color);
                m.emplace_back("catches", st.catches);
            }
        }
        if (st.text) m.emplace_back("text", *st.text);
        if (st.has_button) {
            m.emplace_back("enabled", st.enabled);
            m.emplace_back("interactable", st.interactable);
        }
        if (st.anim) m.emplace_back("anim", ValueMap{{"state", *st.anim}, {"since", st.anim_since}});
        if (st.has_sound) {
            m.emplace_back("sound", ValueMap{{"clip", st.clip},
                                            {"playing", sounding(path, now)},
                                            {"since", st.sound_since},
                                            {"volume", st.volume},
                                            {"pitch", st.pitch},
                                            {"blend", st.blend},
                                            {"loop", st.loop}});
        }
        if (st.has_particles) {
            // The active test also covers an emitter that was seeded as playing under a hidden
            // parent.
            m.emplace_back("particles", ValueMap{{"playing", st.emitting && active(path)},
                                                {"since", st.particles_since},
                                                {"lifetime", st.lifetime},
                                                {"speed", st.speed}});
        }
        if (!st.lightning_main.is_null()) m.emplace_back("lightning", ValueMap{{"main", st.lightning_main}, {"glow", st.lightning_glow}});
        if (st.has_volume) m.emplace_back("bloom", st.bloom);
        if (st.slider) m.emplace_back("slider", *st.slider);
        if (st.order) m.emplace_back("order", *st.order);
        if (!st.scale.is_null()) m.emplace_back("scale", st.scale);
        objects.emplace_back(path, std::move(m));
    }
    return ValueMap{{"scene", scene_},
                    {"seq", static_cast<std::int64_t>(sequence_)},
                    {"time", now},
                    {"frameRate", frame_rate_},
                    {"quit", quit_},
                    {"ad", ad_ ? Value(ValueMap{{"unit", *ad_}, {"since", ad_since_}}) : Value()},
                    {"objects", std::move(objects)}};
}

LiveState::LiveState(Engine& engine) : engine_(engine) {
    // The seed comes before the subscription, so the first effect delivered already finds a filled
    // snapshot.
    state_ = StateSnapshot::seed(engine_);
    sink_ = engine_.trace().subscribe([this](const Effect& e) {
        if (e.kind == EffectKind::SceneLoad) {
            // Seeding again drops all entries of the old scene. The load effect is applied
            // afterwards so that the scene name and sequence number are those of the effect, not
            // those read by the seed.
            state_ = StateSnapshot::seed(engine_);
            state_.apply(e);
        } else {
            state_.apply(e);
        }
    });
}

// The callback holds this object's address, so it must be removed before the object goes. The
// engine has to outlive the LiveState.
LiveState::~LiveState() { engine_.trace().unsubscribe(sink_); }

}  // namespace ts::app
