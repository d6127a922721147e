#pragma once
// The two halves of `toysim serve` that know nothing of HTTP: the engine thread, and the
// hub where it publishes what the HTTP threads may read (a copy of the current state,
// the scene description, each page's queue of stream messages).
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <semaphore>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/serve.h"
#include "session/session.h"

namespace ts::app {

using namespace ts::session;  // the server is a transport over the session core

// A touch or the advertisement's closing, as the HTTP threads hand it on.
using TouchRequest = session::Input;

// One page's event stream: messages in order, bounded; a page that falls too far behind
// is closed and gets a fresh snapshot when it reconnects, so no other page waits for it.
// The messages not yet written are one text, which the page's thread swaps with the text
// it writes: both keep their room, so that once warm a message takes nothing from the heap.
struct StreamClient {
    std::mutex m;
    std::condition_variable cv;
    std::string pending;  // whole messages, in order
    std::string writing;  // the page's thread's, under m only to swap
    bool closed = false;
};

struct SpeechLine {
    std::string text, voice;
};

class Hub {
public:
    static constexpr std::size_t kClientQueueBytes = 8u << 20;
    // The timeline picture's bounds are the fold's, and each of its texts is cut short. A
    // few are drawn at once; further requests wait their turn.
    static constexpr std::size_t kPictureMarks = session::Fold::kPictureMarks;
    static constexpr std::size_t kPictureBytes = 10u << 20;
    static constexpr std::ptrdiff_t kPicturesAtOnce = 4;

    explicit Hub(std::string build_json) : build_json_(std::move(build_json)) {}

    // Engine thread.
    void publish(session::Gathered& batch, double time, std::int64_t frame);
    void set_clock(double time, std::int64_t frame) {
        time_.store(time);
        frame_.store(frame);
    }
    void add_speech(const std::string& key, SpeechLine line);

    // HTTP threads.

    // What is wrong with a touch on an object of the current scene, or "".
    std::string check(const TouchRequest& t) const;
    bool ad_on_screen() const;
    // A new stream whose first message is a snapshot, or null when `limit` streams are
    // open or the hub was closed.
    std::shared_ptr<StreamClient> connect(std::size_t limit);
    void disconnect(const std::shared_ptr<StreamClient>& c);
    // Ends every stream, and refuses new ones from now on.
    void close_all();
    std::size_t streams() const;
    std::string build_json() const { return build_json_; }
    std::string scene_json() const;
    std::string state_json() const;
    std::optional<SpeechLine> speech(const std::string& key) const;
    double time() const { return time_.load(); }
    std::int64_t frame() const { return frame_.load(); }
    std::string tick_message() const;
    // The number of the last effect folded so far.
    std::uint64_t sequence() const;
    std::string timeline_svg(const TimelineView& view = {}) const;
    std::string scene_name() const;

    // A message for the pages that follow now.
    void say(const char* event, const std::string& data);
    // The scene faults that the pages show (`toysim serve --watch`): said now, and to each
    // page that joins after its snapshot; "" for none.
    void set_faults(std::string data);

private:
    std::string snapshot_locked() const;
    // A stream message to every page: "id: SEQ" when `seq`, its event and its data.
    void push_locked(const char* event, const std::string& data, std::uint64_t seq);
    void wake_clients_locked();

    const std::string build_json_;
    mutable std::mutex m_;
    session::Fold fold_;
    mutable std::counting_semaphore<kPicturesAtOnce> drawing_{kPicturesAtOnce};
    std::vector<std::shared_ptr<StreamClient>> clients_;
    bool closed_ = false;  // the server is stopping: no new streams
    std::string faults_;   // the message, or ""
    std::atomic<double> time_{0};
    std::atomic<std::int64_t> frame_{0};

    mutable std::mutex speech_m_;
    std::unordered_map<std::string, SpeechLine> speech_;
};

// The record file: each line written at once, so that what came before a crash stays.
// After the first failed write nothing more is written (a script with a hole in it would
// replay something else); the failure is kept for the command to report.
class RecordFile {
public:
    RecordFile() = default;
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;
    ~RecordFile() { close(); }

    // Creates `path`; a file that exists there is replaced only when `replace`. "" or why not.
    std::string open(const std::string& path, bool replace);
    bool is_open() const { return fd_ >= 0; }
    void write(std::string_view text);
    void close();
    std::string error() const;

private:
    void fail(const std::string& what);
    int fd_ = -1;
    std::string path_;
    mutable std::mutex m_;
    std::string error_;
};

// Where a served session is in its scene, for a reload: the inputs that reached the
// engine since the scene loaded, and the game time since then.
struct ReplayPoint {
    std::string scene;
    std::vector<session::TimedInput> inputs;
    bool complete = true;  // every input since the load was kept
    double elapsed = 0;
};

struct ReplayResult {
    std::size_t replayed = 0;  // inputs given again: up to the first whose target is gone
    double until = 0;          // the game time since the load that the replay ran to
    bool cut = false;          // the point lay further from the load than the replay goes
};

// The session's engine side and its thread.
class ServedEngine {
public:
    explicit ServedEngine(const ServeOptions& options);
    ~ServedEngine();

    // The build list, the first scene, the record file: "" or one error line. The hub
    // exists once it succeeded.
    std::string open();
    void start();
    void stop();
    // Any thread: queued for the start of the next frame; false when kMaxQueuedTouches
    // already wait.
    bool submit(TouchRequest t);
    std::string record_error() const { return record_.error(); }
    // One frame with the touches queued so far, on the calling thread: what the engine
    // thread does at each beat (tests step a session that was opened but not started).
    // False once the application quit.
    bool run_frame();

    // Any thread: where the session is, taken between two frames (at once when the engine
    // thread does not run). With `hold`, the thread runs no frame after it until release()
    // or stop(): touches that come meanwhile wait in the queue, for take_queued().
    ReplayPoint replay_point(bool hold = false);
    void release();
    std::vector<TouchRequest> take_queued();
    // Before start(): gives `point`'s inputs again to this session's scene, freshly loaded,
    // up to the first whose target the scene does not hold, running its frames at once to
    // that input's moment, else to the point's, and no further than `limit` seconds.
    static constexpr double kMaxReplaySeconds = 3600;
    ReplayResult replay(const ReplayPoint& point, double limit = kMaxReplaySeconds);

    Hub& hub() { return *hub_; }
    bool quit_requested() const { return quit_.load(); }
    std::int64_t frames_run() const { return frames_.load(); }

private:
    void run();
    void flush();
    void write_footer();
    std::string speech_url(const std::string& text, const std::string& voice);

    const ServeOptions options_;  // a copy: each session of the server has its own record file
    std::unique_ptr<Hub> hub_;
    std::unique_ptr<session::Session> session_;
    RecordFile record_;

    std::mutex input_m_;
    std::vector<TouchRequest> inputs_;
    std::vector<TouchRequest> due_;  // the engine thread's: taken from inputs_ at each frame
    std::vector<Effect> observed_;   // the frame's effects, for the observer

    ReplayPoint here();

    std::mutex wake_m_;
    std::condition_variable wake_;
    bool stopping_ = false;
    bool running_ = false;       // the engine thread runs frames
    bool point_wanted_ = false;  // replay_point() waits for the next gap between frames
    bool hold_wanted_ = false;
    bool held_ = false;  // no frame runs until release()
    std::optional<ReplayPoint> point_;
    std::condition_variable point_cv_;
    std::thread thread_;
    std::atomic<bool> quit_{false};
    std::atomic<std::int64_t> frames_{0};
};

}  // namespace ts::app
