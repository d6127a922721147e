#pragma once
// The toysim commands. Each has an options struct, a setup_ function that adds it to
// the command line, and a run_ function that tests call without argv; run_ returns the
// exit code: 0 done, 1 a fault in a scene, script or file, 2 a usage error.
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "session/frame_rate.h"

namespace CLI {
class App;
}
namespace ts {
class Engine;
}

namespace ts::app {

// The commands are built over the session core: its names are theirs.
using namespace ts::session;

struct ServeOptions;
// What `toysim serve` does with its options: run the server here (run_serve), or hand
// the command line to the server program.
using ServeRunner = std::function<int(const ServeOptions&, std::ostream& out, std::ostream& err)>;

struct CheckOptions {
    std::vector<std::string> files;  // scene files, and build lists
    std::string script;              // a play script to check against the one scene
    std::string build;               // build list; default: build.json beside each scene
};

struct PlayOptions {
    std::string scene;
    std::string script;  // file, "-" for standard input, "" for none
    std::optional<double> until;
    int fps = 120;
    std::uint64_t seed = 0;
    std::string format = "text";  // text | jsonl | svg
    // Frames start at fps and follow the target frame rate a component sets, as served
    // frames do (replays of `toysim serve --record` sessions).
    bool follow_frame_rate = false;
    std::string settings;         // settings file; "" keeps them in memory
    std::string build;            // build list; default: build.json beside the scene
};

// How long past the last input play goes on by itself while work is still pending.
inline constexpr double kPlaySettleLimit = 60.0;

int run_check(const CheckOptions& options, std::ostream& out, std::ostream& err, std::istream& in);
// What a run of play measured (benchmarks): wall seconds of reading the files and of
// the frames, and the game time and frames they covered.
struct PlayStats {
    double load_seconds = 0;
    double frame_seconds = 0;
    double game_seconds = 0;
    std::int64_t frames = 0;
};
int run_play(const PlayOptions& options, std::ostream& out, std::ostream& err, std::istream& in, PlayStats* stats = nullptr);

void setup_check(CLI::App& app, int& exit_code, std::ostream& out, std::ostream& err, std::istream& in);
void setup_play(CLI::App& app, int& exit_code, std::ostream& out, std::ostream& err, std::istream& in);
// `argv0`: the name the program was started by, which tells where it is installed when
// /proc does not.
void setup_serve(CLI::App& app, int& exit_code, std::ostream& out, std::ostream& err, const ServeRunner& runner,
                 const char* argv0 = nullptr);


// Parses argv into the subcommands set up on `app` and runs the one chosen: its exit
// code (held in `exit_code` once it ran), 0 for help, 2 for a usage error.
int run_command_line(CLI::App& app, int argc, const char* const* argv, std::ostream& out, std::ostream& err, const int& exit_code);

// The whole command line: `toysim check ...`, `toysim play ...`, `toysim serve ...`.
int toysim_main(int argc, const char* const* argv, std::ostream& out, std::ostream& err, std::istream& in, const ServeRunner& serve);
// The same with the server in this program (cli_serve.cpp, in the server's library).
int toysim_main(int argc, const char* const* argv, std::ostream& out, std::ostream& err, std::istream& in);

}  // namespace ts::app
