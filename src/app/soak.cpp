/*
 * Plays a scene with random inputs drawn from a seed and checks the engine after each frame.
 * Soak::run() picks an input, queues it for a coming frame and steps up to that frame; on_effect()
 * notes what happens during a step, and check_frame() judges it afterwards. A first problem ends
 * the run, and fail() writes the inputs since the last scene load as a play script that reproduces
 * it. With a folder for scripts, run_soak() makes one run per seed and each run that holds is
 * written out as a script.
 */
#include "app/soak.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <ostream>
#include <random>
#include <set>
#include <sstream>

#include "app/commands.h"
#include "app/files.h"
#include "session/session.h"
#include "session/session_script.h"
#include "platform/engine.h"
#include "platform/animation_player.h"
#include "platform/button.h"
#include "platform/event_list.h"
#include "platform/image.h"
#include "platform/scene_loader.h"
#include "platform/script.h"

namespace ts::app {

namespace {

// Derives wall-clock time from game time, so that a run does not depend on when or how fast it is
// made: at 2.5 s of game time now() is kPlayEpoch + 2.5. The engine is given this clock and the
// clock refers back to it, so it must not outlive the engine.
class GameClock : public WallClock {
public:
    explicit GameClock(const Engine& e) : engine_(e) {}
    double now() const override { return kPlayEpoch + engine_.time(); }

private:
    const Engine& engine_;
};

// Names that no branch of Character takes. The seven names themselves come from the
// scene's own controls: a scene assigns only the fields of the characters it offers.
const std::vector<std::string> kWrongCharacters = {"", "torvane", "Vespral", "Nobody", "Dark  Torvane", "The Vespral ", "ตัวละคร"};

std::string number_text(double v) {
    // The shortest exact form of a double takes at most 24 characters, so 40 are enough. Exact
    // times matter because a replay must put each input on the same frame.
    char buf[40];
    auto r = std::to_chars(buf, buf + sizeof buf, v);  // shortest text that reads back exactly
    return std::string(buf, r.ptr);
}

// A script word: plain when the parser reads it back as it is, else a JSON string.
std::string word(const std::string& s) {
    // An empty word would vanish from the line, so it is quoted as "". A name with a space is
    // quoted too, while Menu/Play stays as it is.
    bool plain = !s.empty();
    // Read as unsigned char because std::isalnum is undefined for negative values, which the bytes
    // of UTF-8 text can have where char is signed.
    for (unsigned char c : s)
        if (!(std::isalnum(c) || c == '_' || c == '/' || c == '.' || c == '@' || c == '-' || c == '(' || c == ')')) plain = false;
    return plain ? s : Value(s).to_json();
}

// The time is a parameter of its own because one input is written with two times: counted from the
// last load for the failure script, and from the start of the run for an emitted one.
std::string script_line(const ScriptInput& in, double at) {
    std::string t = number_text(at);
    switch (in.kind) {
        case ScriptInput::Kind::Click: return t + " click " + word(in.path);
        case ScriptInput::Kind::Down: return t + " down " + word(in.path);
        case ScriptInput::Kind::Up: return t + " up " + word(in.path);
        case ScriptInput::Kind::Network: return t + " network " + (in.on ? "on" : "off");
        case ScriptInput::Kind::Call: {
            std::string line = t + " call " + word(in.type + "@" + in.path + "." + in.member);
            // A null argument is left off the line, so a call without an argument ends after its
            // operation.
            if (!in.value.is_null()) line += " " + in.value.to_json();
            return line;
        }
        // pick_input() makes no input of this kind; the case keeps the switch complete.
        case ScriptInput::Kind::Set: break;
    }
    return t;
}

// The raw pointer may be followed only while the handle is alive, since the component can be
// destroyed long before the next scene load refreshes the list.
struct Callable {
    Component* c;
    WeakHandle h;
    const OperationInfo* op;
};

// One operation with the different arguments the scene passes it. `args` has at least one entry,
// because collect_wired() adds the call's argument right after making the entry; argument_for()
// relies on that.
struct Wired {
    Callable call;
    std::vector<Value> args;  // null for none
};

// Good for one run: counters, segment and problem are not reset. It keeps a reference to the
// options, so the caller's must outlive it.
class Soak {
public:
    Soak(const SoakOptions& o, std::ostream& out, std::ostream& err) : opt_(o), out_(out), err_(err), rng_(o.seed) {}

    int run() {
        // Asked here as well as on the command line, since run_soak() can be called directly. The
        // load weight is tested as "not inside the range" so that NaN, which fails each
        // comparison, is refused too. Bad options give 2, a failed load or check gives 1.
        if (opt_.fps < 1 || opt_.fps > 10000 || opt_.inputs < 0 || opt_.gap_frames < 1 || !(opt_.load_weight >= 0 && opt_.load_weight <= 1) ||
            opt_.away_inputs < 1 || opt_.pause_seconds < 0 || opt_.pause_seconds > 600) {
            err_ << "toysim soak: --fps is 1 to 10000, --inputs 0 or more, --gap 1 or more, --load-weight 0 to 1, --away 1 or more\n";
            return 2;
        }
        build_ = find_build_list(opt_.scene, opt_.build);
        if (!build_.ok()) {
            for (const auto& i : build_.issues) err_ << i.line() << '\n';
            return 1;
        }
        engine_.set_step(1.0 / opt_.fps);
        // The engine's random source and rng_ start from the same seed but are separate
        // generators: the walk's choices use up none of the engine's numbers, so a replay of the
        // script with the same seed draws the same ones.
        engine_.random().seed(opt_.seed);
        engine_.set_wall_clock(std::make_unique<GameClock>(engine_));
        const std::string name = scene_name_for(opt_.scene, &build_.list);
        scene_name_ = name;
        SceneLoadResult loaded = build_scene_from_file(engine_, opt_.scene, name);
        if (!loaded.ok()) {
            err_ << loaded.error() << '\n';
            return 1;
        }
        if (!build_.list.scenes.empty()) use_build_list(engine_, build_.list);
        // Subscribed before the scene goes in, so that the effects of its start are checked as
        // well.
        const int sink = engine_.trace().subscribe([this](const Effect& e) { on_effect(e); });
        engine_.replace_scene(std::move(loaded.scene));
        // With a load frame of -1, relative() gives 0 for frame 0, so the first segment's times
        // equal the engine's.
        segment_ = {opt_.scene, name, -1, {}};
        after_load();
        engine_.step();  // frame 0: start hooks, nothing else
        bool ok = check_frame();

        for (long long i = 0; ok && i < opt_.inputs; ++i) {
            // A scene the walk reached by a load is played for a while, then the run
            // starts over in its own scene, as after a relaunch (some scenes have no way back).
            if (engine_.scene()->name() != name) {
                // With a limit of 3, three passes are played in the other scene and the fourth
                // turns back.
                if (++away_ > opt_.away_inputs) {
                    // The way back is a load made directly on the engine and not by an input, so a
                    // run being emitted as a script ends here instead.
                    if (emitting()) break;
                    away_ = 0;
                    ++restarts_;
                    engine_.scenes().load(name);
                    engine_.step();
                    ok = check_frame();
                    // Cancels the loop's own step: going back is not one of the inputs asked for.
                    --i;
                    continue;
                }
            } else {
                away_ = 0;
            }
            const std::int64_t frames = next_gap();
            ScriptInput in;
            const bool have = pick_input(in);
            const std::int64_t due = engine_.frame() + frames;
            // Taken from the scheduler for the frame itself, so that the queued time and the
            // frame's time are the same number.
            in.at = engine_.scheduler().time_of(due);
            if (have) {
                // Lines are numbered from 1 within the segment, in step with the lines put into
                // it.
                in.line = static_cast<int>(segment_.lines.size()) + 1;
                segment_.lines.push_back(script_line(in, relative(due)));
                if (emitting()) emit(script_line(in, in.at), in.at);
                // Through the session core, as a page's touch or a served one: what its checks
                // refuse (a control hidden meanwhile, a component gone) is counted.
                engine_.queue_input(in.at, [this, input = session::input_of(in)] {
                    // The input is captured by value, because `in` is gone after this pass.
                    if (!session::deliver_input(engine_, input, true).reached()) ++undelivered_;
                });
                // Counts inputs queued; those that deliver_input() turned away are among them and
                // counted again in undelivered_.
                ++delivered_;
            } else if (++idle_ < opt_.inputs * 20 + 1000) {
                --i;  // nothing chosen this time: the frames still run, the input is not counted
            }
            // Each frame on the way is checked, not just the one with the input. The gap is at
            // least 1, so at least one frame runs per pass.
            while (ok && engine_.frame() < due) {
                engine_.step();
                ok = check_frame();
            }
        }
        // The end: the scene is unloaded and nothing of it may stay behind.
        if (ok) {
            // Replaces the scene by an empty one, after which the scheduler should hold no run or
            // call whose owner is gone.
            engine_.new_scene("(unloaded)");
            if (std::size_t n = engine_.scheduler().entries_of_gone_owners())
                ok = fail(std::to_string(n) + " timed-sequence runs or delayed calls of the unloaded scene are still waiting");
        }
        engine_.trace().unsubscribe(sink);
        if (!ok) return 1;
        // A script is written only after all checks held, so a failed run leaves its failure
        // script alone.
        if (emitting() && !write_script()) return 1;
        if (!opt_.quiet)
            out_ << "toysim soak: " << opt_.scene << " seed " << opt_.seed << ": " << delivered_ << " inputs (" << calls_ << " calls, "
                 << touches_ << " touches, " << flips_ << " reachability flips, " << undelivered_ << " not delivered), " << loads_
                 << " scene loads (" << restarts_ << " back to the start), " << engine_.frames_run() << " frames, " << number_text(engine_.time())
                 << " s of game time, " << effects_ << " effects; every check held\n";
        return 0;
    }

private:
    // The run since the last scene load, which is what a failure script replays: it starts in that
    // scene instead of at the beginning.
    struct Segment {
        std::string file, name;
        std::int64_t load_frame;  // frame whose end loaded the scene; -1 for the first
        std::deque<std::string> lines;  // the script so far, times from the load
    };

    // Game time of a frame in a play run that starts with the segment's scene.
    double relative(std::int64_t frame) {
        // The frame after the load is time 0. With the load at frame 120 and a step of 0.02 s,
        // frame 121 gives 0 and frame 171 gives 50 * 0.02 = 1 s.
        return static_cast<double>(frame - (segment_.load_frame + 1)) * engine_.scheduler().step();
    }

    // Random choices.
    std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }
    // The draw lies in 0 to just below 1, so a chance of 0 never comes true and a chance of 1
    // always does.
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }
    template <class T>
    const T& one_of(const std::vector<T>& v) {
        // The list must not be empty: for a size of 0, n - 1 in below() would wrap round to the
        // largest value.
        return v[below(v.size())];
    }

    std::int64_t next_gap() {
        // One gap in fifty is a long pause. At 60 frames per second and 5 s, below(301) gives 0 to
        // 300, so the pause is 1 to 301 frames.
        if (chance(0.02)) return 1 + static_cast<std::int64_t>(below(static_cast<std::size_t>(opt_.fps * opt_.pause_seconds) + 1));
        // Spread evenly over 1 to twice the setting: for 10 that is 1 to 20 frames, 10.5 on
        // average.
        return 1 + static_cast<std::int64_t>(below(static_cast<std::size_t>(opt_.gap_frames) * 2));
    }

    void collect() {
        // Filled afresh for each pick, because objects are shown, hidden and destroyed between
        // frames; the plain pointers are used before the next step and not after it.
        touchable_.clear();
        engine_.for_each_loaded_object([&](Object& o) {
            if (o.active_in_hierarchy())
                if (auto* img = o.find_component<Image>(); img && img->catches_touches) touchable_.push_back(&o);
        });
    }

    // The operations the scene wires (event lists, animation moments), with the
    // arguments it passes them: the inputs a person can reach in this scene.
    void collect_wired() {
        wired_.clear();
        // Maps a component and operation to an index in wired_, not to a pointer, since the vector
        // moves its entries as it grows. An operation wired in three places with the arguments A,
        // B and A becomes one entry with A and B, picked as often as any other.
        std::map<std::pair<const Component*, const OperationInfo*>, std::size_t> at;
        auto add = [&](const BoundCall& call) {
            // A call whose target or operation was not resolved cannot be made, so it is no choice
            // for the walk.
            if (!call.target_handle.alive() || !call.operation) return;
            auto [it, fresh] = at.try_emplace({call.target, call.operation}, wired_.size());
            if (fresh) wired_.push_back({{call.target, call.target_handle, call.operation}, {}});
            auto& args = wired_[it->second].args;
            if (std::find(args.begin(), args.end(), call.argument) == args.end()) args.push_back(call.argument);
        };
        engine_.for_each_loaded_object([&](Object& o) {
            for (const auto& c : o.components()) {
                if (auto* player = dynamic_cast<AnimationPlayer*>(c.get()))
                    for (const auto& st : player->states)
                        for (const auto& m : st.moments)
                            for (const auto& call : m.calls.calls()) add(call);
                // Event-list fields show their calls as {target: "PATH#Type", call, arg}.
                for (const auto& f : c->type().fields) {
                    if (f.kind != "events") continue;
                    const Value v = f.read(*c);
                    if (!v.is_list()) continue;
                    for (const auto& item : v.as_list()) {
                        const Value* target = item.find("target");
                        const Value* op = item.find("call");
                        if (!target || !op || !target->is_string() || !op->is_string()) continue;
                        const std::string& t = target->as_string();
                        // Splits "Menu/Panel#Button" into the object's path and the component's
                        // type; the steps that follow drop the item when either leads nowhere in
                        // the loaded scene.
                        const std::size_t hash = t.find('#');
                        if (hash == std::string::npos) continue;
                        Object* to = engine_.find_object(t.substr(0, hash));
                        Component* tc = to ? find_component_on(*to, t.substr(hash + 1)) : nullptr;
                        const OperationInfo* info = tc ? tc->type().find_operation(op->as_string()) : nullptr;
                        if (!info) continue;
                        const Value* arg = item.find("arg");
                        // A missing argument becomes null, the same value script_line() later
                        // leaves off.
                        add(BoundCall{tc, tc->handle(), info, arg ? *arg : Value()});
                    }
                }
            }
        });
    }

    Value argument_for(const Wired& w) {
        const Callable& k = w.call;
        if (k.c->type_name() == "TorvaneCharacterController" && k.op->name == "Character") {
            // A quarter of these calls get a name that is not one of the characters, to try the
            // branch for unknown names; the rest use what the scene passes.
            if (chance(0.25)) return one_of(kWrongCharacters);
        }
        return one_of(w.args);
    }

    // The shell's scene loads come seldom, so that a scene is played deep before it is left.
    static bool loads_scene(const OperationInfo& op) {
        return op.name == "LoadSceneByName" || op.name == "LoadSceneByIndex" || op.name == "ReloadCurrentScene";
    }

    bool pick_input(ScriptInput& in) {
        // False means that nothing was chosen this time. Of the draws, 4 % switch the network, 36
        // % call a wired operation and 60 % touch an object; in a scene without wired operations
        // the 36 % go to touches as well.
        collect();
        const double r = std::uniform_real_distribution<double>(0, 1)(rng_);
        if (r < 0.04) {
            in.kind = ScriptInput::Kind::Network;
            in.on = chance(0.5);
            ++flips_;
            return true;
        }
        if (r < 0.40 && !wired_.empty()) {
            const Wired& w = one_of(wired_);
            const Callable& k = w.call;
            // wired_ dates from the last load, so the component may be gone by now, and the handle
            // is asked before the pointer is used. With a load weight of 0.05, about one in twenty
            // picks of a scene load goes through.
            if (!k.h.alive() || (loads_scene(*k.op) && !chance(opt_.load_weight))) return false;
            in.kind = ScriptInput::Kind::Call;
            in.type = std::string(k.c->type_name());
            in.path = k.c->object().path();
            in.member = k.op->name;
            in.value = argument_for(w);
            ++calls_;
            return true;
        }
        if (touchable_.empty()) return false;
        Object* o = one_of(touchable_);
        if (auto* b = o->find_component<Button>()) {
            // Run-time listeners are opaque; the shell's reload button is one of them.
            bool loads = b->onClick.listener_count() > 0;
            for (const auto& call : b->onClick.calls()) loads = loads || (call.operation && loads_scene(*call.operation));
            if (loads && !chance(opt_.load_weight)) return false;
        }
        const double t = std::uniform_real_distribution<double>(0, 1)(rng_);
        // 70 % clicks, 15 % presses and 15 % releases. Presses and releases are drawn
        // independently, so a release without a press and two presses in a row both occur.
        in.kind = t < 0.7 ? ScriptInput::Kind::Click : t < 0.85 ? ScriptInput::Kind::Down : ScriptInput::Kind::Up;
        in.path = o->path();
        ++touches_;
        return true;
    }

    // Checks.
    void on_effect(const Effect& e) {
        // Runs in the middle of a step, so it only takes notes; check_frame() reports them once
        // the step is over.
        ++effects_;
        // Equal times and frames are fine, as many effects share a frame; only a step backwards is
        // a problem.
        if (e.time < last_effect_time_ || e.frame < last_effect_frame_)
            problem("effect " + std::string(name(e.kind)) + " on " + e.target + " at " + number_text(e.time) + " s comes after one at " +
                    number_text(last_effect_time_) + " s");
        last_effect_time_ = e.time;
        last_effect_frame_ = e.frame;
        if (e.kind == EffectKind::LogError) problem("error logged: " + e.target + ": " + read_payload<EffectKind::LogError>(e).message);
        if (e.kind == EffectKind::SceneLoad) {
            loaded_name_ = read_payload<EffectKind::SceneLoad>(e).scene;
            load_seen_ = true;
        }
        if (e.kind == EffectKind::Destroy) {
            Destroyed d{e.target, {}};
            // Several objects can share a path, and the effect names just the path. The handles of
            // all objects there are kept, and check_frame() later counts how many of them died.
            engine_.for_each_loaded_object([&](Object& o) {
                if (o.path() == e.target) d.candidates.push_back(o.handle());
            });
            destroyed_.push_back(std::move(d));
        }
    }

    void problem(std::string what) {
        // Keeps the first problem of a frame, as later ones may merely follow from it.
        if (problem_.empty()) problem_ = std::move(what);
    }

    void after_load() {
        // Both lists point into the scene, so they are rebuilt after each load, before the next
        // input is picked.
        collect_wired();
        hubs_.clear();
        engine_.for_each_loaded_object([&](Object& o) {
            for (const auto& c : o.components())
                if (c->type_name() == "OrvaSystem")
                    if (const FieldInfo* f = c->type().find_field("KillCount")) hubs_.push_back({c.get(), c->handle(), f});
        });
    }

    bool check_frame() {
        if (engine_.time() < last_time_) problem("game time went back from " + number_text(last_time_) + " to " + number_text(engine_.time()));
        last_time_ = engine_.time();
        for (const auto& h : hubs_) {
            // The component can be destroyed while its scene plays on; its entry stays in the list
            // until the next load and is passed over.
            if (!h.h.alive()) continue;
            const Value v = h.field->read(*h.c);
            if (!v.is_int() || v.as_int() < 0 || v.as_int() > 10)
                problem("KillCount of OrvaSystem on " + h.c->object().path() + " is " + v.to_json() + ", outside 0 to 10");
        }
        // Each destroy recorded this frame took one of the objects at its path away.
        std::map<std::string, std::pair<int, std::set<std::pair<std::uint32_t, std::uint32_t>>>> by_path;
        // Adds up the destroys at each path and joins their candidates in a set, so that an object
        // seen by two destroys counts once. With two objects at a path and one destroy, at least
        // one of the two must be dead.
        for (const auto& d : destroyed_) {
            auto& [count, handles] = by_path[d.path];
            ++count;
            for (const auto& h : d.candidates) handles.insert({h.slot, h.generation});
        }
        for (const auto& [path, entry] : by_path) {
            int dead = 0;
            // The handle is rebuilt from slot and generation to ask whether that very object still
            // lives, whatever now stands at the path.
            for (const auto& [slot, gen] : entry.second) dead += !WeakHandle{&engine_.handles(), slot, gen}.alive();
            if (dead < entry.first) problem("object " + path + " is still there after its destroy");
        }
        destroyed_.clear();
        if (load_seen_) {
            load_seen_ = false;
            ++loads_;
            if (std::size_t n = engine_.scheduler().entries_of_gone_owners())
                problem(std::to_string(n) + " timed-sequence runs or delayed calls of the unloaded scene are still waiting");
            const std::uint32_t live = engine_.handles().live();
            // The first load of a scene sets its mark, which later loads do not move, so slow
            // growth adds up until it shows. The allowance is 64 or a quarter, whichever is more:
            // 200 live may grow to 264, 400 to 500.
            auto [it, first] = live_after_load_.try_emplace(loaded_name_, live);
            if (!first && live > it->second + std::max<std::uint32_t>(64, it->second / 4))
                problem("live objects and components after loading " + loaded_name_ + " grew from " + std::to_string(it->second) +
                        " to " + std::to_string(live));
            const BuildEntry* entry = build_.list.by_name(loaded_name_);
            // Starts a new segment and drops the lines before it. Without an entry in the build
            // list the scene's name stands in for its file.
            segment_ = {entry ? entry->path : loaded_name_, loaded_name_, engine_.frame(), {}};
            // The lines after it are checked against the scene loaded; an input queued
            // before the load keeps its place and its time.
            const bool initial = engine_.frames_run() == 1 && loaded_name_ == scene_name_;
            // An input is emitted when it is queued, ahead of its frame. With one written for 4 s
            // and a load at 3.2 s, the scene line gets 4 s, so that times in the script do not run
            // backwards.
            if (emitting() && !initial) emit(scene_line(std::max(engine_.time(), emitted_until_), loaded_name_), engine_.time());
            after_load();
        }
        if (problem_.empty()) return true;
        return fail(problem_);
    }

    // Returns false so that callers can report and end the run in one expression. Without a given
    // name, scene "menu.json" with seed 7 writes "menu.soak-7.play" to the working folder.
    bool fail(const std::string& what) {
        const std::string repro = !opt_.repro.empty()
                                      ? opt_.repro
                                      : std::filesystem::path(opt_.scene).stem().string() + ".soak-" + std::to_string(opt_.seed) + ".play";
        err_ << "toysim soak: " << opt_.scene << " seed " << opt_.seed << ": FAILED at " << number_text(engine_.time())
             << " s (frame " << engine_.frame() << ") after " << delivered_ << " inputs: " << what << '\n';
        if (!segment_.lines.empty()) err_ << "  last input: " << segment_.lines.back() << '\n';
        std::ofstream f(repro);
        f << "# toysim soak " << opt_.scene << " --seed " << opt_.seed << " --inputs " << opt_.inputs << " --fps " << opt_.fps
          << " --gap " << opt_.gap_frames << " --load-weight " << opt_.load_weight << " --away " << opt_.away_inputs << " --pause " << opt_.pause_seconds << "\n# " << what << '\n';
        if (segment_.load_frame >= 0)
            f << "# the inputs since " << segment_.name << " was loaded at frame " << segment_.load_frame + 1
              << "; times count from that frame\n";
        for (const auto& l : segment_.lines) f << l << '\n';
        // Replays up to the frame of the failure, on the segment's own time scale, the same one
        // its lines use.
        const double until = relative(engine_.frame());
        err_ << "  reproduce: toysim play " << segment_.file << " --script " << repro << " --seed " << opt_.seed << " --fps " << opt_.fps
             << " --until " << number_text(until) << '\n';
        if (!f) err_ << "  (could not write " << repro << ")\n";
        return false;
    }

    bool emitting() const { return !opt_.emit_dir.empty(); }

    void emit(std::string line, double at) {
        emitted_.push_back(std::move(line));
        // Keeps the latest time, not the last one given: the time passed with a scene line can lie
        // before that of an input already written.
        emitted_until_ = std::max(emitted_until_, at);
    }

    bool write_script() {
        const std::string stem = std::filesystem::path(opt_.scene).stem().string();
        // The seed is part of the name, so the runs of one batch do not overwrite each other's
        // scripts.
        const std::string file = (std::filesystem::path(opt_.emit_dir) / (stem + "." + std::to_string(opt_.seed) + ".play")).string();
        std::ofstream f(file, std::ios::binary | std::ios::trunc);
        f << "# toysim soak " << opt_.scene << " --seed " << opt_.seed << " --inputs " << opt_.inputs << " --fps " << opt_.fps << " --gap "
          << opt_.gap_frames << " --load-weight " << opt_.load_weight << " --away " << opt_.away_inputs << " --pause " << opt_.pause_seconds
          << ": the inputs of one random run\n# Replay: toysim play " << opt_.scene << (opt_.build.empty() ? "" : " --build " + opt_.build)
          << " --script " << file << " --seed " << opt_.seed << " --fps " << opt_.fps << '\n';
        for (const auto& l : emitted_) f << l << '\n';
        // Closed before the test, because a write error may show only when the buffer is flushed.
        f.close();
        if (!f) err_ << "toysim soak: cannot write " << file << '\n';
        return static_cast<bool>(f);
    }

    struct Hub {
        Component* c;
        WeakHandle h;
        const FieldInfo* field;
    };
    // What one destroy effect left to check: its path and the handles of the objects found there
    // at that moment.
    struct Destroyed {
        std::string path;
        std::vector<WeakHandle> candidates;
    };

    const SoakOptions& opt_;
    std::ostream& out_;
    std::ostream& err_;
    std::mt19937_64 rng_;
    BuildListResult build_;
    Engine engine_;

    std::vector<Object*> touchable_;
    std::vector<Wired> wired_;
    std::vector<Hub> hubs_;
    std::vector<Destroyed> destroyed_;
    std::map<std::string, std::uint32_t> live_after_load_;

    Segment segment_;
    std::vector<std::string> emitted_;  // the whole run as a play script, when emitting
    double emitted_until_ = 0;          // the latest time written there
    std::string problem_;
    std::string scene_name_;  // of the scene the run starts in
    std::string loaded_name_;
    bool load_seen_ = false;
    double last_time_ = 0, last_effect_time_ = 0;
    std::int64_t last_effect_frame_ = 0;
    // away_ starts again at 0 in the run's own scene, whereas idle_ adds up over the whole run.
    long long away_ = 0, restarts_ = 0, idle_ = 0;
    long long delivered_ = 0, undelivered_ = 0, calls_ = 0, touches_ = 0, flips_ = 0, loads_ = 0;
    std::uint64_t effects_ = 0;
};

}  // namespace

int run_soak(const SoakOptions& options, std::ostream& out, std::ostream& err) {
    if (options.emit_dir.empty()) {
        auto soak = std::make_unique<Soak>(options, out, err);
        return soak->run();
    }
    if (options.scripts < 1 || options.scripts > 100000) {
        err << "toysim soak: --scripts is 1 to 100000\n";
        return 2;
    }
    std::error_code ec;
    std::filesystem::create_directories(options.emit_dir, ec);
    // This test decides, not the error code of the call before: a folder that already exists is
    // fine.
    if (!std::filesystem::is_directory(options.emit_dir, ec)) {
        err << "toysim soak: cannot make the folder " << options.emit_dir << '\n';
        return 1;
    }
    // A copy, as the seed changes from run to run. Each Soak refers to it and is gone before the
    // next pass changes it.
    SoakOptions one = options;
    one.quiet = true;
    for (int i = 0; i < options.scripts; ++i) {
        // Seed 5 with 3 scripts gives runs 5, 6 and 7; any of them can be made again alone with
        // its own seed.
        one.seed = options.seed + static_cast<std::uint64_t>(i);
        auto soak = std::make_unique<Soak>(one, out, err);
        // The first failed run ends the batch with its code; the scripts written before it stay in
        // the folder.
        if (const int code = soak->run(); code != 0) return code;
    }
    if (!options.quiet)
        out << "toysim soak: " << options.scripts << " scripts of " << options.scene << " (seeds " << options.seed << " to "
            << options.seed + static_cast<std::uint64_t>(options.scripts - 1) << ") written to " << options.emit_dir << "; every check held\n";
    return 0;
}

void setup_soak(CLI::App& app, int& exit_code, std::ostream& out, std::ostream& err) {
    // Shared, because parsing and the callback come after this function has returned: the options
    // write into this object and the callback's copy of the pointer keeps it alive. The exit code
    // and the streams are held by reference and must last as long.
    auto opt = std::make_shared<SoakOptions>();
    CLI::App* sub = app.add_subcommand("soak", "Play a scene with random valid inputs and check it after every frame");
    sub->add_option("scene", opt->scene, "Scene file")->required();
    sub->add_option("--inputs", opt->inputs, "Number of inputs")->check(CLI::NonNegativeNumber);
    sub->add_option("--seed", opt->seed, "Seed of the inputs and of the random source");
    sub->add_option("--fps", opt->fps, "Frames per second of game time")->check(CLI::Range(1, 10000));
    sub->add_option("--gap", opt->gap_frames, "Mean frames between inputs")->check(CLI::Range(1, 100000));
    sub->add_option("--load-weight", opt->load_weight, "Chance that a chosen input which loads a scene is made")->check(CLI::Range(0.0, 1.0));
    sub->add_option("--away", opt->away_inputs, "Inputs in a scene reached by a load before the run starts over")->check(CLI::PositiveNumber);
    sub->add_option("--pause", opt->pause_seconds, "Longest of the pauses that now and then come between inputs (s)")->check(CLI::Range(0, 600));
    sub->add_option("--build", opt->build, "Build list (default: build.json beside the scene)");
    sub->add_option("--repro", opt->repro, "Where a failure's reproducing play script goes");
    sub->add_option("--emit-scripts", opt->emit_dir, "Write each run's inputs to this folder as a play script (with --scripts runs)");
    sub->add_option("--scripts", opt->scripts, "With --emit-scripts: how many runs, seeds --seed on")->check(CLI::Range(1, 100000));
    sub->callback([opt, &exit_code, &out, &err] { exit_code = run_soak(*opt, out, err); });
}

}  // namespace ts::app
