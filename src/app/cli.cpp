#include <CLI/CLI.hpp>
#include <cmath>
#include <memory>

#include "app/commands.h"

namespace ts::app {

void setup_check(CLI::App& app, int& exit_code, std::ostream& out, std::ostream& err, std::istream& in) {
    auto opt = std::make_shared<CheckOptions>();
    CLI::App* sub = app.add_subcommand("check", "Load scene files (and build lists) and report every fault found");
    sub->add_option("files", opt->files, "Scene files or build lists")->required();
    sub->add_option("--script", opt->script, "Also check a play script (- for standard input) against the one scene");
    sub->add_option("--build", opt->build, "Build list (default: build.json beside each scene)");
    sub->callback([opt, &exit_code, &out, &err, &in] { exit_code = run_check(*opt, out, err, in); });
}

void setup_play(CLI::App& app, int& exit_code, std::ostream& out, std::ostream& err, std::istream& in) {
    auto opt = std::make_shared<PlayOptions>();
    CLI::App* sub = app.add_subcommand("play", "Run a scene headless on fixed frames and print its timeline");
    sub->add_option("scene", opt->scene, "Scene file")->required();
    sub->add_option("--script", opt->script, "Script of timed inputs, - for standard input");
    sub->add_option("--until", opt->until, "Stop at this game time in seconds (default: 2 s after the last input and pending waits)")
        ->check(CLI::Range(0.0, 1e7));
    sub->add_option("--fps", opt->fps, "Frames per second of game time")->check(CLI::Range(1, 10000));
    sub->add_option("--seed", opt->seed, "Seed of the random source");
    sub->add_option("--format", opt->format, "Timeline format (svg: a picture)")->check(CLI::IsMember({"text", "jsonl", "svg"}));
    sub->add_flag("--follow-frame-rate", opt->follow_frame_rate,
                  "Start at --fps and follow the target frame rate a component sets, as toysim serve does");
    sub->add_option("--settings", opt->settings, "Settings file (default: settings kept in memory)");
    sub->add_option("--build", opt->build, "Build list (default: build.json beside the scene)");
    sub->callback([opt, &exit_code, &out, &err, &in] { exit_code = run_play(*opt, out, err, in); });
}

int run_command_line(CLI::App& app, int argc, const char* const* argv, std::ostream& out, std::ostream& err, const int& exit_code) {
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e, out, err);
        return code == 0 ? 0 : 2;
    }
    return exit_code;
}

}  // namespace ts::app
