#pragma once
// `toysim serve`: the scenes in real time behind a small HTTP API and the page in web/
// (docs/serve-api.md).
//
// Threads: one engine thread runs every frame, on the clock, at the target frame rate
// (60 per second until a component sets one); the HTTP threads only parse and validate
// requests, queue touches for the engine thread, which hands them to the engine at the
// start of its next frame, and read copies of the state it publishes after each frame.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/trace.h"

namespace ts::app {

struct ServeOptions {
    int port = 8080;  // 0: any free port
    std::string host = "127.0.0.1";
    std::string scenes = "scenes";  // folder with build.json
    std::string start;              // scene name; default: build index 0
    std::string settings;           // settings file; "" keeps them in memory
    std::string record;             // play script of every input that reaches the engine
    bool force = false;             // the record file may replace an existing file
    std::string web;                // the page's folder; default: web/ here or beside the scenes folder
    std::string speech_cache;       // default: default_speech_cache_dir()
    std::string speech_program = "espeak-ng";
    std::uint64_t seed = 0;
    int fps = 60;  // frames per second until a component sets a target frame rate
    bool list_scenes = false;  // print the build list's names in index order, and serve nothing
    // A quit ends the process, not only the application session that the pages share.
    bool exit_on_quit = false;
    // Watch the scenes folder's files and reload the scene that plays when a save passes
    // the check (serve_watch.h); by polling their status rather than by inotify.
    bool watch = false;
    bool watch_poll = false;
    // Told of every effect on the engine thread once pages can see it (tests and benchmarks).
    std::function<void(const Effect&)> observer;
    // The server's log beside standard output: a line at a time, from any thread.
    std::function<void(const std::string&)> log;
};

inline constexpr std::size_t kMaxStreams = 32;
inline constexpr std::size_t kMaxBodyBytes = 4096;
// Touches that wait for the next frame; more get 503 until the engine thread takes them.
inline constexpr std::size_t kMaxQueuedTouches = 4096;
// Larger than the stream limit: each event stream holds a thread for its whole life.
inline constexpr std::size_t kServerThreads = kMaxStreams + 32;

class ServeSession {
public:
    explicit ServeSession(ServeOptions options);
    ~ServeSession();
    ServeSession(const ServeSession&) = delete;
    ServeSession& operator=(const ServeSession&) = delete;

    // Reads the build list and the first scene and opens the record file: "" or one error
    // line. Once only; a session whose open() failed cannot start.
    std::string open();
    // Listens and starts the engine thread: "" or what went wrong. Needs a successful
    // open(); a started session stays started.
    std::string start();
    // Stops the server, then the engine; closes every stream. Idempotent, and safe at any
    // moment after start() returned, also before the server has accepted anything.
    void stop();

    // Handles the bytes a connection would carry (one request or a few in a row) as the
    // server does, without a socket, and returns the bytes of the responses. An event
    // stream's response ends after its head. Needs open(); touches reach the engine
    // once start() runs it.
    std::string answer(std::string_view request);

    int port() const;
    std::string address() const;  // "http://127.0.0.1:8080/", the address listened on
    // The address listened on is a loopback one (127.0.0.0/8, ::1, or 127.x mapped into
    // IPv6), whatever --host spelled: then Host must name this server.
    bool loopback() const;
    // System calls that read requests off sockets so far (a head is read whole, not a
    // byte a call).
    std::uint64_t socket_reads() const;
    // The first write to the record file that failed, or "".
    std::string record_error() const;
    // A component of the current application session asked it to quit: the session has
    // ended, and POST /api/start-again starts a fresh one in its place.
    bool quit_requested() const;
    int sessions() const;  // application sessions started so far, the current one included
    std::int64_t frames_run() const;
    std::size_t streams() const;
    double game_time() const;
    // With --watch: "N files by inotify" (or "by polling"); else "".
    std::string watching() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Runs until SIGINT or SIGTERM (or, with exit_on_quit, until the application quits): 0,
// or 1 when it could not start.
int run_serve(const ServeOptions& options, std::ostream& out, std::ostream& err);

}  // namespace ts::app
