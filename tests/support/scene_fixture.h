#pragma once
// A scene built in code (or loaded by a test), advanced frame by frame on game time,
// with every effect recorded for assertions:
//
//   auto& led = add<AnimationPlayer>("Canvas/LED");
//   start();
//   call(ctrl, "MoveHenshin");
//   run_until(0.31);
//   EXPECT_TRUE(has(0.30, "anim", "Canvas/LED", "state", "Torvane Henshin Light"));
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/engine.h"

namespace ts::testing {

class SceneTest : public ::testing::Test {
protected:
    SceneTest() : recorder(engine.trace()), scene(&engine.new_scene("test")) {}

    Engine engine;
    TraceRecorder recorder;
    Scene* scene;

    // Objects and components, created along the path as needed (before start()).
    Object& obj(std::string_view path) { return scene->create_path(path); }
    template <class T>
    T& add(std::string_view path) {
        return obj(path).add_component<T>();
    }
    Object& hidden(std::string_view path) {
        Object& o = obj(path);
        o.set_shown_initially(false);
        return o;
    }
    template <class T>
    T& asset(std::string name) {
        return scene->add_asset<T>(std::move(name));
    }
    Clip& clip(std::string name, double length = 1.0) { return scene->add_asset<Clip>(std::move(name), length); }

    // Starts the scene: creation hooks now, start hooks in frame 0.
    void start() { engine.start_scene(); }
    void run_until(double seconds) { engine.run_until(seconds); }
    void run_for(double seconds) { engine.run_for(seconds); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine.step();
    }

    // Calls a bound operation now, as an input would.
    bool call(Component& c, std::string_view op, const Value& arg = {}) { return engine.invoke(c, op, arg); }
    // Queues a call for the first frame at or after `at`.
    void call_at(double at, Component& c, std::string op, Value arg = {}) {
        Engine* e = &engine;
        WeakHandle h = c.handle();
        Component* target = &c;
        engine.queue_input(at, [e, h, target, op, arg] {
            if (h.alive()) e->invoke(*target, op, arg);
        });
    }
    void click(std::string_view path) { engine.click(*find(path)); }
    void click_at(double at, std::string path) {
        engine.queue_input(at, [this, path] { engine.click(*find(path)); });
    }
    Object* find(std::string_view path) { return engine.find_object(path); }

    // Creates a stand-in for every reference field of `c` under `base` and assigns it
    // through the binding table, so a misspelt scene name shows up: an object named after
    // the field, carrying an engine element of the field's kind (a Button gets its Image,
    // a SoundSource a clip named after the field); sprites and clips are assets named
    // after the field. A field whose kind is a game component goes to the path that
    // `components` gives for that kind; lists and other fields are left to the test.
    void stand_ins(Component& c, const std::string& base, const std::map<std::string, std::string>& components = {});

    // Every operation that a button's click list calls in the loaded scenes, as
    // "Type.Operation" or "Type.Operation text-argument": what the page can reach by touch.
    std::set<std::string> wired_controls() const;

    // The trace.

    // Kinds are given by name ("anim", "sound.play"); a name that is no kind fails the test.
    const std::vector<Effect>& effects() const { return recorder.effects(); }
    std::vector<Effect> effects(std::string_view kind, std::string_view target = {}) const;
    // One line per effect: "0.300 anim Canvas/LED state=Torvane Henshin Light". Only the
    // kinds given (prefixes such as "sound." work), or all but logs when none are.
    std::vector<std::string> lines(std::vector<std::string> kinds = {}) const;
    // True when an effect of this kind on this target came at `time` (within half a
    // frame at 120 frames per second), with the payload member equal when one is given.
    bool has(double time, std::string_view kind, std::string_view target, std::string_view key = {}, const Value& value = {}) const;
    // Times of matching effects.
    std::vector<double> times(std::string_view kind, std::string_view target, std::string_view key = {}, const Value& value = {}) const;
    std::vector<std::string> log_lines(std::string_view level = {}) const;
    // The same, leaving out lines written by objects under `path` (e.g. "Ads", the
    // advertisement that every scene carries and that logs each step of its own).
    std::vector<std::string> log_lines_except(std::string_view level, std::string_view path) const;
    std::size_t errors() const { return recorder.of(EffectKind::LogError).size(); }
    // Frames of the effects of this kind on this object (a payload member may narrow it).
    std::vector<std::int64_t> frames_of(std::string_view kind, std::string_view target, std::string_view key = {},
                                        const Value& value = {}) const;
    // Effects from `from` to `to`, one line each ("8.250 show CastOffLightingHeader"):
    // targets lose the first of `prefixes` they start with, a sound's clip is left out when
    // it is named after its source, logs show their message only, warnings are left out
    // (stand-in players declare no states).
    std::vector<std::string> timeline(const std::vector<std::string>& prefixes, double from = 0, double to = 1e9) const;
};

std::string format_line(const Effect& e);

// The kind of this name. A name that is no kind fails the current test, so that a
// misspelt kind cannot pass an expectation that nothing of it happened.
std::optional<EffectKind> kind_named(std::string_view name);

// A file of the source tree ("scenes/torvane.json"), and its text.
std::string source_file(const std::string& relative);
std::string read_file(const std::string& path);

// Resolves references against one scene, as the loader does.
class SceneResolver : public Resolver {
public:
    explicit SceneResolver(Scene& s) : scene_(s) {}
    Object* object(std::string_view path) override { return scene_.find(path); }
    Asset* asset(std::string_view name) override { return scene_.find_asset(name); }

private:
    Scene& scene_;
};

}  // namespace ts::testing
