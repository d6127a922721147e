#pragma once
// The page's transport over the session core: the scenes of a build list run frame by
// frame as the page asks, and every frame's messages come out as a JSON list of the
// messages of `toysim serve`'s event stream (docs/serve-api.md: snapshot, scene, effect,
// fold, input, and the frame's delta, which is what the page draws from), so the page
// follows a local engine exactly as it follows a served one. The page owns the clock;
// this owns nothing but the session, the recording kept in memory and the keys of the
// settings written in a frame.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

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

private:
    void publish();
    void record(const std::string& line);

    PageOptions options_;
    session::Session session_;
    session::Fold fold_;

    std::string settings_at_start_;  // JSON
    std::vector<std::string> recorded_;
    bool record_full_ = false;

    std::set<std::string> settings_written_;
    std::string messages_;  // the frame's messages so far, comma-separated
};

}  // namespace ts::web
