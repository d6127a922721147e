#pragma once
// The page's transport over the session core: the scenes of a build list run frame by
// frame as the page asks, and every frame's messages come out as a JSON list of the
// messages of `toysim serve`'s event stream (docs/serve-api.md: snapshot, scene, effect,
// fold, input, and the frame's delta, which is what the page draws from), so the page
// follows a local engine exactly as it follows a served one. The page owns the clock;
// this owns nothing but the session, the recording kept in memory and the keys of the
// settings written in a frame.
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "session/recorded_session.h"
#include "session/rewind.h"
#include "session/session.h"

namespace ts::web {

struct PageOptions {
    std::string build_file;     // the build list, on the module's file system
    std::string start;          // the scene to start with, by name; "" is the build list's first
    std::string settings_file;  // the settings store's file there; "" keeps them in memory
    std::uint64_t seed = 0;
    int fps = 60;  // frames per second until a component sets a target frame rate
    // Lines of the session's recording at most; past them the recording stops and says so.
    std::size_t record_limit = 100000;
};

class PageSession {
public:
    static constexpr std::size_t kHistory = session::Fold::kHistory;  // effects a snapshot carries, as served
    // Inputs waiting for the next frame at most (the page runs a frame at each input).
    static constexpr std::size_t kMaxPending = 1000;

    explicit PageSession(PageOptions options);
    PageSession(const PageSession&) = delete;
    PageSession& operator=(const PageSession&) = delete;

    // Reads the build list and loads its first scene: "" or one error line.
    std::string open();

    // What the page hands the engine: touches on objects of the current scene, the person
    // closing the advertisement on screen, and the browser's network going or coming.
    using Input = session::InputKind;
    // What is wrong with an input, or "" when it was queued for the next frame; `value` is
    // a drag's position from 0 to 1. Only touches name a path.
    std::string input(Input kind, const std::string& path = {}, double value = 0);

    // Runs one frame; returns its messages as a JSON list of [event, data] pairs, with
    // ["settings", {KEY: VALUE}] for the settings written in the frame.
    std::string step();
    // The stream's first message: the scene, its state now and the latest effects.
    std::string snapshot() const;
    double step_seconds() { return session_.engine().scheduler().step(); }
    double time() const { return session_.engine().time(); }
    bool quit() { return session_.engine().app().quit_requested(); }
    Engine& engine() { return session_.engine(); }
    std::string timeline_svg(const session::TimelineView& view = {}) const;
    // The session so far as a play script, as `toysim serve --record` writes one: every
    // input that reached the engine at the game time of its frame, with the command that
    // replays it (the site's scenes/ folder and the settings the session started with).
    std::string recording() const;

    // A session that plays a recording again (session::read_recording): opened as that
    // one started, its settings at the start written to `options.settings_file`, and its
    // inputs given at their times as the frames come. Null, with what is wrong in `why`,
    // when the recording does not read or its first scene does not open.
    static std::unique_ptr<PageSession> play_recording(std::string_view text, PageOptions options, std::string& why);
    // Recorded inputs still to be given; the page's own are refused meanwhile.
    std::size_t replaying() const { return session_.replaying(); }
    void stop_replay() { session_.stop_replay(); }

    // Rewinding: the current scene's time since its load, kept (session::Rewind).
    // {"first", "last": frames, "from", "to": their times, "fromLoad", "marks": [[FRAME,
    // TIME, INPUT, TARGET], ...], and what is kept: "bytes", "states", "stateBytes", "effects"}.
    std::string rewind_range() const;
    // The state at the end of `frame` as what a page redraws from the state the last
    // seek gave (session::state_change_json), or from nothing after seek_afresh().
    std::string seek(std::int64_t frame);
    void seek_afresh() { shown_ = Value(); }
    // This session again up to the end of `frame` of its current scene, the inputs after
    // it dropped: a fresh session that replays this one's inputs, its settings at the
    // start written to `settings_file`. Null, with `why`, when it cannot be.
    std::unique_ptr<PageSession> continue_from(std::int64_t frame, const std::string& settings_file, std::string& why) const;
    // Inputs that reached the engine since the session started.
    std::size_t inputs_given() const { return session_.session_inputs().size(); }
    // The effects kept for rewinding as `toysim play --format jsonl` prints them.
    std::string timeline_jsonl() const;

private:
    void publish();
    void record(const std::string& line);

    PageOptions options_;
    session::Session session_;
    session::Fold fold_;
    session::Rewind rewind_;
    Value shown_;  // the state the last seek gave

    std::string settings_at_start_;  // JSON
    std::vector<std::string> recorded_;
    bool record_full_ = false;

    std::set<std::string> settings_written_;
    std::string messages_;  // the frame's messages so far, comma-separated
};

}  // namespace ts::web
