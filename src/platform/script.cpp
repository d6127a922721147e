/*
 * Turns the text of a play script into a list of timed inputs, refusing whatever the given scene
 * cannot satisfy, and offers the lookups and field write that work on a running engine. Checking
 * and playing share the same search functions: a Lookup hides whether objects come from a built
 * scene or from the engine, so both give the same messages. Parsed inputs keep names, paths and
 * values rather than pointers, so a target has to be looked up again when its input acts. Failures
 * travel as text: an empty string means success, and a null pointer comes with its reason in
 * `problem`.
 */
#include "platform/script.h"

#include <charconv>
#include <cmath>
#include <memory>

#include "platform/engine.h"
#include "platform/json_value.h"
#include "platform/scene_loader.h"

namespace ts {

// Gives back the word a script line uses for the kind, for use in messages. Network has no case of
// its own and is covered by the default, so a newly added kind would also read "network" until it
// gets a case here.
std::string_view input_verb(ScriptInput::Kind k) {
    switch (k) {
        case ScriptInput::Kind::Call: return "call";
        case ScriptInput::Kind::Set: return "set";
        case ScriptInput::Kind::Click: return "click";
        case ScriptInput::Kind::Down: return "down";
        case ScriptInput::Kind::Up: return "up";
        default: return "network";
    }
}

namespace {

// Where inputs look for objects and components: the built scene while checking, the
// engine's loaded scenes while playing.
struct Lookup {
    // Visits objects one by one. The searches below skip destroyed ones themselves, so a visitor
    // may be handed them.
    std::function<void(const std::function<void(Object&)>&)> each;
    std::function<Object*(std::string_view)> find;
};

// Both functions capture the scene by reference, so the Lookup must not outlive it. The same holds
// for the engine in engine_lookup.
Lookup scene_lookup(const Scene& scene) {
    return {[&scene](const std::function<void(Object&)>& f) { scene.for_each_object(f); },
            [&scene](std::string_view p) { return scene.find_by_path_or_name(p); }};
}

Lookup engine_lookup(Engine& engine) {
    return {[&engine](const std::function<void(Object&)>& f) { engine.for_each_loaded_object(f); },
            [&engine](std::string_view p) { return engine.find_object(p); }};
}

// The object at a path or with a unique name, or what is wrong.
Object* find_object(const Lookup& l, std::string_view path, std::string& problem) {
    // The direct lookup decides; everything after it only works out which reason to report.
    if (Object* o = l.find(path)) return o;
    if (path.find('/') != std::string_view::npos) {
        problem = "no object at " + std::string(path);
        return nullptr;
    }
    // A plain name can fail in two ways, and the count tells them apart: 0 gives "no object named
    // X", while 2 gives "2 objects are named X; give the object's path". Destroyed objects are
    // left out, so they do not make a name ambiguous.
    int count = 0;
    l.each([&](Object& o) { count += o.name() == path && !o.destroyed(); });
    problem = count == 0 ? "no object named " + std::string(path)
                         : std::to_string(count) + " objects are named " + std::string(path) + "; give the object's path";
    return nullptr;
}

// With a path, only that object is searched. Without one, the type must occur exactly once among
// the objects that are not destroyed; an ambiguous type is an error rather than a pick of the
// first match, because the choice would then depend on visiting order.
Component* find_component(const Lookup& l, const std::string& type, const std::string& path, std::string& problem) {
    if (!path.empty()) {
        Object* o = find_object(l, path, problem);
        if (!o) return nullptr;
        if (Component* c = find_component_on(*o, type)) return c;
        problem = "object " + o->path() + " has no " + type;
        return nullptr;
    }
    std::vector<Component*> found;
    l.each([&](Object& o) {
        if (o.destroyed()) return;
        for (const auto& c : o.components())
            if (c->type_name() == type) found.push_back(c.get());
    });
    if (found.size() == 1) return found[0];
    if (found.empty()) {
        problem = "no " + type + " in the scene";
    } else {
        // At least two were found here, so found[0] and found[1] exist. Three matches on A, B and
        // C read "(on A, B, ...)".
        problem = std::to_string(found.size()) + " components of type " + type + " in the scene (on " + found[0]->object().path() + ", " +
                  found[1]->object().path() + (found.size() > 2 ? ", ..." : "") + "); name one as " + type + "@PATH";
    }
    return nullptr;
}

// References written by a script resolve like a scene author's, on the live scene.
class LiveResolver : public Resolver {
public:
    explicit LiveResolver(Engine& e) : engine_(e) {}
    Object* object(std::string_view path) override { return engine_.find_object(path); }
    // The engine may have no scene at the moment; an asset name then resolves to null.
    Asset* asset(std::string_view name) override { return engine_.scene() ? engine_.scene()->find_asset(name) : nullptr; }

private:
    Engine& engine_;
};

// Resolves references against the scene being checked, which lets try_assign fill a component
// living in another scene while still finding the real objects and assets.
class SceneResolver : public Resolver {
public:
    explicit SceneResolver(const Scene& s) : scene_(s) {}
    Object* object(std::string_view path) override { return scene_.find_by_path_or_name(path); }
    Asset* asset(std::string_view name) override { return scene_.find_asset(name); }

private:
    const Scene& scene_;
};

// Also drops a carriage return at the end, so scripts with CRLF line ends parse the same. The
// result is a view into the same text, not a copy.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// The next word, or a JSON string when it starts with a double quote.
bool next_token(std::string_view& rest, std::string& out, std::string& problem) {
    rest = trim(rest);
    if (rest.empty()) return false;
    if (rest.front() == '"') {
        std::size_t i = 1;
        for (; i < rest.size(); ++i) {
            // Steps over the escaped character, so the inner quote in "a\"b" does not end the
            // token. A backslash as the last character pushes i past the end, which is why the
            // check below uses >= and not ==.
            if (rest[i] == '\\') ++i;
            else if (rest[i] == '"') break;
        }
        if (i >= rest.size()) {
            problem = "a quoted name has no closing quote";
            return false;
        }
        JsonError err;
        // The slice includes both quotes, making it a complete JSON text, so the JSON parser
        // handles the escapes.
        auto v = parse_json(rest.substr(0, i + 1), &err);
        if (!v || !v->is_string()) {
            problem = "a quoted name is not a valid JSON text";
            return false;
        }
        out = v->as_string();
        rest.remove_prefix(i + 1);
        return true;
    }
    std::size_t end = rest.find_first_of(" \t");
    out = std::string(rest.substr(0, end));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
    return true;
}

class Parser {
public:
    Parser(const std::string& name, const Scene& scene, bool all) : name_(name), scene_(scene), lookup_(scene_lookup(scene)), all_(all) {}

    // Takes the text line by line. Blank and comment lines are counted too, so reported numbers
    // match the file. A '#' starts a comment only at the beginning of a line; later on it belongs
    // to the input.
    ScriptParseResult run(std::string_view text) {
        ScriptParseResult r;
        r.script.name = name_;
        int number = 0;
        double last = 0;
        while (!text.empty()) {
            std::size_t nl = text.find('\n');
            std::string_view line = text.substr(0, nl);
            text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
            ++number;
            line = trim(line);
            if (line.empty() || line.front() == '#') continue;
            ScriptInput in;
            in.line = number;
            std::string problem = parse_line(line, in);
            // Equal times are allowed and keep their order in the file. Script::last_time() relies
            // on this order, since it reads the last input.
            if (problem.empty() && in.at < last)
                problem = "time " + format_time(in.at) + " comes before the time of an earlier line (" + format_time(last) + ")";
            if (!problem.empty()) {
                r.errors.push_back(name_ + ":" + std::to_string(number) + ": " + problem);
                if (!all_) break;
                continue;
            }
            // Only an accepted line moves the time forward. With lines at 1, 0.5 and 0.8 and all
            // errors wanted, the second and third are both compared with 1.
            last = in.at;
            r.script.inputs.push_back(std::move(in));
        }
        return r;
    }

private:
    static std::string format_time(double t) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%g", t);
        return buf;
    }

    std::string parse_line(std::string_view line, ScriptInput& in) {
        std::string problem;
        std::string word;
        // The result can be ignored: on failure the word stays empty, and the number check below
        // refuses it.
        next_token(line, word, problem);
        const char* b = word.data();
        const char* e = b + word.size();
        double t = 0;
        auto [ptr, ec] = std::from_chars(b, e, t);
        // The whole word must be the number, so "1.5s" fails on ptr != e. from_chars also reads
        // "inf" and "nan", which isfinite turns away, and the sign test catches "-0", which no
        // comparison with an earlier time would.
        if (ec != std::errc() || ptr != e || !std::isfinite(t) || word.empty() || word[0] == '-' || word[0] == '+')
            return "a line starts with its time in seconds (a number, 0 or more), got \"" + word + "\"";
        if (t > 1e7) return "time " + word + " is too far (at most 10000000 s)";
        in.at = t;
        std::string verb;
        if (!next_token(line, verb, problem)) return problem.empty() ? "an input is missing after the time" : problem;
        if (verb == "call") return parse_member(line, in, ScriptInput::Kind::Call);
        if (verb == "set") return parse_member(line, in, ScriptInput::Kind::Set);
        if (verb == "click" || verb == "down" || verb == "up") {
            in.kind = verb == "click" ? ScriptInput::Kind::Click : verb == "down" ? ScriptInput::Kind::Down : ScriptInput::Kind::Up;
            return parse_path(line, in);
        }
        if (verb == "network") {
            in.kind = ScriptInput::Kind::Network;
            // The entire remainder is compared, so extra words after on or off are refused as
            // well.
            std::string_view arg = trim(line);
            if (arg == "on") in.on = true;
            else if (arg == "off") in.on = false;
            else return "network is followed by on or off, got \"" + std::string(arg) + "\"";
            return {};
        }
        return "unknown input \"" + verb + "\"; an input is call, set, click, down, up or network";
    }

    // An unquoted path runs to the end of the line, so names with spaces need no quotes: click
    // Main Menu/Open Button. A quoted one must be the last thing on the line.
    std::string parse_path(std::string_view rest, ScriptInput& in) {
        rest = trim(rest);
        std::string problem;
        if (rest.empty()) return std::string(input_verb(in.kind)) + " needs an object path or a unique object name";
        if (rest.front() == '"') {
            std::string_view r = rest;
            if (!next_token(r, in.path, problem)) return problem;
            if (!trim(r).empty()) return "unexpected text after the object: \"" + std::string(trim(r)) + "\"";
        } else {
            in.path = std::string(rest);
        }
        // Only the existence of the object matters here; the pointer is dropped and the input
        // keeps the path.
        if (!find_object(lookup_, in.path, problem)) return problem;
        return {};
    }

    std::string parse_member(std::string_view rest, ScriptInput& in, ScriptInput::Kind kind) {
        in.kind = kind;
        const bool call = kind == ScriptInput::Kind::Call;
        const std::string form = call ? "TYPE.OPERATION or TYPE@PATH.OPERATION" : "TYPE.FIELD or TYPE@PATH.FIELD";
        std::string target, problem;
        if (!next_token(rest, target, problem)) return problem.empty() ? std::string(input_verb(kind)) + " needs " + form : problem;
        const std::size_t dot = target.rfind('.');
        const std::size_t at = target.find('@');
        if (dot == std::string::npos || dot == 0 || dot + 1 == target.size() || (at != std::string::npos && (at > dot || at == 0 || at + 1 == dot)))
            return "expected " + form + ", got \"" + target + "\"";
        in.type = target.substr(0, std::min(at, dot));
        if (at != std::string::npos) in.path = target.substr(at + 1, dot - at - 1);
        in.member = target.substr(dot + 1);

        const ComponentType* type = ComponentRegistry::find(in.type);
        if (!type) return "unknown component type \"" + in.type + "\"";
        Component* c = find_component(lookup_, in.type, in.path, problem);
        if (!c) return problem;

        std::string_view value_text = trim(rest);
        Value value;
        if (!value_text.empty()) {
            JsonError err;
            auto v = parse_json(value_text, &err);
            if (!v) return std::string(call ? "the argument" : "the value") + " is not JSON (texts are written in double quotes): " + err.message;
            value = std::move(*v);
        }
        if (call) {
            const OperationInfo* op = type->find_operation(in.member);
            if (!op) return in.type + " has no operation " + in.member;
            if (std::string bad = check_argument(op->arg, value); !bad.empty()) return in.type + "." + in.member + " " + bad;
        } else {
            const FieldInfo* fi = type->find_field(in.member);
            if (!fi) return in.type + " has no field " + in.member;
            // A running sequence may be walking a list or a player's states; replacing
            // them under it is not something a scene author could do either.
            if (fi->kind.rfind("list<", 0) == 0 || fi->kind == "events" || fi->kind == "states")
                return in.type + "." + in.member + " is " + (fi->kind == "events" ? "an event list" : fi->kind == "states" ? "a list of animation states" : "a list") +
                       "; a script sets values and single references only";
            // Tests the text and not the value, so an explicit null still goes on to the field's
            // own check.
            if (value_text.empty()) return "set needs a value (JSON) after " + target;
            if (std::string bad = try_assign(*type, *fi, value); !bad.empty()) return in.type + "." + in.member + ": " + bad;
        }
        in.value = std::move(value);
        return {};
    }

    // Assigns to a scratch component on a scratch object of a scene that never runs, so
    // a value the field would refuse is found now, not when it is due.
    std::string try_assign(const ComponentType& type, const FieldInfo& fi, const Value& v) {
        // The scratch scene is local, so the trial value disappears with it and the checked scene
        // keeps its own.
        Scene scratch(scene_.engine(), "");
        Component& c = scratch.create("script check").add_component(type);
        SceneResolver r(scene_);
        try {
            fi.assign(c, v, r);
        } catch (const std::exception& e) {
            return e.what();
        }
        return {};
    }

    // Held by reference, like the scene; parse_script uses the parser only within its own call,
    // while both arguments are alive.
    const std::string& name_;
    const Scene& scene_;
    Lookup lookup_;
    bool all_;
};

}  // namespace

ScriptParseResult parse_script(std::string_view text, const std::string& name, const Scene& scene, bool all_errors) {
    Parser p(name, scene, all_errors);
    return p.run(text);
}

Object* find_script_object(Engine& engine, std::string_view path, std::string& problem) {
    return find_object(engine_lookup(engine), path, problem);
}

Component* find_script_component(Engine& engine, const std::string& type, const std::string& path, std::string& problem) {
    return find_component(engine_lookup(engine), type, path, problem);
}

// Expects an input that parse_script accepted: the refusal of lists, events and states is not
// repeated here. The value can still be refused, because references now resolve against the
// engine's current objects, and an exception from the assignment comes back as text.
std::string set_script_field(Engine& engine, Component& c, const std::string& field, const Value& value) {
    const FieldInfo* fi = c.type().find_field(field);
    if (!fi) return {};  // the script was checked against the scene: not met
    LiveResolver r(engine);
    try {
        fi->assign(c, value, r);
    } catch (const std::exception& ex) {
        return ex.what();
    }
    return {};
}

}  // namespace ts
