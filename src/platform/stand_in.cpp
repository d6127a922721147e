/*
 * Checks a sprite's image path and a synthesized clip's layers, and gives back the checked value,
 * or nullopt after a report through `error`. An image path is judged first as text, then by cached
 * folder listings, and by questions to the file system only where the listings cannot vouch for
 * it. Layers pass through synth_layers(), layer() and group(), which build new maps with the
 * defaults filled in. PictureFolder holds the caches and does not refresh them, so a picture
 * removed after its folder was read still passes.
 */
#include "platform/stand_in.h"

#include <dirent.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <system_error>
#include <vector>

namespace ts {

namespace fs = std::filesystem;

namespace {

// `nothing` also covers entries of another kind and questions that failed; `link` leaves the
// decision to the caller.
enum class Found { file, nothing, link };

// What lies at `rel` inside the folder, asked step by step without following links: a
// regular file reached through real folders only (so it lies inside), no regular file,
// or a link on the way, which takes the full check.
Found look_up(const fs::path& folder, const std::string& rel, std::vector<std::string>& real_folders) {
    // Keeps symlink_status() from throwing. A failed question gives a status that is neither link,
    // folder nor file, and so ends as `nothing`.
    std::error_code ec;
    // Each step is the path so far, not a single name: "art/units/a.svg" asks about "art", then
    // "art/units", and after the loop about the whole path.
    for (std::size_t slash = rel.find('/'); slash != std::string::npos; slash = rel.find('/', slash + 1)) {
        const std::string_view step(rel.data(), slash);
        if (std::find(real_folders.begin(), real_folders.end(), step) != real_folders.end()) continue;
        const fs::file_status st = fs::symlink_status(folder / step, ec);
        if (fs::is_symlink(st)) return Found::link;
        if (!fs::is_directory(st)) return Found::nothing;
        // Added only after the folders above it passed, so an entry vouches for the whole way down
        // to it and later pictures skip the question.
        real_folders.emplace_back(step);
    }
    const fs::file_status st = fs::symlink_status(folder / rel, ec);
    if (fs::is_symlink(st)) return Found::link;
    return fs::is_regular_file(st) ? Found::file : Found::nothing;
}

}  // namespace

// Returns the listing of `rel`, reading the folder on the first request. A folder that cannot be
// opened or is too large still leaves an entry, with `kept` false, so it is not tried again. The
// reference holds only until another listing is added, because the vector may then move its
// elements.
const PictureFolder::Listing& PictureFolder::listing(std::string_view rel) {
    for (const Listing& l : listings_)
        if (l.folder == rel) return l;
    static const Listing unread;
#ifdef __EMSCRIPTEN__
    // The browser build's file system works out the kind of each entry of a listing with
    // a question of its own: asking about each picture alone is fewer questions.
    constexpr bool kListings = false;
#else
    // Here readdir() usually gives the kind along with the name, so one pass over a folder answers
    // for many pictures.
    constexpr bool kListings = true;
#endif
    // Past the limit nothing is stored, and the shared `unread` listing, whose `kept` is false,
    // sends callers to the separate check.
    if (!kListings || listings_.size() >= kMaxListings) return unread;
    Listing& l = listings_.emplace_back();
    l.folder = rel;
    // An empty folder path means the current one, which opendir() needs spelled as ".".
    const fs::path where = rel.empty() ? (folder_.empty() ? fs::path(".") : folder_) : folder_ / rel;
    DIR* dir = ::opendir(where.c_str());
    if (!dir) return l;
    l.kept = true;
    while (const dirent* e = ::readdir(dir)) {
        if (l.entries.size() >= kMaxListedEntries) {
            l.kept = false;
            break;
        }
        const std::string_view name(e->d_name);
        // Links, and entries whose kind the file system does not tell (DT_UNKNOWN), become
        // `other`, which look_up() then settles.
        const Kind kind = e->d_type == DT_DIR ? Kind::folder : e->d_type == DT_REG ? Kind::file : Kind::other;
        // Stores an offset, not a view, because `names` moves as it grows. The entry must be made
        // before its name is appended: after a first name of 5 bytes, the second starts at 5.
        l.entries.push_back({static_cast<std::uint32_t>(l.names.size()), static_cast<std::uint32_t>(name.size()), kind});
        l.names += name;
    }
    ::closedir(dir);
    // Part of a folder would be a poor guide, so an oversized one is emptied and counts as
    // unknown.
    if (!l.kept) {
        l.names.clear();
        l.entries.clear();
        return l;
    }
    // Sorted for the binary search in kind_of(), and only now, when `names` is complete and the
    // views into it stay valid.
    std::sort(l.entries.begin(), l.entries.end(), [&](const Entry& a, const Entry& b) { return l.name(a) < l.name(b); });
    return l;
}

// A name that is not in the listing gives `other` too, not a refusal, so a picture added after the
// folder was read is still found by look_up().
PictureFolder::Kind PictureFolder::kind_of(std::string_view rel, std::string_view name) {
    const Listing& l = listing(rel);
    if (!l.kept) return Kind::other;
    // This finds the first name not below the wanted one, which may be a different name or the
    // end, hence the test on the next line.
    const auto it = std::lower_bound(l.entries.begin(), l.entries.end(), name, [&](const Entry& x, std::string_view n) { return l.name(x) < n; });
    return it != l.entries.end() && l.name(*it) == name ? it->kind : Kind::other;
}

// Runs the cheapest checks first and stops at the first failure, so one image gives at most one
// error. The order also matters for meaning: the file system steps rely on the text checks having
// refused "..", absolute paths and empty steps.
std::optional<std::string> sprite_image(const Value& v, const JsonPath& at, PictureFolder& pictures, const StandInError& error) {
    const fs::path& folder = pictures.folder_;
    // The empty text has to be refused here, because rel.front() below needs a character.
    if (!v.is_string() || v.as_string().empty() || v.as_string().size() > kMaxImagePath) {
        error(at, "image is the path of a picture file relative to the scene's folder, like \"art/body.svg\" (at most " +
                      std::to_string(kMaxImagePath) + " bytes)");
        return std::nullopt;
    }
    const std::string& rel = v.as_string();
    const auto quoted = [&rel] { return "image \"" + rel + "\""; };
    // Checked on the text first, so that no step can lead out before the file system is asked.
    bool inside = rel.front() != '/' && rel.find('\\') == std::string::npos && rel.find(':') == std::string::npos &&
                  rel.find('\0') == std::string::npos;
    // The test is <= so that a final '/' is seen as an empty last step: "art/" gives "art", then
    // "" at position 4, and is refused.
    for (std::size_t pos = 0; inside && pos <= rel.size();) {
        const std::size_t slash = std::min(rel.find('/', pos), rel.size());
        const std::string_view step(rel.data() + pos, slash - pos);
        if (step.empty() || step.front() == '.') inside = false;  // "", ".", "..", hidden names
        pos = slash + 1;
    }
    if (!inside) {
        error(at, quoted() + " leaves the scene's folder or names a hidden file: give a path like \"art/body.svg\" inside it");
        return std::nullopt;
    }
    // The last step is not hidden, so its extension starts at its last dot.
    const std::size_t last = rel.rfind('/') + 1;  // 0 when there is no folder
    // In "art.d/body" the last dot is at 3 but the last step starts at 6, so the dot belongs to
    // the folder and there is no extension.
    const std::size_t dot = rel.rfind('.');
    const std::string_view ext = dot == std::string::npos || dot < last ? std::string_view() : std::string_view(rel).substr(dot);
    // The comparison is exact, so "body.SVG" is refused.
    if (ext != ".svg" && ext != ".png") {
        error(at, quoted() + " is not an .svg or .png file");
        return std::nullopt;
    }
    // Real folders all the way and a regular file at the end, as the listings show it.
    bool listed = true;
    // Walks down the path with `in` as the folder so far and `step` as the next name:
    // "art/body.svg" asks for "art" in "", then for "body.svg" in "art". The loop ends with a
    // return or when a listing cannot confirm a step.
    for (std::size_t pos = 0; listed;) {
        const std::size_t slash = rel.find('/', pos);
        const std::string_view in(rel.data(), pos == 0 ? 0 : pos - 1);
        const std::string_view step(rel.data() + pos, (slash == std::string::npos ? rel.size() : slash) - pos);
        if (slash == std::string::npos) {
            if (pictures.kind_of(in, step) == PictureFolder::Kind::file) return rel;
            listed = false;
        } else {
            listed = pictures.kind_of(in, step) == PictureFolder::Kind::folder;
            pos = slash + 1;
        }
    }
    const fs::path file = folder / rel;
    // Reached for links, missing pictures and folders whose listing was not kept. The proven
    // folders are remembered in `pictures` for the next image.
    const Found found = look_up(folder, rel, pictures.real_folders_);
    if (found == Found::file) return rel;
    std::error_code ec;
    // is_regular_file() follows links, so a link to a file goes on to the check below, while a
    // broken link or one to a folder is reported as missing.
    if (found == Found::nothing || !fs::is_regular_file(file, ec)) {
        error(at, "no picture file at " + file.lexically_normal().string());
        return std::nullopt;
    }
    // A link inside the folder may still point out of it.
    const fs::path real = fs::canonical(file, ec);
    const fs::path base = fs::canonical(folder.empty() ? fs::path(".") : folder, ec);
    // The closing '/' keeps out neighbours with a longer name: "/a/scene2/x.png" starts with
    // "/a/scene" but not with "/a/scene/".
    const std::string root = base.string() + "/";
    // If only the first canonical() fails, the second resets `ec`; the path is then empty, which
    // cannot start with `root`, so it is refused all the same.
    if (ec || real.string().compare(0, root.size(), root) != 0) {
        error(at, quoted() + " leads out of the scene's folder through a link");
        return std::nullopt;
    }
    return rel;
}

namespace {

// Both ends are allowed unless lo_open is set: kRate takes 0.5 and 100 but not 0.
struct Range {
    double lo, hi;
    bool lo_open = false;  // lo itself is not allowed
};

// False for a value that is not a number, so callers may pass whatever the scene holds and read
// as_number() once this is true.
bool in_range(const Value& x, Range r) {
    if (!x.is_number() || !std::isfinite(x.as_number())) return false;
    const double n = x.as_number();
    return (r.lo_open ? n > r.lo : n >= r.lo) && n <= r.hi;
}

std::string range_text(std::string_view key, Range r, std::string_view unit) {
    auto num = [](double d) {
        std::string s = std::to_string(d);
        // std::to_string() writes six decimals: "0.000100" becomes "0.0001", and "20000.000000"
        // becomes "20000." and then "20000". The point stops the trimming, so the zeros of the
        // whole part stay.
        s.erase(s.find_last_not_of('0') + 1);
        if (s.back() == '.') s.pop_back();
        return s;
    };
    return std::string(key) + " is a number " + (r.lo_open ? "above " + num(r.lo) + " up to " : "from " + num(r.lo) + " to ") +
           num(r.hi) + (unit.empty() ? "" : " ") + std::string(unit);
}

constexpr std::array<std::string_view, 5> kWaves{"sine", "triangle", "square", "sawtooth", "noise"};
constexpr std::array<std::string_view, 3> kFilters{"lowpass", "highpass", "bandpass"};

constexpr Range kHertz{20, 20000};
constexpr Range kSeconds{0, 60};
constexpr Range kUnit{0, 1};
constexpr Range kRate{0, 100, true};

// One group member such as "filter" or "tremolo": a map whose members are numbers in
// their ranges (and, for the filter, its type); defaults filled in.
struct Member {
    std::string_view key;
    Range range;
    std::string_view unit;
    bool required;
    double fallback;  // used when not required and left out
};

// Goes over the given keys to find unknown ones, then over `members` to find missing and wrong
// ones, and reports them all before giving up. The result holds the filter's type first and then
// the members in the order of `members`, whatever order the scene used. `what` is only wording for
// the messages.
std::optional<Value> group(const Value& v, const JsonPath& at, std::string_view what, std::initializer_list<Member> members,
                           const StandInError& error, bool filter = false) {
    if (!v.is_map()) {
        error(at, std::string(what) + " is an object");
        return std::nullopt;
    }
    bool ok = true;
    ValueMap out;
    out.reserve(members.size() + 1);
    if (filter) {
        const Value* type = v.find("type");
        if (!type || !type->is_string() || std::find(kFilters.begin(), kFilters.end(), type->as_string()) == kFilters.end()) {
            error(type ? at.member("type") : at, "a filter's type is one of lowpass, highpass, bandpass");
            ok = false;
        } else {
            out.emplace_back("type", *type);
        }
    }
    for (const auto& [k, x] : v.as_map()) {
        // The type was checked above and is not in `members`, so it would count as unknown.
        if (filter && k == "type") continue;
        const std::string& key = k;  // a structured binding cannot be captured everywhere yet
        if (std::none_of(members.begin(), members.end(), [&](const Member& m) { return m.key == key; })) {
            error(at.member(k), "unknown key \"" + k + "\" in " + std::string(what));
            ok = false;
        }
    }
    for (const Member& m : members) {
        const Value* x = v.find(m.key);
        if (!x) {
            if (m.required) {
                error(at, std::string(what) + " needs \"" + std::string(m.key) + "\"");
                ok = false;
            } else if (m.key == "to") {
                // A sweep's end defaults to its start: no sweep.
                const Value* from = v.find("from");
                // The fallback is used only when "from" is missing or out of range, and that fault
                // of its own already refuses the filter.
                out.emplace_back("to", from && in_range(*from, m.range) ? from->as_number() : m.fallback);
            } else {
                out.emplace_back(std::string(m.key), m.fallback);
            }
            continue;
        }
        // A count needs more than the range test: 2.5 lies between 1 and 64 but is no number of
        // times.
        const bool integer = m.key == "times";
        if (!in_range(*x, m.range) || (integer && !x->is_int())) {
            error(at.member(m.key), range_text(m.key, m.range, m.unit) + (integer ? " (a whole number)" : ""));
            ok = false;
            continue;
        }
        out.emplace_back(std::string(m.key), integer ? Value(x->as_int()) : Value(x->as_number()));
    }
    if (!ok) return std::nullopt;
    return Value(std::move(out));
}

// Checks the wave, then the keys, then the values. A fault in the wave ends the check at once,
// because the wave decides which keys are allowed. The result has the wave, the plain numbers in
// the order of the table, then the groups that were given.
std::optional<Value> layer(const Value& v, const JsonPath& at, double length, const StandInError& error) {
    if (!v.is_map()) {
        error(at, "a layer is an object {\"wave\", \"from\", \"to\", \"gain\", ...}");
        return std::nullopt;
    }
    const Value* wave = v.find("wave");
    if (!wave || !wave->is_string() || std::find(kWaves.begin(), kWaves.end(), wave->as_string()) == kWaves.end()) {
        error(wave ? at.member("wave") : at, "a layer needs \"wave\": one of sine, triangle, square, sawtooth, noise");
        return std::nullopt;
    }
    const bool noise = wave->as_string() == "noise";
    bool ok = true;
    ValueMap out;
    out.reserve(16);  // the wave, ten numbers, four groups
    out.emplace_back("wave", *wave);
    // Plain numbers: key, range, unit, default.
    struct Plain {
        std::string_view key;
        Range range;
        std::string_view unit;
        double fallback;
        bool tonal;  // only for waves with a pitch
    };
    // The order counts: "from" stands before "to" and "start" before "length", because the later
    // default is made from the earlier value. The two -1 entries are placeholders that the loop
    // below replaces and never stores.
    const std::array<Plain, 10> plain{{{"from", kHertz, "Hz", 440, true},
                                       {"to", kHertz, "Hz", -1, true},
                                       {"gain", kUnit, "", 0.5, false},
                                       {"start", {0, length}, "s", 0, false},
                                       {"length", {0, 60, true}, "s", -1, false},
                                       {"attack", kSeconds, "s", 0.005, false},
                                       {"decay", kSeconds, "s", 0, false},
                                       {"sustain", kUnit, "", 1, false},
                                       {"release", kSeconds, "s", 0.02, false},
                                       {"drive", kUnit, "", 0, false}}};
    // "wave" is no group; it is listed so that the key check accepts it.
    static constexpr std::array<std::string_view, 5> kGroups{"filter", "tremolo", "vibrato", "repeat", "wave"};
    for (const auto& [k, x] : v.as_map()) {
        const std::string& key = k;
        const bool known = std::any_of(plain.begin(), plain.end(), [&](const Plain& p) { return p.key == key; }) ||
                           std::find(kGroups.begin(), kGroups.end(), k) != kGroups.end();
        if (!known) {
            error(at.member(k), "unknown key \"" + k + "\" in a layer");
            ok = false;
        } else if (noise && (k == "from" || k == "to" || k == "vibrato")) {
            error(at.member(k), "a noise layer has no pitch and takes no \"" + k + "\" (shape it with \"filter\")");
            ok = false;
        }
    }
    // Stops here once all wrong keys are reported; the values are not looked at.
    if (!ok) return std::nullopt;
    double start = 0, from = 440;
    for (const Plain& p : plain) {
        // A noise layer's result has no "from" or "to" at all, not even a default.
        if (noise && p.tonal) continue;
        const Value* x = v.find(p.key);
        if (!x) {
            double d = p.fallback;
            if (p.key == "to") d = from;  // no sweep: ends where it starts
            // Fills the rest of the clip: with a clip of 2 s and a start of 0.5, the layer lasts
            // 1.5 s.
            if (p.key == "length") d = length - start;
            out.emplace_back(std::string(p.key), d);
            continue;
        }
        // Range has no open upper end, so "start" needs a second test: in a clip of 2 s, 1.9
        // passes and 2 does not.
        if (!in_range(*x, p.range) || (p.key == "start" && x->as_number() >= length)) {
            error(at.member(p.key), p.key == "start" ? "start is a number of seconds from 0 to below the clip's length"
                                                     : range_text(p.key, p.range, p.unit));
            ok = false;
            continue;
        }
        if (p.key == "start") start = x->as_number();
        if (p.key == "from") from = x->as_number();
        out.emplace_back(std::string(p.key), x->as_number());
    }
    // A group that is left out stays out of the result; defaults are filled in only inside a group
    // that is present.
    if (const Value* f = v.find("filter")) {
        // Each entry gives key, range, unit, whether it is required, and the default. The final
        // `true` makes group() ask for the filter's type.
        auto g = group(*f, at.member("filter"), "a filter",
                       {{"from", kHertz, "Hz", true, 0}, {"to", kHertz, "Hz", false, 0}, {"q", {0.0001, 100}, "", false, 1}}, error, true);
        if (g) out.emplace_back("filter", std::move(*g));
        else ok = false;
    }
    if (const Value* t = v.find("tremolo")) {
        auto g = group(*t, at.member("tremolo"), "a tremolo", {{"rate", kRate, "Hz", true, 0}, {"depth", kUnit, "", false, 1}}, error);
        if (g) out.emplace_back("tremolo", std::move(*g));
        else ok = false;
    }
    if (const Value* t = v.find("vibrato")) {
        auto g = group(*t, at.member("vibrato"), "a vibrato",
                       {{"rate", kRate, "Hz", true, 0}, {"depth", {0, 24}, "semitones", false, 1}}, error);
        if (g) out.emplace_back("vibrato", std::move(*g));
        else ok = false;
    }
    if (const Value* r = v.find("repeat")) {
        // Both members are required, so their defaults of 0 and 1 are never used.
        auto g = group(*r, at.member("repeat"), "a repeat",
                       {{"every", {0, 60, true}, "s", true, 0}, {"times", {1, static_cast<double>(kMaxLayerRepeats)}, "", true, 1}}, error);
        if (g) out.emplace_back("repeat", std::move(*g));
        else ok = false;
    }
    // Tested only after the groups, so that faults in the numbers and in the groups are reported
    // in one go.
    if (!ok) return std::nullopt;
    return Value(std::move(out));
}

}  // namespace

// A list of the wrong size is refused before a single layer is looked at. Otherwise each layer is
// checked even after one has failed, and the list is returned only when none did, so its positions
// match those in the scene.
std::optional<Value> synth_layers(const Value& v, const JsonPath& at, double length, const StandInError& error) {
    if (!v.is_list() || v.as_list().empty() || v.as_list().size() > kMaxSynthLayers) {
        error(at, "layers is a list of 1 to " + std::to_string(kMaxSynthLayers) + " layers");
        return std::nullopt;
    }
    ValueList out;
    out.reserve(v.as_list().size());
    bool ok = true;
    for (std::size_t i = 0; i < v.as_list().size(); ++i) {
        auto l = layer(v.as_list()[i], at.element(i), length, error);
        if (l) out.push_back(std::move(*l));
        else ok = false;
    }
    if (!ok) return std::nullopt;
    return Value(std::move(out));
}

}  // namespace ts
