/*
 * Turns the engine's live scene into one Value tree that a page can draw without asking the engine
 * again. describe_scene() sorts assets into sprites and clips, then walks the roots and the kept
 * objects through describe_object(), which calls itself for children and describe_component() for
 * what sits on each object. Destroyed objects are left out at every level. speech_key() is a
 * separate helper that hashes a voice and a line into a fixed-length name.
 */
#include "session/scene_description.h"

#include <cctype>
#include <cstdint>
#include <cstdio>

#include "platform/engine.h"
#include "platform/scene_loader.h"

namespace ts::session {

std::string speech_key(const std::string& text, const std::string& voice) {
    // FNV-1a over voice, a separator that neither contains, and text.
    std::uint64_t h = 1469598103934665603ull;
    // The order, xor and then multiply, is what makes this FNV-1a; the product wraps at 64 bits by
    // design. Changing either step or a constant gives every spoken line a new name.
    auto mix = [&h](unsigned char c) {
        h ^= c;
        h *= 1099511628211ull;
    };
    for (unsigned char c : voice) mix(c);
    // Without the separator, voice "c" with text "ab" and voice "ca" with text "b" would both hash
    // the bytes "cab".
    mix(0);
    for (unsigned char c : text) mix(c);
    // Sixteen digits and the closing zero; %016llx pads small hashes, so the length never varies.
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return buf;
}

namespace {

// A relative file path as a URL path: every byte but unreserved ones and '/' escaped.
std::string url_path(const std::string& path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // The bytes are read as unsigned because isalnum() is undefined for negative values and the
    // shifts below need 0 to 255. "a b.png" becomes "a%20b.png", and a two-byte UTF-8 letter
    // becomes two escapes.
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~' || c == '/') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

Value describe_component(const Component& c) {
    ValueMap m{{"type", std::string(c.type_name())}};
    // A game component gives its type and a "game" mark but no field values.
    if (!is_engine_element(c.type_name())) {
        m.emplace_back("game", true);
        return m;
    }
    for (const auto& f : c.type().fields) {
        if (f.kind == "events") continue;  // wiring, not looks
        m.emplace_back(f.name, f.read(c));
    }
    return m;
}

Value describe_object(const Object& o) {
    ValueList components;
    for (const auto& c : o.components()) components.push_back(describe_component(*c));
    ValueList children;
    for (const auto& ch : o.children())
        if (!ch->destroyed()) children.push_back(describe_object(*ch));
    const Layout& l = o.layout;
    return ValueMap{{"name", o.name()},
                    {"path", o.path()},
                    {"shown", o.shown()},
                    {"layout", ValueMap{{"x", l.x}, {"y", l.y}, {"w", l.w}, {"h", l.h}, {"rotation", l.rotation}, {"scale", l.scale}}},
                    {"components", std::move(components)},
                    {"children", std::move(children)}};
}

}  // namespace

Value describe_scene(Engine& engine, const SpeechUrl& speech_url) {
    ValueList sprites, clips, roots, kept;
    const Scene* scene = engine.scene();
    if (scene) {
        for (const auto& a : scene->assets()) {
            ValueMap m{{"name", a->name()}};
            if (a->stand_in().is_map())
                for (const auto& kv : a->stand_in().as_map()) m.push_back(kv);
            // Whatever is not a Clip is listed as a sprite, so a new kind of asset would end up
            // there too.
            if (const auto* clip = dynamic_cast<const Clip*>(a.get())) {
                const Value* sound = a->stand_in().find("sound");
                const Value* text = a->stand_in().find("text");
                const Value* voice = a->stand_in().find("voice");
                // A spoken line gets an address only when the caller gave a way to make one and
                // the text is a string; a voice that is missing or not a string becomes "en".
                if (speech_url && sound && sound->is_string() && sound->as_string() == "speech" && text && text->is_string())
                    m.emplace_back("url", speech_url(text->as_string(), voice && voice->is_string() ? voice->as_string() : "en"));
                if (!a->stand_in().find("length")) m.emplace_back("length", clip->length());
                clips.push_back(std::move(m));
            } else {
                // Pictures are served from the scenes folder (docs/serve-api.md).
                if (const Value* image = a->stand_in().find("image"); image && image->is_string())
                    m.emplace_back("url", "/scenes/" + url_path(image->as_string()));
                sprites.push_back(std::move(m));
            }
        }
        for (const auto& r : scene->roots())
            if (!r->destroyed()) roots.push_back(describe_object(*r));
    }
    // Kept objects are listed even with no active scene; the name and the other lists are then
    // empty.
    for (const auto& k : engine.kept_objects())
        if (!k->destroyed()) kept.push_back(describe_object(*k));
    return ValueMap{{"name", scene ? scene->name() : std::string()},
                    {"width", kPageWidth},
                    {"height", kPageHeight},
                    {"assets", ValueMap{{"sprites", std::move(sprites)}, {"clips", std::move(clips)}}},
                    {"objects", std::move(roots)},
                    {"kept", std::move(kept)}};
}

}  // namespace ts::session
