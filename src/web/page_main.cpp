// The page's entry points into the engine (web/js/local.js calls them through the
// module's ccall). One session at a time: opening one ends the last. Texts returned
// stay valid until the next call.
#include <emscripten/emscripten.h>

#include <memory>
#include <string>

#include "web/page_session.h"

namespace {

std::unique_ptr<ts::web::PageSession> session;
std::string answer;

const char* give(std::string text) {
    answer = std::move(text);
    return answer.c_str();
}

}  // namespace

extern "C" {

// Opens the build list's first scene: "" or what went wrong.
EMSCRIPTEN_KEEPALIVE const char* toysim_page_open(const char* build_file, const char* settings_file, double seed, int fps) {
    session.reset();
    ts::web::PageOptions options;
    options.build_file = build_file;
    options.settings_file = settings_file;
    options.seed = seed >= 0 ? static_cast<std::uint64_t>(seed) : 0;
    options.fps = fps;
    auto s = std::make_unique<ts::web::PageSession>(std::move(options));
    std::string error = s->open();
    if (error.empty()) session = std::move(s);
    return give(std::move(error));
}

// Ends the session: the engine stops and its scene goes away.
EMSCRIPTEN_KEEPALIVE void toysim_page_close() { session.reset(); }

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

}
