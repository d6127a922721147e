/*
 * Runs the game in frames and owns the loaded scene, the objects kept across loads and the queues
 * of work that waits for a time. step() takes each frame through a fixed order, from start hooks
 * to the end-of-frame destroys and scene load, so an object that destroy() was asked for stays
 * until that last part. Queues hold a plain pointer beside a weak handle, because hooks can remove
 * what is queued; the handle is tested before use. Flags on each component record which hooks it
 * has had, and activate_subtree and deactivate_subtree keep them in step with the hierarchy.
 */
#include "platform/engine.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/button.h"
#include "platform/image.h"
#include "platform/slider.h"

namespace ts {

Engine::Engine()
    : scheduler_(*this),
      log_(std::make_unique<Log>(trace_)),
      random_(std::make_unique<Random>(0)),
      clock_(std::make_unique<WallClock>()),
      settings_(std::make_unique<SettingsStore>()),
      scene_manager_(*this),
      ads_(*this) {
    record_settings_writes();
    scene_ = std::make_unique<Scene>(*this, "");
    // Live from the start, as component_added and object_shown_changed run no hooks for a scene
    // that is not live.
    scene_->live_ = true;
}

Engine::~Engine() {
    // Hooks do not run on teardown; frames of parked runs go with the scheduler.
    scene_.reset();
    // Kept objects go here too, while the scheduler, log and trace still exist: members are
    // destroyed only after this body.
    kept_.clear();
}

void Engine::set_settings(std::unique_ptr<SettingsStore> s) {
    settings_ = std::move(s);
    // The callbacks sit on the store, so a new store needs them before load() for a warning to
    // reach the log.
    record_settings_writes();
    if (auto warning = settings_->load()) log_->warn("", *warning);
}

// Every store, the in-memory default included: the trace is what the code did.
void Engine::record_settings_writes() {
    settings_->on_set = [this](std::string_view key, const std::string& value) {
        trace_.record<EffectKind::SettingsSet>("", key, value);
    };
    settings_->on_warning = [this](const std::string& warning) { log_->warn("", warning); };
}

// Frames.

void Engine::step() {
    // The first step runs at the scheduler's initial time; each later one moves the clock before
    // doing anything else.
    if (ran_first_frame_) scheduler_.advance();
    ran_first_frame_ = true;
    // Set before any hook runs, so that what the hooks record carries this frame's time.
    trace_.set_clock(scheduler_.time(), scheduler_.frame());

    // 1. pending start hooks
    run_pending_starts();

    // 2. inputs whose time has come, in arrival order
    if (!inputs_.empty()) {
        take_due_inputs(scheduler_.time());
        std::vector<Input> due;
        due.swap(due_inputs_);  // inputs queued while these run wait for their own frame
        for (auto& in : due) in.fn();
        due.clear();
        due_inputs_.swap(due);  // its buffer, for the next frame
        // Objects shown by an input get on_start in the same frame, before the frame hooks below.
        run_pending_starts();
    }

    // 3. per-frame behaviour
    const std::size_t n = per_frame_.size();
    // The count is taken before the loop, so components listed while it runs wait for the next
    // frame.
    for (std::size_t i = 0; i < n; ++i) {
        Live l = per_frame_[i];
        if (!l.h.alive() || !l.c->active()) continue;
        guard(l.c, "frame", [&] { l.c->on_frame(); });
    }
    // Dead entries go after the loop, so the indexes do not shift under it. Hidden components stay
    // listed and are only skipped.
    std::erase_if(per_frame_, [](const Live& l) { return !l.h.alive(); });

    // 4. timed sequences, 5. delayed calls and engine tasks
    scheduler_.resume_due();
    scheduler_.deliver_due();
    run_tasks();

    // 6. end of frame
    end_of_frame();
}

// Runs at least one frame, even for a length of zero. With frames 1/60 s apart from time 0,
// run_until(1) ends after frame 60; the 1e-9 lets in a last frame whose time rounds to just above
// `seconds`.
void Engine::run_until(double seconds) {
    if (!ran_first_frame_) step();
    // A run's length, not due work: the last frame at or before `seconds`.
    while (scheduler_.time_of(scheduler_.frame() + 1) <= seconds + 1e-9) step();
}

void Engine::run_pending_starts() {
    if (pending_starts_.empty()) return;
    starts_scratch_.clear();
    // Starts that these hooks queue land in the emptied list and wait for the next pass, so the
    // loop never walks a growing vector.
    std::swap(starts_scratch_, pending_starts_);
    for (const Live& l : starts_scratch_) {
        if (!l.h.alive()) continue;
        Component* c = l.c;
        // Cleared before the active check: activate_subtree queues a component again only while
        // this is false, so a hidden one would otherwise never start.
        c->start_pending_ = false;
        if (c->started_ || !c->active()) continue;  // hidden again before it started: starts when shown
        // Set before the hook, so that hiding and showing the object inside on_start does not
        // queue a second start.
        c->started_ = true;
        guard(c, "start", [&] { c->on_start(); });
        if (c->per_frame_ && l.h.alive()) per_frame_.push_back({c, c->handle()});
    }
    starts_scratch_.clear();
}

void Engine::run_tasks() {
    if (tasks_.empty()) return;
    const double now = scheduler_.time();
    const double fps = scheduler_.frames_per_second();
    const std::int64_t f = scheduler_.frame();
    std::vector<Task> due;
    for (auto it = tasks_.begin(); it != tasks_.end();) {
        // The frame test keeps a task from running in the frame that posted it: one posted in
        // frame 10 with no delay first runs in frame 11. Due tasks are moved out before any runs,
        // since a task may post another.
        if (it->earliest_frame <= f && it->due.reached(now, fps)) {
            due.push_back(std::move(*it));
            it = tasks_.erase(it);
        } else {
            ++it;
        }
    }
    // By due time, then by posting order. At 10 frames a second, tasks due at 1.02 and 1.01 s both
    // come up in the frame at 1.1 s, and the one for 1.01 runs first even if posted last.
    std::sort(due.begin(), due.end(), [](const Task& a, const Task& b) { return a.due.at() != b.due.at() ? a.due.at() < b.due.at() : a.order < b.order; });
    for (auto& t : due) t.fn();
}

void Engine::post_after(Delay delay, std::function<void()> fn) {
    // Negative delays count as zero, and so does NaN, for which the comparison is false.
    const double seconds = delay.seconds > 0 ? delay.seconds : 0;
    tasks_.push_back({{scheduler_.time(), seconds}, scheduler_.frame() + 1, task_order_++, std::move(fn)});
}

void Engine::end_of_frame() {
    run_due_destroys();
    // Settings changes that waited for another process's lock on the file.
    if (settings_->pending() && !settings_->write_pending()) log_->warn("", "settings not saved: " + settings_->last_error());
    // A pending scene load. A destroy that the new scene's creation hooks ask for (a
    // duplicate manager removing itself) is done now, before any of its start hooks.
    if (auto name = scene_manager_.take_pending()) {
        // The request is used up either way; if build gives no scene, the current one stays
        // loaded.
        if (auto next = scene_manager_.build(*name)) {
            replace_scene(std::move(next));
            run_due_destroys();
        }
    }
}

void Engine::run_due_destroys() {
    if (destroys_.empty()) return;
    const double now = scheduler_.time();
    const double fps = scheduler_.frames_per_second();
    // Taken out before any runs, as destroying may ask for more (kept for its room).
    std::vector<PendingDestroy>& due = due_destroys_;
    due.clear();
    std::erase_if(destroys_, [&](const PendingDestroy& d) {
        if (d.due.reached(now, fps)) {
            due.push_back(d);
            return true;
        }
        // An object that went some other way needs no destroy, so its entry is dropped without
        // waiting for its time.
        return !d.h.alive();
    });
    // Each handle is tested again at its turn: an object asked for twice, or lying under one
    // destroyed earlier in this pass, is already gone.
    for (std::size_t i = 0; i < due.size(); ++i)
        if (due[i].h.alive()) destroy_now(*due[i].o);
    due.clear();
}

// Covers the scheduler's work, destroys of living objects and tasks. Queued inputs are not
// counted.
double Engine::latest_due_time() const {
    double latest = scheduler_.latest_due_time();
    for (const auto& d : destroys_)
        if (d.h.alive()) latest = std::max(latest, d.due.at());
    for (const auto& t : tasks_) latest = std::max(latest, t.due.at());
    return latest;
}

// Scenes.

Scene& Engine::new_scene(std::string name) {
    // Only swaps the scenes; start_scene later marks the new one live and runs the creation hooks
    // of what was put in it.
    unload_scene();
    scene_ = std::make_unique<Scene>(*this, std::move(name));
    return *scene_;
}

void Engine::replace_scene(std::unique_ptr<Scene> scene) {
    unload_scene();
    scene_ = std::move(scene);
    // Recorded between the old scene's disable hooks and the new one's creation hooks, so the
    // trace shows which side of the load an effect belongs to.
    trace_.record<EffectKind::SceneLoad>("", scene_->name());
    start_scene();
}

void Engine::start_scene() {
    // Set before the hooks, so that a component added by one of them gets its own on_create at
    // once.
    scene_->live_ = true;
    // Snapshot the roots: creation hooks may add objects (those run their own hooks).
    std::vector<Object*> roots;
    for (const auto& r : scene_->roots_) roots.push_back(r.get());
    for (Object* r : roots)
        if (r->active_in_hierarchy()) activate_subtree(*r);
}

void Engine::unload_scene() {
    if (!scene_) return;
    // A scene that never went live has run no creation hooks, so it gets no disable hooks either.
    if (scene_->live_) {
        // Snapshot the roots: disable hooks may add or remove objects.
        std::vector<std::pair<Object*, WeakHandle>> roots;
        for (const auto& r : scene_->roots_) roots.emplace_back(r.get(), r->handle());
        for (auto [r, h] : roots)
            if (h.alive() && r->active_in_hierarchy()) deactivate_subtree(*r);
    }
    scene_.reset();
    // Runs after the reset, which is what kills the handles. Entries of kept objects survive in
    // each list, while engine tasks and queued inputs are not touched by an unload.
    pending_starts_.erase(std::remove_if(pending_starts_.begin(), pending_starts_.end(), [](const Live& l) { return !l.h.alive(); }),
                          pending_starts_.end());
    std::erase_if(per_frame_, [](const Live& l) { return !l.h.alive(); });
    std::erase_if(destroys_, [](const PendingDestroy& d) { return !d.h.alive(); });
    scheduler_.drop_dead();
}

// Objects.

Object& Engine::create_object(std::string name, Object* parent) {
    // A child belongs where its parent does, which need not be the current scene; only a root goes
    // to the current one.
    Scene* owner = parent ? parent->scene() : scene_.get();
    Object* o;
    if (!owner) {  // child of a kept object
        auto obj = std::make_unique<Object>(*this, nullptr, std::move(name), parent);
        o = obj.get();
        parent->children_.push_back(std::move(obj));
    } else {
        o = &owner->create(std::move(name), parent);
    }
    record<EffectKind::Create>(*o);
    return *o;
}

void Engine::destroy(Object& o, Delay delay) {
    // A delay of zero is due at once: no frames have passed, and 0 is not below frames_to_due(0),
    // which is -1e-6. The object thus goes at the end of the same frame.
    destroys_.push_back({&o, o.handle(), {scheduler_.time(), delay.seconds > 0 ? delay.seconds : 0}});
}

std::vector<std::unique_ptr<Object>>* Engine::siblings_of(Object& o) {
    // The parent comes first, because a child in a scene has scene_ set as well but is owned by
    // its parent's list.
    if (o.parent_) return &o.parent_->children_;
    if (o.kept_) return &kept_;
    if (o.scene_) return &o.scene_->roots_;
    return nullptr;
}

void Engine::destroy_now(Object& o) {
    // Disable hooks and the record come while the object is still in the tree, so its path can
    // still be read.
    if (o.active_in_hierarchy()) deactivate_subtree(o);
    record<EffectKind::Destroy>(o);
    auto* list = siblings_of(o);
    if (!list) return;
    auto it = std::find_if(list->begin(), list->end(), [&](const auto& p) { return p.get() == &o; });
    if (it == list->end()) return;
    std::unique_ptr<Object> gone = std::move(*it);
    // Taken out of the list before it is destroyed, so the list holds no empty entry while the
    // subtree goes.
    list->erase(it);
    gone.reset();
    std::erase_if(per_frame_, [](const Live& l) { return !l.h.alive(); });
}

void Engine::keep_across_loads(Object& o) {
    // The whole tree is kept, whichever object in it asks; a second call for the same tree does
    // nothing.
    Object* root = &o;
    while (root->parent_) root = root->parent_;
    if (root->kept_) return;
    auto* list = siblings_of(*root);
    if (!list) return;
    auto it = std::find_if(list->begin(), list->end(), [&](const auto& p) { return p.get() == root; });
    if (it == list->end()) return;
    std::unique_ptr<Object> moved = std::move(*it);
    list->erase(it);
    root->kept_ = true;
    // With no scene, the tree counts as live, and create_object puts new children straight under
    // their parent. Only ownership moves: no hook runs and no component is reset.
    auto detach = [](Object& x) { x.scene_ = nullptr; };
    Scene::visit(*root, detach);
    kept_.push_back(std::move(moved));
}

Object* Engine::find_object(std::string_view path_or_name) const {
    if (scene_)
        if (Object* o = scene_->find_by_path_or_name(path_or_name)) return o;
    for (const auto& k : kept_) {
        if (k->name() == path_or_name) return k.get();
        // "Hud/Score" looks for Score under each kept root named Hud, going on to the next such
        // root if one lacks it. Below a kept root, an object is found only by a path that starts
        // with the root's name.
        auto slash = path_or_name.find('/');
        if (slash != std::string_view::npos && path_or_name.substr(0, slash) == k->name())
            if (Object* o = k->find(path_or_name.substr(slash + 1))) return o;
    }
    return nullptr;
}

Component* Engine::find_component(std::string_view type_name, bool include_inactive) const {
    Component* found = nullptr;
    for_each_loaded_object([&](Object& o) {
        // The walk cannot be stopped from here, so once something is found the remaining objects
        // are passed over.
        if (found || (!include_inactive && !o.active_in_hierarchy())) return;
        found = find_component_on(o, type_name);
    });
    return found;
}

std::vector<Component*> Engine::find_components(std::string_view type_name) const {
    std::vector<Component*> out;
    for_each_loaded_object([&](Object& o) {
        // Inactive objects are included, and an object with several components of the type gives
        // each of them.
        for (const auto& c : o.components())
            if (c->type_name() == type_name) out.push_back(c.get());
    });
    return out;
}

// Lifecycle.

void Engine::object_shown_changed(Object& o, bool was_active) {
    const bool now_active = o.active_in_hierarchy();
    bool live = o.scene_ ? o.scene_->live_ : true;
    // An object shown under a hidden parent was inactive and still is, so nothing runs until the
    // parent is shown.
    if (!live || was_active == now_active) return;
    if (now_active) activate_subtree(o);
    else deactivate_subtree(o);
}

// Runs the creation hook inside the call that adds the component. On a hidden object or in a scene
// not yet live nothing happens here, and activate_subtree does the work later.
void Engine::component_added(Component& c) {
    Object& o = c.object();
    bool live = o.scene_ ? o.scene_->live_ : true;
    if (!live || !o.active_in_hierarchy()) return;
    c.created_ = true;
    c.enabled_ = true;
    guard(&c, "create", [&] { c.on_create(); });
    // on_create may have hidden and shown the object again, in which case activate_subtree has
    // already queued the start.
    if (c.handle().alive() && !c.started_ && !c.start_pending_) {
        c.start_pending_ = true;
        pending_starts_.push_back({&c, c.handle()});
    }
}

void Engine::activate_subtree(Object& o) {
    WeakHandle oh = o.handle();
    // Walked by index with the size read each time, as hooks may add components. One added during
    // the loop has been enabled by component_added and is skipped below.
    for (std::size_t i = 0; i < o.components_.size(); ++i) {
        if (!oh.alive() || !o.active_in_hierarchy()) return;  // a hook hid or removed it
        Component* c = o.components_[i].get();
        if (c->enabled_) continue;
        c->enabled_ = true;
        // Creation happens once in a component's life; showing the object again only enables it.
        if (!c->created_) {
            c->created_ = true;
            guard(c, "create", [&] { c->on_create(); });
        }
        if (!c->started_ && !c->start_pending_) {
            c->start_pending_ = true;
            pending_starts_.push_back({c, c->handle()});
        }
    }
    // Children come after the object's own components, so a parent's on_create runs before those
    // of its children.
    for (std::size_t i = 0; i < o.children_.size(); ++i) {
        if (!oh.alive() || !o.active_in_hierarchy()) return;
        Object& child = *o.children_[i];
        // shown_ is the child's own switch: a child hidden by itself stays off with everything
        // under it.
        if (child.shown_) activate_subtree(child);
    }
}

void Engine::deactivate_subtree(Object& o) {
    for (std::size_t i = 0; i < o.components_.size(); ++i) {
        Component* c = o.components_[i].get();
        if (!c->enabled_) continue;
        // Flag and epoch change before the hook, so if on_disable hides the object again, the
        // nested pass finds the component already off and does not call it twice.
        c->enabled_ = false;
        ++c->epoch_;  // its runs are not resumed again
        guard(c, "disable", [&] { c->on_disable(); });
    }
    for (std::size_t i = 0; i < o.children_.size(); ++i) {
        Object& child = *o.children_[i];
        // No test of shown_ is needed, as components that were not enabled are skipped one by one.
        deactivate_subtree(child);
    }
}

// Inputs.

namespace {
// Heap order: the earliest time, then the earliest arrival, on top. Times order inputs as
// their due frames do, whatever the step.
constexpr auto later_input = [](const auto& a, const auto& b) {
    // The standard heap puts the greatest element in front, so "greater" has to mean later here.
    return a.due.at() != b.due.at() ? a.due.at() > b.due.at() : a.order > b.order;
};
}  // namespace

void Engine::queue_input(double at, std::function<void()> fn) {
    // NaN would break the ordering the heap relies on. Infinity sorts last and never comes due,
    // because frames_to_due then takes infinity from infinity and gets a NaN.
    if (std::isnan(at)) at = std::numeric_limits<double>::infinity();  // never due, as before
    // `at` is a game time, stored as a wait from now: at time 2, an input for 2.5 becomes 0.5 s
    // from 2. A time already past gives a negative wait and is due at the next take.
    inputs_.push_back({{scheduler_.time(), at - scheduler_.time()}, input_order_++, std::move(fn)});
    std::push_heap(inputs_.begin(), inputs_.end(), later_input);
}

// Inputs due in one frame run in the order they were queued, even if a later one names an earlier
// time; run_tasks, by contrast, goes by time.
void Engine::take_due_inputs(double now) {
    const double fps = scheduler_.frames_per_second();
    while (!inputs_.empty() && inputs_.front().due.reached(now, fps)) {
        // pop_heap moves the earliest input to the back, from where it can be moved out.
        std::pop_heap(inputs_.begin(), inputs_.end(), later_input);
        due_inputs_.push_back(std::move(inputs_.back()));
        inputs_.pop_back();
    }
    // Taken by time; they run in arrival order.
    std::sort(due_inputs_.begin(), due_inputs_.end(), [](const Input& a, const Input& b) { return a.order < b.order; });
}

namespace {
// The object that takes a touch aimed at `target`: the target itself or its nearest
// ancestor whose image catches touches, if active.
Object* catcher_for(Object& target) {
    // An active target has active ancestors, so this one test serves the whole walk up.
    if (!target.active_in_hierarchy()) return nullptr;
    for (Object* o = &target; o; o = o->parent()) {
        if (auto* img = o->find_component<Image>(); img && img->catches_touches) return o;
    }
    return nullptr;
}
}  // namespace

void Engine::pointer_down(Object& target) {
    Object* o = catcher_for(target);
    // Set even when nothing catches the touch, so an earlier press is forgotten.
    pressed_ = o;
    pressed_handle_ = o ? o->handle() : WeakHandle{};
    if (!o) return;
    WeakHandle oh = o->handle();
    for (std::size_t i = 0; i < o->components().size() && oh.alive(); ++i) {
        Component* c = o->components()[i].get();
        guard(c, "pointer down", [&] { c->on_pointer_down(); });
    }
}

void Engine::pointer_up(Object& target) {
    // Sliding off a held control still releases that control, never the one under the
    // pointer; a pressed object that has gone or been hidden gets no up.
    Object* o = pressed_handle_.alive() ? pressed_ : nullptr;
    // Forgotten before any handler runs, so a second up without a new down does nothing.
    pressed_ = nullptr;
    pressed_handle_ = {};
    if (!o || !o->active_in_hierarchy()) return;
    // Settled before the up handlers, which may hide or change things. Catchers are compared, not
    // targets: a press on a button's label released on its icon is still a click if the button
    // catches both.
    const bool same = catcher_for(target) == o;
    WeakHandle oh = o->handle();
    for (std::size_t i = 0; i < o->components().size() && oh.alive(); ++i) {
        Component* c = o->components()[i].get();
        guard(c, "pointer up", [&] { c->on_pointer_up(); });
    }
    if (!same) return;
    for (std::size_t i = 0; i < o->components().size() && oh.alive(); ++i) {
        Component* c = o->components()[i].get();
        guard(c, "click", [&] { c->on_click(); });
    }
}

void Engine::click(Object& target) {
    WeakHandle h = target.handle();
    pointer_down(target);
    // The down handlers may have removed the target, and then there is nothing to release over.
    if (h.alive()) pointer_up(target);
}

Slider* Engine::drag_target(Object& target) const {
    // There is no walk up to parents as in catcher_for, and no image is needed.
    return target.active_in_hierarchy() ? target.find_component<Slider>() : nullptr;
}

bool Engine::invoke(Component& c, const OperationInfo& op, const Value& arg) {
    // An empty text means that the argument fits. Otherwise the operation is not run and the
    // caller gets false.
    if (std::string bad = check_argument(op.arg, arg); !bad.empty()) {
        log_->error(c.object().path(), std::string(c.type_name()) + "." + op.name + " " + bad);
        return false;
    }
    return call_nested(c, op.name, [&] { op.call(c, arg); });
}

bool Engine::enter_call(const Component& c, std::string_view operation) {
    // Once the limit is hit, further calls are refused without a log line until the outermost one
    // ends. Otherwise each list on the way back would go on to its next call and nest to the limit
    // again; with two calls in a list, that doubles at each level.
    if (calls_unwinding_) return false;
    if (call_depth_ >= kMaxCallDepth) {
        calls_unwinding_ = true;
        log_->error(c.object().path(), std::string(c.type_name()) + "." + std::string(operation) + " on " + c.object().path() +
                                           " is not run: calls nest more than " + std::to_string(kMaxCallDepth) +
                                           " deep (event lists that call each other in a cycle?); the calls that led to it end");
        return false;
    }
    // Only an accepted call is counted, so leave_call must be paired with an enter_call that
    // returned true.
    ++call_depth_;
    return true;
}

void Engine::leave_call() {
    // At depth zero the whole chain has ended, and calls are accepted again.
    if (--call_depth_ == 0) calls_unwinding_ = false;
}

bool Engine::invoke(Component& c, std::string_view operation, const Value& arg) {
    const OperationInfo* op = c.type().find_operation(operation);
    if (!op) {
        log_->error(c.object().path(), std::string(c.type_name()) + " has no operation " + std::string(operation));
        return false;
    }
    return invoke(c, *op, arg);
}

// Application.

void Engine::set_target_frame_rate(int fps) {
    app_.set_target_frame_rate_value(fps);
    trace_.record<EffectKind::AppFrameRate>("", fps);
}

void Engine::quit() {
    app_.set_quit();
    trace_.record<EffectKind::AppQuit>("");
}

// Faults and effects.

void Engine::report_fault(const Component* c, std::string_view operation, std::exception_ptr e) {
    std::string where = c ? std::string(c->type_name()) + "." + std::string(operation) + " on " + c->object().path()
                          : std::string(operation);
    std::string message;
    try {
        // Thrown again so that the catch clauses can tell the fault's type and read its text.
        std::rethrow_exception(e);
    } catch (const SceneFault& f) {
        message = "scene fault in " + where + ": " + f.what();
        // The fault's own place is added only when it differs: a fault at "Image on Canvas/B" met
        // while Slider.SetValue runs on Canvas/A ends with "(Image on Canvas/B)".
        if (!c || f.where() != c->describe()) message += " (" + f.where() + ")";
    } catch (const std::exception& f) {
        message = "fault in " + where + ": " + f.what();
    } catch (...) {
        message = "fault in " + where;
    }
    // The fault ends as an error line under the component's path, or under no path if there is no
    // component.
    log_->error(c ? c->object().path() : std::string(), message);
}


}  // namespace ts
