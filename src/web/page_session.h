#pragma once
// The engine in the page: the scenes of a build list run frame by frame as the page asks,
// and every frame's effects come out as the messages of `toysim serve`'s event stream
// (docs/serve-api.md: snapshot, scene, effect, fold, input, and the frame's delta, which
// is what the page draws from), so the page follows a local engine exactly as it follows
// a served one. The page owns the clock; the session owns nothing
// but the engine and what the stream's messages are made from.
#include <cstdint>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/effect_rows.h"
#include "app/state_snapshot.h"
#include "app/timeline_svg.h"
#include "platform/engine.h"
#include "platform/scene_loader.h"

namespace ts::web {

struct PageOptions {
    std::string build_file;     // the build list, on the module's file system
    std::string settings_file;  // the settings store's file there; "" keeps them in memory
    std::uint64_t seed = 0;
    int fps = 60;  // frames per second until a component sets a target frame rate
    // Lines of the session's recording at most; past them the recording stops and says so.
    std::size_t record_limit = 100000;
};

class PageSession {
public:
    static constexpr std::size_t kHistory = 300;  // effects a snapshot carries, as served
    static constexpr std::size_t kLogHistory = 100;
    static constexpr std::size_t kPictureMarks = 4000;
    // Inputs waiting for the next frame at most (the page runs a frame at each input).
    static constexpr std::size_t kMaxPending = 1000;

    explicit PageSession(PageOptions options);
    ~PageSession();
    PageSession(const PageSession&) = delete;
    PageSession& operator=(const PageSession&) = delete;

    // Reads the build list and loads its first scene: "" or one error line.
    std::string open();

    // What the page hands the engine: touches on objects of the current scene, the person
    // closing the advertisement on screen, and the browser's network going or coming.
    enum class Input { Down, Up, Click, Drag, AdClose, Online, Offline };
    // What is wrong with an input, or "" when it was queued for the next frame; `value` is
    // a drag's position from 0 to 1. Only touches name a path.
    std::string input(Input kind, const std::string& path = {}, double value = 0);

    // Runs one frame; returns its messages as a JSON list of [event, data] pairs, with
    // ["settings", {KEY: VALUE}] for the settings written in the frame.
    std::string step();
    // The stream's first message: the scene, its state now and the latest effects.
    std::string snapshot() const;
    double step_seconds() { return engine_.scheduler().step(); }
    double time() const { return engine_.time(); }
    bool quit() { return engine_.app().quit_requested(); }
    std::string timeline_svg(const app::TimelineView& view = {}) const;
    // The session so far as a play script, as `toysim serve --record` writes one: every
    // input that reached the engine at the game time of its frame, with the command that
    // replays it (the site's scenes/ folder and the settings the session started with).
    std::string recording() const;

private:
    struct Pending {
        Input kind;
        std::string path;
        double value;
    };

    void on_effect(const Effect& e);
    void push_delta();
    void deliver(const Pending& t);
    void note_input(const std::string& what, const std::string& target);
    void push(const char* event, std::string data);
    void send(std::deque<app::EffectRows::Message> messages);
    void record(std::string line);

    PageOptions options_;
    Engine engine_;
    BuildList build_;
    std::string build_json_;
    int sink_ = 0;

    app::StateSnapshot state_;
    std::set<std::string> sliders_;  // objects of the current scene with a Slider
    std::string scene_json_;
    app::EffectRows history_{kHistory};  // the timeline's rows, folded
    std::deque<std::string> log_;
    app::TimelineSvg picture_{kPictureMarks};

    std::string settings_at_start_;  // JSON
    std::vector<std::string> recorded_;
    bool record_full_ = false;
    bool loaded_once_ = false;  // the first scene's load is the start, not a line

    std::vector<Pending> inputs_;
    std::set<std::string> settings_written_;
    std::string messages_;  // the frame's messages so far, comma-separated
};

}  // namespace ts::web
