/*
 * Reads a session's play script and checks it, queues its steps on an engine, and writes single
 * script lines. parse_session_script cuts the text into segments at the scene lines, has the
 * engine's parser check each segment against its own scene, and merges the results back into line
 * order, as steps or as errors. queue_session_script turns the steps into queued calls of
 * deliver_input, with input_of translating each engine input, and queue_script goes the same way.
 * The line writers share script_time for numbers and JSON quoting for names, so that their output
 * can be parsed again.
 */
#include "session/session_script.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <memory>

#include "platform/engine.h"
#include "platform/json_value.h"
#include "platform/scene_loader.h"
#include "session/session.h"

namespace ts::session {

std::string_view trim_line(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

namespace {

// Takes the first word off rest and returns it; the blank after the word stays in rest, so a
// caller that wants the remainder trims it again. A blank rest gives an empty word.
std::string_view next_word(std::string_view& rest) {
    rest = trim_line(rest);
    const std::size_t end = rest.find_first_of(" \t");
    std::string_view w = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
    return w;
}

// The time at the start of a line, as the engine's script parser reads it.
bool read_time(std::string_view word, double& t) {
    // from_chars takes a leading minus, so the sign is refused here; the end check below refuses a
    // word such as 12s, and isfinite refuses inf and nan, which from_chars reads as numbers.
    if (word.empty() || word[0] == '-' || word[0] == '+') return false;
    auto [ptr, ec] = std::from_chars(word.data(), word.data() + word.size(), t);
    return ec == std::errc() && ptr == word.data() + word.size() && std::isfinite(t) && t <= 1e7;
}

// For messages only: %g keeps six significant digits, so 12.3456789 becomes 12.3457. Lines that
// are to be read back use script_time.
std::string format_time(double t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", t);
    return buf;
}

struct Line {
    int number;
    std::string_view text;
};

// A line of the session's own: "T scene NAME" or "T ad close".
struct SessionLine {
    int number = 0;
    double at = 0;
    bool scene = false;  // else ad close
    std::string name;
};

}  // namespace

// Errors are gathered by line number and steps are sorted at the end, because the engine's lines,
// the scene lines and the ad lines are checked in separate passes. With any error the result holds
// the name and the errors but no steps.
SessionScriptResult parse_session_script(std::string_view text, const std::string& name, const Scene& first, const BuildList* build,
                                         bool all_errors) {
    SessionScriptResult result;
    result.script.name = name;

    std::vector<Line> lines;
    for (int n = 1; !text.empty(); ++n) {
        const std::size_t nl = text.find('\n');
        lines.push_back({n, text.substr(0, nl)});
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    }

    // Sort the lines into segments, one per scene, and find the session's own lines.
    std::map<int, std::string> errors;
    std::vector<SessionLine> own;
    // These are pointers into lines, which is complete by now; adding to it after this point could
    // leave them dangling.
    std::vector<std::vector<const Line*>> segments(1);
    std::vector<std::string> segment_scene{""};
    for (const Line& l : lines) {
        std::string_view rest = trim_line(l.text);
        if (rest.empty() || rest.front() == '#') continue;
        const std::string_view time_word = next_word(rest);
        const std::string_view verb = next_word(rest);
        if (verb != "scene" && verb != "ad") {
            segments.back().push_back(&l);
            continue;
        }
        SessionLine s;
        s.number = l.number;
        if (!read_time(time_word, s.at)) {
            errors[l.number] = "a line starts with its time in seconds (a number, 0 or more), got \"" + std::string(time_word) + "\"";
            continue;
        }
        rest = trim_line(rest);
        if (verb == "ad") {
            if (rest != "close") {
                errors[l.number] = "ad is followed by close, got \"" + std::string(rest) + "\"";
                continue;
            }
            own.push_back(std::move(s));
            continue;
        }
        s.scene = true;
        if (!rest.empty() && rest.front() == '"') {
            auto v = parse_json(rest);
            if (!v || !v->is_string()) {
                errors[l.number] = "the scene name is not a valid JSON text";
                continue;
            }
            s.name = v->as_string();
        } else {
            s.name = std::string(rest);
        }
        if (s.name.empty()) {
            errors[l.number] = "scene needs the name of a scene in the build list";
            continue;
        }
        // Without a build list every scene line is refused here, so a segment past the first
        // exists only when build is set, and the lookup further down relies on that.
        if (!build || !build->by_name(s.name)) {
            errors[l.number] = "no scene named " + s.name + " in the build list";
            continue;
        }
        own.push_back(s);
        segments.emplace_back();
        segment_scene.push_back(s.name);
    }

    // Check each segment against its scene, each scene built once. A segment is checked
    // as a text of its own lines only; the numbers the parser gives are mapped back.
    struct Built {
        // Declared before the scene so that it is destroyed after it: the scene was built on this
        // engine.
        std::unique_ptr<Engine> engine;
        std::unique_ptr<Scene> scene;
        std::string error;
    };
    std::map<std::string, Built> built;
    std::vector<SessionStep> steps;
    std::vector<std::size_t> step_segment;
    std::vector<int> numbers;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (segments[i].empty()) continue;
        const Scene* scene = &first;
        if (i > 0) {
            // A scene is built at its first segment only. A failed load is remembered too, so a
            // later segment of that scene reports the error at its own first line without another
            // attempt.
            auto [it, fresh] = built.try_emplace(segment_scene[i]);
            Built& b = it->second;
            if (fresh) {
                const BuildEntry* entry = build->by_name(segment_scene[i]);
                b.engine = std::make_unique<Engine>();
                SceneLoadResult r = build_scene_from_file(*b.engine, entry->path, entry->name);
                if (r.ok()) b.scene = std::move(r.scene);
                else b.error = r.error();
            }
            if (!b.scene) {
                errors[segments[i].front()->number] = "scene " + segment_scene[i] + " does not load: " + b.error;
                continue;
            }
            scene = b.scene.get();
        }
        std::string seg_text;
        numbers.clear();
        for (const Line* l : segments[i]) {
            seg_text.append(l->text).push_back('\n');
            numbers.push_back(l->number);
        }
        auto number_of = [&](int n) { return n >= 1 && static_cast<std::size_t>(n) <= numbers.size() ? numbers[n - 1] : n; };
        ScriptParseResult parsed = parse_script(seg_text, name, *scene, all_errors);
        for (const auto& e : parsed.errors) {
            // "NAME:LINE: ..." – keep the order by line.
            const std::size_t colon = e.find(':', name.size());
            // The search for the colon starts past the name, since the name may hold one itself;
            // with no readable number n stays 0.
            int n = 0;
            if (colon != std::string::npos) std::from_chars(e.data() + colon + 1, e.data() + e.size(), n);
            errors.emplace(number_of(n), e.substr(std::min(e.size(), e.find(": ", colon) + 2)));
        }
        for (auto& in : parsed.script.inputs) {
            in.line = number_of(in.line);
            steps.push_back({in.at, in.line, std::move(in)});
            step_segment.push_back(i);
        }
    }
    std::size_t seg = 0;
    for (const SessionLine& s : own) {
        if (s.scene) {
            ++seg;
            continue;  // a checking mark, not a step; its time is checked below
        }
        steps.push_back({s.at, s.number, std::nullopt});
        step_segment.push_back(seg);
    }

    // Times may not go back, also across segments and the session's own lines.
    struct Timed {
        int line;
        double at;
    };
    std::vector<Timed> order;
    for (const auto& s : steps) order.push_back({s.line, s.at});
    for (const auto& s : own)
        if (s.scene) order.push_back({s.number, s.at});
    // The engine inputs were added segment by segment and the session's own lines after them, so
    // only a sort by line gives back the script's order.
    std::sort(order.begin(), order.end(), [](const Timed& a, const Timed& b) { return a.line < b.line; });
    double last = 0;
    for (const Timed& t : order) {
        if (t.at < last && !errors.count(t.line))
            errors[t.line] = "time " + format_time(t.at) + " comes before the time of an earlier line (" + format_time(last) + ")";
        // The limit never drops, so with times 5, 3 and 4 both the 3 and the 4 are reported
        // against 5.
        last = std::max(last, t.at);
    }

    for (const auto& [n, e] : errors) {
        result.errors.push_back(name + ":" + std::to_string(n) + ": " + e);
        // The map runs in line order, so the one error kept here is that of the earliest line,
        // whichever pass found it.
        if (!all_errors) break;
    }
    if (!result.errors.empty()) return result;
    std::vector<std::size_t> idx(steps.size());
    for (std::size_t i = 0; i < idx.size(); ++i) idx[i] = i;
    std::sort(idx.begin(), idx.end(), [&](std::size_t a, std::size_t b) { return steps[a].line < steps[b].line; });
    for (std::size_t i : idx) result.script.steps.push_back(std::move(steps[i]));
    return result;
}

Input input_of(const ScriptInput& in) {
    Input i;
    switch (in.kind) {
        case ScriptInput::Kind::Click: i.kind = InputKind::Click; break;
        case ScriptInput::Kind::Down: i.kind = InputKind::Down; break;
        case ScriptInput::Kind::Up: i.kind = InputKind::Up; break;
        case ScriptInput::Kind::Network: i.kind = in.on ? InputKind::Online : InputKind::Offline; break;
        case ScriptInput::Kind::Call: i.kind = InputKind::Call; break;
        case ScriptInput::Kind::Set: i.kind = InputKind::Set; break;
    }
    i.path = in.path;
    i.type = in.type;
    i.member = in.member;
    i.argument = in.value;
    return i;
}

// Each queued call holds its own copy of the step or the input, so the script need not outlive
// this function; the engine is held by address.
void queue_session_script(Engine& engine, const SessionScript& script, InputObserver observer,
                          std::function<void(const SessionStep&)> ad_observer) {
    // One observer is shared by all the queued calls and lives until the last of them is gone.
    // Whether it is empty is checked at delivery.
    auto told = std::make_shared<InputObserver>(std::move(observer));
    auto ad_told = std::make_shared<std::function<void(const SessionStep&)>>(std::move(ad_observer));
    // Inputs of one frame are delivered in the order they were queued: queued in line order.
    for (const SessionStep& s : script.steps) {
        Engine* e = &engine;
        if (!s.input) {
            engine.queue_input(s.at, [e, s, ad_told] {
                deliver_input(*e, Input{InputKind::AdClose, {}, 0}, true, [&](const Delivery&) {
                    if (*ad_told) (*ad_told)(s);
                });
            });
            continue;
        }
        engine.queue_input(s.at, [e, in = *s.input, input = input_of(*s.input), told] {
            deliver_input(*e, input, true, [&](const Delivery& d) {
                if (*told) (*told)(in, d.target, d.problem);
            });
        });
    }
}

void queue_script(Engine& engine, const Script& script, InputObserver observer) {
    SessionScript steps;
    steps.name = script.name;
    for (const ScriptInput& in : script.inputs) steps.steps.push_back({in.at, in.line, in});
    queue_session_script(engine, steps, std::move(observer));
}

std::string script_time(double t) {
    std::string out;
    append_script_time(out, t);
    return out;
}

void append_script_time(std::string& out, double t) {
    char buf[64];
    // Without a format or precision to_chars writes the shortest digits that read back as the same
    // double, 24 characters at most, so the buffer has room to spare.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, t);
    if (ec != std::errc()) out += '0';
    else out.append(buf, end);
}

std::string touch_line(double t, std::string_view verb, const std::string& path) {
    return script_time(t) + " " + std::string(verb) + " " + Value(path).to_json();
}

namespace {
// With type Door, path Hall/Door and member Open the target reads Door@Hall/Door.Open; an empty
// path leaves out the @ part, giving Door.Open.
std::string member_line(double t, std::string_view verb, std::string_view type, const std::string& path, std::string_view member, const Value& arg) {
    std::string target = std::string(type);
    if (!path.empty()) target += "@" + path;
    target += "." + std::string(member);
    std::string line = script_time(t) + " " + std::string(verb) + " " + Value(target).to_json();
    // Floats go through script_time for digits that read back exactly. A null argument is left off
    // a call, but a set needs a value, so there null is written.
    if (arg.is_float()) line += " " + script_time(arg.as_number());
    else if (!arg.is_null() || verb == "set") line += " " + arg.to_json();
    return line;
}
}  // namespace

std::string call_line(double t, std::string_view type, const std::string& path, std::string_view operation, const Value& arg) {
    return member_line(t, "call", type, path, operation, arg);
}

std::string set_line(double t, std::string_view type, const std::string& path, std::string_view field, const Value& value) {
    return member_line(t, "set", type, path, field, value);
}

// The quotes make parse_session_script take its JSON branch, so a name with blanks at its ends or
// a leading quote comes back unchanged.
std::string scene_line(double t, const std::string& scene) { return script_time(t) + " scene " + Value(scene).to_json(); }

std::string ad_close_line(double t) { return script_time(t) + " ad close"; }

}  // namespace ts::session

namespace ts {
void queue_script(Engine& engine, const Script& script, InputObserver observer) { session::queue_script(engine, script, std::move(observer)); }
}  // namespace ts
