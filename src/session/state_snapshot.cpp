/*
 * Keeps what each object of a scene shows at present and turns its changes into deltas for a page.
 * seed reads the state out of a running engine; from then on apply brings it forward one effect at
 * a time and marks the members that changed. take_delta and take_delta_json describe the marked
 * changes, as a struct or as text, and both clear the marks, so a given change is handed out by
 * one of them only; to_value gives the whole state and clears nothing. Entries of removed objects
 * are kept as spare map nodes, so that later objects reuse their strings' memory.
 */
#include "session/state_snapshot.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/animation_player.h"
#include "platform/effect_payload.h"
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
#include "session/delta_names.h"

namespace ts::session {

namespace N = names;

// Things already under way get the engine's present time as their start, since the effects that
// started them are not looked at here. Nothing is marked as changed, so the first delta holds only
// what follows the seed.
StateSnapshot StateSnapshot::seed(Engine& engine) {
    StateSnapshot s;
    const Scene* scene = engine.scene();
    if (scene) {
        s.scene_ = scene->name();
        // The lengths are for sounding(), which knows a clip by its name alone.
        for (const auto& a : scene->assets())
            if (const auto* c = dynamic_cast<const Clip*>(a.get())) s.clip_lengths_[c->name()] = c->length();
    }
    s.frame_rate_ = engine.app().target_frame_rate();
    if (const InterstitialAd* ad = engine.ads().shown()) {
        s.ad_ = ad->unit_id();
        s.ad_since_ = engine.time();
    }
    engine.for_each_loaded_object([&](Object& o) {
        if (o.destroyed()) return;
        ObjectState& st = s.objects_[o.path()];
        st.shown = o.shown();
        for (const auto& c : o.components()) {
            if (auto* img = dynamic_cast<Image*>(c.get())) {
                st.has_image = true;
                Sprite* sp = img->sprite.find();
                // A reference that finds no sprite is stored as a null Value, the same form that
                // apply gives to a sprite set to none.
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
                // With no current state anim stays unset, and shown_members then leaves it out.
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
                st.bloom = v->hasBloom && v->bloomActive;
            } else if (auto* sl = dynamic_cast<Slider*>(c.get())) {
                st.slider = sl->value;
            } else if (auto* sr = dynamic_cast<SpriteRenderer*>(c.get())) {
                st.order = sr->sortingOrder;
                // An image on the same object wins in either order of the components: one met
                // earlier is guarded by this test, one met later overwrites the sprite.
                if (!st.has_image) {
                    Sprite* sp = sr->sprite.find();
                    st.sprite = sp ? Value(sp->name()) : Value();
                }
            }
        }
    });
    // The seed already holds what the effects so far have done, so after 40 effects the first
    // delta starts at 41.
    s.sequence_ = engine.trace().count();
    s.delta_from_ = s.sequence_ + 1;
    // bloom_sent_ is the value the receiver is taken to know; a delta names bloom only when the
    // present value differs from it.
    s.bloom_sent_ = s.bloom_on();
    return s;
}

// The iterators in changed_ point into this object's own map, so the list is rebuilt rather than
// copied. The spare nodes and the scratch members taken_ and range_ are not copied either.
StateSnapshot& StateSnapshot::operator=(const StateSnapshot& other) {
    if (this == &other) return *this;
    // An object that both hold keeps its node, and so its texts' room (the same scene
    // loaded again); the others' nodes are kept for the objects to come.
    changed_.clear();
    // Both maps are in path order, so one walk pairs them up. With A and C here and B and C there,
    // A goes to the spares, B is built in a spare node, and C keeps the node it has.
    auto mine = objects_.begin();
    for (const auto& [path, st] : other.objects_) {
        while (mine != objects_.end() && mine->first < path) {
            // The walk steps past the node before it is extracted, as extraction invalidates the
            // iterator.
            auto gone = mine++;
            spare_nodes_.push_back(objects_.extract(gone));
        }
        // at() may insert a node, which lands before mine and leaves that iterator valid, so the
        // walk does not meet it again.
        auto it = mine != objects_.end() && mine->first == path ? mine++ : at(path);
        // The copied state brings its unsent bits along, so the entry has to go into changed_ as
        // well for the rule kept by mark() to hold.
        it->second = st;
        if (st.unsent) changed_.push_back(it);
    }
    while (mine != objects_.end()) {
        auto gone = mine++;
        spare_nodes_.push_back(objects_.extract(gone));
    }
    scene_ = other.scene_;
    clip_lengths_ = other.clip_lengths_;
    ad_ = other.ad_;
    ad_since_ = other.ad_since_;
    frame_rate_ = other.frame_rate_;
    quit_ = other.quit_;
    sequence_ = other.sequence_;
    delta_from_ = other.delta_from_;
    gone_count_ = other.gone_count_;
    // gone_ may be longer than gone_count_; the slots past the count are old strings kept for
    // their memory and carry no meaning.
    for (std::size_t i = 0; i < gone_count_; ++i) {
        if (i == gone_.size()) gone_.emplace_back();
        gone_[i] = other.gone_[i];
    }
    ad_changed_ = other.ad_changed_;
    bloom_changed_ = other.bloom_changed_;
    frame_rate_changed_ = other.frame_rate_changed_;
    quit_changed_ = other.quit_changed_;
    bloom_sent_ = other.bloom_sent_;
    return *this;
}

// Prefers the node freed last that held this same path, as its strings are likely to have the room
// needed, and otherwise takes the last node of all. There must be at least one spare node; at()
// checks that.
StateSnapshot::Objects::node_type StateSnapshot::spare_node(std::string_view path) {
    auto own = std::find_if(spare_nodes_.rbegin(), spare_nodes_.rend(), [&](const auto& n) { return n.key() == path; });
    auto it = own != spare_nodes_.rend() ? std::prev(own.base()) : std::prev(spare_nodes_.end());
    Objects::node_type node = std::move(*it);
    spare_nodes_.erase(it);
    return node;
}

// Finds the entry for path or adds one with default state, in a spare node if there is one. An
// added entry is not marked, so it reaches no delta until a member of it is marked.
StateSnapshot::Objects::iterator StateSnapshot::at(std::string_view path) {
    if (auto it = objects_.find(path); it != objects_.end()) return it;
    if (spare_nodes_.empty()) return objects_.emplace(std::string(path), ObjectState{}).first;
    Objects::node_type node = spare_node(path);
    // A key may be rewritten only while its node is outside the map. The insert below cannot meet
    // an equal key, as the lookup above found none.
    node.key().assign(path);
    node.mapped() = ObjectState{};  // its texts keep their room
    return objects_.insert(std::move(node)).position;
}

// Keeps the rule that changed_ holds an object exactly once while its unsent bits are not zero,
// and not at all otherwise. The test for the push must therefore come before the bits are set.
void StateSnapshot::mark(Objects::iterator it, std::uint32_t changed) {
    if (!changed) return;
    if (!it->second.unsent) changed_.push_back(it);
    it->second.unsent |= changed;
}

const ObjectState* StateSnapshot::find(std::string_view path) const {
    auto it = objects_.find(path);
    return it == objects_.end() ? nullptr : &it->second;
}

// An object is active when neither it nor an ancestor is hidden: after Canvas/Menu/Play come
// Canvas/Menu and Canvas. A path without an entry counts as shown.
bool StateSnapshot::active(std::string_view path) const {
    for (;;) {
        if (const ObjectState* st = find(path); st && !st->shown) return false;
        const auto slash = path.rfind('/');
        if (slash == std::string_view::npos) return true;
        path = path.substr(0, slash);
    }
}

// The stored flag only tells that the source was started and not stopped, so the end of the clip
// is worked out here. A 3 s clip at pitch -2 lasts 1.5 s; at pitch 0 it does not end. A clip of
// unknown length counts as silent unless it loops.
bool StateSnapshot::sounding(std::string_view path, double now) const {
    const ObjectState* st = find(path);
    if (!st || !st->sounding) return false;
    if (st->loop) return true;
    auto len = clip_lengths_.find(st->clip);
    if (len == clip_lengths_.end()) return false;
    const double rate = std::fabs(st->pitch);
    return rate == 0 || now - st->sound_since < len->second / rate;
}

// Walks the objects one by one, so the delta code asks only when bloom_changed_ is set.
bool StateSnapshot::bloom_on() const {
    for (const auto& [path, st] : objects_)
        if (st.has_volume && st.bloom) return true;
    return false;
}

// Called when path goes from active to inactive: ends the sound and the particles of the object
// and of all below it, and marks just those that were on. Showing the object again does not
// restart them; that takes a new play effect.
void StateSnapshot::left_active(std::string_view path) {
    auto quiet = [this](Objects::iterator it) {
        ObjectState& st = it->second;
        std::uint32_t changed = 0;
        if (st.sounding) changed |= kSounding;
        if (st.emitting) changed |= kEmitting;
        st.sounding = false;
        st.emitting = false;
        mark(it, changed);
    };
    if (auto it = objects_.find(path); it != objects_.end()) quiet(it);
    // The slash keeps siblings out: for Menu the range is what starts with Menu/, which leaves
    // Menu-2 alone. Menu itself is handled apart, because Menu-2 sorts between it and Menu/Play.
    range_.assign(path).push_back('/');
    for (auto it = objects_.lower_bound(std::string_view(range_)); it != objects_.end() && it->first.starts_with(range_); ++it) quiet(it);
}

// changed_ must not keep an iterator to an extracted node, so an object with unsent bits is taken
// out of it first; those changes are dropped with the object.
void StateSnapshot::erase_subtree(std::string_view path) {
    auto erase = [this](Objects::iterator it) {
        if (it->second.unsent) std::erase(changed_, it);
        spare_nodes_.push_back(objects_.extract(it));
    };
    range_.assign(path).push_back('/');
    for (auto it = objects_.lower_bound(std::string_view(range_)); it != objects_.end() && it->first.starts_with(range_);) {
        auto next = std::next(it);
        erase(it);
        it = next;
    }
    if (auto it = objects_.find(path); it != objects_.end()) erase(it);
}

namespace {

// Members of the state set in place from what an effect says, so that a text or a list
// already there keeps its room; each tells whether the member changed.
bool same_text(const Value& v, const std::optional<std::string>& t) {
    return t ? v.is_string() && v.as_string() == *t : v.is_null();
}
void set_text(Value& v, const std::optional<std::string>& t) {
    if (!t) v = Value();
    else if (v.is_string()) std::get<std::string>(v.v).assign(*t);
    else v = Value(*t);
}
template <std::size_t N>
bool same_floats(const Value& v, const std::array<float, N>& f) {
    // A value of another kind or length counts as different; set_floats then puts in a fresh list
    // of N.
    if (!v.is_list() || v.as_list().size() != N) return false;
    for (std::size_t i = 0; i < N; ++i)
        if (!(v.as_list()[i] == Value(double{f[i]}))) return false;
    return true;
}
template <std::size_t N>
void set_floats(Value& v, const std::array<float, N>& f) {
    if (!v.is_list() || v.as_list().size() != N) v = ValueList(N);
    auto& list = std::get<ValueList>(v.v);
    for (std::size_t i = 0; i < N; ++i) list[i] = double{f[i]};
}
std::array<float, 4> floats(const Color& c) { return {c.r, c.g, c.b, c.a}; }
std::array<float, 3> floats(const Vec3& p) { return {p.x, p.y, p.z}; }
// Compares before it writes, so an effect that repeats the present value is no change; floats()
// gives three or four numbers depending on the type of to.
template <class T>
bool change_floats(Value& v, const T& to) {
    if (same_floats(v, floats(to))) return false;
    set_floats(v, floats(to));
    return true;
}
bool change_text(OptionalText& field, const std::string& to) {
    if (field && *field == to) return false;
    field = to;
    return true;
}
bool change_text(std::optional<std::string>& field, const std::string& to) {
    if (field && *field == to) return false;
    if (field) field->assign(to);
    else field.emplace(to);
    return true;
}

}  // namespace

// False means that the effect repeated what was already there or has nothing to say about the
// state; true covers the rest, rows of the log included. The sequence number advances either way,
// so the range of the next delta covers effects that changed nothing.
bool StateSnapshot::apply(const Effect& e) {
    sequence_ = e.sequence;
    const EffectKind k = e.kind;
    const std::string& path = e.target;
    // Effects on the application (scene loads, frame rate, settings, ads) have no object.
    if (path.empty() && k != EffectKind::SceneLoad && k != EffectKind::AppFrameRate && k != EffectKind::AppQuit && !is_ad(k)) return true;
    Objects::iterator it;
    bool found = false;
    // Looks the object up on first use only, so an effect that carries no value can return before
    // an entry is made for it. set and marked work on the iterator found here, so object() has to
    // run before either marks anything.
    auto object = [&]() -> ObjectState& {
        if (!found) it = at(path);
        found = true;
        return it->second;
    };
    // Sets a member of the object and tells whether it changed; what changed goes in the
    // next delta.
    auto set = [&](auto& field, const auto& value, std::uint32_t changed) {
        if (field == value) return false;
        field = value;
        mark(it, changed);
        return true;
    };
    auto marked = [&](bool changed, std::uint32_t bits) {
        if (changed) mark(it, bits);
        return changed;
    };

    // No default: a new kind must say here what it changes.
    switch (k) {
        case EffectKind::SceneLoad: scene_.assign(read_payload<EffectKind::SceneLoad>(e).scene); return true;
        case EffectKind::Show:
        case EffectKind::Hide: {
            // Read before the flag changes: left_active is for an object that was active until
            // now, not for one already inactive under a hidden parent.
            const bool was = active(path);
            if (!set(object().shown, k == EffectKind::Show, kShown)) return false;
            if (was && !active(path)) left_active(path);
            return true;
        }
        case EffectKind::Create: {
            ObjectState& st = object();
            // The object may already be in changed_. Were its bits lost in the reset, mark() would
            // add it there a second time.
            const std::uint32_t unsent = st.unsent;
            st = ObjectState{};  // its texts keep their room
            st.unsent = unsent;
            st.created = true;
            mark(it, kCreated);
            // The reset may have wiped a bloom that was on, so the next delta has to compare
            // again.
            bloom_changed_ = true;
            return true;
        }
        case EffectKind::Destroy:
            erase_subtree(path);
            // Only the destroyed path itself is noted, not those below it, though all of them are
            // removed. A slot left from an earlier delta is reused before the list grows.
            if (gone_count_ == gone_.size()) gone_.emplace_back();
            gone_[gone_count_++].assign(path);
            bloom_changed_ = true;
            return true;
        case EffectKind::Anim: {  // the same state again restarts its motion
            ObjectState& st = object();
            change_text(st.anim, read_payload<EffectKind::Anim>(e).state);
            st.anim_since = e.time;
            mark(it, kAnim);
            return true;
        }
        case EffectKind::SoundPlay: {
            ObjectState& st = object();
            set(st.has_sound, true, kSound);
            const bool clip = set(st.clip, read_payload<EffectKind::SoundPlay>(e).clip, kClip);
            if (!active(path)) return clip;  // a source on an inactive object records the call but does not sound
            st.sounding = true;
            st.sound_since = e.time;
            // Marked even if the source was sounding already, since a play starts the sound over
            // and the page needs the new start time.
            mark(it, kSounding);
            return true;
        }
        case EffectKind::SoundStop: {
            ObjectState& st = object();
            // The first sound effect on an object marks the whole of kSound, so the page gets
            // volume, pitch and the rest along with it.
            const bool had = set(st.has_sound, true, kSound);
            // The set stands left of the || because it must run whatever had is; the other way
            // round, a true had would skip it.
            return set(st.sounding, false, kSounding) || had;
        }
        case EffectKind::SoundClip: {
            ObjectState& st = object();
            const bool had = set(st.has_sound, true, kSound);
            const bool clip = set(st.clip, read_payload<EffectKind::SoundClip>(e).clip, kClip);
            // Setting a clip ends the sound, even if it names the same clip as before.
            return set(st.sounding, false, kSounding) || clip || had;
        }
        case EffectKind::SoundVolume: return set(object().volume, read_payload<EffectKind::SoundVolume>(e).volume, kVolume);
        case EffectKind::SoundPitch: return set(object().pitch, read_payload<EffectKind::SoundPitch>(e).pitch, kPitch);
        case EffectKind::SoundBlend: return set(object().blend, read_payload<EffectKind::SoundBlend>(e).blend, kBlend);
        case EffectKind::Sprite: {
            ObjectState& st = object();
            const auto& sprite = read_payload<EffectKind::Sprite>(e).sprite;
            if (same_text(st.sprite, sprite)) return false;
            set_text(st.sprite, sprite);
            mark(it, kSprite);
            return true;
        }
        case EffectKind::Tint: {
            ObjectState& st = object();
            const bool had = set(st.has_image, true, kImage);
            const auto& color = read_payload<EffectKind::Tint>(e).color;
            return (color && marked(change_floats(st.color, *color), kColor)) || had;
        }
        case EffectKind::ImageCatches: return set(object().catches, read_payload<EffectKind::ImageCatches>(e).catches, kCatches);
        case EffectKind::Text: return marked(change_text(object().text, read_payload<EffectKind::Text>(e).text), kText);
        case EffectKind::ButtonEnabled:
        case EffectKind::ButtonInteractable: {
            ObjectState& st = object();
            const bool had = set(st.has_button, true, kButton);
            if (k == EffectKind::ButtonEnabled) return set(st.enabled, read_payload<EffectKind::ButtonEnabled>(e).enabled, kEnabled) || had;
            return set(st.interactable, read_payload<EffectKind::ButtonInteractable>(e).interactable, kInteractable) || had;
        }
        case EffectKind::ParticlePlay: {  // a play again bursts again
            ObjectState& st = object();
            set(st.has_particles, true, kParticles);
            // Under a hidden object the play still counts as a change, but emitting stays false.
            st.emitting = active(path);
            st.particles_since = e.time;
            mark(it, kEmitting);
            return true;
        }
        case EffectKind::ParticleStop: {
            ObjectState& st = object();
            const bool had = set(st.has_particles, true, kParticles);
            return set(st.emitting, false, kEmitting) || had;
        }
        case EffectKind::ParticleLifetime: return set(object().lifetime, read_payload<EffectKind::ParticleLifetime>(e).lifetime, kLifetime);
        case EffectKind::ParticleSpeed: return set(object().speed, read_payload<EffectKind::ParticleSpeed>(e).speed, kSpeed);
        case EffectKind::Lightning: {
            ObjectState& st = object();
            const auto& p = read_payload<EffectKind::Lightning>(e);
            bool changed = false;
            if (p.main) changed = marked(change_floats(st.lightning_main, *p.main), kLightning);
            // The glow is handled before changed is looked at, so it is stored even when the main
            // colour has changed.
            if (p.glow) changed = marked(change_floats(st.lightning_glow, *p.glow), kLightning) || changed;
            return changed;
        }
        case EffectKind::Bloom: {
            ObjectState& st = object();
            const bool volume = set(st.has_volume, true, kBloom);
            // Zero bits: has_bloom has no place of its own in a delta, so it counts for the return
            // value only.
            const bool had = set(st.has_bloom, true, 0) || volume;
            const bool changed = set(st.bloom, read_payload<EffectKind::Bloom>(e).enabled, kBloom) || had;
            bloom_changed_ = bloom_changed_ || changed;
            return changed;
        }
        case EffectKind::Slider: return set(object().slider, std::optional<double>(read_payload<EffectKind::Slider>(e).value), kSlider);
        case EffectKind::Sort: {
            const auto& order = read_payload<EffectKind::Sort>(e).order;
            // Without an order the object is not even looked up, so no entry is made for it.
            return order && set(object().order, order, kOrder);
        }
        case EffectKind::Scale: {
            const auto& scale = read_payload<EffectKind::Scale>(e).scale;
            return scale && marked(change_floats(object().scale, *scale), kScale);
        }
        case EffectKind::Transform: return false;  // the page lays objects out from the scene file
        case EffectKind::AppFrameRate: {
            const int fps = read_payload<EffectKind::AppFrameRate>(e).fps;
            const bool changed = frame_rate_ != fps;
            frame_rate_ = fps;
            // Stays set until the next delta is taken: a rate that goes from 60 to 30 and back to
            // 60 is still sent, as 60.
            frame_rate_changed_ = frame_rate_changed_ || changed;
            return changed;
        }
        case EffectKind::AppQuit:
            if (quit_) return false;
            quit_ = quit_changed_ = true;
            return true;
        case EffectKind::AdDisplayed:
            change_text(ad_, read_payload<EffectKind::AdDisplayed>(e).unit);
            ad_since_ = e.time;
            ad_changed_ = true;
            return true;
        case EffectKind::AdClosed:
        case EffectKind::AdDestroy:
            // Closing a unit other than the one on screen leaves the screen as it is.
            if (!ad_ || *ad_ != read_payload<EffectKind::AdClosed>(e).unit) return false;
            ad_.reset();
            ad_changed_ = true;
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
    return true;
}

// Cuts the changed bits down to the members that the state has a value for. describe and
// take_delta_json read optionals such as text without a check of their own because they go by the
// bits returned here. A created object asks for everything, just as whole does.
std::uint32_t StateSnapshot::shown_members(const ObjectState& st, std::uint32_t changed, bool whole) {
    std::uint32_t m = 0;
    if (changed & kCreated) {
        m |= kCreated;
        whole = true;
    }
    if (whole) changed = kAll;
    m |= changed & kShown;
    // A sprite renderer's sprite set to none is news to a page that drew one.
    if ((changed & kSprite) && (st.has_image || !st.sprite.is_null() || !whole)) m |= kSprite;
    if (st.has_image) m |= changed & (kColor | kCatches);
    if ((changed & kText) && st.text) m |= kText;
    if (st.has_button) m |= changed & kButton;
    if ((changed & kAnim) && st.anim) m |= kAnim;
    if (st.has_sound) m |= changed & kSound;
    if (st.has_particles) m |= changed & kParticles;
    // The two colours travel together, so a glow that arrives first waits until the main colour is
    // known and is then sent with it.
    if ((changed & kLightning) && !st.lightning_main.is_null()) m |= kLightning;
    if ((changed & kBloom) && st.has_volume) m |= kBloom;
    if ((changed & kSlider) && st.slider) m |= kSlider;
    if ((changed & kOrder) && st.order) m |= kOrder;
    if ((changed & kScale) && !st.scale.is_null()) m |= kScale;
    return m;
}

ObjectDelta StateSnapshot::describe(const std::string& path, const ObjectState& st, std::uint32_t changed, bool whole) const {
    const std::uint32_t m = shown_members(st, changed, whole);
    ObjectDelta d;
    d.path = path;
    d.created = m & kCreated;
    if (m & kShown) d.shown = st.shown;
    if (m & kSprite) d.sprite = st.sprite;
    // An image whose colour is not known goes out with the default Color rather than null.
    if (m & kColor) d.color = st.color.is_null() ? color_value(Color{}) : st.color;
    if (m & kCatches) d.catches = st.catches;
    if (m & kText) d.text = *st.text;
    if (m & kEnabled) d.enabled = st.enabled;
    if (m & kInteractable) d.interactable = st.interactable;
    if (m & kAnim) d.anim = AnimDelta{*st.anim, st.anim_since};
    if (m & kSound) {
        SoundDelta& s = d.sound.emplace();
        if (m & kClip) s.clip = st.clip;
        if (m & kVolume) s.volume = st.volume;
        if (m & kPitch) s.pitch = st.pitch;
        if (m & kBlend) s.blend = st.blend;
        if (m & kLoop) s.loop = st.loop;
        // The start time means something only beside playing, so the two are filled in together.
        if (m & kSounding) {
            s.playing = st.sounding;
            s.since = st.sound_since;
        }
    }
    if (m & kParticles) {
        ParticlesDelta& p = d.particles.emplace();
        if (m & kEmitting) {
            p.playing = st.emitting;
            p.since = st.particles_since;
        }
        if (m & kLifetime) p.lifetime = st.lifetime;
        if (m & kSpeed) p.speed = st.speed;
    }
    if (m & kLightning) d.lightning = LightningDelta{st.lightning_main, st.lightning_glow};
    if (m & kBloom) d.bloom = st.bloom;
    if (m & kSlider) d.slider = *st.slider;
    if (m & kOrder) d.order = *st.order;
    if (m & kScale) d.scale = st.scale;
    return d;
}

// The order of members here is the order in the JSON, and take_delta_json writes the same one by
// hand; a member added or moved in one must be added or moved in the other.
Value ObjectDelta::to_value() const {
    ValueMap m;
    if (shown) m.emplace_back(N::shown, *shown);
    if (created) m.emplace_back(N::created, true);
    if (sprite) m.emplace_back(N::sprite, *sprite);
    if (color) m.emplace_back(N::color, *color);
    if (catches) m.emplace_back(N::catches, *catches);
    if (text) m.emplace_back(N::text, *text);
    if (enabled) m.emplace_back(N::enabled, *enabled);
    if (interactable) m.emplace_back(N::interactable, *interactable);
    if (anim) m.emplace_back(N::anim, ValueMap{{N::state, anim->state}, {N::since, anim->since}});
    if (sound) {
        ValueMap s;
        if (sound->clip) s.emplace_back(N::clip, *sound->clip);
        if (sound->playing) {
            s.emplace_back(N::playing, *sound->playing);
            s.emplace_back(N::since, sound->since);
        }
        if (sound->volume) s.emplace_back(N::volume, *sound->volume);
        if (sound->pitch) s.emplace_back(N::pitch, *sound->pitch);
        if (sound->blend) s.emplace_back(N::blend, *sound->blend);
        if (sound->loop) s.emplace_back(N::loop, *sound->loop);
        m.emplace_back(N::sound, std::move(s));
    }
    if (particles) {
        ValueMap p;
        if (particles->playing) {
            p.emplace_back(N::playing, *particles->playing);
            p.emplace_back(N::since, particles->since);
        }
        if (particles->lifetime) p.emplace_back(N::lifetime, *particles->lifetime);
        if (particles->speed) p.emplace_back(N::speed, *particles->speed);
        m.emplace_back(N::particles, std::move(p));
    }
    if (lightning) m.emplace_back(N::lightning, ValueMap{{N::main, lightning->main}, {N::glow, lightning->glow}});
    if (bloom) m.emplace_back(N::bloom, *bloom);
    if (slider) m.emplace_back(N::slider, *slider);
    if (order) m.emplace_back(N::order, *order);
    if (scale) m.emplace_back(N::scale, *scale);
    return m;
}

// A member missing from this test would make take_delta drop an object that changed in nothing
// else.
bool ObjectDelta::empty() const {
    return !created && !shown && !sprite && !color && !catches && !text && !enabled && !interactable && !anim && !sound && !particles &&
           !lightning && !bloom && !slider && !order && !scale;
}

// The range, the time and the frame do not count. ad_changed is asked rather than ad, because a
// closed advertisement is a change with no ad to show.
bool FrameDelta::empty() const { return gone.empty() && objects.empty() && !ad_changed && !bloom && !frame_rate && !quit; }

std::string FrameDelta::to_json() const {
    ValueMap m{{N::from, static_cast<std::int64_t>(from)}, {N::seq, static_cast<std::int64_t>(seq)}, {N::t, time}, {N::frame, frame}};
    if (!gone.empty()) m.emplace_back(N::gone, ValueList(gone.begin(), gone.end()));
    if (!objects.empty()) {
        ValueMap o;
        o.reserve(objects.size());
        for (const auto& d : objects) o.emplace_back(d.path, d.to_value());
        m.emplace_back(N::objects, std::move(o));
    }
    // A closed advertisement is written as null; no ad member at all means no change.
    if (ad_changed) m.emplace_back(N::ad, ad ? Value(ValueMap{{N::unit, ad->unit}, {N::since, ad->since}}) : Value());
    if (bloom) m.emplace_back(N::bloom, *bloom);
    if (frame_rate) m.emplace_back(N::frameRate, *frame_rate);
    if (quit) m.emplace_back(N::quit, true);
    return Value(std::move(m)).to_json();
}

// Moves the marks into taken_ and clears them, so the changes now belong to the delta being made.
// The sort by path gives the objects a fixed order, whatever order the effects came in. An
// iterator in taken_ holds only until its object is removed.
void StateSnapshot::take_changed() {
    taken_.clear();
    for (const auto it : changed_) {
        taken_.emplace_back(it, it->second.unsent);
        it->second.unsent = 0;
    }
    changed_.clear();
    std::sort(taken_.begin(), taken_.end(), [](const auto& a, const auto& b) { return a.first->first < b.first->first; });
}

// An empty delta does not move the start of the range: if effects 41 to 45 show nothing and 46 to
// 48 do, the next delta runs from 41 to 48. The change flags are cleared either way.
void StateSnapshot::end_delta(bool empty) {
    gone_count_ = 0;
    ad_changed_ = bloom_changed_ = frame_rate_changed_ = quit_changed_ = false;
    if (!empty) delta_from_ = sequence_ + 1;
}

FrameDelta StateSnapshot::take_delta(double time, std::int64_t frame) {
    FrameDelta d;
    d.from = delta_from_;
    d.seq = sequence_;
    d.time = time;
    d.frame = frame;
    d.gone.assign(gone_.begin(), gone_.begin() + static_cast<std::ptrdiff_t>(gone_count_));
    take_changed();
    d.objects.reserve(taken_.size());
    for (const auto& [it, changed] : taken_) {
        ObjectDelta o = describe(it->first, it->second, changed);
        if (o.empty()) continue;  // a member the state does not show for this object
        d.objects.push_back(std::move(o));
    }
    if (ad_changed_ && ad_) d.ad = AdOnScreen{*ad_, ad_since_};
    d.ad_changed = ad_changed_;
    // Bloom is either on or off, so a value that differs from the one sent is its opposite. Off,
    // on and off again between two deltas sends nothing.
    if (bloom_changed_ && bloom_on() != bloom_sent_) d.bloom = bloom_sent_ = !bloom_sent_;
    if (frame_rate_changed_) d.frame_rate = frame_rate_;
    d.quit = quit_changed_;
    // Must come after the reads above, as it clears the flags and the count they use.
    end_delta(d.empty());
    return d;
}

namespace {
// The name is written without escaping, so it must hold nothing that JSON would escape.
void append_member(std::string& out, const char* name, bool first = false) {
    if (!first) out += ',';
    out += '"';
    out += name;
    out += "\":";
}
void append_bool(std::string& out, bool b) { out += b ? "true" : "false"; }
}  // namespace

// Appends the delta to out without building a FrameDelta. With nothing to tell it returns false
// and leaves out as it was, but the marks are taken all the same.
bool StateSnapshot::take_delta_json(std::string& out, double time, std::int64_t frame) {
    // As FrameDelta::to_json writes the delta that take_delta() would make: member for
    // member, in its order and number format.
    const std::size_t start = out.size();
    out += '{';
    append_member(out, N::from, true);
    append_json_number(out, static_cast<std::int64_t>(delta_from_));
    append_member(out, N::seq);
    append_json_number(out, static_cast<std::int64_t>(sequence_));
    append_member(out, N::t);
    append_json_number(out, time);
    append_member(out, N::frame);
    append_json_number(out, frame);
    // Does the work of FrameDelta::empty(), so each part written after the header has to set it.
    bool any = false;
    if (gone_count_ > 0) {
        any = true;
        append_member(out, N::gone);
        out += '[';
        for (std::size_t i = 0; i < gone_count_; ++i) {
            if (i) out += ',';
            append_json_string(out, gone_[i]);
        }
        out += ']';
    }
    take_changed();
    bool objects = false;
    for (const auto& [it, changed] : taken_) {
        const ObjectState& st = it->second;
        const std::uint32_t m = shown_members(st, changed, false);
        if (!m) continue;  // a member the state does not show for this object
        // The first object with something to show opens the list, so a delta without one carries
        // no objects member, as in to_json.
        out += objects ? "," : ",\"objects\":{";
        objects = any = true;
        append_json_string(out, it->first);
        out += ':';
        bool first = true;
        auto member = [&](const char* name) {
            append_member(out, name, first);
            first = false;
        };
        out += '{';
        if (m & kShown) member(N::shown), append_bool(out, st.shown);
        if (m & kCreated) member(N::created), append_bool(out, true);
        if (m & kSprite) member(N::sprite), st.sprite.append_json(out);
        if (m & kColor) {
            member(N::color);
            if (st.color.is_null()) color_value(Color{}).append_json(out);
            else st.color.append_json(out);
        }
        if (m & kCatches) member(N::catches), append_bool(out, st.catches);
        if (m & kText) member(N::text), append_json_string(out, *st.text);
        if (m & kEnabled) member(N::enabled), append_bool(out, st.enabled);
        if (m & kInteractable) member(N::interactable), append_bool(out, st.interactable);
        if (m & kAnim) {
            member(N::anim);
            out += '{';
            append_member(out, N::state, true);
            append_json_string(out, *st.anim);
            append_member(out, N::since);
            append_json_number(out, st.anim_since);
            out += '}';
        }
        if (m & kSound) {
            member(N::sound);
            out += '{';
            // The nested object needs a first flag of its own, as the commas start over inside its
            // braces.
            bool f = true;
            auto sub = [&](const char* name) {
                append_member(out, name, f);
                f = false;
            };
            if (m & kClip) sub(N::clip), append_json_string(out, st.clip);
            if (m & kSounding) {
                sub(N::playing), append_bool(out, st.sounding);
                sub(N::since), append_json_number(out, st.sound_since);
            }
            if (m & kVolume) sub(N::volume), append_json_number(out, st.volume);
            if (m & kPitch) sub(N::pitch), append_json_number(out, st.pitch);
            if (m & kBlend) sub(N::blend), append_json_number(out, st.blend);
            if (m & kLoop) sub(N::loop), append_bool(out, st.loop);
            out += '}';
        }
        if (m & kParticles) {
            member(N::particles);
            out += '{';
            bool f = true;
            auto sub = [&](const char* name) {
                append_member(out, name, f);
                f = false;
            };
            if (m & kEmitting) {
                sub(N::playing), append_bool(out, st.emitting);
                sub(N::since), append_json_number(out, st.particles_since);
            }
            if (m & kLifetime) sub(N::lifetime), append_json_number(out, st.lifetime);
            if (m & kSpeed) sub(N::speed), append_json_number(out, st.speed);
            out += '}';
        }
        if (m & kLightning) {
            member(N::lightning);
            out += '{';
            append_member(out, N::main, true);
            st.lightning_main.append_json(out);
            append_member(out, N::glow);
            st.lightning_glow.append_json(out);
            out += '}';
        }
        if (m & kBloom) member(N::bloom), append_bool(out, st.bloom);
        if (m & kSlider) member(N::slider), append_json_number(out, *st.slider);
        if (m & kOrder) member(N::order), append_json_number(out, *st.order);
        if (m & kScale) member(N::scale), st.scale.append_json(out);
        out += '}';
    }
    if (objects) out += '}';
    if (ad_changed_) {
        any = true;
        append_member(out, N::ad);
        if (ad_) {
            out += '{';
            append_member(out, N::unit, true);
            append_json_string(out, *ad_);
            append_member(out, N::since);
            append_json_number(out, ad_since_);
            out += '}';
        } else {
            out += "null";
        }
    }
    if (bloom_changed_ && bloom_on() != bloom_sent_) {
        any = true;
        bloom_sent_ = !bloom_sent_;
        append_member(out, N::bloom);
        append_bool(out, bloom_sent_);
    }
    if (frame_rate_changed_) {
        any = true;
        append_member(out, N::frameRate);
        append_json_number(out, std::int64_t{frame_rate_});
    }
    if (quit_changed_) {
        any = true;
        append_member(out, N::quit);
        append_bool(out, true);
    }
    end_delta(!any);
    if (!any) {
        // Cuts off the header that was already written and keeps what the caller had in out
        // before.
        out.resize(start);
        return false;
    }
    out += '}';
    return true;
}

// Changes no member, so it can be called between two deltas without touching the marks or the
// range of the next one.
Value StateSnapshot::to_value(double now) const {
    ValueMap objects;
    objects.reserve(objects_.size());
    for (const auto& [path, st] : objects_) {
        ObjectDelta whole = describe(path, st, kAll, true);
        // describe was asked for all members, so the flag is put back to what the state says: only
        // an object made by a Create effect reads as created.
        whole.created = st.created;
        // Whether it sounds or bursts now, rather than since its last start.
        if (whole.sound) whole.sound->playing = sounding(path, now);
        if (whole.particles) whole.particles->playing = st.emitting && active(path);
        objects.emplace_back(path, whole.to_value());
    }
    return ValueMap{{N::scene, scene_},
                    {N::seq, static_cast<std::int64_t>(sequence_)},
                    {N::time, now},
                    {N::frameRate, frame_rate_},
                    {N::quit, quit_},
                    {N::ad, ad_ ? Value(ValueMap{{N::unit, *ad_}, {N::since, ad_since_}}) : Value()},
                    {N::bloom, bloom_on()},
                    {N::objects, std::move(objects)}};
}

}  // namespace ts::session
