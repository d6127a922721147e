/*
 * Runs the engine one frame per step() and turns its trace into JSON messages for the page. open()
 * subscribes on_effect and loads the first scene; from then on each effect feeds the picture, the
 * state, the log and the history rows. input() only checks and queues, and step() hands the queue
 * to the engine, which calls deliver() for each entry. Whatever the frame pushes gathers in
 * messages_, which step() clears at its start and returns at its end.
 */
#include "web/page_session.h"

#include <algorithm>
#include <fstream>
#include <limits>
#include <sstream>

#include "app/commands.h"
#include "app/scene_description.h"
#include "app/session_clock.h"
#include "app/session_script.h"
#include "app/speech.h"
#include "platform/json_value.h"
#include "platform/slider.h"

namespace ts::web {

namespace {

// Spoken lines were rendered when the site was built, under the key the server uses.
std::string speech_url(const std::string& text, const std::string& voice) { return "speech/" + app::SpeechCache::key(text, voice) + ".wav"; }

}  // namespace

PageSession::PageSession(PageOptions options) : options_(std::move(options)) {}

// Members are destroyed in reverse order, so state_, history_ and picture_ go before engine_.
// Unsubscribing first keeps any effect traced during the engine's teardown from reaching them.
// sink_ is still 0 if open() returned before subscribing.
PageSession::~PageSession() {
    if (sink_) engine_.trace().unsubscribe(sink_);
}

std::string PageSession::open() {
    BuildListResult build = load_build_list(options_.build_file);
    if (!build.ok()) return build.issues.front().line();
    build_ = std::move(build.list);
    if (build_.scenes.empty()) return options_.build_file + ": the build list names no scene";
    const BuildEntry& entry = build_.scenes.front();

    ValueList scenes;
    for (const auto& s : build_.scenes) scenes.push_back(ValueMap{{"index", s.index}, {"name", s.name}, {"file", s.file}});
    build_json_ = Value(ValueMap{{"scenes", std::move(scenes)}, {"start", entry.name}}).to_json();

    // A rate of 50 gives a step of 0.02 s. The clamp turns a rate of 0 into 1, which avoids a
    // division by zero.
    engine_.set_step(1.0 / std::clamp(options_.fps, 1, 1000));
    engine_.random().seed(options_.seed);
    // The session is always recorded: its clock starts at the play epoch, as a recorded
    // served session's does, so that a replay reads the very same clock.
    engine_.set_wall_clock(std::make_unique<app::SessionClock>(engine_, app::kPlayEpoch));
    // Subscribed before the scene is put in place, because on_effect fills scene_json_, state_ and
    // sliders_ from the SceneLoad effect.
    sink_ = engine_.trace().subscribe([this](const Effect& e) { on_effect(e); });
    if (!options_.settings_file.empty()) {
        // What a replay needs to start from the same settings.
        std::ifstream in(options_.settings_file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        auto doc = parse_json(text.str());
        // Text that does not parse to a map is noted as an empty one, so recording() still names a
        // settings file.
        settings_at_start_ = doc && doc->is_map() ? doc->to_json() : "{}";
        engine_.set_settings(std::make_unique<SettingsStore>(options_.settings_file));
        // The page keeps each written key in the browser's storage.
        SettingsStore& store = engine_.settings();
        // The handler already installed is kept and called first, so adding this one does not
        // silence it.
        auto recorded = store.on_set;
        store.on_set = [this, recorded](std::string_view key, const std::string& value) {
            if (recorded) recorded(key, value);
            settings_written_.insert(std::string(key));
        };
    }
    use_build_list(engine_, build_);

    SceneLoadResult loaded = build_scene_from_file(engine_, entry.path, entry.name);
    if (!loaded.ok()) return loaded.error();
    engine_.replace_scene(std::move(loaded.scene));
    messages_.clear();  // the snapshot carries the first scene
    // The delta is taken and dropped, so the first step() does not report changes that the
    // snapshot already holds.
    state_.take_delta(engine_.time(), engine_.frame());
    return {};
}

// Both arguments go in unescaped, so data must already be JSON. Two calls give ["a",1],["b",2];
// step() adds the outer brackets.
void PageSession::push(const char* event, std::string data) {
    if (!messages_.empty()) messages_ += ',';
    messages_ += "[\"";
    messages_ += event;
    messages_ += "\",";
    messages_ += data;
    messages_ += ']';
}

void PageSession::send(std::deque<app::EffectRows::Message> messages) {
    for (auto& m : messages) push(m.event, std::move(m.data));
}

void PageSession::push_delta() {
    const app::FrameDelta d = state_.take_delta(engine_.time(), engine_.frame());
    if (!d.empty()) push("delta", d.to_json());
}

void PageSession::on_effect(const Effect& e) {
    picture_.effect(e);
    bool changed = true;
    if (e.kind == EffectKind::SceneLoad) {
        // Rows still held and the last delta belong to the old scene, so they must go out before
        // state_ is reseeded and the scene message is pushed.
        send(history_.flush());
        push_delta();  // what the frame did to the scene that goes
        scene_json_ = app::describe_scene(engine_, speech_url).to_json();
        state_ = app::StateSnapshot::seed(engine_);
        // Rebuilt only here, so input() refuses a drag on an object that gains its Slider later in
        // the scene.
        sliders_.clear();
        engine_.for_each_loaded_object([&](Object& o) {
            if (o.find_component<Slider>()) sliders_.insert(o.path());
        });
        state_.apply(e);
        // A touch loaded another scene: the lines after this are checked against it on replay.
        if (loaded_once_) record(app::scene_line(e.time, e.text("scene")));
        loaded_once_ = true;
        push("scene", "{\"seq\":" + std::to_string(e.sequence) + ",\"scene\":" + scene_json_ + ",\"state\":" + state_.to_value(e.time).to_json() + "}");
    } else {
        changed = state_.apply(e);
    }
    if (is_log(e.kind)) {
        log_.push_back(app::effect_json(e));
        if (log_.size() > kLogHistory) log_.pop_front();
    }
    send(history_.add(e, changed));
}

// The first line past the limit is dropped and sets record_full_, so a recording of exactly
// record_limit lines still counts as whole.
void PageSession::record(std::string line) {
    if (record_full_) return;
    if (recorded_.size() >= options_.record_limit) {
        record_full_ = true;
        return;
    }
    recorded_.push_back(std::move(line));
}

std::string PageSession::recording() const {
    const std::string start = build_.scenes.empty() ? std::string() : "scenes/" + build_.scenes.front().file;
    std::string out = "# toysim page session: every input that reached the engine, at the game time of its frame.\n";
    // The rate is clamped as in open(), so the command names the rate the session really started
    // with rather than the one asked for.
    out += "# Replay: toysim play " + Value(start).to_json() + " --build \"scenes/build.json\" --fps " +
           std::to_string(std::clamp(options_.fps, 1, 1000)) + " --follow-frame-rate --seed " + std::to_string(options_.seed) +
           " --script \"session.play\"";
    if (!settings_at_start_.empty()) out += " --settings FILE";
    out += "\n";
    if (!settings_at_start_.empty()) out += "# where FILE holds the settings the session started with: " + settings_at_start_ + "\n";
    for (const auto& l : recorded_) out += l + "\n";
    // A recording that was cut short gets no --until, since the inputs after the cut are not in
    // it.
    if (record_full_)
        out += "# the recording stopped after " + std::to_string(recorded_.size()) + " lines; the session went on\n";
    else
        out += "# ended at " + app::script_time(engine_.time()) + " s (frame " + std::to_string(engine_.frame()) + "); replay with --until " +
               app::script_time(engine_.time()) + " for the same length\n";
    return out;
}

// Flushing first keeps the order of the stream: effects from before the input, then the input,
// then what it causes.
void PageSession::note_input(const std::string& what, const std::string& target) {
    send(history_.flush());
    picture_.input(engine_.time(), what, target);
    push("input", Value(ValueMap{{"t", engine_.time()}, {"frame", engine_.frame()}, {"input", what}, {"target", target}}).to_json());
}

// Checks against the state as the last frame left it, so passing here is no promise of delivery:
// deliver() looks again when the frame runs.
std::string PageSession::input(Input kind, const std::string& path, double value) {
    if (inputs_.size() >= kMaxPending) return "too many inputs wait for the next frame";
    switch (kind) {
        case Input::AdClose:
            if (!state_.ad()) return "no advertisement is on screen";
            break;
        case Input::Online:
        case Input::Offline: break;
        case Input::Down:
        case Input::Up:
        case Input::Click:
        case Input::Drag:
            if (path.empty()) return "a touch names the path of an object";
            if (!state_.find(path)) return "no object at " + path + " in scene " + state_.scene();
            if (kind == Input::Drag && !sliders_.count(path)) return "object " + path + " has no Slider";
            // Written as a negated range so that NaN is refused too, since NaN >= 0 is false.
            if (kind == Input::Drag && !(value >= 0 && value <= 1)) return "a drag's value is from 0 to 1";
            break;
    }
    inputs_.push_back({kind, path, value});
    return {};
}

// Runs inside the frame. Each kind is recorded and noted before the engine acts on it, so a scene
// that a touch loads is recorded after that touch. An input dropped here leaves no line in the
// recording.
void PageSession::deliver(const Pending& t) {
    const double now = engine_.time();
    switch (t.kind) {
        case Input::AdClose:
            // An earlier input of the same frame may have closed it already; the second close is
            // then dropped.
            if (!engine_.ads().shown()) return;
            record(app::ad_close_line(now));
            note_input("ad close", "");
            engine_.ads().close_shown();
            return;
        case Input::Online:
        case Input::Offline: {
            const bool on = t.kind == Input::Online;
            record(app::script_time(now) + (on ? " network on" : " network off"));
            note_input(on ? "network on" : "network off", "");
            engine_.set_reachability(on ? Reachability::ViaLocalArea : Reachability::NotReachable);
            return;
        }
        default: break;
    }
    // The object may have gone between the touch and this frame: then nothing happens.
    Object* o = engine_.find_object(t.path);
    if (!o || o->destroyed() || o->path() != t.path) return;
    switch (t.kind) {
        case Input::Down:
            record(app::touch_line(now, "down", t.path));
            note_input("down", t.path);
            engine_.pointer_down(*o);
            break;
        case Input::Up:
            record(app::touch_line(now, "up", t.path));
            note_input("up", t.path);
            engine_.pointer_up(*o);
            break;
        case Input::Click:
            record(app::touch_line(now, "click", t.path));
            note_input("click", t.path);
            engine_.click(*o);
            break;
        case Input::Drag: {
            Slider* s = o->find_component<Slider>();
            if (!s) return;
            // Maps the fraction onto the slider's own range: 0.25 between 10 and 20 gives 12.5.
            // The recording holds 12.5, so a replay passes SetValue the same number.
            const float v = s->minValue + static_cast<float>(t.value) * (s->maxValue - s->minValue);
            const Value arg = static_cast<double>(v);
            record(app::call_line(now, "Slider", t.path, "SetValue", arg));
            note_input("drag " + app::script_time(v), t.path);
            engine_.invoke(*s, "SetValue", arg);
            break;
        }
        default: break;
    }
}

std::string PageSession::step() {
    messages_.clear();
    // Once a quit is requested no further frame runs, and inputs still queued are left
    // undelivered.
    if (engine_.app().quit_requested()) return "[]";
    // Done before the frame's time is worked out below, as it may change the step.
    app::follow_target_frame_rate(engine_, std::clamp(options_.fps, 1, 1000));
    // Touches since the last frame go to this one, in arrival order.
    const double at = engine_.frames_run() == 0 ? 0.0 : engine_.scheduler().time_of(engine_.frame() + 1);
    // Each closure holds its own copy of the input, so inputs_ can be cleared before the frame
    // delivers them.
    for (auto& t : inputs_) engine_.queue_input(at, [this, t] { deliver(t); });
    inputs_.clear();
    engine_.step();
    push_delta();
    if (!settings_written_.empty()) {
        const SettingsStore& store = engine_.settings();
        // The smallest 64-bit integer is the fallback that marks a value as not an integer. Other
        // integers go out as JSON numbers, the rest as text.
        constexpr std::int64_t kNotInt = std::numeric_limits<std::int64_t>::min();
        ValueMap written;
        for (const auto& key : settings_written_) {
            // A key that was written and then removed before the frame ended has no value to send.
            if (!store.has_key(key)) continue;
            const std::int64_t i = store.get_int(key, kNotInt);
            if (i != kNotInt) written.emplace_back(key, i);
            else written.emplace_back(key, store.get_string(key));
        }
        settings_written_.clear();
        push("settings", Value(std::move(written)).to_json());
    }
    return "[" + messages_ + "]";
}

// The parts are already JSON and are joined as text. The scene is the description made at its
// load, while the state is rendered for the present time, so the two together bring a page up to
// date.
std::string PageSession::snapshot() const {
    const std::uint64_t seq = state_.sequence();
    return "{\"seq\":" + std::to_string(seq) + ",\"time\":" + Value(engine_.time()).to_json() + ",\"frame\":" + std::to_string(engine_.frame()) +
           ",\"build\":" + build_json_ + ",\"scene\":" + (scene_json_.empty() ? std::string("null") : scene_json_) +
           ",\"state\":" + state_.to_value(engine_.time()).to_json() + ",\"history\":" + history_.json() + ",\"log\":" + app::json_array(log_) + "}";
}

// Only the title is chosen here; the view is passed on for the picture to apply.
std::string PageSession::timeline_svg(const app::TimelineView& view) const {
    std::ostringstream out;
    picture_.write(out, view.current_scene ? "toysim: " + state_.scene() + " so far" : "toysim: the session so far", engine_.time(), view);
    return std::move(out).str();
}

}  // namespace ts::web
