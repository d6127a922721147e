/*
 * Turns the text of a recorded session into its start scene, settings, frame rate, seed and timed
 * page inputs, or returns an error text; an empty return means success. A first pass reads the
 * replay and settings comments and notes the lines where the scene changes. The session script
 * parser then reads the same text, and each of its steps becomes an input, checked against the
 * scene in force at its line. Scenes are built when first needed and kept for the rest of the
 * call.
 */
#include "session/recorded_session.h"

#include <charconv>
#include <cmath>
#include <map>
#include <memory>

#include "platform/json_value.h"
#include "platform/scene_loader.h"
#include "platform/slider.h"
#include "session/session_script.h"

namespace ts::session {

namespace {

// The next word of a command line: a JSON text in quotes, or up to the next space.
bool next_word(std::string_view& rest, std::string& word) {
    rest = trim_line(rest);
    if (rest.empty()) return false;
    if (rest.front() == '"') {
        // Starts after the opening quote and steps over a backslash together with the character
        // behind it, so an escaped quote does not end the word. A backslash at the very end
        // carries `end` past the size, hence the >= below.
        std::size_t end = 1;
        while (end < rest.size() && rest[end] != '"') end += rest[end] == '\\' ? 2 : 1;
        if (end >= rest.size()) return false;
        auto v = parse_json(rest.substr(0, end + 1));
        if (!v || !v->is_string()) return false;
        word = v->as_string();
        rest.remove_prefix(end + 1);
        return true;
    }
    const std::size_t end = rest.find_first_of(" \t");
    word = std::string(rest.substr(0, end));
    // With no space left `end` is npos, which substr() clamps but remove_prefix() does not.
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
    return true;
}

// The number must fill the word: "60x" stops before the end and fails, and so does an empty word.
template <class T>
bool read_number(const std::string& word, T& out) {
    auto [ptr, ec] = std::from_chars(word.data(), word.data() + word.size(), out);
    return ec == std::errc() && ptr == word.data() + word.size();
}

// The build list's entry for a scene file as a recording names it: by the file's name as
// the build list gives it, at the end of the path.
const BuildEntry* entry_for(const BuildList& build, const std::string& file) {
    // The character before the matched end must be a slash: an entry "main.scene" matches
    // "data/main.scene" but not "data/xmain.scene". The first entry that matches wins.
    for (const auto& e : build.scenes) {
        if (file == e.file) return &e;
        if (file.size() > e.file.size() && file.compare(file.size() - e.file.size(), e.file.size(), e.file) == 0 &&
            file[file.size() - e.file.size() - 1] == '/')
            return &e;
    }
    return nullptr;
}

// A drag's position from 0 to 1 that gives the slider exactly `value`, as a delivered drag
// works it out in the slider's float arithmetic.
bool position_for(const Slider& s, double value, double& position) {
    // The slider works in floats, so a value that is not exactly a float is refused: 0.5 passes,
    // the double 0.1 does not.
    const float v = static_cast<float>(value);
    if (static_cast<double>(v) != value) return false;
    const float span = s.maxValue - s.minValue;
    // With no range, whatever the position, the result is minValue, so no other value can be
    // reached. This also keeps the division below from dividing by zero.
    if (span == 0) {
        position = 0;
        return s.minValue == v;
    }
    // The division rounds, so multiplying back may miss v by a little. The search goes eight
    // floats down and then tries 17 in rising order with the exact comparison. For a range of 0 to
    // 10 and a value of 5 the estimate is 0.5; the eight floats below it give less than 5, so the
    // ninth try returns 0.5.
    float f = (v - s.minValue) / span;
    for (int i = 0; i < 8; ++i) f = std::nextafter(f, -INFINITY);
    for (int i = 0; i <= 16; ++i, f = std::nextafter(f, INFINITY)) {
        if (s.minValue + f * span == v) {
            position = f;
            return true;
        }
    }
    return false;
}

}  // namespace

std::string read_recording(std::string_view text, const BuildList& build, RecordedSession& out) {
    if (text.size() > kRecordingLimit) return "the recording is longer than " + std::to_string(kRecordingLimit >> 20) + " MiB";
    // Drops what an earlier call left. After an error `out` may hold the fields read so far, so
    // callers must look at the returned text first.
    out = {};
    std::string start_file;
    bool replay_line = false;
    // The scene lines, by line number: the lines after one are inputs of that scene.
    std::map<int, std::string> scenes;
    int number = 0;
    for (std::string_view rest = text; !rest.empty();) {
        const std::size_t nl = rest.find('\n');
        std::string_view line = trim_line(rest.substr(0, nl));
        rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
        ++number;
        constexpr std::string_view kReplay = "# Replay: toysim play ", kSettings = "# where FILE holds the settings the session started with: ";
        // The first replay line counts; a later one falls through the branches below like an
        // ordinary comment.
        if (line.substr(0, kReplay.size()) == kReplay && !replay_line) {
            replay_line = true;
            std::string_view words = line.substr(kReplay.size());
            std::string w;
            if (!next_word(words, start_file)) return std::to_string(number) + ": the replay line names no scene file";
            while (next_word(words, w)) {
                std::string value;
                // The value is read even for the options not used here, so that it is not taken
                // for the next option. Other words are skipped one at a time.
                if (w == "--fps" || w == "--seed" || w == "--build" || w == "--script" || w == "--settings" || w == "--until") {
                    if (!next_word(words, value)) return std::to_string(number) + ": " + w + " has no value";
                    if (w == "--fps" && (!read_number(value, out.fps) || out.fps < 1 || out.fps > 1000))
                        return std::to_string(number) + ": --fps is a whole number from 1 to 1000, got " + value;
                    if (w == "--seed" && !read_number(value, out.seed)) return std::to_string(number) + ": --seed is a whole number, got " + value;
                }
            }
        } else if (line.substr(0, kSettings.size()) == kSettings) {
            auto v = parse_json(line.substr(kSettings.size()));
            if (!v || !v->is_map()) return std::to_string(number) + ": the settings are not a JSON object";
            // Stored as compact JSON written anew from the parsed value, not as the line's own
            // text. A later settings line replaces an earlier one.
            out.settings = v->to_json();
        } else if (!line.empty() && line.front() != '#') {
            // Picks out the scene changes, lines whose second word is "scene". A line that does
            // not fit is passed over without an error, as the script parser reads the whole text
            // again below.
            std::string_view words = line;
            std::string t, verb, name;
            if (next_word(words, t) && next_word(words, verb) && verb == "scene" && next_word(words, name)) scenes[number] = name;
        }
    }
    if (!replay_line) return "this is not a session's recording: it has no \"# Replay: toysim play SCENE ...\" line";
    const BuildEntry* first = entry_for(build, start_file);
    if (!first) return "the session starts with " + start_file + ", a scene this site does not have";
    out.start = first->name;

    // Each scene of the session, built once: the lines are checked against them, and a
    // touch's object and a slider's range are read from them.
    struct Built {
        // Declared before the scene so that it is destroyed after it.
        Engine engine;
        std::unique_ptr<Scene> scene;
    };
    std::map<std::string, std::unique_ptr<Built>> built;
    // Returns the scene, or null with the reason in `why`. A failed load leaves an entry without a
    // scene, so asking again does not build it again but gives the shorter message below.
    auto scene_named = [&](const std::string& name, std::string& why) -> const Scene* {
        auto& b = built[name];
        if (!b) {
            const BuildEntry* e = build.by_name(name);
            if (!e) {
                why = "no scene named " + name + " in the build list";
                return nullptr;
            }
            b = std::make_unique<Built>();
            SceneLoadResult r = build_scene_from_file(b->engine, e->path, e->name);
            if (!r.ok()) {
                why = r.error();
                return nullptr;
            }
            b->scene = std::move(r.scene);
        }
        if (!b->scene) why = "scene " + name + " does not load";
        return b->scene.get();
    };
    std::string why;
    const Scene* first_scene = scene_named(out.start, why);
    if (!first_scene) return why;
    // The empty name makes an error begin with ":LINE:", and substr(1) takes off that colon to
    // match the other errors here.
    SessionScriptResult parsed = parse_session_script(text, "", *first_scene, &build);
    if (!parsed.ok()) return parsed.errors.front().substr(1);  // ":LINE: ..." without the name

    for (const SessionStep& step : parsed.script.steps) {
        const std::string at = std::to_string(step.line) + ": ";
        if (!step.input) {
            // The same input as the CloseShownAd call further down gives.
            out.inputs.push_back({step.at, {InputKind::AdClose, {}, 0}});
            continue;
        }
        const ScriptInput& in = *step.input;
        auto scene_line = scenes.lower_bound(step.line);
        const std::string& scene_name = scene_line == scenes.begin() ? out.start : std::prev(scene_line)->second;
        const Scene* scene = scene_named(scene_name, why);
        if (!scene) return at + why;
        Input given;
        switch (in.kind) {
            case ScriptInput::Kind::Click:
            case ScriptInput::Kind::Down:
            case ScriptInput::Kind::Up: {
                // Looked up in the scene as built, not as it stands at that point of play. The
                // input takes the object's full path even where the recording gives just its name.
                const Object* o = scene->find_by_path_or_name(in.path);
                if (!o) return at + "no object " + in.path + " in scene " + scene_name;
                given = {in.kind == ScriptInput::Kind::Click ? InputKind::Click : in.kind == ScriptInput::Kind::Down ? InputKind::Down : InputKind::Up,
                         o->path(), 0};
                break;
            }
            case ScriptInput::Kind::Network: given.kind = in.on ? InputKind::Online : InputKind::Offline; break;
            case ScriptInput::Kind::Call: {
                if (in.type == "AdServiceSettings" && in.member == "CloseShownAd") {
                    given.kind = InputKind::AdClose;
                    break;
                }
                // A call other than Slider.SetValue, an object not found and an object without a
                // slider all end as a null `s`, and so share one error.
                const Object* o = in.type == "Slider" && in.member == "SetValue" ? scene->find_by_path_or_name(in.path) : nullptr;
                const Slider* s = o ? o->find_component<Slider>() : nullptr;
                if (!s) return at + "a page gives touches, drags, the network and the advertisement's close, not a call of " + in.type + "." + in.member;
                given = {InputKind::Drag, o->path(), 0};
                // The drag carries the position along the slider, not the slider's value: 5 on a
                // range of 0 to 10 becomes 0.5. The type is tested first because as_number()
                // throws on a value that is not a number.
                if (!in.value.is_number() || !position_for(*s, in.value.as_number(), given.value))
                    return at + "no drag gives the slider " + o->path() + " the value " + in.value.to_json();
                break;
            }
            case ScriptInput::Kind::Set: return at + "a page gives touches, drags, the network and the advertisement's close, not a set of " + in.type + "." + in.member;
        }
        out.inputs.push_back({step.at, std::move(given)});
    }
    return {};
}

}  // namespace ts::session
