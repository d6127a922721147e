/*
 * Turns the command line into one call of a command's run function and its result into the process
 * exit code. Each setup function declares a subcommand whose options are written into a shared
 * struct, and whose callback runs the command and stores the result in the caller's exit_code.
 * toysim_main() chooses which subcommands to declare, and run_command_line() parses, which is also
 * when the callback fires. The streams and exit_code are captured by reference, so they have to
 * outlive the parse.
 */
#include <CLI/CLI.hpp>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string_view>

#include "app/commands.h"
#include "app/installation.h"
#include "app/serve.h"
#include "app/soak.h"

namespace ts::app {

void setup_check(CLI::App& app, int& exit_code, std::ostream& out, std::ostream& err, std::istream& in) {
    // The parser writes into this struct long after the setup function has returned, so the
    // callback shares its ownership and keeps it alive.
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
    // The target is an optional that stays empty when the option is not given, which keeps "no
    // limit given" apart from --until 0.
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

namespace {

// An installed toysim serves its installed scenes and page unless told otherwise, or
// unless the folder it runs in has its own.
void use_installed_data(ServeOptions& o, const CLI::App& sub, const char* argv0) {
    namespace fs = std::filesystem;
    // Without an installed data folder the options stay exactly as they were parsed.
    const std::optional<fs::path> data = installed_data_dir(program_location(argv0));
    if (!data) return;
    std::error_code ec;
    // The installed scenes are taken when three things hold: --scenes was not given, the present
    // folder has no build.json, and the installed one has. With an error_code, a path that cannot
    // be examined counts as having no file instead of throwing.
    if (!sub.count("--scenes") && !fs::is_regular_file(fs::path(o.scenes) / "build.json", ec) &&
        fs::is_regular_file(*data / "scenes" / "build.json", ec))
        o.scenes = (*data / "scenes").string();
    // Has to come after the scenes are settled, because it also looks beside them. If o.scenes has
    // just become the installed folder, a page in the web folder next to it leaves o.web
    // unchanged.
    if (!sub.count("--web") && !fs::is_regular_file(fs::path("web") / "index.html", ec) &&
        !fs::is_regular_file(fs::path(o.scenes).parent_path() / "web" / "index.html", ec))
        o.web = (*data / "web").string();
}

}  // namespace

void setup_serve(CLI::App& app, int& exit_code, std::ostream& out, std::ostream& err, const ServeRunner& runner, const char* argv0) {
    auto opt = std::make_shared<ServeOptions>();
    CLI::App* sub = app.add_subcommand("serve", "Run the scenes in real time and serve the page that shows them");
    sub->add_option("--port", opt->port, "TCP port (0: any free port)")->check(CLI::Range(0, 65535));
    sub->add_option("--host", opt->host, "Address to listen on (default 127.0.0.1; any other is reachable from other machines)");
    sub->add_option("--scenes", opt->scenes, "Folder of the scenes and their build.json");
    sub->add_option("--start", opt->start, "Scene to start with (default: build index 0)");
    sub->add_option("--settings", opt->settings, "Settings file (default: settings kept in memory)");
    sub->add_option("--record", opt->record, "Write every input that reaches the engine as a play script (a new file)");
    sub->add_flag("--force", opt->force, "With --record, replace the file when it exists");
    sub->add_option("--web", opt->web, "Folder of the page (default: web)");
    sub->add_option("--speech-cache", opt->speech_cache, "Folder for spoken lines rendered by espeak-ng");
    sub->add_option("--seed", opt->seed, "Seed of the random source");
    sub->add_option("--fps", opt->fps, "Frames per second until a component sets a target frame rate")->check(CLI::Range(1, 1000));
    sub->add_flag("--exit-on-quit", opt->exit_on_quit,
                  "Exit when the application quits (otherwise the page's \"Start again\" starts a new session)");
    sub->add_flag("--watch", opt->watch,
                  "Watch the build list, the scenes and their pictures: a save is checked as toysim check checks it, and reloads the "
                  "scene that plays with the inputs since its load given again");
    // needs() looks the other option up by name at once, so --watch must be declared before this
    // line.
    sub->add_flag("--watch-poll", opt->watch_poll, "With --watch, poll the files' status rather than use inotify (network file systems)")
        ->needs("--watch");
    sub->add_flag("--list-scenes", opt->list_scenes, "Print the names of the build list's scenes in index order and exit");
    // The runner is copied, since the caller's may be a temporary, while argv0 is copied only as a
    // pointer and its text must last until the parse.
    sub->callback([opt, sub, &exit_code, &out, &err, runner, argv0] {
        // Waits for the callback because the counts of --scenes and --web are known only after
        // parsing.
        use_installed_data(*opt, *sub, argv0);
        exit_code = runner(*opt, out, err);
    });
}

int toysim_main(int argc, const char* const* argv, std::ostream& out, std::ostream& err, std::istream& in, const ServeRunner& serve) {
    CLI::App app{"toysim: load, check and play scenes of the gadget simulator", "toysim"};
    app.set_version_flag("--version", "toysim " + std::string(toysim_version()));
    app.require_subcommand(1);
    int exit_code = 0;
    // Only the command asked for is set up when it is named first: a play is a short
    // process, and the others' options would cost it more than its frames. Help, a typo
    // or no command get them all.
    const std::string_view first = argc > 1 ? std::string_view(argv[1]) : std::string_view();
    // "toysim play x" declares play alone, while "toysim --help" and "toysim plya" declare all
    // four. A new command left out of this test still works if its line below also checks all, but
    // it then pays for the others' options.
    const bool all = first != "check" && first != "play" && first != "serve" && first != "soak";
    if (all || first == "check") setup_check(app, exit_code, out, err, in);
    if (all || first == "play") setup_play(app, exit_code, out, err, in);
    // argc can be 0, in which case there is no program name to pass on.
    if (all || first == "serve") setup_serve(app, exit_code, out, err, serve, argc > 0 ? argv[0] : nullptr);
    if (all || first == "soak") setup_soak(app, exit_code, out, err);
    return run_command_line(app, argc, argv, out, err, exit_code);
}

int run_command_line(CLI::App& app, int argc, const char* const* argv, std::ostream& out, std::ostream& err, const int& exit_code) {
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // Help and the version text also arrive as exceptions, and exit() prints them and returns
        // 0. The library's other codes, such as 105 for a value out of range, become 2, the
        // commands' own code for a usage error.
        const int code = app.exit(e, out, err);
        return code == 0 ? 0 : 2;
    }
    // The callback has run inside parse(), so the reference now shows the command's result.
    return exit_code;
}

}  // namespace ts::app
