#include "session/state_snapshot.h"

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

StateSnapshot StateSnapshot::seed(Engine& engine) {
    StateSnapshot s;
    const Scene* scene = engine.scene();
    if (scene) {
        s.scene_ = scene->name();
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
                if (!st.has_image) {
                    Sprite* sp = sr->sprite.find();
                    st.sprite = sp ? Value(sp->name()) : Value();
                }
            }
        }
    });
    s.sequence_ = engine.trace().count();
    s.delta_from_ = s.sequence_ + 1;
    s.bloom_sent_ = s.bloom_on();
    return s;
}

ObjectState& StateSnapshot::at(const std::string& path) { return objects_[path]; }

void StateSnapshot::mark(const std::string& path, std::uint32_t changed) {
    auto [it, made] = changed_.try_emplace(path, changed);
    if (!made) it->second |= changed;
}

const ObjectState* StateSnapshot::find(std::string_view path) const {
    auto it = objects_.find(path);
    return it == objects_.end() ? nullptr : &it->second;
}

bool StateSnapshot::active(std::string_view path) const {
    for (;;) {
        if (const ObjectState* st = find(path); st && !st->shown) return false;
        const auto slash = path.rfind('/');
        if (slash == std::string_view::npos) return true;
        path = path.substr(0, slash);
    }
}

bool StateSnapshot::sounding(std::string_view path, double now) const {
    const ObjectState* st = find(path);
    if (!st || !st->sounding) return false;
    if (st->loop) return true;
    auto len = clip_lengths_.find(st->clip);
    if (len == clip_lengths_.end()) return false;
    const double rate = std::fabs(st->pitch);
    return rate == 0 || now - st->sound_since < len->second / rate;
}

bool StateSnapshot::bloom_on() const {
    for (const auto& [path, st] : objects_)
        if (st.has_volume && st.bloom) return true;
    return false;
}

void StateSnapshot::left_active(const std::string& path) {
    auto quiet = [this](const std::string& p, ObjectState& st) {
        std::uint32_t changed = 0;
        if (st.sounding) changed |= kSounding;
        if (st.emitting) changed |= kEmitting;
        st.sounding = false;
        st.emitting = false;
        if (changed) mark(p, changed);
    };
    if (auto it = objects_.find(path); it != objects_.end()) quiet(it->first, it->second);
    const std::string lo = path + "/", hi = path + "0";  // '0' follows '/'
    for (auto it = objects_.lower_bound(lo); it != objects_.end() && it->first < hi; ++it) quiet(it->first, it->second);
}

void StateSnapshot::erase_subtree(const std::string& path) {
    const std::string lo = path + "/", hi = path + "0";
    objects_.erase(path);
    objects_.erase(objects_.lower_bound(lo), objects_.lower_bound(hi));
    changed_.erase(path);
    changed_.erase(changed_.lower_bound(lo), changed_.lower_bound(hi));
}

bool StateSnapshot::apply(const Effect& e) {
    sequence_ = e.sequence;
    const EffectKind k = e.kind;
    const std::string& path = e.target;
    // Effects on the application (scene loads, frame rate, settings, ads) have no object.
    if (path.empty() && k != EffectKind::SceneLoad && k != EffectKind::AppFrameRate && k != EffectKind::AppQuit && !is_ad(k)) return true;
    // Sets a member of the object and tells whether it changed; what changed goes in the
    // next delta.
    auto set = [this, &path](auto& field, auto value, std::uint32_t changed) {
        if (field == value) return false;
        field = std::move(value);
        mark(path, changed);
        return true;
    };

    // No default: a new kind must say here what it changes.
    switch (k) {
        case EffectKind::SceneLoad: scene_ = read_payload<EffectKind::SceneLoad>(e).scene; return true;
        case EffectKind::Show:
        case EffectKind::Hide: {
            const bool was = active(path);
            if (!set(at(path).shown, k == EffectKind::Show, kShown)) return false;
            if (was && !active(path)) left_active(path);
            return true;
        }
        case EffectKind::Create: {
            ObjectState& st = at(path);
            st = ObjectState{};
            st.created = true;
            mark(path, kCreated);
            bloom_changed_ = true;
            return true;
        }
        case EffectKind::Destroy:
            erase_subtree(path);
            gone_.push_back(path);
            bloom_changed_ = true;
            return true;
        case EffectKind::Anim: {  // the same state again restarts its motion
            ObjectState& st = at(path);
            st.anim = read_payload<EffectKind::Anim>(e).state;
            st.anim_since = e.time;
            mark(path, kAnim);
            return true;
        }
        case EffectKind::SoundPlay: {
            ObjectState& st = at(path);
            set(st.has_sound, true, kSound);
            const bool clip = set(st.clip, read_payload<EffectKind::SoundPlay>(e).clip, kClip);
            if (!active(path)) return clip;  // a source on an inactive object records the call but does not sound
            st.sounding = true;
            st.sound_since = e.time;
            mark(path, kSounding);
            return true;
        }
        case EffectKind::SoundStop: {
            ObjectState& st = at(path);
            const bool had = set(st.has_sound, true, kSound);
            return set(st.sounding, false, kSounding) || had;
        }
        case EffectKind::SoundClip: {
            ObjectState& st = at(path);
            const bool had = set(st.has_sound, true, kSound);
            const bool clip = set(st.clip, read_payload<EffectKind::SoundClip>(e).clip, kClip);
            return set(st.sounding, false, kSounding) || clip || had;
        }
        case EffectKind::SoundVolume: return set(at(path).volume, read_payload<EffectKind::SoundVolume>(e).volume, kVolume);
        case EffectKind::SoundPitch: return set(at(path).pitch, read_payload<EffectKind::SoundPitch>(e).pitch, kPitch);
        case EffectKind::SoundBlend: return set(at(path).blend, read_payload<EffectKind::SoundBlend>(e).blend, kBlend);
        case EffectKind::Sprite: return set(at(path).sprite, payload::to_value(read_payload<EffectKind::Sprite>(e).sprite), kSprite);
        case EffectKind::Tint: {
            ObjectState& st = at(path);
            const bool had = set(st.has_image, true, kImage);
            const auto color = read_payload<EffectKind::Tint>(e).color;
            return (color && set(st.color, color_value(*color), kColor)) || had;
        }
        case EffectKind::ImageCatches: return set(at(path).catches, read_payload<EffectKind::ImageCatches>(e).catches, kCatches);
        case EffectKind::Text: return set(at(path).text, std::optional<std::string>(read_payload<EffectKind::Text>(e).text), kText);
        case EffectKind::ButtonEnabled:
        case EffectKind::ButtonInteractable: {
            ObjectState& st = at(path);
            const bool had = set(st.has_button, true, kButton);
            if (k == EffectKind::ButtonEnabled) return set(st.enabled, read_payload<EffectKind::ButtonEnabled>(e).enabled, kEnabled) || had;
            return set(st.interactable, read_payload<EffectKind::ButtonInteractable>(e).interactable, kInteractable) || had;
        }
        case EffectKind::ParticlePlay: {  // a play again bursts again
            ObjectState& st = at(path);
            set(st.has_particles, true, kParticles);
            st.emitting = active(path);
            st.particles_since = e.time;
            mark(path, kEmitting);
            return true;
        }
        case EffectKind::ParticleStop: {
            ObjectState& st = at(path);
            const bool had = set(st.has_particles, true, kParticles);
            return set(st.emitting, false, kEmitting) || had;
        }
        case EffectKind::ParticleLifetime: return set(at(path).lifetime, read_payload<EffectKind::ParticleLifetime>(e).lifetime, kLifetime);
        case EffectKind::ParticleSpeed: return set(at(path).speed, read_payload<EffectKind::ParticleSpeed>(e).speed, kSpeed);
        case EffectKind::Lightning: {
            ObjectState& st = at(path);
            const auto p = read_payload<EffectKind::Lightning>(e);
            bool changed = false;
            if (p.main) changed = set(st.lightning_main, color_value(*p.main), kLightning);
            if (p.glow) changed = set(st.lightning_glow, color_value(*p.glow), kLightning) || changed;
            return changed;
        }
        case EffectKind::Bloom: {
            ObjectState& st = at(path);
            const bool volume = set(st.has_volume, true, kBloom);
            const bool had = set(st.has_bloom, true, 0) || volume;
            const bool changed = set(st.bloom, read_payload<EffectKind::Bloom>(e).enabled, kBloom) || had;
            bloom_changed_ = bloom_changed_ || changed;
            return changed;
        }
        case EffectKind::Slider: return set(at(path).slider, std::optional<double>(read_payload<EffectKind::Slider>(e).value), kSlider);
        case EffectKind::Sort: {
            const auto order = read_payload<EffectKind::Sort>(e).order;
            return order && set(at(path).order, order, kOrder);
        }
        case EffectKind::Scale: {
            const auto scale = read_payload<EffectKind::Scale>(e).scale;
            return scale && set(at(path).scale, vec3_value(*scale), kScale);
        }
        case EffectKind::Transform: return false;  // the page lays objects out from the scene file
        case EffectKind::AppFrameRate: {
            const int fps = read_payload<EffectKind::AppFrameRate>(e).fps;
            const bool changed = frame_rate_ != fps;
            frame_rate_ = fps;
            frame_rate_changed_ = frame_rate_changed_ || changed;
            return changed;
        }
        case EffectKind::AppQuit:
            if (quit_) return false;
            quit_ = quit_changed_ = true;
            return true;
        case EffectKind::AdDisplayed:
            ad_ = read_payload<EffectKind::AdDisplayed>(e).unit;
            ad_since_ = e.time;
            ad_changed_ = true;
            return true;
        case EffectKind::AdClosed:
        case EffectKind::AdDestroy:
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

// The members of `st` that `changed` names and that the state shows for it: an image's
// tint and catching, a source's sound and so on only once the object is known to have one.
ObjectDelta StateSnapshot::describe(const std::string& path, const ObjectState& st, std::uint32_t changed, bool whole) const {
    ObjectDelta d;
    d.path = path;
    if (changed & kCreated) {
        d.created = whole = true;
        changed = kAll;
    }
    if (whole) changed = kAll;
    if (changed & kShown) d.shown = st.shown;
    // A sprite renderer's sprite set to none is news to a page that drew one.
    if ((changed & kSprite) && (st.has_image || !st.sprite.is_null() || !whole)) d.sprite = st.sprite;
    if (st.has_image) {
        if (changed & kColor) d.color = st.color.is_null() ? color_value(Color{}) : st.color;
        if (changed & kCatches) d.catches = st.catches;
    }
    if ((changed & kText) && st.text) d.text = *st.text;
    if (st.has_button) {
        if (changed & kEnabled) d.enabled = st.enabled;
        if (changed & kInteractable) d.interactable = st.interactable;
    }
    if ((changed & kAnim) && st.anim) d.anim = AnimDelta{*st.anim, st.anim_since};
    if (st.has_sound && (changed & kSound)) {
        SoundDelta& s = d.sound.emplace();
        if (changed & kClip) s.clip = st.clip;
        if (changed & kVolume) s.volume = st.volume;
        if (changed & kPitch) s.pitch = st.pitch;
        if (changed & kBlend) s.blend = st.blend;
        if (changed & kLoop) s.loop = st.loop;
        if (changed & kSounding) {
            s.playing = st.sounding;
            s.since = st.sound_since;
        }
    }
    if (st.has_particles && (changed & kParticles)) {
        ParticlesDelta& p = d.particles.emplace();
        if (changed & kEmitting) {
            p.playing = st.emitting;
            p.since = st.particles_since;
        }
        if (changed & kLifetime) p.lifetime = st.lifetime;
        if (changed & kSpeed) p.speed = st.speed;
    }
    if ((changed & kLightning) && !st.lightning_main.is_null()) d.lightning = LightningDelta{st.lightning_main, st.lightning_glow};
    if ((changed & kBloom) && st.has_volume) d.bloom = st.bloom;
    if ((changed & kSlider) && st.slider) d.slider = *st.slider;
    if ((changed & kOrder) && st.order) d.order = *st.order;
    if ((changed & kScale) && !st.scale.is_null()) d.scale = st.scale;
    return d;
}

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

bool ObjectDelta::empty() const {
    return !created && !shown && !sprite && !color && !catches && !text && !enabled && !interactable && !anim && !sound && !particles &&
           !lightning && !bloom && !slider && !order && !scale;
}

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
    if (ad_changed) m.emplace_back(N::ad, ad ? Value(ValueMap{{N::unit, ad->unit}, {N::since, ad->since}}) : Value());
    if (bloom) m.emplace_back(N::bloom, *bloom);
    if (frame_rate) m.emplace_back(N::frameRate, *frame_rate);
    if (quit) m.emplace_back(N::quit, true);
    return Value(std::move(m)).to_json();
}

FrameDelta StateSnapshot::take_delta(double time, std::int64_t frame) {
    FrameDelta d;
    d.from = delta_from_;
    d.seq = sequence_;
    d.time = time;
    d.frame = frame;
    d.gone = std::move(gone_);
    gone_.clear();
    d.objects.reserve(changed_.size());
    for (const auto& [path, changed] : changed_) {
        const ObjectState* st = find(path);
        if (!st) continue;
        ObjectDelta o = describe(path, *st, changed);
        if (o.empty()) continue;  // a member the state does not show for this object
        d.objects.push_back(std::move(o));
    }
    changed_.clear();
    if (ad_changed_ && ad_) d.ad = AdOnScreen{*ad_, ad_since_};
    d.ad_changed = ad_changed_;
    if (bloom_changed_ && bloom_on() != bloom_sent_) d.bloom = bloom_sent_ = !bloom_sent_;
    if (frame_rate_changed_) d.frame_rate = frame_rate_;
    d.quit = quit_changed_;
    ad_changed_ = bloom_changed_ = frame_rate_changed_ = quit_changed_ = false;
    if (!d.empty()) delta_from_ = sequence_ + 1;
    return d;
}

Value StateSnapshot::to_value(double now) const {
    ValueMap objects;
    objects.reserve(objects_.size());
    for (const auto& [path, st] : objects_) {
        ObjectDelta whole = describe(path, st, kAll, true);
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
