// Fuzz target over the server's request handling: an input is the bytes a connection
// carries (request line, headers, body; a few requests in a row), handed to a served
// session as the server would read them. "@HOST@" in an input stands for the session's
// own host and port, so that inputs get past the Host check.
//
// Checked: every response has a status line; none is a 500 (a handler failed); no
// response carries the file kept beside the page's folder, which a symbolic link in
// the folder points at.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "app/serve.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kSecret = "toysim-fuzz-secret-5e1c";

const char* kScene = R"({
  "assets": {"clips": [{"name": "Beep", "sound": "tone"}], "sprites": [{"name": "Dot"}]},
  "objects": [
    {"name": "Canvas", "children": [
      {"name": "Speaker", "components": [{"SoundSource": {"clip": "Beep"}}]},
      {"name": "Go", "components": [{"Image": {"sprite": "Dot"}}, {"Button": {"onClick": [{"target": "Canvas/Speaker", "call": "Play"}]}}]},
      {"name": "Bar", "components": [{"Image": {}}, {"Slider": {}}]},
      {"name": "Hidden", "shown": false, "children": [{"name": "Leaf", "components": [{"Text": {"text": "hello"}}]}]}
    ]}
  ]
})";

void write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

struct Session {
    fs::path dir;
    std::unique_ptr<ts::app::ServeSession> serve;
    std::string host;

    Session() {
        dir = fs::temp_directory_path() / ("toysim-fuzz-serve-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        write(dir / "scenes/build.json", R"({"scenes": [{"index": 0, "name": "Fuzz", "file": "fuzz.json"}]})");
        write(dir / "scenes/fuzz.json", kScene);
        write(dir / "web/index.html", "<!doctype html><title>page</title>");
        write(dir / "web/js/main.js", "export {};");
        write(dir / "web/tests/page.spec.js", kSecret);
        write(dir / "secret.txt", kSecret);
        fs::create_directory_symlink(dir, dir / "web/out");
        ts::app::ServeOptions o;
        o.port = 0;
        o.scenes = (dir / "scenes").string();
        o.web = (dir / "web").string();
        o.speech_cache = (dir / "speech").string();
        o.speech_program = "/nonexistent/espeak-ng";
        serve = std::make_unique<ts::app::ServeSession>(o);
        if (!serve->open().empty() || !serve->start().empty()) std::abort();
        host = "127.0.0.1:" + std::to_string(serve->port());
        // A request of each kind first, so that what they set up once exists before the
        // exit handler below: it stops the server's threads before the process takes
        // anything else away under them.
        for (const char* warm : {"GET / HTTP/1.1\r\nHost: @\r\n\r\n", "GET /api/state HTTP/1.1\r\nHost: @\r\n\r\n",
                                 "GET /api/timeline.svg HTTP/1.1\r\nHost: @\r\n\r\n", "GET /api/events HTTP/1.1\r\nHost: @\r\n\r\n",
                                 "POST /api/touch HTTP/1.1\r\nHost: @\r\nContent-Type: application/json\r\nContent-Length: 33\r\n\r\n"
                                 "{\"kind\":\"click\",\"path\":\"Canvas/Go\"}"}) {
            std::string r = warm;
            r.replace(r.find('@'), 1, host);
            (void)serve->answer(r);
        }
        std::atexit([] {
            instance().serve->stop();
            std::error_code ignored;
            fs::remove_all(instance().dir, ignored);
        });
    }

    static Session& instance() {
        // Never destroyed: the exit handler stops it, and that is all it needs.
        static Session& s = *new Session;
        return s;
    }
};

// Each response in `out` starts with a status line; returns false on a 500 or a broken one.
bool responses_sound(const std::string& out) {
    for (std::size_t at = out.find("HTTP/1.1 "); at != std::string::npos; at = out.find("\r\n\r\nHTTP/1.1 ", at + 1)) {
        if (out.compare(at, 4, "\r\n\r\n") == 0) at += 4;
        if (out.size() < at + 12) return false;
        const int status = std::atoi(out.c_str() + at + 9);
        if (status < 100 || status > 599 || status == 500) return false;
    }
    return out.empty() || out.rfind("HTTP/1.1 ", 0) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Session& session = Session::instance();
    std::string request(reinterpret_cast<const char*>(data), size);
    for (std::size_t at; (at = request.find("@HOST@")) != std::string::npos;) request.replace(at, 6, session.host);
    const std::string out = session.serve->answer(request);
    if (!responses_sound(out)) __builtin_trap();
    if (request.find(kSecret) == std::string::npos && out.find(kSecret) != std::string::npos) __builtin_trap();
    return 0;
}
