// The page's entry points into the engine (web/js/local.js calls them through the
// module's ccall). One session at a time: opening one ends the last. Texts returned
// stay valid until the next call.
#include <emscripten/emscripten.h>
#include <malloc.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "platform/json_value.h"
#include "session/scene_check.h"
#include "web/page_session.h"

namespace {

std::unique_ptr<ts::web::PageSession> session;
// The session that continuing from an earlier moment left, with the inputs after it: it
// comes back on an undo while the session that replaced it took no input of its own.
std::unique_ptr<ts::web::PageSession> dropped;
std::size_t inputs_at_continue = 0;
int settings_files = 0;  // each continued session has a settings file of its own
std::string answer;

const char* give(std::string text) {
    answer = std::move(text);
    return answer.c_str();
}

}  // namespace

extern "C" {

// Opens the build list's scene named `start`, its first when "": "" or what went wrong.
EMSCRIPTEN_KEEPALIVE const char* toysim_page_open_scene(const char* build_file, const char* start, const char* settings_file, double seed,
                                                        int fps) {
    session.reset();
    ts::web::PageOptions options;
    options.build_file = build_file;
    options.start = start;
    options.settings_file = settings_file;
    options.seed = seed >= 0 ? static_cast<std::uint64_t>(seed) : 0;
    options.fps = fps;
    auto s = std::make_unique<ts::web::PageSession>(std::move(options));
    std::string error = s->open();
    if (error.empty()) session = std::move(s);
    return give(std::move(error));
}

// Opens the build list's first scene: "" or what went wrong.
EMSCRIPTEN_KEEPALIVE const char* toysim_page_open(const char* build_file, const char* settings_file, double seed, int fps) {
    return toysim_page_open_scene(build_file, "", settings_file, seed, fps);
}

// `file` as `toysim check FILE` run in `folder` checks it, so that its lines name the file
// as the person knows it: {"lines": [...], "summary", "errors", "warnings", "buildList"}.
EMSCRIPTEN_KEEPALIVE const char* toysim_page_check(const char* folder, const char* file) {
    if (::chdir(folder) != 0) return give(R"({"error": "no such folder"})");
    const ts::session::FileCheck c = ts::session::check_file(file);
    [[maybe_unused]] const int back = ::chdir("/");
    ts::ValueList lines;
    for (const auto& i : c.issues) lines.emplace_back(i.line());
    return give(ts::Value(ts::ValueMap{{"lines", std::move(lines)},
                                       {"summary", ts::session::check_summary(1, c.errors(), c.warnings())},
                                       {"errors", c.errors()},
                                       {"warnings", c.warnings()},
                                       {"buildList", c.build_list}})
                    .to_json());
}

// Opens a session that plays a recording again (a shared link or a .play file): "" or
// what is wrong with it, and then the session that was open goes on as it was.
EMSCRIPTEN_KEEPALIVE const char* toysim_page_open_recording(const char* build_file, const char* settings_file, const char* text) {
    ts::web::PageOptions options;
    options.build_file = build_file;
    options.settings_file = settings_file;
    std::string why;
    auto s = ts::web::PageSession::play_recording(text, std::move(options), why);
    if (!s) return give(std::move(why));
    session = std::move(s);
    dropped.reset();
    return give("");
}

// Ends the session: the engine stops and its scene goes away.
EMSCRIPTEN_KEEPALIVE void toysim_page_close() {
    session.reset();
    dropped.reset();
}

// kind: 0 down, 1 up, 2 click, 3 drag, 4 the advertisement closed, 5 online, 6 offline.
// "" or what is wrong.
EMSCRIPTEN_KEEPALIVE const char* toysim_page_input(int kind, const char* path, double value) {
    if (!session) return give("the engine is not running");
    if (kind < 0 || kind >= static_cast<int>(ts::session::kInputKindCount)) return give("unknown kind of input");
    return give(session->input(static_cast<ts::web::PageSession::Input>(kind), path, value));
}

EMSCRIPTEN_KEEPALIVE const char* toysim_page_step() { return give(session ? session->step() : "[]"); }
EMSCRIPTEN_KEEPALIVE const char* toysim_page_snapshot() { return give(session ? session->snapshot() : "null"); }
EMSCRIPTEN_KEEPALIVE double toysim_page_step_seconds() { return session ? session->step_seconds() : 1.0 / 60; }
EMSCRIPTEN_KEEPALIVE double toysim_page_time() { return session ? session->time() : 0; }
EMSCRIPTEN_KEEPALIVE int toysim_page_quit() { return !session || session->quit(); }
// The current scene only when `current_scene`; fitted to `width` CSS pixels when it is above 0.
EMSCRIPTEN_KEEPALIVE const char* toysim_page_timeline_svg(int current_scene, double width) {
    return give(session ? session->timeline_svg({current_scene != 0, width > 0 ? width : 0}) : "");
}
EMSCRIPTEN_KEEPALIVE const char* toysim_page_recording() { return give(session ? session->recording() : ""); }
EMSCRIPTEN_KEEPALIVE int toysim_page_replaying() { return session ? static_cast<int>(session->replaying()) : 0; }
EMSCRIPTEN_KEEPALIVE void toysim_page_stop_replay() {
    if (session) session->stop_replay();
}
EMSCRIPTEN_KEEPALIVE const char* toysim_page_timeline_jsonl() { return give(session ? session->timeline_jsonl() : ""); }

// Bytes of the engine's heap in use: what a benchmark weighs the kept states against.
EMSCRIPTEN_KEEPALIVE double toysim_page_heap_bytes() { return static_cast<double>(mallinfo().uordblks); }

// Rewinding (PageSession::rewind_range, seek, continue_from).
EMSCRIPTEN_KEEPALIVE const char* toysim_rewind_range() { return give(session ? session->rewind_range() : "null"); }
EMSCRIPTEN_KEEPALIVE const char* toysim_rewind_seek(double frame, int afresh) {
    if (!session) return give("null");
    if (afresh) session->seek_afresh();
    return give(session->seek(static_cast<std::int64_t>(frame)));
}
// The session goes on from the end of `frame`; the one it was stays for an undo. "" or what is wrong.
EMSCRIPTEN_KEEPALIVE const char* toysim_rewind_continue(double frame, const char* settings_dir) {
    if (!session) return give("the engine is not running");
    std::string why;
    const std::string file = *settings_dir ? std::string(settings_dir) + "/continued-" + std::to_string(++settings_files % 2) + ".json" : "";
    auto s = session->continue_from(static_cast<std::int64_t>(frame), file, why);
    if (!s) return give(std::move(why));
    dropped = std::move(session);
    session = std::move(s);
    inputs_at_continue = session->inputs_given();
    return give("");
}
// Whether an undo brings the dropped inputs back: nothing new was touched since.
EMSCRIPTEN_KEEPALIVE int toysim_rewind_can_undo() { return dropped && session && session->inputs_given() == inputs_at_continue; }
EMSCRIPTEN_KEEPALIVE const char* toysim_rewind_undo() {
    if (!toysim_rewind_can_undo()) return give("there is nothing to undo");
    session = std::move(dropped);
    return give("");
}

}
