#include "app/serve_hub.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <sstream>

#include "app/commands.h"
#include "app/scene_description.h"
#include "app/session_clock.h"
#include "app/session_script.h"
#include "app/speech.h"
#include "platform/slider.h"

namespace ts::app {

// ---- hub ---------------------------------------------------------------------------

void Hub::push_locked(const std::string& message) {
    for (const auto& c : clients_) {
        std::lock_guard lock(c->m);
        if (c->closed) continue;
        c->bytes += message.size();
        if (c->bytes > kClientQueueBytes) {
            c->closed = true;
            c->queue.clear();
        } else {
            c->queue.push_back(message);
        }
    }
}

void Hub::wake_clients_locked() {
    // Once per frame rather than per message: a page's thread then writes the frame's
    // messages in one go, not one small write each.
    for (const auto& c : clients_) c->cv.notify_one();
}

void Hub::publish(std::vector<Published>& batch, double time, std::int64_t frame) {
    std::lock_guard lock(m_);
    // An effect message's SSE id is its effect's number; a fold has none.
    auto send = [this](std::deque<EffectRows::Message> messages, std::uint64_t seq = 0) {
        for (auto& m : messages) {
            const bool effect = std::string_view(m.event) == "effect";
            push_locked((effect ? "id: " + std::to_string(seq) + "\n" : std::string()) + "event: " + m.event + "\ndata: " + m.data + "\n\n");
        }
    };
    // What the effects changed of the state, as one message: at the end of the batch (a
    // frame), and before a scene message for the scene that goes.
    auto send_delta = [this, time, frame] {
        const FrameDelta d = state_.take_delta(time, frame);
        if (!d.empty()) push_locked("event: delta\ndata: " + d.to_json() + "\n\n");
    };
    for (auto& p : batch) {
        if (!p.input.empty()) {
            send(history_.flush());
            picture_.input(p.effect.time, p.input, p.effect.target);
            push_locked("event: input\ndata: " +
                        Value(ValueMap{{"t", p.effect.time}, {"frame", p.effect.frame}, {"input", p.input}, {"target", p.effect.target}}).to_json() +
                        "\n\n");
            continue;
        }
        picture_.effect(p.effect);
        bool changed = true;
        if (p.scene) {
            send(history_.flush());
            send_delta();
            scene_ = p.scene;
            state_ = p.scene->seed;
            state_.apply(p.effect);
            push_locked("event: scene\ndata: {\"seq\":" + std::to_string(p.effect.sequence) + ",\"scene\":" + scene_->description +
                        ",\"state\":" + state_.to_value(p.effect.time).to_json() + "}\n\n");
        } else {
            changed = state_.apply(p.effect);
        }
        if (is_log(p.effect.kind)) {
            log_.push_back(effect_json(p.effect));
            if (log_.size() > kLogHistory) log_.pop_front();
        }
        send(history_.add(p.effect, changed), p.effect.sequence);
    }
    send_delta();
    // The clock moves once the frame's messages are queued: a tick that reads it then
    // never tells of a frame whose messages are still to come.
    set_clock(time, frame);
    wake_clients_locked();
}

void Hub::add_speech(const std::string& key, SpeechLine line) {
    std::lock_guard lock(speech_m_);
    speech_.emplace(key, std::move(line));
}

std::optional<SpeechLine> Hub::speech(const std::string& key) const {
    std::lock_guard lock(speech_m_);
    auto it = speech_.find(key);
    if (it == speech_.end()) return std::nullopt;
    return it->second;
}

std::string Hub::check(const TouchRequest& t) const {
    std::lock_guard lock(m_);
    if (!state_.find(t.path)) return "no object at " + t.path + " in scene " + state_.scene();
    if (t.kind == TouchRequest::Kind::Drag && (!scene_ || !scene_->sliders.count(t.path))) return "object " + t.path + " has no Slider";
    return {};
}

bool Hub::ad_on_screen() const {
    std::lock_guard lock(m_);
    return state_.ad().has_value();
}

std::string Hub::snapshot_locked() const {
    const std::uint64_t seq = state_.sequence();
    return "id: " + std::to_string(seq) + "\nevent: snapshot\ndata: {\"seq\":" + std::to_string(seq) +
           ",\"time\":" + Value(time()).to_json() + ",\"frame\":" + std::to_string(frame()) + ",\"build\":" + build_json_ +
           ",\"scene\":" + (scene_ ? scene_->description : std::string("null")) + ",\"state\":" + state_.to_value(time()).to_json() +
           ",\"history\":" + history_.json() + ",\"log\":" + json_array(log_) + "}\n\n";
}

std::shared_ptr<StreamClient> Hub::connect(std::size_t limit) {
    std::lock_guard lock(m_);
    if (closed_ || clients_.size() >= limit) return nullptr;
    auto c = std::make_shared<StreamClient>();
    std::string first = snapshot_locked();
    c->bytes = first.size();
    c->queue.push_back(std::move(first));
    clients_.push_back(c);
    return c;
}

void Hub::disconnect(const std::shared_ptr<StreamClient>& c) {
    {
        std::lock_guard lock(m_);
        std::erase(clients_, c);
    }
    std::lock_guard lock(c->m);
    c->closed = true;
    c->cv.notify_all();
}

void Hub::close_all() {
    std::lock_guard lock(m_);
    closed_ = true;
    for (const auto& c : clients_) {
        std::lock_guard cl(c->m);
        c->closed = true;
        c->cv.notify_all();
    }
    clients_.clear();
}

std::size_t Hub::streams() const {
    std::lock_guard lock(m_);
    return clients_.size();
}

std::string Hub::scene_json() const {
    std::lock_guard lock(m_);
    return scene_ ? scene_->description : "null";
}

std::string Hub::state_json() const {
    std::lock_guard lock(m_);
    return state_.to_value(time()).to_json();
}

std::string Hub::timeline_svg(const TimelineView& view) const {
    drawing_.acquire();
    struct Release {
        std::counting_semaphore<kPicturesAtOnce>& s;
        ~Release() { s.release(); }
    } release{drawing_};
    TimelineSvg copy;
    std::string copy_scene;
    {
        std::lock_guard lock(m_);  // drawn outside the lock: the engine thread publishes meanwhile
        copy = picture_;
        copy_scene = state_.scene();
    }
    std::ostringstream out;
    copy.write(out, view.current_scene ? "toysim serve: " + copy_scene + " so far" : "toysim serve: the session so far", time(), view);
    return std::move(out).str();
}

std::string Hub::tick_message() const {
    return "event: tick\ndata: {\"time\":" + Value(time()).to_json() + ",\"frame\":" + std::to_string(frame()) + "}\n\n";
}

// ---- engine thread -----------------------------------------------------------------

ServedEngine::ServedEngine(const ServeOptions& options) : options_(options) {}

ServedEngine::~ServedEngine() {
    stop();
    if (sink_) engine_.trace().unsubscribe(sink_);
}

std::string ServedEngine::open() {
    namespace fs = std::filesystem;
    const std::string build_file = (fs::path(options_.scenes) / "build.json").string();
    BuildListResult build = load_build_list(build_file);
    if (!build.ok()) return build.issues.front().line();
    build_ = std::move(build.list);
    if (build_.scenes.empty()) return build_file + ": the build list names no scene";
    const BuildEntry* entry = options_.start.empty() ? &build_.scenes.front() : build_.by_name(options_.start);
    if (!entry) {
        std::string names;
        for (const auto& n : build_.names()) names += (names.empty() ? "" : ", ") + n;
        return "no scene named " + options_.start + " in " + build_file + " (it has " + names + ")";
    }
    start_file_ = entry->path;

    ValueList scenes;
    for (const auto& s : build_.scenes) scenes.push_back(ValueMap{{"index", s.index}, {"name", s.name}, {"file", s.file}});
    hub_ = std::make_unique<Hub>(Value(ValueMap{{"scenes", std::move(scenes)}, {"start", entry->name}}).to_json());

    engine_.set_step(1.0 / std::clamp(options_.fps, 1, 1000));
    engine_.random().seed(options_.seed);
    const double epoch = options_.record.empty()
                             ? std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count()
                             : kPlayEpoch;
    engine_.set_wall_clock(std::make_unique<SessionClock>(engine_, epoch));
    sink_ = engine_.trace().subscribe([this](const Effect& e) { on_effect(e); });
    if (!options_.settings.empty()) engine_.set_settings(std::make_unique<SettingsStore>(options_.settings));
    use_build_list(engine_, build_);

    SceneLoadResult loaded = build_scene_from_file(engine_, entry->path, entry->name);
    if (!loaded.ok()) return loaded.error();

    if (!options_.record.empty()) {
        if (std::string why = record_.open(options_.record, options_.force); !why.empty()) return why;
        std::string head = "# toysim serve session: every input that reached the engine, at the game time of its frame.\n"
                           "# Replay: toysim play " + Value(entry->path).to_json() + " --build " + Value(build_file).to_json() +
                           " --fps " + std::to_string(std::clamp(options_.fps, 1, 1000)) + " --follow-frame-rate --seed " +
                           std::to_string(options_.seed) + " --script " + Value(options_.record).to_json() + "\n";
        if (!options_.settings.empty())
            head += "# The settings store was read from " + options_.settings +
                    " at the start; replay with --settings on a copy of it as it was then.\n";
        record_.write(head);
        if (std::string why = record_.error(); !why.empty()) return why;
    }
    engine_.replace_scene(std::move(loaded.scene));
    flush();
    return {};
}

std::string ServedEngine::speech_url(const std::string& text, const std::string& voice) {
    const std::string key = SpeechCache::key(text, voice);
    hub_->add_speech(key, {text, voice});
    return "/api/speech/" + key + ".wav";
}

void ServedEngine::on_effect(const Effect& e) {
    if (options_.observer) options_.observer(e);
    if (e.kind != EffectKind::SceneLoad) {
        batch_.push_back({e, nullptr, {}});
        return;
    }
    auto load = std::make_shared<SceneLoad>();
    load->description = describe_scene(engine_, [this](const std::string& t, const std::string& v) { return speech_url(t, v); }).to_json();
    load->seed = StateSnapshot::seed(engine_);
    engine_.for_each_loaded_object([&](Object& o) {
        if (o.find_component<Slider>()) load->sliders.insert(o.path());
    });
    batch_.push_back({e, std::move(load), {}});
    // A touch loaded another scene: the lines after this are checked against it on replay.
    if (!initial_scene_) record(scene_line(e.time, e.text("scene")));
    initial_scene_ = false;
}

void ServedEngine::flush() {
    if (batch_.empty()) return;
    hub_->publish(batch_, engine_.time(), engine_.frame());
    batch_.clear();
}

void ServedEngine::record(const std::string& line) {
    if (record_.is_open()) record_.write(line + '\n');
}

void ServedEngine::write_footer() {
    if (!record_.is_open()) return;
    record_.write("# ended at " + script_time(engine_.time()) + " s (frame " + std::to_string(engine_.frame()) +
                  "); replay with --until " + script_time(engine_.time()) + " for the same length\n");
    record_.close();
}

// ---- the record file ---------------------------------------------------------------

std::string RecordFile::open(const std::string& path, bool replace) {
    close();
    path_ = path;
    // O_EXCL: a session never overwrites a file by accident (a scene, the build list,
    // another session), nor one that a symbolic link planted there points at.
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (replace ? O_TRUNC : O_EXCL), 0644);
    if (fd_ >= 0) return {};
    if (errno == EEXIST) return path + " exists; give --force to replace it with the record file";
    return path + ": cannot write the record file: " + std::strerror(errno);
}

void RecordFile::write(std::string_view text) {
    if (fd_ < 0 || !error().empty()) return;
    while (!text.empty()) {
        const ssize_t n = ::write(fd_, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return fail("cannot write the record file");
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

void RecordFile::close() {
    if (fd_ < 0) return;
    if (::close(fd_) != 0) fail("cannot close the record file");
    fd_ = -1;
}

void RecordFile::fail(const std::string& what) {
    const std::string why = std::strerror(errno);
    std::lock_guard lock(m_);
    if (error_.empty()) error_ = path_ + ": " + what + ": " + why;
}

std::string RecordFile::error() const {
    std::lock_guard lock(m_);
    return error_;
}

void ServedEngine::start() {
    {
        std::lock_guard lock(wake_m_);
        stopping_ = false;
    }
    thread_ = std::thread([this] { run(); });
}

void ServedEngine::stop() {
    {
        std::lock_guard lock(wake_m_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
        write_footer();
    }
}

bool ServedEngine::submit(TouchRequest t) {
    std::lock_guard lock(input_m_);
    if (inputs_.size() >= kMaxQueuedTouches) return false;
    inputs_.push_back(std::move(t));
    return true;
}

void ServedEngine::run() {
    using clock = std::chrono::steady_clock;
    auto next = clock::now();
    std::vector<TouchRequest> due;
    for (;;) {
        {
            std::lock_guard lock(wake_m_);
            if (stopping_) break;
        }
        int fps = engine_.app().target_frame_rate();
        if (fps <= 0) fps = options_.fps;
        fps = std::clamp(fps, 1, 1000);
        engine_.set_step(1.0 / fps);

        {
            std::lock_guard lock(input_m_);
            due.swap(inputs_);
        }
        // Touches that arrived during the last frame go to the next one, in arrival order.
        const double at = engine_.frames_run() == 0 ? 0.0 : engine_.scheduler().time_of(engine_.frame() + 1);
        for (auto& t : due) engine_.queue_input(at, [this, t] { deliver(t); });
        due.clear();

        engine_.step();
        ++frames_;
        // Known as ended before any page hears the quit, so what a page sends on hearing
        // it is refused rather than queued for a frame that never comes.
        const bool quit = engine_.app().quit_requested();
        if (quit) quit_ = true;
        hub_->set_clock(engine_.time(), engine_.frame());
        flush();
        if (quit) break;

        next += std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(1.0 / fps));
        const auto now = clock::now();
        // Far behind (a stalled machine, a stopped process): go on from now rather than
        // racing through the missed frames.
        if (now - next > std::chrono::milliseconds(250)) next = now;
        std::unique_lock lock(wake_m_);
        wake_.wait_until(lock, next, [this] { return stopping_; });
    }
}

void ServedEngine::note_input(std::string what, const std::string& target) {
    Published p;
    p.effect.time = engine_.time();
    p.effect.frame = engine_.frame();
    p.effect.target = target;
    p.input = std::move(what);
    batch_.push_back(std::move(p));
}

void ServedEngine::deliver(const TouchRequest& t) {
    const double now = engine_.time();
    if (t.kind == TouchRequest::Kind::AdClose) {
        if (!engine_.ads().shown()) return;
        record(ad_close_line(now));
        note_input("ad close", "");
        engine_.ads().close_shown();
        return;
    }
    // The object may have gone between the check and this frame: then nothing happens.
    Object* o = engine_.find_object(t.path);
    if (!o || o->destroyed() || o->path() != t.path) return;
    switch (t.kind) {
        case TouchRequest::Kind::Down:
            record(touch_line(now, "down", t.path));
            note_input("down", t.path);
            engine_.pointer_down(*o);
            break;
        case TouchRequest::Kind::Up:
            record(touch_line(now, "up", t.path));
            note_input("up", t.path);
            engine_.pointer_up(*o);
            break;
        case TouchRequest::Kind::Click:
            record(touch_line(now, "click", t.path));
            note_input("click", t.path);
            engine_.click(*o);
            break;
        case TouchRequest::Kind::Drag: {
            Slider* s = engine_.drag_target(*o);
            // A hidden slider takes no drag, as a hidden button takes no click; the recording
            // would replay it as a call, so nothing is recorded either.
            if (!s) return;
            const float v = s->minValue + static_cast<float>(t.value) * (s->maxValue - s->minValue);
            const Value arg = static_cast<double>(v);
            record(call_line(now, "Slider", t.path, "SetValue", arg));
            note_input("drag " + script_time(v), t.path);
            engine_.invoke(*s, "SetValue", arg);
            break;
        }
        case TouchRequest::Kind::AdClose: break;
    }
}

}  // namespace ts::app
