#pragma once
// The engine: owns the loaded scene, the objects kept across loads, the scheduler, the
// effect trace and the services, and drives every component.
//
// One frame, in this order:
//   1. pending start hooks;
//   2. queued inputs whose time has come, in arrival order; then the start hooks of
//      components that these inputs created;
//   3. per-frame behaviour of active components that asked for it;
//   4. timed sequences that are due;
//   5. delayed calls that are due, then engine tasks (service notifications);
//   6. end of frame: deferred destroys, settings changes that waited for the file's
//      lock (never waited on), then a pending scene load (the new scene's creation
//      hooks run here, its start hooks in the next frame), then the destroys that those
//      creation hooks asked for.
// Everything runs on the thread that calls step(). Nothing is shared between engines:
// each has its own handle table and its own state of component classes (statics()), so
// engines on different threads never meet.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/ad_service.h"
#include "platform/application.h"
#include "platform/binder.h"
#include "platform/effect_payload.h"
#include "platform/handle.h"
#include "platform/log.h"
#include "platform/object.h"
#include "platform/random.h"
#include "platform/scene.h"
#include "platform/scene_manager.h"
#include "platform/scheduler.h"
#include "platform/settings_store.h"
#include "platform/trace.h"
#include "platform/wall_clock.h"

namespace ts {

class Slider;

class Engine {
public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Services (replaceable)
    HandleTable& handles() { return handles_; }
    Trace& trace() { return trace_; }
    Scheduler& scheduler() { return scheduler_; }
    Log& log() { return *log_; }
    Random& random() { return *random_; }
    WallClock& wall_clock() { return *clock_; }
    SettingsStore& settings() { return *settings_; }
    SceneManager& scenes() { return scene_manager_; }
    Application& app() { return app_; }
    AdService& ads() { return ads_; }
    void set_random(std::unique_ptr<Random> r) { random_ = std::move(r); }
    void set_wall_clock(std::unique_ptr<WallClock> c) { clock_ = std::move(c); }
    // Loads the store's file; a corrupt file is logged as a warning.
    void set_settings(std::unique_ptr<SettingsStore> s);

    // Time.
    double time() const { return scheduler_.time(); }
    std::int64_t frame() const { return scheduler_.frame(); }
    void set_step(double seconds) { scheduler_.set_step(seconds); }
    // Runs one frame. The first call runs frame 0 at time 0.
    void step();
    // Runs frames until game time reaches `seconds`.
    void run_until(double seconds);
    void run_for(double seconds) { run_until(time() + seconds); }
    std::int64_t frames_run() const { return ran_first_frame_ ? scheduler_.frame() + 1 : 0; }
    // Due time of the last pending work that the run still owes: waiting runs, delayed
    // calls, delayed destroys and engine tasks; negative when nothing waits.
    double latest_due_time() const;

    // Scenes.

    // The active scene (never null once a scene was made).
    Scene* scene() const { return scene_.get(); }
    // Replaces the active scene at once by an empty one, not yet started: build it, then start_scene().
    Scene& new_scene(std::string name);
    // Unloads the current scene and starts `scene` (creation hooks run now).
    void replace_scene(std::unique_ptr<Scene> scene);
    // Runs the creation hooks of the active scene's active objects, in file order.
    void start_scene();
    // Roots kept across loads.
    const std::vector<std::unique_ptr<Object>>& kept_objects() const { return kept_; }

    // Objects.

    // A named object at run time: a root of the active scene, or a child of `parent`.
    Object& create_object(std::string name, Object* parent = nullptr);
    // Destroys at the end of this frame (delay 0) or once `delay` seconds have passed.
    void destroy(Object& o, Delay delay = 0);
    // Marks a root object to survive scene loads.
    void keep_across_loads(Object& o);
    // Object by path or unique name in the active scene or the kept objects, or null.
    Object* find_object(std::string_view path_or_name) const;
    // First component of a type in the loaded scenes (active objects unless asked).
    template <class T>
    T* find_component(bool include_inactive = false) const {
        T* found = nullptr;
        for_each_loaded_object([&](Object& o) {
            if (found || (!include_inactive && !o.active_in_hierarchy())) return;
            found = o.find_component<T>();
        });
        return found;
    }
    Component* find_component(std::string_view type_name, bool include_inactive = false) const;
    std::vector<Component*> find_components(std::string_view type_name) const;
    template <class F>
    void for_each_loaded_object(F&& f) const {
        if (scene_) scene_->for_each_object(f);
        for (const auto& k : kept_) Scene::visit(*k, f);  // f is an lvalue here
    }

    // Inputs.

    // Queues work for phase 2 of the first frame whose time is at least `at`.
    void queue_input(double at, std::function<void()> fn);
    // Touches. A down goes to the topmost catcher at or above `target`; the up goes to
    // the object that took the down, wherever it is released (while that object is
    // active), and is a click when released over that same object.
    void pointer_down(Object& target);
    void pointer_up(Object& target);
    void click(Object& target);  // down then up on the same object
    // The slider a drag on `target` moves, or null: like any touch, a drag reaches only
    // an object active in the hierarchy.
    Slider* drag_target(Object& target) const;
    // Calls a bound operation as an entry point; false when it met a fault.
    bool invoke(Component& c, const OperationInfo& op, const Value& arg = {});
    bool invoke(Component& c, std::string_view operation, const Value& arg = {});

    // Operations run inside operations (an event list's calls and callbacks, a delayed
    // call, a script's call) nest at most this deep, on every build. The call past it is
    // not made, an error names it, and every call still nested in that chain returns at
    // once: a cycle of event lists ends there, with the frame going on, instead of
    // running the stack out (native and WebAssembly stacks differ).
    static constexpr int kMaxCallDepth = 64;
    // Runs `fn` as the operation `operation` of `c`, nested in whatever call is running.
    template <class F>
    bool call_nested(Component& c, std::string_view operation, F&& fn) {
        if (!enter_call(c, operation)) return false;
        const bool ok = guard(&c, operation, fn);
        leave_call();
        return ok;
    }

    // Engine work that no component owns (service notifications), run in phase 5 of the
    // first frame whose time reaches `delay` from now, never in this frame.
    void post_after(Delay delay, std::function<void()> fn);

    // Application, through the trace.
    void set_target_frame_rate(int fps);
    void quit();
    void set_reachability(Reachability r) { app_.set_reachability(r); }

    // State of component classes.

    // What a component class would keep in statics (the one surviving manager, say):
    // one S per engine, value-initialised on first use, gone with the engine.
    template <class S>
    S& statics() {
        auto& slot = statics_[std::type_index(typeid(S))];
        if (!slot) slot = std::make_shared<S>();
        return *static_cast<S*>(slot.get());
    }

    // Faults.

    // Runs `fn` as an entry point: a scene fault is logged once and stops only `fn`.
    template <class F>
    bool guard(const Component* c, std::string_view operation, F&& fn) {
        try {
            fn();
            return true;
        } catch (...) {
            report_fault(c, operation, std::current_exception());
            return false;
        }
    }
    void report_fault(const Component* c, std::string_view operation, std::exception_ptr e);

    // Used by objects and components.
    void object_shown_changed(Object& o, bool was_active);
    void component_added(Component& c);
    // An effect of kind K on `target`: its payload's members in order (texts as views),
    // nothing for the kind's initial payload, or a payload struct whole.
    template <EffectKind K, class... M>
    void record(const Object& target, const M&... members) {
        trace_.record<K>(target.path(), members...);
    }
    template <EffectKind K>
    void record(const Object& target, const payload_t<K>& p) {
        trace_.record<K>(target.path(), p);
    }
    void record(EffectKind kind, const Object& target, const ValueMap& values = {}) { trace_.record(kind, target.path(), values); }

private:
    bool enter_call(const Component& c, std::string_view operation);
    void leave_call();
    void activate_subtree(Object& o);
    void deactivate_subtree(Object& o);
    void run_pending_starts();
    void destroy_now(Object& o);
    void run_due_destroys();
    void unload_scene();
    void end_of_frame();
    void run_tasks();
    void record_settings_writes();
    std::vector<std::unique_ptr<Object>>* siblings_of(Object& o);

    HandleTable handles_;  // first: everything tracked goes before it
    Trace trace_;
    Scheduler scheduler_;
    std::unique_ptr<Log> log_;
    std::unique_ptr<Random> random_;
    std::unique_ptr<WallClock> clock_;
    std::unique_ptr<SettingsStore> settings_;
    SceneManager scene_manager_;
    Application app_;
    AdService ads_;

    std::unordered_map<std::type_index, std::shared_ptr<void>> statics_;
    std::unique_ptr<Scene> scene_;
    std::vector<std::unique_ptr<Object>> kept_;

    int call_depth_ = 0;
    bool calls_unwinding_ = false;  // the chain met kMaxCallDepth: its calls return at once

    struct Live {
        Component* c;
        WeakHandle h;
    };
    std::vector<Live> pending_starts_;
    std::vector<Live> per_frame_;
    std::vector<Live> starts_scratch_;

    struct Input {
        DueTime due;
        std::uint64_t order;
        std::function<void()> fn;
    };
    // Queued inputs: a heap on (time, arrival), so a frame looks only at the earliest;
    // those due are moved to due_inputs_ and run in arrival order.
    std::vector<Input> inputs_;
    std::vector<Input> due_inputs_;
    std::uint64_t input_order_ = 0;
    void take_due_inputs(double now);

    struct Task {
        DueTime due;
        std::int64_t earliest_frame;
        std::uint64_t order;
        std::function<void()> fn;
    };
    std::vector<Task> tasks_;
    std::uint64_t task_order_ = 0;

    struct PendingDestroy {
        Object* o;
        WeakHandle h;
        DueTime due;
    };
    std::vector<PendingDestroy> destroys_;
    std::vector<PendingDestroy> due_destroys_;

    Object* pressed_ = nullptr;  // took the last pointer-down; valid while pressed_handle_ is alive
    WeakHandle pressed_handle_;
    bool ran_first_frame_ = false;
};

}  // namespace ts
