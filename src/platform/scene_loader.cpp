/*
 * Turns scene JSON into a Scene, and reads the build list that gives scenes their names, order and
 * files. Loading runs in two passes: the first walks the document, makes the assets, objects and
 * bare components and queues each component with its JSON node; the second assigns field values,
 * so a field can refer to an object that stands later in the file. Faults are gathered as issues
 * with a JSON path, and an error withholds the scene while a warning does not. Without all_faults
 * the first error ends the work. use_build_list joins the two halves by giving the engine a source
 * that looks a name up in the list and builds its file on demand.
 */
#include "platform/scene_loader.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <deque>
#include <filesystem>
#include <sstream>
#include <unordered_map>

#include "platform/animation_player.h"
#include "platform/button.h"
#include "platform/call_cycles.h"
#include "platform/engine.h"
#include "platform/file_read.h"
#include "platform/image.h"
#include "platform/json_value.h"
#include "platform/lightning_effect.h"
#include "platform/particle_emitter.h"
#include "platform/post_process_volume.h"
#include "platform/slider.h"
#include "platform/sound_source.h"
#include "platform/sprite_renderer.h"
#include "platform/stand_in.h"
#include "platform/text.h"

namespace ts {

// Only warnings are labelled; an error reads plainly as file, JSON path and message.
std::string SceneIssue::line() const { return file + ": " + path + ": " + (warning ? "warning: " : "") + message; }

// The first error in the order of reporting. A result with nothing but warnings gives "", the same
// as one with no issues.
std::string SceneLoadResult::error() const {
    for (const auto& i : issues)
        if (!i.warning) return i.line();
    return {};
}

// The match is exact and case-sensitive, so "image" is not an engine element.
bool is_engine_element(std::string_view t) {
    static constexpr std::string_view kElements[] = {"Image",           "Button",          "Text",           "Slider",
                                                     "AnimationPlayer", "SoundSource",     "ParticleEmitter", "LightningEffect",
                                                     "SpriteRenderer",  "PostProcessVolume"};
    return std::find(std::begin(kElements), std::end(kElements), t) != std::end(kElements);
}

namespace {

// The page's reference size for root objects: a portrait phone screen.
constexpr float kPageWidth = 1080;
constexpr float kPageHeight = 1920;

// Levenshtein distance ignoring ASCII case, kept in a single row: before step i, row[j] is the
// distance from the first i-1 letters of `a` to the first j of `b`. "buton" against "Button" gives
// 1, for the one missing letter.
std::size_t edit_distance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diag = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // row[j] is about to be overwritten, yet the next column needs it as its diagonal, so
            // it is saved first and handed to diag at the end of the step.
            const std::size_t up = row[j];
            const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) == std::tolower(static_cast<unsigned char>(b[j - 1]));
            // The three choices are dropping a letter of `a`, adding a letter of `b`, and keeping
            // or replacing one. row[j] still belongs to the previous letter of `a`, while row[j -
            // 1] has already been updated for this one.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (same ? 0 : 1)});
            diag = up;
        }
    }
    return row[b.size()];
}

// " (did you mean \"x\"?)" for a close known name, else "".
template <class Names>
std::string suggestion(std::string_view wrong, const Names& names) {
    // The distance costs the product of both lengths, so long texts are passed over rather than
    // letting a huge key slow down the report of its own fault.
    if (wrong.size() > 64) return {};
    std::string_view best;
    // One above the largest distance accepted, as the test below is strict. A 5-letter word may
    // differ by 2, a 12-letter word by 4. Among equally close names the first one stays.
    std::size_t best_d = std::max<std::size_t>(2, wrong.size() / 3) + 1;
    for (std::string_view n : names) {
        if (n.size() > 64) continue;
        const std::size_t d = edit_distance(wrong, n);
        if (d < best_d) {
            best_d = d;
            best = n;
        }
    }
    return best.empty() ? std::string() : " (did you mean \"" + std::string(best) + "\"?)";
}

// The is_transparent mark, together with std::equal_to<>, lets the map be searched with a
// string_view without building a std::string for each lookup.
struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
template <class T>
using NameMap = std::unordered_map<std::string, T, StringHash, std::equal_to<>>;

// Objects by path, open addressing over one array of (hash, object): a lookup reads
// one slot and the object's own path, where a node-based map chases a bucket and a
// node first, which in a scene too big for the cache are misses each. Keys are the
// objects' own paths, which never change.
class PathIndex {
public:
    // False when an object has that path already.
    bool insert(Object& o) {
        // Keeps at least half the slots free, which is what ends the probe loops here and in
        // find(): both stop at a free slot. With 64 slots the 33rd insert grows the table, since
        // 33 * 2 > 64. The first insert finds no slots at all and grows to 64.
        if ((size_ + 1) * 2 > slots_.size()) grow();
        const std::size_t h = hash(o.path());
        // Linear probing: a taken slot sends the search to the next one, and the mask wraps it
        // round from the last slot to the first.
        for (std::size_t i = h & mask_;; i = (i + 1) & mask_) {
            Slot& s = slots_[i];
            if (!s.object) {
                s = {h, &o};
                ++size_;
                return true;
            }
            // The stored hashes are compared first, so the object behind an occupied slot is only
            // read when its path is very likely the same.
            if (s.hash == h && s.object->path() == o.path()) return false;
        }
    }
    Object* find(std::string_view path) const {
        // Before the first insert there is no slot 0 to read, although mask_ is 0 and would point
        // there.
        if (slots_.empty()) return nullptr;
        const std::size_t h = hash(path);
        for (std::size_t i = h & mask_;; i = (i + 1) & mask_) {
            const Slot& s = slots_[i];
            if (!s.object) return nullptr;
            if (s.hash == h && s.object->path() == path) return s.object;
        }
    }

private:
    struct Slot {
        std::size_t hash = 0;
        Object* object = nullptr;  // null: free
    };
    static std::size_t hash(std::string_view s) { return std::hash<std::string_view>{}(s); }
    void grow() {
        // Sizes are 64 and then doublings of it, so they stay powers of two and size - 1 works as
        // a bit mask. After the swap `old` holds the filled slots and slots_ the larger, empty
        // array.
        std::vector<Slot> old(std::max<std::size_t>(64, slots_.size() * 2));
        old.swap(slots_);
        mask_ = slots_.size() - 1;
        for (const Slot& s : old) {
            if (!s.object) continue;
            // The hash kept in the slot spares hashing the path again. No comparison of paths is
            // needed either, because the entries were distinct when they were inserted.
            std::size_t i = s.hash & mask_;
            while (slots_[i].object) i = (i + 1) & mask_;
            slots_[i] = s;
        }
    }
    std::vector<Slot> slots_;
    // slots_.size() - 1 once there are slots; to be renewed whenever the array changes size.
    std::size_t mask_ = 0;
    std::size_t size_ = 0;
};

// What fields are resolved against while a scene is being built: the objects and assets made so
// far. It holds plain pointers into the scene the Loader owns, and answers nullptr for an unknown
// name.
class BuildResolver : public Resolver {
public:
    PathIndex objects;
    NameMap<Asset*> assets;
    Object* object(std::string_view path) override { return objects.find(path); }
    Asset* asset(std::string_view name) override {
        auto it = assets.find(name);
        return it == assets.end() ? nullptr : it->second;
    }
};

// A component that exists but has no field values yet, carried from pass 1 to pass 2. Instead of a
// full path it keeps the list's path and an index, so the component's own path is put together
// only when it is needed.
struct PendingComponent {
    Component* component;
    const ComponentType* type;
    JsonTree::Node fields;       // a map, or none
    const JsonPath* components;  // the object's list of components
    std::size_t index;           // this component's place in it
};

// Callers test this before any range check, because comparisons with NaN are false: a check such
// as "< 0 or > 1" alone would let NaN through.
bool finite_number(const Value& v) { return v.is_number() && std::isfinite(v.as_number()); }
bool finite_number(JsonTree::Node v) { return v.is_number() && std::isfinite(v.as_number()); }

// Builds one scene and is then spent, since finish() moves the results out. It keeps references to
// the file name and the options, so both have to outlive it.
class Loader {
public:
    Loader(Engine& engine, const std::string& file, const SceneLoadOptions& options) : engine_(engine), file_(file), options_(options) {}

    // Parses the text, makes the scene, loads assets and objects, then assigns fields. Each way
    // out goes through finish(), which decides whether the scene is handed over.
    SceneLoadResult run(std::string_view text, const std::string& scene_name) {
        JsonError jerr;
        // A tree of nodes rather than of Values: a big scene's document would be a heap
        // block per value, each written, read twice and released again.
        const auto doc = JsonTree::parse(text, &jerr);
        if (!doc) {
            error(jerr.path, jerr.message);
            return finish();
        }
        scene_ = std::make_unique<Scene>(engine_, scene_name);
        const JsonPath root;
        const JsonTree::Node top = doc->root();
        if (!top.is_map()) {
            error(root, "a scene file is a JSON object with \"objects\" (and \"assets\"), got " + std::string(top.kind_name()));
            return finish();
        }
        JsonTree::Node objects;
        JsonTree::Node assets;
        // The two parts are only noted here, so assets are loaded before objects whichever comes
        // first in the file, and unknown keys are reported ahead of both.
        for (const auto& [k, v] : top.members()) {
            if (k == "objects") objects = v;
            else if (k == "assets") assets = v;
            else error(root.member(k), "unknown key \"" + std::string(k) + "\" in a scene" + suggestion(k, std::array<std::string_view, 2>{"objects", "assets"}));
        }
        // Assets are turned into Values because their loaders work on that form; objects stay tree
        // nodes until their fields are assigned.
        if (assets.valid()) load_assets(assets.to_value(), root.member("assets"));
        if (!objects.valid()) {
            error(root, "a scene needs \"objects\", a list of root objects");
        } else if (!objects.is_list()) {
            error(root.member("objects"), "expected a list of objects, got " + std::string(objects.kind_name()));
        } else {
            // Roots have no parent to take a size from, so the page size stands in for it.
            load_children(objects, keep(root.member("objects")), nullptr, kPageWidth, kPageHeight);
        }
        // With all_faults the second pass runs even after errors in the first, so faults in field
        // values are reported in the same go.
        if (!stop()) assign_fields();
        // Cycles are only looked for in a scene without errors: after a fault some event lists may
        // not have been assigned.
        if (!failed_ && options_.warnings) warn_call_cycles();
        return finish();
    }

private:
    // Issues.
    bool stop() const { return failed_ && !options_.all_faults; }
    // The path is spelled out only for a fault that is reported.
    void error(const JsonPath& at, std::string message) {
        if (!stop()) error(at.str(), std::move(message));
    }
    void error(std::string at, std::string message) {
        // Code that is already under way when the first error comes up may report more before it
        // reaches a stop() test. Dropping those here is what keeps the result to a single error.
        if (stop()) return;
        failed_ = true;
        issues_.push_back({file_, std::move(at), std::move(message), false});
    }
    // Leaves failed_ alone, so the scene is still handed over.
    void warning(std::string at, std::string message) { issues_.push_back({file_, std::move(at), std::move(message), true}); }

    // To be called last, as it empties issues_ and scene_. After an error the partly built scene
    // stays behind and is destroyed with the Loader.
    SceneLoadResult finish() {
        SceneLoadResult r;
        r.issues = std::move(issues_);
        if (!failed_) r.scene = std::move(scene_);
        return r;
    }

    // Assets.
    StandInError stand_in_error() {
        // Lets the helpers for images and synth layers report through error(), under the same stop
        // rule. It captures this, so it must not be kept longer than the Loader lives.
        return [this](const JsonPath& at, std::string message) { error(at, std::move(message)); };
    }

    // Loads the "sprites" and "clips" lists. A wrong key or a value that is not a list is reported
    // and skipped, so the other list is still checked when all faults are wanted.
    void load_assets(const Value& v, const JsonPath& at) {
        if (!v.is_map()) {
            error(at, "expected an object with \"sprites\" and \"clips\" lists, got " + std::string(v.kind_name()));
            return;
        }
        for (const auto& [k, list] : v.as_map()) {
            const JsonPath kat = at.member(k);
            const bool sprites = k == "sprites";
            if (!sprites && k != "clips") {
                error(kat, "unknown key \"" + k + "\" in assets" + suggestion(k, std::array<std::string_view, 2>{"sprites", "clips"}));
                continue;
            }
            if (!list.is_list()) {
                error(kat, "expected a list, got " + std::string(list.kind_name()));
                continue;
            }
            for (std::size_t i = 0; i < list.as_list().size() && !stop(); ++i) {
                if (sprites) load_sprite(list.as_list()[i], kat.element(i));
                else load_clip(list.as_list()[i], kat.element(i));
            }
        }
    }

    // The asset's name, checked and unique, or "" after reporting what is wrong.
    std::string asset_name(const Value& v, const JsonPath& at) {
        // Sprites and clips share one set of names, since both are entered in resolver_.assets: a
        // clip cannot reuse a sprite's name. A name is entered only once its asset has loaded, so
        // a faulty asset does not claim it.
        const Value* name = v.find("name");
        if (!name || !name->is_string() || name->as_string().empty()) {
            error(at, "an asset needs a \"name\" text");
            return {};
        }
        if (resolver_.assets.count(name->as_string())) {
            error(at.member("name"), "asset \"" + name->as_string() + "\" is declared twice");
            return {};
        }
        return name->as_string();
    }

    bool color_value_ok(const Value& v) {
        if (!v.is_list() || v.as_list().size() < 3 || v.as_list().size() > 4) return false;
        for (const auto& c : v.as_list())
            if (!finite_number(c) || c.as_number() < 0 || c.as_number() > 1) return false;
        return true;
    }
    // Expects a value that color_value_ok() has accepted. A missing alpha becomes opaque: [1, 0.5,
    // 0] turns into [1, 0.5, 0, 1].
    static Value full_color(const Value& v) {
        ValueList c;
        for (const auto& x : v.as_list()) c.push_back(x.as_number());
        if (c.size() == 3) c.push_back(1.0);
        return c;
    }

    // Checks all keys before giving up, so one run with all_faults shows every fault in the
    // sprite. The asset is only added when none was found.
    void load_sprite(const Value& v, const JsonPath& at) {
        if (!v.is_map()) {
            error(at, "a sprite is an object {\"name\", \"shape\", \"color\", \"label\"}");
            return;
        }
        std::string name = asset_name(v, at);
        if (name.empty()) return;
        static constexpr std::array<std::string_view, 5> keys{"name", "shape", "color", "label", "image"};
        static constexpr std::array<std::string_view, 8> shapes{"rect", "rounded", "circle", "ellipse", "triangle", "diamond", "star", "ring"};
        // What a sprite with nothing but a name gets: an opaque white rectangle without a label.
        Value shape = "rect", color = ValueList{1.0, 1.0, 1.0, 1.0}, label = "";
        std::optional<std::string> image;
        bool ok = true;
        for (const auto& [k, x] : v.as_map()) {
            const JsonPath kat = at.member(k);
            if (k == "name") continue;
            if (k == "shape") {
                if (!x.is_string() || std::find(shapes.begin(), shapes.end(), x.as_string()) == shapes.end()) {
                    error(kat, "shape is one of rect, rounded, circle, ellipse, triangle, diamond, star, ring" +
                                   std::string(x.is_string() ? suggestion(x.as_string(), shapes) : ""));
                    ok = false;
                } else {
                    shape = x;
                }
            } else if (k == "color") {
                if (!color_value_ok(x)) {
                    error(kat, "expected a colour [r, g, b] or [r, g, b, a], each 0 to 1");
                    ok = false;
                } else {
                    color = full_color(x);
                }
            } else if (k == "label") {
                if (!x.is_string()) {
                    error(kat, "expected text, got " + std::string(x.kind_name()));
                    ok = false;
                } else {
                    label = x;
                }
            } else if (k == "image") {
                // The helper reports through the callback and returns nothing on failure, so only
                // the flag needs updating here. The `ok &&` keeps an earlier fault from being
                // forgotten.
                image = sprite_image(x, kat, pictures_, stand_in_error());
                ok = ok && image;
            } else {
                error(kat, "unknown key \"" + k + "\" in a sprite" + suggestion(k, keys));
                ok = false;
            }
        }
        if (!ok) return;
        ValueMap look{{"shape", shape}, {"color", color}, {"label", label}};
        // Unlike shape, color and label, "image" has no default and is left out of the look when
        // the file gives none.
        if (image) look.emplace_back("image", *image);
        // The name is copied into the asset first and moved into the map after that; the other way
        // round the asset would get an emptied string.
        Asset& a = scene_->add_asset<Sprite>(name, Value(std::move(look)));
        resolver_.assets.emplace(std::move(name), &a);
    }

    // Works out the clip's kind first, because the kind decides which keys are allowed, then
    // checks the authored keys, fills in defaults and settles the length last.
    void load_clip(const Value& v, const JsonPath& at) {
        if (!v.is_map()) {
            error(at, "a clip is an object {\"name\", \"sound\", \"length\", ...}");
            return;
        }
        std::string name = asset_name(v, at);
        if (name.empty()) return;
        static constexpr std::array<std::string_view, 9> keys{"name", "sound", "length", "frequency", "from", "to", "text", "voice", "layers"};
        static constexpr std::array<std::string_view, 5> sounds{"tone", "chirp", "noise", "speech", "synth"};
        const Value* sound = v.find("sound");
        if (!sound || !sound->is_string() || std::find(sounds.begin(), sounds.end(), sound->as_string()) == sounds.end()) {
            error(sound ? at.member("sound") : at, "a clip needs \"sound\": one of tone, chirp, noise, speech, synth" +
                                                       std::string(sound && sound->is_string() ? suggestion(sound->as_string(), sounds) : ""));
            return;
        }
        const std::string& kind = sound->as_string();
        // Which keys each kind takes, and their defaults.
        ValueMap out{{"sound", kind}};
        double length = 1.0;
        bool ok = true;
        bool has_text = false;
        // Name, sound and length fit each kind. A noise clip takes nothing beyond them and so
        // falls through to false.
        auto allowed = [&](std::string_view k) {
            if (k == "name" || k == "sound" || k == "length") return true;
            if (kind == "tone") return k == "frequency";
            if (kind == "chirp") return k == "from" || k == "to";
            if (kind == "speech") return k == "text" || k == "voice";
            if (kind == "synth") return k == "layers";
            return false;
        };
        for (const auto& [k, x] : v.as_map()) {
            const JsonPath kat = at.member(k);
            if (k == "name" || k == "sound") continue;
            if (!allowed(k)) {
                // Separates a key that belongs to another kind from a misspelt one. "text" on a
                // tone gives "a tone clip takes no "text"", while an unknown key gets a
                // suggestion.
                const bool known = std::find(keys.begin(), keys.end(), k) != keys.end();
                error(kat, known ? "a " + kind + " clip takes no \"" + k + "\"" : "unknown key \"" + k + "\" in a clip" + suggestion(k, keys));
                ok = false;
            } else if (k == "length") {
                if (!finite_number(x) || x.as_number() <= 0) {
                    error(kat, "length is a number of seconds above 0");
                    ok = false;
                } else {
                    length = x.as_number();
                }
            } else if (k == "layers") {
                // "length" may come after "layers" in the file, so the layers have to wait until
                // the loop has settled it.
                continue;  // checked below, against the clip's length
            } else if (k == "frequency" || k == "from" || k == "to") {
                if (!finite_number(x) || x.as_number() < 20 || x.as_number() > 20000) {
                    error(kat, k + " is a number of hertz from 20 to 20000");
                    ok = false;
                } else {
                    out.emplace_back(k, x.as_number());
                }
            } else {  // text, voice
                if (!x.is_string() || (k == "text" && x.as_string().empty())) {
                    error(kat, k == "text" ? "text is the line to speak, a non-empty text" : "voice is a text (a voice name)");
                    ok = false;
                } else {
                    has_text = has_text || k == "text";
                    out.emplace_back(k, x);
                }
            }
        }
        if (!ok) return;
        // Adds a default only where the file gave no value, by looking through the keys written so
        // far.
        auto fill = [&](const char* k, Value d) {
            for (const auto& [ok2, _] : out)
                if (ok2 == k) return;
            out.emplace_back(k, std::move(d));
        };
        if (kind == "tone") fill("frequency", 440.0);
        if (kind == "chirp") {
            fill("from", 400.0);
            fill("to", 1600.0);
        }
        if (kind == "speech") {
            if (!has_text) {
                error(at, "a speech clip needs \"text\", the line to speak");
                return;
            }
            fill("voice", "en");
            // A speech clip without a length gets one estimated from its text: 20 characters give
            // 0.3 + 0.065 * 20 = 1.6 seconds. size() counts bytes, so a letter that takes two
            // bytes counts twice. The text is known to be there, because has_text was checked
            // above.
            if (!v.find("length")) length = 0.3 + 0.065 * static_cast<double>(v.find("text")->as_string().size());
        }
        if (kind == "synth") {
            const Value* layers = v.find("layers");
            if (!layers) {
                error(at, "a synth clip needs \"layers\", a list of the sounds it mixes");
                return;
            }
            // By now `length` is final: the authored one or the 1 second default. The checked
            // layers replace the authored ones in what the clip is given.
            auto checked = synth_layers(*layers, at.member("layers"), length, stand_in_error());
            if (!checked) return;
            out.emplace_back("layers", std::move(*checked));
        }
        // Added at the end and only here, so the value occurs once, whether it was authored,
        // estimated or the default.
        out.emplace_back("length", length);
        Asset& a = scene_->add_asset<Clip>(name, length, Value(std::move(out)));
        resolver_.assets.emplace(std::move(name), &a);
    }

    // Objects: pass 1.

    // Paths of objects and components outlive the walk: their fields are assigned after it.
    const JsonPath& keep(const JsonPath& p) { return paths_.emplace_back(p); }

    // `pw` and `ph` are the parent's size, passed on as the default size of each child. Each
    // child's path is kept, as later paths are built from it.
    void load_children(JsonTree::Node list, const JsonPath& at, Object* parent, float pw, float ph) {
        if (parent) parent->reserve_children(list.size());
        std::size_t i = 0;
        for (const JsonTree::Node& child : list.elements()) {
            if (stop()) break;
            load_object(child, keep(at.element(i++)), parent, pw, ph);
        }
    }

    // Creates the object as soon as its name is known to be good, since its transform and
    // components are set on it directly. Components come next and the children last, by recursion,
    // so parents are created before their children.
    void load_object(JsonTree::Node v, const JsonPath& at, Object* parent, float pw, float ph) {
        if (!v.is_map()) {
            error(at, "an object is a JSON object with a \"name\", got " + std::string(v.kind_name()));
            return;
        }
        const JsonTree::Node name = v.find("name");
        if (!name.valid() || !name.is_string()) {
            error(at, "an object needs a \"name\" text");
            return;
        }
        const std::string n(name.as_string());
        // "/" separates the names in a path and "#" separates a path from a component type in a
        // call target, so a name with either in it could not be referred to clearly.
        if (n.empty() || n.find_first_of("/#") != std::string::npos) {
            error(at.member("name"), "an object name is a non-empty text without \"/\" or \"#\"");
            return;
        }
        // A sibling of the same name has the same path.
        path_.assign(parent ? parent->path() : std::string_view()).append(parent ? "/" : "").append(n);
        // Has to come before create(), so that no second object with this path enters the scene.
        // The text in path_ must be spelled as Object::path() spells it, because the index
        // compares with that. A duplicate is skipped along with everything below it.
        if (resolver_.objects.find(path_)) {
            const std::string& path = path_;
            error(at.member("name"), "a second object named \"" + n + "\" " + (parent ? "under " + parent->path() : std::string("at the root")) +
                                         " makes the path " + path + " ambiguous");
            return;
        }
        Object& o = scene_->create(n, parent);
        // The result can be ignored, as the search above has just ruled out a second object with
        // this path.
        resolver_.objects.insert(o);

        // Starts at the parent's size, so an object without "w" and "h" is as large as its parent:
        // a root without a layout is 1080 by 1920, and so is its child unless it says otherwise.
        Layout layout;
        layout.w = pw;
        layout.h = ph;
        // Only noted in the loop and loaded after it. Children take this object's final size as
        // their default, and "layout" may stand after "children" in the file.
        JsonTree::Node components;
        JsonTree::Node children;
        static constexpr std::array<std::string_view, 6> keys{"name", "shown", "layout", "transform", "components", "children"};
        for (const auto& [k, x] : v.members()) {
            const JsonPath kat = at.member(k);
            if (k == "name") continue;
            if (k == "shown") {
                if (!x.is_bool()) error(kat, "expected bool, got " + std::string(x.kind_name()));
                else o.set_shown_initially(x.as_bool());
            } else if (k == "layout") {
                load_layout(x, kat, layout);
            } else if (k == "transform") {
                load_transform(x, kat, o);
            } else if (k == "components") {
                components = x;
            } else if (k == "children") {
                children = x;
            } else {
                error(kat, "unknown key \"" + std::string(k) + "\" in an object" + suggestion(k, keys));
            }
        }
        o.layout = layout;
        if (components.valid()) {
            if (!components.is_list()) {
                error(at.member("components"), "expected a list of components, got " + std::string(components.kind_name()));
            } else {
                o.reserve_components(components.size());
                load_components(components, keep(at.member("components")), o);
            }
        }
        if (children.valid()) {
            if (!children.is_list()) error(at.member("children"), "expected a list of objects, got " + std::string(children.kind_name()));
            else load_children(children, keep(at.member("children")), &o, layout.w, layout.h);
        }
    }

    // Overwrites only the values the file gives; a missing or faulty key leaves what the caller
    // put in `l`.
    void load_layout(JsonTree::Node v, const JsonPath& at, Layout& l) {
        if (!v.is_map()) {
            error(at, "expected an object {\"x\", \"y\", \"w\", \"h\", \"rotation\", \"scale\"}, got " + std::string(v.kind_name()));
            return;
        }
        static constexpr std::array<std::string_view, 6> keys{"x", "y", "w", "h", "rotation", "scale"};
        for (const auto& [k, x] : v.members()) {
            const JsonPath kat = at.member(k);
            // Picks the float that the key stands for, so one set of checks serves all six keys;
            // null means the key is unknown.
            float* slot = k == "x" ? &l.x : k == "y" ? &l.y : k == "w" ? &l.w : k == "h" ? &l.h : k == "rotation" ? &l.rotation : k == "scale" ? &l.scale : nullptr;
            if (!slot) {
                error(kat, "unknown key \"" + std::string(k) + "\" in a layout" + suggestion(k, keys));
                continue;
            }
            // The bound also keeps the cast to float below well defined, since a double beyond
            // float's range must not be converted.
            if (!finite_number(x) || std::fabs(x.as_number()) > 1e7) {
                error(kat, "expected a number");
                continue;
            }
            if ((k == "w" || k == "h") && x.as_number() < 0) {
                error(kat, std::string(k) + " cannot be negative");
                continue;
            }
            *slot = static_cast<float>(x.as_number());
        }
    }

    // Reads a list of exactly n numbers into `out`. On false, `out` may already be partly
    // overwritten, so callers use it only on true. The overload below does the same for tree
    // nodes.
    bool numbers(const Value& v, std::size_t n, float* out) {
        if (!v.is_list() || v.as_list().size() != n) return false;
        for (std::size_t i = 0; i < n; ++i) {
            const Value& x = v.as_list()[i];
            if (!finite_number(x) || std::fabs(x.as_number()) > 1e7) return false;
            out[i] = static_cast<float>(x.as_number());
        }
        return true;
    }
    bool numbers(JsonTree::Node v, std::size_t n, float* out) {
        if (!v.is_list() || v.size() != n) return false;
        for (const JsonTree::Node& x : v.elements()) {
            if (!finite_number(x) || std::fabs(x.as_number()) > 1e7) return false;
            *out++ = static_cast<float>(x.as_number());
        }
        return true;
    }

    void load_transform(JsonTree::Node v, const JsonPath& at, Object& o) {
        if (!v.is_map()) {
            error(at, "expected an object {\"position\", \"rotation\", \"scale\"}, got " + std::string(v.kind_name()));
            return;
        }
        // Begins with the object's present transform, so keys the file leaves out keep their
        // values, and the three parts are written back together at the end.
        Vec3 pos = o.local_position(), scale = o.local_scale();
        Quat rot = o.local_rotation();
        static constexpr std::array<std::string_view, 3> keys{"position", "rotation", "scale"};
        for (const auto& [k, x] : v.members()) {
            const JsonPath kat = at.member(k);
            float n[4];
            if (k == "position") {
                if (!numbers(x, 3, n)) error(kat, "expected a position [x, y, z]");
                else pos = {n[0], n[1], n[2]};
            } else if (k == "rotation") {
                if (finite_number(x)) {
                    // Whole turns are removed while the number is still a double, so a big angle
                    // keeps its precision and fits a float: 725 becomes 5 and -450 becomes -90.
                    rot = Quat::from_euler_z(static_cast<float>(std::fmod(x.as_number(), 360.0)));
                } else if (numbers(x, 4, n)) {
                    const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2] + n[3] * n[3]);
                    // Written as a negated test so that NaN is refused too. Past this point the
                    // division is sound and gives unit length: [0, 0, 0, 2] becomes [0, 0, 0, 1].
                    if (!(len > 1e-6f) || !std::isfinite(len)) error(kat, "a rotation quaternion cannot be zero");
                    else rot = {n[0] / len, n[1] / len, n[2] / len, n[3] / len};
                } else {
                    error(kat, "expected degrees about z, or a quaternion [x, y, z, w]");
                }
            } else if (k == "scale") {
                if (finite_number(x) && std::fabs(x.as_number()) <= 1e7) {
                    // A single number scales all three axes alike, so 2 becomes {2, 2, 2}.
                    const float s = static_cast<float>(x.as_number());
                    scale = {s, s, s};
                } else if (numbers(x, 3, n)) {
                    scale = {n[0], n[1], n[2]};
                } else {
                    error(kat, "expected a scale: a number or [x, y, z]");
                }
            } else {
                error(kat, "unknown key \"" + std::string(k) + "\" in a transform" + suggestion(k, keys));
            }
        }
        o.set_transform_initially(pos, rot, scale);
    }

    // Filled the first time an unknown component type needs a suggestion, so a scene without such
    // a fault does not pay for it.
    const std::vector<std::string>& type_names() {
        if (type_names_.empty())
            for (const auto* t : ComponentRegistry::all()) type_names_.push_back(t->name);
        return type_names_;
    }

    // The registry's answer, remembered: its lookup takes a lock, and an atomic
    // operation waits for every write before it, which a big scene has many in flight.
    const ComponentType* component_type(std::string_view name) {
        // An unknown name is remembered as null, so a misspelt type used a thousand times asks the
        // registry once.
        auto it = types_.find(name);
        if (it == types_.end()) it = types_.emplace(std::string(name), ComponentRegistry::find(name)).first;
        return it->second;
    }

    // Adds the components without their values and queues them for pass 2. `at` must come from
    // keep(): its address goes into pending_ and is read after this call has returned.
    void load_components(JsonTree::Node list, const JsonPath& at, Object& o) {
        std::size_t i = 0;
        for (const JsonTree::Node& c : list.elements()) {
            if (stop()) break;
            // Counted before the checks, so a skipped entry does not shift the ones after it and a
            // reported path still points at the right place in the file.
            const std::size_t index = i++;
            const JsonPath cat = at.element(index);
            if (!c.is_map() || c.size() != 1) {
                error(cat, "a component is written {\"Type\": {fields}}, with exactly one member");
                continue;
            }
            const JsonTree::Member member = *c.members().begin();
            const auto& [type_name, fields] = member;
            const JsonPath fat = cat.member(type_name);
            const ComponentType* type = component_type(type_name);
            if (!type) {
                error(fat, "unknown component type \"" + std::string(type_name) + "\"" + suggestion(type_name, type_names()));
                continue;
            }
            // Null is accepted and means the same as an empty object: the component gets no values
            // from the file.
            if (!fields.is_map() && !fields.is_null()) {
                error(fat, "expected an object of field values, got " + std::string(fields.kind_name()));
                continue;
            }
            Component& comp = o.add_component(*type);
            pending_.push_back({&comp, type, fields.is_map() ? fields : JsonTree::Node(), &at, index});
        }
    }

    // Fields: pass 2.
    void assign_fields() {
        // All objects and assets are in resolver_ by now, so the order in which they stand in the
        // file no longer matters to a reference.
        for (const auto& p : pending_) {
            if (stop()) return;
            // Named by the type's own name, the key it was found by.
            const JsonPath cat = p.components->element(p.index);
            const JsonPath at = cat.member(p.type->name);
            // Read out of the tree only now, and let go of once assigned: a component's
            // values are made and released while they are still in the cache.
            Value fields = p.fields.valid() ? p.fields.to_value() : Value();
            // A component written with null has no map here. It skips the assignments but is still
            // looked at for fields left empty.
            if (fields.is_map()) {
                for (auto& [k, v] : std::get<ValueMap>(fields.v)) {
                    if (stop()) return;
                    assign_field(p, at, k, v);
                }
            }
            // Comes after the assignments, because the check reads the component itself and not
            // just the JSON.
            if (options_.warnings) warn_empty(p, fields, at);
        }
    }

    // Values that need naming or defaults are completed in place: they are the
    // component's own copy, which nothing reads again.
    void assign_field(const PendingComponent& p, const JsonPath& fields_at, const std::string& name, Value& v) {
        const JsonPath at = fields_at.member(name);
        const FieldInfo* fi = p.type->find_field(name);
        if (!fi) {
            std::vector<std::string_view> names;
            for (const auto& f : p.type->fields) names.push_back(f.name);
            error(at, p.type->name + " has no field \"" + name + "\"" + suggestion(name, names));
            return;
        }
        if (fi->kind == "states") {
            if (!normalise_states(v, at)) return;
        } else if (fi->kind == "events" && v.is_list()) {
            // All calls are gone through before giving up, so with all_faults each bad target in
            // the list is reported.
            bool ok = true;
            auto& calls = std::get<ValueList>(v.v);
            for (std::size_t i = 0; i < calls.size(); ++i) name_call_target(calls[i], at.element(i), ok);
            if (!ok) return;
        }
        // Exceptions end here as issues at the field's path, so one bad value does not keep the
        // remaining fields from being checked.
        try {
            fi->assign(*p.component, v, resolver_);
        } catch (const BindError& e) {
            bind_error(at, e.what());
        } catch (const std::exception& e) {
            error(at, e.what());
        }
    }

    // Binding errors of nested values start with their own relative path ("[2].call: ...").
    void bind_error(const JsonPath& at, std::string what) {
        // Moves the relative part from the message to the path: "[2].call: no such thing" at "$.a"
        // is reported at "$.a[2].call" with the message "no such thing". Text without ": " after
        // such a start is reported unchanged.
        if (!what.empty() && (what[0] == '[' || what[0] == '.')) {
            auto sep = what.find(": ");
            if (sep != std::string::npos) {
                error(at.str() + what.substr(0, sep), what.substr(sep + 2));
                return;
            }
        }
        error(at, std::move(what));
    }

    void warn_call_cycles() {
        const std::vector<CallCycle> cycles = find_call_cycles(*scene_);
        if (cycles.empty()) return;
        // Leads from a component back to its place in the file, since a cycle names only
        // components. Built only when there is a cycle to report.
        std::unordered_map<const Component*, const PendingComponent*> at;
        for (const auto& p : pending_) at.emplace(p.component, &p);
        for (const CallCycle& c : cycles) {
            std::string round;
            for (const auto& call : c.calls) round += (round.empty() ? "" : " -> ") + call;
            // The warning is placed at the cycle's first component, or at the document root "$" if
            // that one was not queued by this load.
            const auto where = at.find(c.first);
            warning(where != at.end() ? where->second->components->element(where->second->index).member(where->second->type->name).str() : "$",
                    "event-list calls run in a cycle: " + round + " (unless a value ends it, it stops at " +
                        std::to_string(Engine::kMaxCallDepth) + " nested calls with an error)");
        }
    }

    // Warns about reference fields the file does not mention and that are still empty after
    // assignment. A field that was written but refused is passed over too, as its key is present
    // and its error already reported.
    void warn_empty(const PendingComponent& p, const Value& fields, const JsonPath& at) {
        for (const auto& f : p.type->fields) {
            if (!f.is_empty || !f.reference) continue;
            // An image without a sprite shows its tint as a plain shape.
            if (p.type->name == "Image" && f.name == "sprite") continue;
            if (fields.find(f.name)) continue;  // null on purpose, or set
            if (!f.is_empty(*p.component)) continue;
            warning(at.str(), "field " + f.name + " (" + f.kind + ") of " + p.type->name + " on " + p.component->object().path() +
                                " is left empty; write null if that is meant");
        }
    }

    // A call whose target is a bare object path goes to the one component there that
    // has the operation; when several have it, the author has to name the type.
    void name_call_target(Value& call, const JsonPath& at, bool& ok) {
        const Value* target = call.find("target");
        const Value* op = call.find("call");
        // Leaves the call as it stands when it lacks a text target or operation, or when the
        // target already names a type after "#". `ok` is not touched.
        if (!target || !target->is_string() || !op || !op->is_string() || target->as_string().find('#') != std::string::npos) return;
        Object* o = resolver_.object(target->as_string());
        // An unknown path is left unchanged and not reported at this point, so the value still
        // goes on to assign().
        if (!o) return;
        const Component* first = nullptr;
        const Component* second = nullptr;
        // The first match lands in `first` and any further one in `second`. Two are enough to know
        // that the target is ambiguous, so later matches may overwrite `second`.
        for (const auto& c : o->components())
            if (c->type().find_operation(op->as_string())) (first ? second : first) = c.get();
        if (first && !second) {
            // If only the SoundSource on "Canvas/Horn" has the operation, the target becomes
            // "Canvas/Horn#SoundSource". From then on it contains "#", so a second run would leave
            // it alone.
            for (auto& [k, x] : std::get<ValueMap>(call.v))
                if (k == "target") std::get<std::string>(x.v) += "#" + std::string(first->type_name());
            return;
        }
        if (!first) {
            std::string types;
            for (const auto& c : o->components()) types += (types.empty() ? "" : ", ") + std::string(c->type_name());
            error(at.member("call"), "no component on " + o->path() + " has an operation " + op->as_string() +
                                         (types.empty() ? " (it has no components)" : " (it has " + types + ")"));
        } else {
            error(at.member("target"), std::string(first->type_name()) + " and " + std::string(second->type_name()) + " on " + o->path() +
                                           " both have " + op->as_string() + "; write " + o->path() + "#TYPE");
        }
        ok = false;
    }

    // Checks each state's stand-in motion and fills in its defaults.
    bool normalise_states(Value& v, const JsonPath& at) {
        if (!v.is_list()) return true;  // the field's own check reports it
        // Goes through all states even after a fault; the return value then keeps the whole field
        // from being assigned.
        bool ok = true;
        auto& states = std::get<ValueList>(v.v);
        for (std::size_t i = 0; i < states.size(); ++i) {
            Value& s = states[i];
            if (!s.is_map()) continue;
            const JsonPath sat = at.element(i);
            for (auto& [k, x] : std::get<ValueMap>(s.v)) {
                if (k == "motion" && x.is_map()) {
                    Value m;
                    // The completed motion is built in `m` and replaces the authored one only on
                    // success, since `x` is still being read during the call.
                    if (normalise_motion(x, sat.member("motion"), m)) x = std::move(m);
                    else ok = false;
                } else if (k == "moments" && x.is_list()) {
                    // Moments hold a target and an operation just as event calls do, so short
                    // targets are completed in the same way.
                    auto& moments = std::get<ValueList>(x.v);
                    const JsonPath mat = sat.member("moments");
                    for (std::size_t j = 0; j < moments.size(); ++j) name_call_target(moments[j], mat.element(j), ok);
                }
            }
        }
        return ok;
    }

    // Builds a motion with its kind's defaults filled in. "kind" and "duration" are required and
    // end the check at once, while faults in other keys are gathered. `out` is also written when
    // the result is false, so callers must look at the result first.
    bool normalise_motion(const Value& m, const JsonPath& at, Value& out) {
        static constexpr std::array<std::string_view, 5> kinds{"blink", "pulse", "move", "rotate", "fade"};
        static constexpr std::array<std::string_view, 10> keys{"kind", "duration", "loop", "color", "times", "scale", "by", "degrees", "from", "to"};
        const Value* kind = m.find("kind");
        if (!kind || !kind->is_string() || std::find(kinds.begin(), kinds.end(), kind->as_string()) == kinds.end()) {
            error(kind ? at.member("kind") : at, "a motion needs \"kind\": one of blink, pulse, move, rotate, fade" +
                                                std::string(kind && kind->is_string() ? suggestion(kind->as_string(), kinds) : ""));
            return false;
        }
        const std::string& k = kind->as_string();
        const Value* duration = m.find("duration");
        if (!duration || !finite_number(*duration) || duration->as_number() <= 0) {
            error(duration ? at.member("duration") : at, "a motion needs \"duration\", seconds above 0");
            return false;
        }
        ValueMap o{{"kind", k}, {"duration", duration->as_number()}, {"loop", false}};
        // Replaces a value that is already there and appends otherwise, so a key occurs once and
        // an authored value takes the place of its default. A blink with "times": 3 first gets 1,
        // then 3.
        auto set = [&](const std::string& key, Value x) {
            for (auto& [ek, ev] : o)
                if (ek == key) {
                    ev = std::move(x);
                    return;
                }
            o.emplace_back(key, std::move(x));
        };
        // Defaults per kind, then the authored values over them.
        if (k == "blink") set("times", 1);
        if (k == "pulse") set("scale", 1.2);
        if (k == "move") set("by", ValueList{0.0, 0.0});
        if (k == "rotate") set("degrees", 360.0);
        if (k == "fade") {
            set("from", 1.0);
            set("to", 0.0);
        }
        bool ok = true;
        for (const auto& [key, x] : m.as_map()) {
            const JsonPath kat = at.member(key);
            if (key == "kind" || key == "duration") continue;
            auto bad = [&](const std::string& what) {
                error(kat, what);
                ok = false;
            };
            // "loop" and "color" go with each kind; the other keys belong to one kind only.
            const bool fits = key == "loop" || key == "color" || (key == "times" && k == "blink") || (key == "scale" && k == "pulse") ||
                              (key == "by" && k == "move") || (key == "degrees" && k == "rotate") || ((key == "from" || key == "to") && k == "fade");
            if (!fits) {
                const bool known = std::find(keys.begin(), keys.end(), key) != keys.end();
                bad(known ? "a " + k + " motion takes no \"" + key + "\"" : "unknown key \"" + key + "\" in a motion" + suggestion(key, keys));
            } else if (key == "loop") {
                if (!x.is_bool()) bad("expected bool, got " + std::string(x.kind_name()));
                else set(key, x);
            } else if (key == "color") {
                if (!color_value_ok(x)) bad("expected a colour [r, g, b] or [r, g, b, a], each 0 to 1");
                else set(key, full_color(x));
            } else if (key == "times") {
                if (!x.is_int() || x.as_int() < 1 || x.as_int() > 1000) bad("times is a whole number from 1 to 1000");
                else set(key, x);
            } else if (key == "by") {
                float n[2];
                // The offset passes through float, the precision that numbers() reads in, and is
                // widened again for storage.
                if (!numbers(x, 2, n)) bad("by is an offset [dx, dy] in layout units");
                else set(key, ValueList{double{n[0]}, double{n[1]}});
            } else if (key == "from" || key == "to") {
                if (!finite_number(x) || x.as_number() < 0 || x.as_number() > 1) bad(key + " is an opacity from 0 to 1");
                else set(key, x.as_number());
            } else {  // scale, degrees
                if (!finite_number(x) || std::fabs(x.as_number()) > 1e7) bad(key + " is a number");
                else set(key, x.as_number());
            }
        }
        out = std::move(o);
        return ok;
    }

    Engine& engine_;
    // A reference to the caller's string, used for messages and to find the folder for pictures.
    const std::string& file_;
    const SceneLoadOptions& options_;
    // Has to stay below file_, because members are initialised in the order of declaration and
    // this one reads it.
    PictureFolder pictures_{std::filesystem::path(file_).parent_path()};
    // Owns everything that resolver_ and pending_ point to, so it must not be replaced or released
    // while the passes run.
    std::unique_ptr<Scene> scene_;
    BuildResolver resolver_;
    std::deque<PendingComponent> pending_;  // a deque: never copied as it grows
    std::string path_;                      // scratch for the path of the object being read
    // A deque because references to its elements are held while it grows: appending leaves them
    // valid, whereas a vector would move its elements.
    std::deque<JsonPath> paths_;
    std::vector<SceneIssue> issues_;
    std::vector<std::string> type_names_;
    NameMap<const ComponentType*> types_;
    // Set by error() and not reset, as a Loader serves a single run.
    bool failed_ = false;
};

}  // namespace

// `file` is not opened here; it labels issues and tells where the scene's pictures are looked up.
// The finished scene belongs to the result, and making it the engine's current one is left to the
// caller.
SceneLoadResult build_scene(Engine& engine, std::string_view text, const std::string& file, const std::string& scene_name,
                            const SceneLoadOptions& options) {
    Loader loader(engine, file, options);
    return loader.run(text, scene_name);
}

SceneLoadResult build_scene_from_file(Engine& engine, const std::string& path, const std::string& scene_name,
                                      const SceneLoadOptions& options) {
    std::string text;
    // An empty text means the file was read; otherwise it is the reason why not. That reason
    // becomes an issue at "$", so callers treat an unreadable file like a faulty one.
    if (std::string why = read_regular_file(path, kSceneFileLimit, text); !why.empty()) {
        SceneLoadResult r;
        r.issues.push_back({path, "$", std::move(why), false});
        return r;
    }
    return build_scene(engine, text, path, scene_name, options);
}

// Build list.

namespace {
// Resolves links and relative parts as far as the path exists. If the file system reports an error
// the text is used as it stands, so a comparison can still succeed on equal spelling.
std::string canonical(const std::string& p) {
    std::error_code ec;
    auto c = std::filesystem::weakly_canonical(p, ec);
    return ec ? p : c.string();
}
}  // namespace

// The pointer leads into `scenes`, so it is good only while the list exists and is not changed.
const BuildEntry* BuildList::by_name(std::string_view name) const {
    for (const auto& e : scenes)
        if (e.name == name) return &e;
    return nullptr;
}

// Tries spelling first and the file system second. "scenes/../scenes/a.json" equals
// "scenes/a.json" by text alone, while a link, or an absolute path for a relative one, needs the
// second round.
const BuildEntry* BuildList::by_path(const std::string& path) const {
    // The same text is the same file: no question to the file system, which costs a call
    // out of the browser build for each step of each path.
    const std::filesystem::path plain = std::filesystem::path(path).lexically_normal();
    for (const auto& e : scenes)
        if (std::filesystem::path(e.path).lexically_normal() == plain) return &e;
    const std::string want = canonical(path);
    for (const auto& e : scenes)
        if (canonical(e.path) == want) return &e;
    return nullptr;
}

// Follows the order of `scenes`, which parse_build_list() sorts by index, so for a parsed list a
// name's place in the result is its scene index.
std::vector<std::string> BuildList::names() const {
    std::vector<std::string> out;
    for (const auto& e : scenes) out.push_back(e.name);
    return out;
}

// Collects all faults in one go, with no option to stop at the first. If there is any, the list
// comes back without scenes, so a caller cannot end up with part of a build.
BuildListResult parse_build_list(std::string_view text, const std::string& file) {
    BuildListResult r;
    r.list.file = file;
    auto fail = [&](std::string at, std::string what) { r.issues.push_back({file, std::move(at), std::move(what), false}); };
    JsonError jerr;
    auto doc = parse_json(text, &jerr);
    if (!doc) {
        fail(jerr.path, jerr.message);
        return r;
    }
    const Value* scenes = doc->find("scenes");
    if (!doc->is_map() || !scenes || !scenes->is_list()) {
        fail("$", "a build list is an object {\"scenes\": [{\"index\", \"name\", \"file\"}, ...]}");
        return r;
    }
    for (const auto& [k, _] : doc->as_map())
        if (k != "scenes") fail("$" + json_path_key(k), "unknown key \"" + k + "\" in a build list");
    const std::filesystem::path dir = std::filesystem::path(file).parent_path();
    const auto& list = scenes->as_list();
    std::vector<BuildEntry> entries;
    // Marks the indices claimed by good entries. With n entries, indices limited to 0 to n - 1 and
    // none given twice, an accepted list uses each index exactly once, without gaps.
    std::vector<bool> taken(list.size(), false);
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string at = "$.scenes[" + std::to_string(i) + "]";
        const Value& e = list[i];
        const Value* index = e.find("index");
        const Value* name = e.find("name");
        const Value* f = e.find("file");
        if (!e.is_map() || !index || !name || !f) {
            fail(at, "a build entry is {\"index\", \"name\", \"file\"}");
            continue;
        }
        bool ok = true;
        for (const auto& [k, _] : e.as_map())
            if (k != "index" && k != "name" && k != "file") {
                fail(at + json_path_key(k), "unknown key \"" + k + "\" in a build entry");
                ok = false;
            }
        // The list has at least one entry inside this loop, so size() - 1 cannot wrap round. The
        // range test must come before the lookup in `taken`, which it keeps within bounds.
        if (!index->is_int() || index->as_int() < 0 || index->as_int() >= static_cast<std::int64_t>(list.size())) {
            fail(at + ".index", "index is a whole number from 0 to " + std::to_string(list.size() - 1));
            ok = false;
        } else if (taken[static_cast<std::size_t>(index->as_int())]) {
            fail(at + ".index", "index " + std::to_string(index->as_int()) + " is given twice");
            ok = false;
        }
        if (!name->is_string() || name->as_string().empty()) {
            fail(at + ".name", "name is a non-empty text");
            ok = false;
        } else {
            for (const auto& prev : entries)
                if (prev.name == name->as_string()) {
                    fail(at + ".name", "scene name \"" + name->as_string() + "\" is given twice");
                    ok = false;
                }
        }
        if (!f->is_string() || f->as_string().empty()) {
            fail(at + ".file", "file is the scene file's path, relative to the build list");
            ok = false;
        }
        // A faulty entry is dropped before it claims its index or name, so it does not make a
        // later good entry look like a duplicate.
        if (!ok) continue;
        taken[static_cast<std::size_t>(index->as_int())] = true;
        BuildEntry b;
        // The place in the file, which sorting by index would otherwise lose. An entry written
        // third with index 0 keeps position 2, so a later fault is still reported at
        // "$.scenes[2]".
        b.position = i;
        b.index = static_cast<int>(index->as_int());
        b.name = name->as_string();
        b.file = f->as_string();
        // Scene files are found relative to the build list, not the working directory:
        // "../scenes/a.json" in "build/list.json" becomes "scenes/a.json". An absolute path
        // replaces the folder altogether.
        b.path = (dir / b.file).lexically_normal().string();
        entries.push_back(std::move(b));
    }
    if (!r.issues.empty()) return r;
    std::sort(entries.begin(), entries.end(), [](const BuildEntry& a, const BuildEntry& b) { return a.index < b.index; });
    r.list.scenes = std::move(entries);
    return r;
}

// Adds to parsing a check that each scene file exists, so a missing one shows up when the list is
// loaded rather than when its scene is first asked for.
BuildListResult load_build_list(const std::string& path) {
    std::string text;
    if (std::string why = read_regular_file(path, kBuildListLimit, text); !why.empty()) {
        BuildListResult r;
        r.issues.push_back({path, "$", std::move(why), false});
        return r;
    }
    BuildListResult r = parse_build_list(text, path);
    if (!r.ok()) return r;
    for (const auto& e : r.list.scenes) {
        // Selects the form of is_regular_file() that does not throw; a path that cannot be
        // examined counts as missing.
        std::error_code ec;
        if (!std::filesystem::is_regular_file(e.path, ec))
            r.issues.push_back({path, "$.scenes[" + std::to_string(e.position) + "].file", "no scene file at " + e.path, false});
    }
    return r;
}

// The name from the build list wins. Without a list, or for a file outside it, the file name
// without its extension is used: "scenes/main.json" gives "main".
std::string scene_name_for(const std::string& path, const BuildList* build) {
    if (build)
        if (const BuildEntry* e = build->by_path(path)) return e->name;
    return std::filesystem::path(path).stem().string();
}

void use_build_list(Engine& engine, const BuildList& build) {
    engine.scenes().set_build_list(build.names());
    // The list is captured by value, as the engine calls this long after use_build_list() has
    // returned and the caller's list may be gone by then.
    engine.scenes().set_source([build](Engine& e, const std::string& name) -> std::unique_ptr<Scene> {
        const BuildEntry* entry = build.by_name(name);
        if (!entry) {
            e.log().error("", "scene \"" + name + "\" is not in the build list " + build.file);
            return nullptr;
        }
        SceneLoadResult r = build_scene_from_file(e, entry->path, entry->name);
        // A failure is logged with its first error and answered with nullptr. Warnings in the
        // result are not logged here.
        if (!r.ok()) {
            e.log().error("", r.error() + "; the current scene stays");
            return nullptr;
        }
        // The move is needed: r.scene is a member of a local, which a return does not move by
        // itself, and a unique_ptr cannot be copied.
        return std::move(r.scene);
    });
}

// Returns "" on success, otherwise the first error. The scene is swapped in only after it has
// loaded completely, so a faulty file leaves the engine's current scene in place. Warnings are not
// passed on.
std::string load_scene_file(Engine& engine, const std::string& path, const std::string& scene_name) {
    SceneLoadResult r = build_scene_from_file(engine, path, scene_name);
    if (!r.ok()) return r.error();
    engine.replace_scene(std::move(r.scene));
    return {};
}

}  // namespace ts
