/*
 * Builds the `toysim` command line and runs it. toysim_main registers the subcommands on one
 * CLI::App and then hands it to run_command_line; setup_serve ties each option to a ServeOptions
 * field and leaves the work to a callback. The outcome travels back through the exit_code
 * reference that the setup functions share.
 */
#include <CLI/CLI.hpp>
#include <memory>

#include "app/commands.h"
#include "app/serve.h"
#include "app/soak.h"

namespace ts::app {

void setup_serve(CLI::App& app, int& exit_code, std::ostream& out, std::ostream& err) {
    // Shared because setup_serve returns before parsing: the options write into these fields
    // later, and the callback's copy of the pointer keeps them alive.
    auto opt = std::make_shared<ServeOptions>();
    CLI::App* sub = app.add_subcommand("serve", "Run the scenes in real time and serve the page that shows them");
    sub->add_option("--port", opt->port, "TCP port (0: any free port)")->check(CLI::Range(0, 65535));
    sub->add_option("--host", opt->host, "Address to listen on (default 127.0.0.1; any other is reachable from other machines)");
    sub->add_option("--scenes", opt->scenes, "Folder of the scenes and their build.json");
    sub->add_option("--start", opt->start, "Scene to start with (default: build index 0)");
    sub->add_option("--settings", opt->settings, "Settings file (default: settings kept in memory)");
    sub->add_option("--record", opt->record, "Write every input that reaches the engine as a play script");
    sub->add_option("--web", opt->web, "Folder of the page (default: web)");
    sub->add_option("--speech-cache", opt->speech_cache, "Folder for spoken lines rendered by espeak-ng");
    sub->add_option("--seed", opt->seed, "Seed of the random source");
    sub->add_option("--fps", opt->fps, "Frames per second until a component sets a target frame rate")->check(CLI::Range(1, 1000));
    sub->add_flag("--list-scenes", opt->list_scenes, "Print the names of the build list's scenes in index order and exit");
    // Captures exit_code and the streams by reference, so they must outlive parsing; exit_code
    // does as a local of toysim_main.
    sub->callback([opt, &exit_code, &out, &err] { exit_code = run_serve(*opt, out, err); });
}

int toysim_main(int argc, const char* const* argv, std::ostream& out, std::ostream& err, std::istream& in) {
    CLI::App app{"toysim: load, check and play scenes of the gadget simulator", "toysim"};
    // Exactly one subcommand must be given; a bare `toysim` is a parse error.
    app.require_subcommand(1);
    int exit_code = 0;
    setup_check(app, exit_code, out, err, in);
    setup_play(app, exit_code, out, err, in);
    setup_serve(app, exit_code, out, err);
    setup_soak(app, exit_code, out, err);
    return run_command_line(app, argc, argv, out, err, exit_code);
}

}  // namespace ts::app
