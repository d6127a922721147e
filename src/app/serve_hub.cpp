/*
 * Runs a game session on its own thread at a steady pace and streams what happens in it to
 * connected pages as server-sent events. ServedEngine opens the session, and its thread then takes
 * the queued touches, steps a frame and flushes the gathered messages to Hub, which folds them
 * into its state and appends them to the clients' queues. RecordFile holds the optional recording.
 * open() has to succeed before start(), and stop() joins the thread before it writes the footer.
 * Where both are needed, Hub's m_ is locked before a client's own mutex.
 */
#include "app/serve_hub.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <sstream>

#include "app/commands.h"
#include "app/speech.h"

namespace ts::app {

// Hub.

void Hub::push_locked(const char* event, const std::string& data, std::uint64_t seq) {
    char id[32] = "";
    std::size_t id_size = 0;
    // A seq of 0 means the message has no id line, so id_size stays 0.
    if (seq) id_size = static_cast<std::size_t>(std::snprintf(id, sizeof id, "id: %llu\n", static_cast<unsigned long long>(seq)));
    const std::size_t event_size = std::strlen(event);
    // The sevens are "event: " and "\ndata: ", the 2 is the blank line that ends a message. A
    // "faults" event without an id and with 12 bytes of data takes 0 + 7 + 6 + 7 + 12 + 2 = 34.
    const std::size_t size = id_size + 7 + event_size + 7 + data.size() + 2;
    for (const auto& c : clients_) {
        std::lock_guard lock(c->m);
        if (c->closed) continue;
        // A client too slow to drain its queue is cut off rather than sent a stream with gaps. It
        // stays in clients_, and counts towards connect's limit, until disconnect or close_all
        // removes it.
        if (c->pending.size() + size > kClientQueueBytes) {
            c->closed = true;
            // Swapping with an empty string gives the memory back, which clear() need not do.
            std::string().swap(c->pending);
            continue;
        }
        std::string& out = c->pending;
        out.append(id, id_size);
        out.append("event: ").append(event, event_size).append("\ndata: ").append(data).append("\n\n");
    }
}

void Hub::wake_clients_locked() {
    // Once per frame rather than per message: a page's thread then writes the frame's
    // messages in one go, not one small write each.
    for (const auto& c : clients_) c->cv.notify_one();
}

void Hub::publish(session::Gathered& batch, double time, std::int64_t frame) {
    // Held over the fold, the queueing and the clock, so a page that connects meanwhile gets the
    // whole batch either in its snapshot or as messages, not half of each.
    std::lock_guard lock(m_);
    // An effect message's SSE id is its effect's number; the others have none.
    fold_.publish(batch, time, frame, [this](const char* event, const std::string& data, std::uint64_t seq) { push_locked(event, data, seq); });
    // The clock moves once the frame's messages are queued: a tick that reads it then
    // never tells of a frame whose messages are still to come.
    set_clock(time, frame);
    wake_clients_locked();
}

void Hub::add_speech(const std::string& key, SpeechLine line) {
    std::lock_guard lock(speech_m_);
    // emplace leaves an existing entry alone, so a line asked for again under the same key changes
    // nothing.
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
    return fold_.check(t);
}

std::uint64_t Hub::sequence() const {
    std::lock_guard lock(m_);
    return fold_.state().sequence();
}

bool Hub::ad_on_screen() const {
    std::lock_guard lock(m_);
    return fold_.state().ad().has_value();
}

std::string Hub::snapshot_locked() const {
    // The snapshot carries the fold's current sequence as its id, which ties it to the effect ids
    // that follow. The caller holds m_.
    return "id: " + std::to_string(fold_.state().sequence()) + "\nevent: snapshot\ndata: " + fold_.snapshot(time(), frame(), build_json_) + "\n\n";
}

std::shared_ptr<StreamClient> Hub::connect(std::size_t limit) {
    std::lock_guard lock(m_);
    // Null tells the caller that the hub has closed or that limit streams are already listed.
    if (closed_ || clients_.size() >= limit) return nullptr;
    auto c = std::make_shared<StreamClient>();
    // No other thread knows the client yet, so its own mutex is not needed. Taking the snapshot
    // and joining the list under one m_ lock leaves no gap for a message to fall into.
    c->pending = snapshot_locked();
    c->pending += faults_;
    clients_.push_back(c);
    return c;
}

void Hub::say(const char* event, const std::string& data) {
    std::lock_guard lock(m_);
    // This bypasses fold_, so only the clients connected now get the message; a later snapshot
    // does not hold it.
    push_locked(event, data, 0);
    wake_clients_locked();
}

void Hub::set_faults(std::string data) {
    std::lock_guard lock(m_);
    // Kept as a complete framed message, ready for connect to append after a snapshot. When there
    // are no faults it is empty and adds nothing, while pages already connected are sent an empty
    // list to clear theirs.
    faults_ = data.empty() ? std::string() : "event: faults\ndata: " + data + "\n\n";
    push_locked("faults", data.empty() ? std::string("{\"lines\":[]}") : data, 0);
    wake_clients_locked();
}

std::string Hub::scene_name() const {
    std::lock_guard lock(m_);
    return fold_.state().scene();
}

void Hub::disconnect(const std::shared_ptr<StreamClient>& c) {
    {
        // m_ is let go before the client's mutex is taken. If close_all has already emptied the
        // list, the erase finds nothing and does no harm.
        std::lock_guard lock(m_);
        std::erase(clients_, c);
    }
    std::lock_guard lock(c->m);
    c->closed = true;
    c->cv.notify_all();
}

void Hub::close_all() {
    std::lock_guard lock(m_);
    // Set under the same lock that connect takes, so no client can join after the list is cleared.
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
    return fold_.scene_json();
}

std::string Hub::state_json() const {
    std::lock_guard lock(m_);
    return fold_.state().to_value(time()).to_json();
}

std::string Hub::timeline_svg(const TimelineView& view) const {
    // Blocks while kPicturesAtOnce drawings are under way, which bounds the picture copies held at
    // one time. Release gives the slot back on every way out, exceptions included.
    drawing_.acquire();
    struct Release {
        std::counting_semaphore<kPicturesAtOnce>& s;
        ~Release() { s.release(); }
    } release{drawing_};
    TimelineSvg copy;
    std::string copy_scene;
    {
        std::lock_guard lock(m_);  // drawn outside the lock: the engine thread publishes meanwhile
        copy = fold_.picture();
        copy_scene = fold_.state().scene();
    }
    std::ostringstream out;
    copy.write(out, view.current_scene ? "toysim serve: " + copy_scene + " so far" : "toysim serve: the session so far", time(), view);
    return std::move(out).str();
}

std::string Hub::tick_message() const {
    // Without an id line, a tick leaves the browser's last event id as it was.
    return "event: tick\ndata: {\"time\":" + Value(time()).to_json() + ",\"frame\":" + std::to_string(frame()) + "}\n\n";
}

// Engine thread.

ServedEngine::ServedEngine(const ServeOptions& options) : options_(options) {}

ServedEngine::~ServedEngine() { stop(); }

std::string ServedEngine::open() {
    namespace fs = std::filesystem;
    session::SessionOptions so;
    so.build_file = (fs::path(options_.scenes) / "build.json").string();
    so.start = options_.start;
    so.seed = options_.seed;
    so.fps = options_.fps;
    // A recorded session gets a fixed epoch, so what it derives from the epoch does not depend on
    // the day it was played; otherwise the wall clock is used.
    so.epoch = options_.record.empty() ? std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count()
                                       : session::kPlayEpoch;
    so.settings_file = options_.settings;
    so.speech_url = [this](const std::string& t, const std::string& v) { return speech_url(t, v); };
    // Lines are made only for a session that keeps them.
    if (!options_.record.empty())
        so.record = [this](const std::string& line) {
            if (record_.is_open()) record_.write(line + '\n');
        };
    session_ = std::make_unique<session::Session>(std::move(so));
    if (std::string why = session_->open(); !why.empty()) return why;
    hub_ = std::make_unique<Hub>(session_->build_json());

    if (!options_.record.empty()) {
        // Opened only once the session has opened, so a session that fails to open neither creates
        // nor truncates the file. Lines made before this point are dropped by the is_open() test
        // above.
        if (std::string why = record_.open(options_.record, options_.force); !why.empty()) return why;
        std::string head = session_->recording_header("toysim serve session", session_->start_entry().path, session_->build().file,
                                                      options_.record) + "\n";
        if (!options_.settings.empty())
            head += "# The settings store was read from " + options_.settings +
                    " at the start; replay with --settings on a copy of it as it was then.\n";
        record_.write(head);
        if (std::string why = record_.error(); !why.empty()) return why;
    }
    session_->start();
    // Publishes what starting gathered, before the engine thread exists.
    flush();
    return {};
}

std::string ServedEngine::speech_url(const std::string& text, const std::string& voice) {
    const std::string key = SpeechCache::key(text, voice);
    // Registered before the address is returned, so a page that fetches it finds the line.
    hub_->add_speech(key, {text, voice});
    return "/api/speech/" + key + ".wav";
}

void ServedEngine::flush() {
    auto& gathered = session_->gathered();
    // Nothing is published for a quiet frame, so the hub's clock does not move here; run_frame and
    // replay set it themselves.
    if (gathered.empty()) return;
    // The observer hears of an effect once a page can see it, so that what it then asks of
    // the server (an advertisement to close, say) finds the state the effect made.
    observed_.clear();
    if (options_.observer)
        for (const auto& p : gathered)
            if (p.input.empty()) observed_.push_back(p.effect);
    const Engine& engine = session_->engine();
    hub_->publish(gathered, engine.time(), engine.frame());
    // Called after publish has released m_, so an observer can query the hub without deadlock.
    // During play this is the engine thread, so an observer must not call stop(), which would join
    // its own thread.
    for (const Effect& e : observed_) options_.observer(e);
}

void ServedEngine::write_footer() {
    if (!record_.is_open()) return;
    record_.write(session_->recording_footer());
    record_.close();
}

// The record file.

std::string RecordFile::open(const std::string& path, bool replace) {
    close();
    path_ = path;
    // O_EXCL: a session never overwrites a file by accident (a scene, the build list,
    // another session), nor one that a symbolic link planted there points at; replacing,
    // it never writes through a link either.
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (replace ? O_TRUNC : O_EXCL), 0644);
    if (fd_ >= 0) return {};
    // With O_EXCL a symbolic link also gives EEXIST, even a dangling one; ELOOP below is for a
    // link met when replacing.
    if (errno == EEXIST) return path + " exists; give --force to replace it with the record file";
    if (errno == ELOOP) return path + " is a symbolic link; the record file is not written through one (give the path it names)";
    return path + ": cannot write the record file: " + std::strerror(errno);
}

void RecordFile::write(std::string_view text) {
    // The first error is final: later text is dropped, so the file has no hole in its middle.
    if (fd_ < 0 || !error().empty()) return;
    while (!text.empty()) {
        const ssize_t n = ::write(fd_, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return fail("cannot write the record file");
        // A write may take part of the text: if 60 of 100 bytes went out, the loop goes round for
        // the other 40.
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

void RecordFile::close() {
    if (fd_ < 0) return;
    if (::close(fd_) != 0) fail("cannot close the record file");
    // Cleared even when close fails, since retrying could close a descriptor that another thread
    // has since been given.
    fd_ = -1;
}

void RecordFile::fail(const std::string& what) {
    // Read first, because locking and building strings may change errno.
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
        // Set before the thread exists, so a replay_point called right after start() waits for the
        // thread instead of reading the session alongside it.
        running_ = true;
    }
    thread_ = std::thread([this] { run(); });
}

ReplayPoint ServedEngine::here() {
    ReplayPoint p;
    // Reads the session without a lock, so it belongs on the engine thread, or on another once
    // running_ is false.
    Engine& engine = session_->engine();
    p.scene = engine.scenes().active_scene_name();
    p.inputs = session_->inputs_since_load();
    p.complete = session_->inputs_complete();
    p.elapsed = engine.time() - session_->loaded_at();
    return p;
}

ReplayPoint ServedEngine::replay_point(bool hold) {
    std::unique_lock lock(wake_m_);
    if (!running_) return here();
    point_wanted_ = true;
    hold_wanted_ = hold;
    wake_.notify_all();
    // The engine thread answers between frames, so the point describes a whole frame. With hold
    // set, the thread then stays parked until release(), stop() or a later request without hold.
    point_cv_.wait(lock, [this] { return point_.has_value() || !running_; });
    if (!point_) return here();  // the thread ended meanwhile
    ReplayPoint p = std::move(*point_);
    point_.reset();
    return p;
}

ReplayResult ServedEngine::replay(const ReplayPoint& point, double limit) {
    ReplayResult r;
    const auto& inputs = point.inputs;
    // The index of the first input whose target is missing doubles as the number of inputs to
    // replay; the time to reach is then that input's, or the point's elapsed time if none is
    // missing.
    r.replayed = session_->first_missing_target(inputs);
    session_->replay(inputs, r.replayed);
    r.until = r.replayed < inputs.size() ? inputs[r.replayed].after_load : point.elapsed;
    // With inputs at 1, 4 and 9 seconds, 12 elapsed and a limit of 5, until becomes 5 and replayed
    // drops from 3 to 2.
    if (r.until > limit) {
        r.cut = true;
        r.until = limit;
        while (r.replayed > 0 && inputs[r.replayed - 1].after_load > limit) --r.replayed;
    }
    // The frames since the load at once, and the pages then see only where they got to.
    Engine& engine = session_->engine();
    const double end = session_->loaded_at() + r.until;
    // Steps at least once, even for an until of 0. The small margin absorbs rounding: a time of
    // 0.9999999999 counts as having reached 1, so no extra frame is run.
    do {
        session_->step();
        ++frames_;
    } while (engine.time() < end - 1e-9 && !engine.app().quit_requested());
    if (engine.app().quit_requested()) quit_ = true;
    hub_->set_clock(engine.time(), engine.frame());
    flush();
    return r;
}

void ServedEngine::release() {
    {
        std::lock_guard lock(wake_m_);
        held_ = false;
    }
    wake_.notify_all();
}

std::vector<TouchRequest> ServedEngine::take_queued() {
    std::vector<TouchRequest> out;
    std::lock_guard lock(input_m_);
    out.swap(inputs_);
    return out;
}

void ServedEngine::stop() {
    {
        std::lock_guard lock(wake_m_);
        stopping_ = true;
    }
    wake_.notify_all();
    // A second call, such as the destructor's after an explicit stop, finds nothing to join. The
    // footer waits for the join because it reads the session.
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

bool ServedEngine::run_frame() {
    {
        std::lock_guard lock(input_m_);
        // due_ is empty here, so the swap empties the queue and reuses both buffers. The lock is
        // not held during the step; touches arriving then go to the next frame.
        due_.swap(inputs_);
    }
    for (auto& t : due_) session_->submit(std::move(t));
    due_.clear();
    session_->step();
    ++frames_;
    // Known as ended before any page hears the quit, so what a page sends on hearing
    // it is refused rather than queued for a frame that never comes.
    Engine& engine = session_->engine();
    const bool quit = engine.app().quit_requested();
    if (quit) quit_ = true;
    // The frame's messages first: a page's clock never tells of a frame still to come.
    flush();
    hub_->set_clock(engine.time(), engine.frame());
    return !quit;
}

void ServedEngine::run() {
    using clock = std::chrono::steady_clock;
    auto next = clock::now();
    for (;;) {
        {
            std::lock_guard lock(wake_m_);
            if (stopping_) break;
        }
        if (!run_frame()) break;
        // Counted from the previous due time, not from now, so lateness does not add up: with a 20
        // ms step, a frame due at 100 that ends at 107 is followed by one due at 120.
        next += std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(session_->engine().scheduler().step()));
        const auto now = clock::now();
        // Far behind (a stalled machine, a stopped process): go on from now rather than
        // racing through the missed frames.
        if (now - next > std::chrono::milliseconds(250)) next = now;
        std::unique_lock lock(wake_m_);
        for (;;) {
            // Comes before the stopping_ test, so a request already made is still answered when a
            // stop arrives with it.
            if (point_wanted_) {
                point_wanted_ = false;
                held_ = hold_wanted_;
                point_ = here();
                point_cv_.notify_all();
            }
            if (stopping_) break;
            if (held_) {
                wake_.wait(lock, [this] { return stopping_ || point_wanted_ || !held_; });
                // Held, its game time stood still: it goes on from now.
                if (!held_) next = clock::now();
                continue;
            }
            // False means the next frame is due. True means a stop or a request came first, so the
            // loop goes round to handle it, and then waits for the same due time.
            if (!wake_.wait_until(lock, next, [this] { return stopping_ || point_wanted_; })) break;
        }
    }
    std::lock_guard lock(wake_m_);
    // Reached on a quit as well as a stop. A replay_point still waiting wakes and reads the
    // session itself, as this thread no longer touches it.
    running_ = false;
    point_cv_.notify_all();
}

}  // namespace ts::app
