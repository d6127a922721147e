/*
 * Runs a scene on an engine, delivers inputs to it and turns what happens into messages for a
 * page. Session opens the scene and steps frames; deliver_input() checks each input and tells its
 * caller of it, so that Session can record it. Gathering listens to the engine's trace and queues
 * effects, scene loads and input marks in the order they happen. Fold takes that queue, keeps its
 * own state and log, and emits messages; it answers from these without touching the engine.
 * Session::open() must succeed before start() can put the scene in place.
 */
#include "session/session.h"

#include <algorithm>

#include "session/session_clock.h"
#include "session/session_script.h"
#include "platform/script.h"
#include "platform/slider.h"

namespace ts::session {

// A positive rate set by the application wins over fps: 30 gives a step of 1/30 s, while 0 or less
// falls back to fps. The clamp keeps the divisor from 1 to 1000.
void follow_target_frame_rate(Engine& engine, int fps) {
    const int target = engine.app().target_frame_rate();
    engine.set_step(1.0 / std::clamp(target > 0 ? target : fps, 1, 1000));
}

Gathering::Gathering(Engine& engine, SpeechUrl speech_url, std::function<void(const Effect&)> observer,
                     std::function<void(const Effect&)> on_load)
    : engine_(engine), speech_url_(std::move(speech_url)), observer_(std::move(observer)), on_load_(std::move(on_load)) {
    // The callback holds `this`, so the destructor has to unsubscribe it, and the object must stay
    // at its address meanwhile.
    sink_ = engine_.trace().subscribe([this](const Effect& e) {
        if (observer_) observer_(e);
        Published& p = items_.next(e);
        // Slots are used again, so this one may still hold an earlier input or scene; a leftover
        // would make a plain effect look like one.
        p.input.clear();
        if (e.kind != EffectKind::SceneLoad) {
            p.scene = nullptr;
            return;
        }
        // The description and the seed are taken while the load is being traced, before later
        // effects can change the objects.
        p.scene = scene_now(engine_, speech_url_);
        if (on_load_) on_load_(e);
    });
}

Gathering::~Gathering() { engine_.trace().unsubscribe(sink_); }

// Copies an effect into a reused slot. Payloads come from a pool for each payload type, so that
// their strings keep their room from one batch to the next; clear() puts them back.
Published& Gathered::next(const Effect& e) {
    Published& p = next();
    pooled_[count_ - 1] = true;
    p.effect.time = e.time;
    p.effect.frame = e.frame;
    p.effect.sequence = e.sequence;
    p.effect.kind = e.kind;
    p.effect.target.assign(e.target);
    std::visit(
        [&](const auto& from) {
            using P = std::decay_t<decltype(from)>;
            Pool<P>& pool = std::get<Pool<P>>(pools_);
            // taken_ counts the payloads of this type in use: the third one of a batch takes
            // pool[2], and the pool grows only when a batch needs more than any before it.
            const std::size_t n = taken_[e.payload.index()]++;
            if (n == pool.size()) pool.emplace_back();
            // Moving the pooled payload in first gives the slot its room; the assignment after it
            // then copies into that room where it can.
            p.effect.payload.template emplace<P>(std::move(pool[n]));
            std::get<P>(p.effect.payload) = from;
        },
        e.payload);
    return p;
}

void Gathered::clear() {
    // Counting starts again from 0 so that each payload returns to the very place next() took it
    // from, as both go through the items in the same order.
    taken_.fill(0);
    for (std::size_t i = 0; i < count_; ++i) {
        Published& p = items_[i];
        p.scene.reset();  // a scene that went is let go
        // A slot without the mark took nothing from a pool; handing its payload back would use up
        // another one's place.
        if (!pooled_[i]) continue;
        // Back to its place in its kind's pool, with its room.
        std::visit(
            [&](auto& held) {
                using P = std::decay_t<decltype(held)>;
                std::get<Pool<P>>(pools_)[taken_[p.effect.payload.index()]++] = std::move(held);
            },
            p.effect.payload);
    }
    // The loop counted the places up again, so the next batch needs them at 0 once more.
    taken_.fill(0);
    count_ = 0;
}

std::shared_ptr<SceneLoad> Gathering::scene_now(Engine& engine, const SpeechUrl& speech_url) {
    auto load = std::make_shared<SceneLoad>();
    load->description = describe_scene(engine, speech_url).to_json();
    load->seed = StateSnapshot::seed(engine);
    // The paths of sliders are collected now so that Fold::check() can judge a drag without the
    // engine.
    engine.for_each_loaded_object([&](Object& o) {
        if (o.find_component<Slider>()) load->sliders.insert(o.path());
    });
    return load;
}

void Gathering::note_input(std::string_view what, std::string_view target) {
    // The item's effect keeps the payload it had: an input's item is read for its moment and target only.
    Published& p = items_.next();
    // The item gets the engine's current time and frame, and sequence 0, as it is no effect of the
    // trace.
    p.effect.time = engine_.time();
    p.effect.frame = engine_.frame();
    p.effect.sequence = 0;
    p.effect.target.assign(target);
    p.scene = nullptr;
    p.input.assign(what);
}

// The engine may be running already, so the fold starts from the scene as it stands and not from a
// load effect.
LiveState::LiveState(Engine& engine) : engine_(engine), gathering_(engine, {}) { fold_.reset(Gathering::scene_now(engine, {})); }

// Nothing listens here, so the messages are thrown away; folding still updates the state and
// empties the items.
void LiveState::fold() {
    if (!gathering_.items().empty()) fold_.fold(gathering_.items(), [](const char*, const std::string&, std::uint64_t) {});
}


Delivery deliver_input(Engine& engine, const Input& in, bool names, const std::function<void(const Delivery&)>& told) {
    Delivery d;
    deliver_input(engine, in, names, d, told);
    return d;
}

// Checks an input and hands it to the engine. `told` hears of every outcome, refusals too, and for
// an accepted input it is called before the engine acts, so that a mark or recorded line comes
// ahead of the effects it causes. A field being set is the exception, as only setting it shows
// whether the value is accepted. `d` is the caller's and is reset here, so it can be used again.
void deliver_input(Engine& engine, const Input& in, bool names, Delivery& d, const std::function<void(const Delivery&)>& told) {
    d.refusal = Refusal::None;
    d.target.clear();
    d.problem.clear();
    d.value = 0;
    auto refuse = [&](Refusal why) {
        d.refusal = why;
        if (told) told(d);
    };
    auto tell = [&] {
        if (told) told(d);
    };
    switch (in.kind) {
        case InputKind::AdClose:
            if (!engine.ads().shown()) return refuse(Refusal::NoAdvertisement);
            tell();
            engine.ads().close_shown();
            return;
        case InputKind::Online:
        case InputKind::Offline:
            tell();
            engine.set_reachability(in.kind == InputKind::Online ? Reachability::ViaLocalArea : Reachability::NotReachable);
            return;
        case InputKind::Call:
        case InputKind::Set: {
            Component* c = find_script_component(engine, in.type, in.path, d.problem);
            // When nothing is found the path as given is kept, so that a refusal can still say
            // what was meant.
            d.target.assign(c ? c->object().path() : in.path);
            if (!c) return refuse(Refusal::Missing);
            if (in.kind == InputKind::Call) {
                tell();
                engine.invoke(*c, in.member, in.argument);
                return;
            }
            d.problem = set_script_field(engine, *c, in.member, in.argument);
            if (!d.problem.empty()) return refuse(Refusal::BadValue);
            tell();
            return;
        }
        case InputKind::Down:
        case InputKind::Up:
        case InputKind::Click:
        case InputKind::Drag: break;
    }
    // A page names the object by its path; the object may have gone between the touch and
    // this frame, and then the input reaches nothing.
    Object* o = names ? find_script_object(engine, in.path, d.problem) : engine.find_object(in.path);
    // A lookup by path has to land on an object with exactly that path; a destroyed one, or one
    // found under another path, counts as missing.
    if (o && !names && (o->destroyed() || o->path() != in.path)) o = nullptr;
    d.target.assign(o ? o->path() : in.path);
    if (!o) return refuse(Refusal::Missing);
    // A hidden control takes no touch of any kind; a replay would find it hidden too.
    if (in.kind != InputKind::Up && !o->active_in_hierarchy()) return refuse(Refusal::Hidden);
    switch (in.kind) {
        case InputKind::Down:
            tell();
            engine.pointer_down(*o);
            break;
        case InputKind::Up:
            tell();
            engine.pointer_up(*o);
            break;
        case InputKind::Click:
            tell();
            engine.click(*o);
            break;
        default: {
            // The slider to move is the engine's choice for the object touched; with none, the
            // drag is refused.
            Slider* s = engine.drag_target(*o);
            if (!s) return refuse(Refusal::NoSlider);
            // The drag comes as a share of the slider's range: 0.25 on a slider from 10 to 20
            // gives 12.5. It is stored before `told` runs, because the recording writes this value
            // and not the share.
            d.value = static_cast<double>(s->minValue + static_cast<float>(in.value) * (s->maxValue - s->minValue));
            tell();
            engine.invoke(*s, "SetValue", Value(d.value));
        }
    }
}

// The rate is clamped here because open() divides by it.
Session::Session(SessionOptions options) : options_(std::move(options)), fps_(std::clamp(options_.fps, 1, 1000)) {}

Session::~Session() {
    // sink_ is set only when open() ran without the fold; otherwise Gathering ends its own
    // subscription.
    if (sink_) engine_.trace().unsubscribe(sink_);
}

void Session::note_input(std::string_view what, std::string_view target) {
    if (gathering_) gathering_->note_input(what, target);
}

// Prepares everything but does not show the scene: an empty string means start() may follow,
// anything else is the error. The step, random seed, clock, trace listeners and settings are set
// before the scene is built, so that they are in place for whatever building it does.
std::string Session::open() {
    BuildListResult build = load_build_list(options_.build_file);
    if (!build.ok()) return build.issues.front().line();
    build_ = std::move(build.list);
    if (build_.scenes.empty()) return options_.build_file + ": the build list names no scene";
    // start_ points into build_, so the list must not change after this.
    start_ = options_.start.empty() ? &build_.scenes.front() : build_.by_name(options_.start);
    if (!start_) {
        std::string names;
        for (const auto& n : build_.names()) names += (names.empty() ? "" : ", ") + n;
        return "no scene named " + options_.start + " in " + options_.build_file + " (it has " + names + ")";
    }

    ValueList scenes;
    for (const auto& s : build_.scenes) scenes.push_back(ValueMap{{"index", s.index}, {"name", s.name}, {"file", s.file}});
    build_json_ = Value(ValueMap{{"scenes", std::move(scenes)}, {"start", start_->name}}).to_json();

    engine_.set_step(1.0 / fps_);
    engine_.random().seed(options_.seed);
    engine_.set_wall_clock(std::make_unique<SessionClock>(engine_, options_.epoch));
    // Runs at each scene load. The first one is the start itself and is not recorded; it sets the
    // moment that later input times are measured from.
    auto on_load = [this](const Effect& e) {
        // A touch loaded another scene: the lines after this are checked against it on replay.
        if (started_) record(scene_line(e.time, read_payload<EffectKind::SceneLoad>(e).scene));
        started_ = true;
        loaded_at_ = e.time;
        since_load_.clear();
    };
    // With the fold, Gathering passes effects on to the observer and on_load; without it, a bare
    // subscription does the same two things. Only one of them is set up, or each effect would be
    // seen twice.
    if (options_.fold) {
        gathering_ = std::make_unique<Gathering>(engine_, options_.speech_url, options_.observer, on_load);
    } else {
        sink_ = engine_.trace().subscribe([this, on_load](const Effect& e) {
            if (options_.observer) options_.observer(e);
            if (e.kind == EffectKind::SceneLoad) on_load(e);
        });
    }
    // Room for the inputs of a long play, made once.
    since_load_.reserve();
    session_inputs_.reserve();
    if (!options_.settings_file.empty()) engine_.set_settings(std::make_unique<SettingsStore>(options_.settings_file));
    use_build_list(engine_, build_);

    SceneLoadResult loaded = build_scene_from_file(engine_, start_->path, start_->name);
    if (!loaded.ok()) return loaded.error();
    opened_ = std::move(loaded.scene);
    return {};
}

void Session::start() {
    // The scene is moved out, so a second call does nothing, and neither does a call after a
    // failed open().
    if (opened_) engine_.replace_scene(std::move(opened_));
}

// Gives the index of the first input whose object is not there now, or the size when none is
// missing. With three inputs and the second one's object gone it gives 1, which fits replay()'s
// count: the inputs before it can be played.
std::size_t Session::first_missing_target(const std::vector<TimedInput>& inputs) const {
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const Input& in = inputs[i].input;
        // Inputs without a path, such as closing an advertisement, need no object.
        if (in.path.empty()) continue;
        const Object* o = engine_.find_object(in.path);
        if (!o || o->destroyed() || o->path() != in.path) return i;
    }
    return inputs.size();
}

void Session::replay(const std::vector<TimedInput>& inputs, std::size_t count) {
    for (std::size_t i = 0; i < count && i < inputs.size(); ++i) {
        ++replaying_;
        // Times count from the latest load: loaded at 12.5 s, an input at 2 s is queued for 14.5
        // s. The input is copied, so the caller's list may go, and the run number ties it to this
        // replay.
        engine_.queue_input(loaded_at_ + inputs[i].after_load, [this, run = replay_run_, in = inputs[i].input] {
            if (run != replay_run_) return;
            --replaying_;
            deliver(in);
        });
    }
}

// Inputs already queued stay with the engine, but their run number no longer matches, so they do
// nothing when due. They do not lower replaying_ either, which is why it can be set to 0 at once.
void Session::stop_replay() {
    ++replay_run_;
    replaying_ = 0;
}

// Runs at least one frame on a fresh engine, even when `frame` is 0.
void Session::run_until(std::int64_t frame) {
    while (engine_.frames_run() == 0 || engine_.frame() < frame) step();
}

void Session::step() {
    // Comes first, since the application may have changed its rate during the last frame and the
    // time of the next one is asked for below.
    follow_target_frame_rate(engine_, fps_);
    // Inputs that arrived during the last frame go to the next one, in arrival order.
    const double at = engine_.frames_run() == 0 ? 0.0 : engine_.scheduler().time_of(engine_.frame() + 1);
    // Swapping hands the waiting inputs to this step and leaves inputs_ with the older buffer;
    // whatever is queued while the frame runs waits there for the next one.
    stepping_.swap(inputs_);
    inputs_.clear();
    stepped_.assign(stepping_.size(), false);
    for (std::size_t i = 0; i < stepping_.size(); ++i)
        engine_.queue_input(at, [this, i] {
            stepped_[i] = true;
            deliver(stepping_[i]);
        });
    engine_.step();
    // Due in the frame just run; should one not have been, it keeps its place in the queue.
    for (std::size_t i = 0; i < stepping_.size(); ++i)
        if (!stepped_[i]) engine_.queue_input(at, [this, in = std::move(stepping_[i])] { deliver(in); });
    stepping_.clear();
}

// Delivers one input and, if it gets through, writes the recorded line, the mark for the page and
// the input logs. The result is a member that the next call overwrites, so a caller who needs it
// longer must copy it.
const Delivery& Session::deliver_input(const Input& in) {
    session::deliver_input(engine_, in, false, delivery_, [this, &in](const Delivery& d) {
        // Refused inputs leave no trace in the recording or among the marks, so a replay does not
        // meet them.
        if (!d.reached()) return;
        const double now = engine_.time();
        switch (in.kind) {
            case InputKind::AdClose:
                if (recording()) record(ad_close_line(now));
                return note_input("ad close", "");
            case InputKind::Online:
            case InputKind::Offline: {
                const bool on = in.kind == InputKind::Online;
                if (recording()) record(script_time(now) + (on ? " network on" : " network off"));
                return note_input(on ? "network on" : "network off", "");
            }
            case InputKind::Down:
            case InputKind::Up:
            case InputKind::Click: {
                const char* verb = in.kind == InputKind::Down ? "down" : in.kind == InputKind::Up ? "up" : "click";
                if (recording()) record(touch_line(now, verb, d.target));
                return note_input(verb, d.target);
            }
            case InputKind::Drag:
                // A drag is recorded as a call that sets the slider's value: the 0.25 of a drag on
                // a slider from 10 to 20 is written as 12.5.
                if (recording()) record(call_line(now, "Slider", d.target, "SetValue", Value(d.value)));
                what_.assign("drag ");
                append_script_time(what_, d.value);
                return note_input(what_, d.target);
            case InputKind::Call:
            case InputKind::Set:
                if (recording()) record((in.kind == InputKind::Call ? call_line : set_line)(now, in.type, in.path, in.member, in.argument));
                what_.assign(in.kind == InputKind::Call ? "call " : "set ").append(in.member);
                return note_input(what_, d.target);
        }
    });
    if (delivery_.reached()) keep(in);
    return delivery_;
}

// Each input is logged twice: with its time since the latest load, in a log that each load
// empties, and with its game time, in one for the whole session.
void Session::keep(const Input& in) {
    since_load_.add(engine_.time() - loaded_at_, in);
    session_inputs_.add(engine_.time(), in);
}

const std::vector<TimedInput>& Session::inputs_since_load() const { return since_load_.list(); }

void Session::InputLog::reserve() {
    // Room for 4096 inputs whose paths average 16 bytes; longer plays still work and just allocate
    // more.
    kept_.reserve(4096);
    paths_.reserve(64 * 1024);
}

void Session::InputLog::clear() {
    kept_.clear();
    paths_.clear();
    calls_.clear();
    made_ = false;
    complete = true;
}

void Session::InputLog::add(double at, const Input& in) {
    // Once full, the log keeps its earliest inputs and drops the new one; `complete` turns false
    // so that a reader can tell.
    if (kept_.size() >= kKeptInputs) {
        complete = false;
        return;
    }
    // Paths share one string, and an entry holds just an offset and a length: with 20 bytes
    // stored, "Menu/Play" is kept as 20 and 9. The offset has to be taken before the path is
    // appended below.
    Kept k{at, in.kind, in.value, paths_.size(), in.path.size()};
    // Calls and sets carry a type, a member and an argument as well, which Kept has no place for,
    // so the whole input goes into calls_.
    if (in.kind == InputKind::Call || in.kind == InputKind::Set) {
        k.call = calls_.size();
        calls_.push_back(in);
    }
    kept_.push_back(k);
    paths_ += in.path;
    made_ = false;
}

const std::vector<TimedInput>& Session::InputLog::list() const {
    // The full list is built only when asked for and reused until add() or clear() resets made_.
    // Though const, this writes to members, so two threads must not call it at once.
    if (!made_) {
        list_.clear();
        list_.reserve(kept_.size());
        for (const Kept& k : kept_) {
            if (k.call != kNoCall) list_.push_back({k.at, calls_[k.call]});
            else list_.push_back({k.at, Input{k.kind, paths_.substr(k.path_at, k.path_size), k.value}});
        }
        made_ = true;
    }
    return list_;
}

std::string Session::recording_header(std::string_view what, const std::string& start_file, const std::string& build_file,
                                      const std::string& script) const {
    // recorded_session.h describes the Replay line as what a recording is read back from, so its
    // wording is a format and not just a note. File names are written as JSON strings, which keeps
    // spaces and quotes inside them readable.
    return "# " + std::string(what) + ": every input that reached the engine, at the game time of its frame.\n# Replay: toysim play " +
           Value(start_file).to_json() + " --build " + Value(build_file).to_json() + " --fps " + std::to_string(fps_) +
           " --follow-frame-rate --seed " + std::to_string(options_.seed) + " --script " + Value(script).to_json();
}

std::string Session::recording_footer() const {
    const std::string t = script_time(engine_.time());
    return "# ended at " + t + " s (frame " + std::to_string(engine_.frame()) + "); replay with --until " + t + " for the same length\n";
}

// The fold.

void Fold::publish(Gathered& gathered, double time, std::int64_t frame, const Emit& emit) {
    // Effects are folded first, so that whatever state changes they leave go out together in one
    // delta.
    fold(gathered, emit);
    send_delta(time, frame, emit);
}

// The scene must not be null, as its seed is read at once.
void Fold::reset(std::shared_ptr<const SceneLoad> scene) {
    scene_ = std::move(scene);
    state_ = scene_->seed;
}

void Fold::send_delta(double time, std::int64_t frame, const Emit& emit) {
    message_.clear();
    // When the state has nothing new to tell, no message goes out.
    if (state_.take_delta_json(message_, time, frame)) emit("delta", message_, 0);
}

void Fold::send_rows(std::uint64_t sequence, const Emit& emit) {
    // Only "effect" rows carry the sequence number; the others go out with 0. The text itself is
    // compared, not the pointer.
    for (const auto& m : rows_) emit(m.event, m.data, std::string_view(m.event) == "effect" ? sequence : 0);
}

void Fold::fold(Gathered& gathered, const Emit& emit) {
    for (auto& p : gathered) {
        if (!p.input.empty()) {
            // Rows that the history is still holding belong before this input, so they are sent
            // first.
            history_.flush(rows_);
            send_rows(0, emit);
            picture_.input(p.effect.time, p.input, p.effect.target);
            message_.assign("{\"t\":");
            append_json_number(message_, p.effect.time);
            message_ += ",\"frame\":";
            append_json_number(message_, p.effect.frame);
            message_ += ",\"input\":";
            append_json_string(message_, p.input);
            message_ += ",\"target\":";
            append_json_string(message_, p.effect.target);
            message_ += '}';
            emit("input", message_, 0);
            continue;
        }
        picture_.effect(p.effect);
        bool changed = true;
        if (p.scene) {
            history_.flush(rows_);
            send_rows(0, emit);
            // What the frame did to the scene that goes, as one message at the load's time.
            send_delta(p.effect.time, p.effect.frame, emit);
            // From here on the old scene's state is gone, which is why its rows and its delta had
            // to go out above.
            scene_ = p.scene;
            state_ = p.scene->seed;
            state_.apply(p.effect);
            // The page gets the whole new state here, with the load effect already folded in, and
            // not a change to the old one.
            emit("scene",
                 "{\"seq\":" + std::to_string(p.effect.sequence) + ",\"scene\":" + scene_->description +
                     ",\"state\":" + state_.to_value(p.effect.time).to_json() + "}",
                 0);
        } else {
            changed = state_.apply(p.effect);
        }
        if (is_log(p.effect.kind)) {
            // The log is a ring: when it is full the oldest line gives way. With 4 places, first 0
            // and 4 lines, first becomes 1 and the new line goes to (1 + 4 - 1) % 4 = 0, where the
            // oldest was.
            if (log_count_ == log_.size()) log_first_ = (log_first_ + 1) % log_.size();
            else ++log_count_;
            std::string& line = log_[(log_first_ + log_count_ - 1) % log_.size()];
            line.clear();
            append_effect_json(line, p.effect);
        }
        history_.add(p.effect, changed, rows_);
        send_rows(p.effect.sequence, emit);
    }
    // The items are used up here; folding the same batch twice would apply its effects twice.
    gathered.clear();
}

// Judges an input by the folded state, with an empty string meaning it may go on. The engine can
// have moved on since, and hidden objects are not looked at here, so deliver_input() may still
// refuse what passes.
std::string Fold::check(const Input& in) const {
    switch (in.kind) {
        case InputKind::AdClose: return state_.ad() ? "" : "no advertisement is on screen";
        case InputKind::Online:
        case InputKind::Offline: return {};
        case InputKind::Call:
        case InputKind::Set: return "a page touches objects: it calls no operation and sets no field";
        default: break;
    }
    if (in.path.empty()) return "a touch names the path of an object";
    if (!state_.find(in.path)) return "no object at " + in.path + " in scene " + state_.scene();
    if (in.kind == InputKind::Drag) {
        if (!scene_ || !scene_->sliders.count(in.path)) return "object " + in.path + " has no Slider";
        // Written as a negated range so that NaN, which fails every comparison, is refused too.
        if (!(in.value >= 0 && in.value <= 1)) return "a drag's value is from 0 to 1";
    }
    return {};
}

std::string Fold::log_json() const {
    std::string out = "[";
    for (std::size_t i = 0; i < log_count_; ++i) {
        if (i) out += ',';
        // Starts at log_first_, so the lines come out oldest first, also after the ring has
        // wrapped.
        out += log_[(log_first_ + i) % log_.size()];
    }
    return out + "]";
}

// Everything a page needs to start from nothing. The build list, scene, history and log are put in
// as ready JSON, so build_json must be valid JSON and not a plain string.
std::string Fold::snapshot(double time, std::int64_t frame, const std::string& build_json) const {
    return "{\"seq\":" + std::to_string(state_.sequence()) + ",\"time\":" + Value(time).to_json() + ",\"frame\":" + std::to_string(frame) +
           ",\"build\":" + build_json + ",\"scene\":" + scene_json() + ",\"state\":" + state_.to_value(time).to_json() +
           ",\"history\":" + history_.json() + ",\"log\":" + log_json() + "}";
}

}  // namespace ts::session
