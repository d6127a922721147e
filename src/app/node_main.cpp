// toysim under node (toysim.mjs): the commands that need no server, on the machine's own
// files. A command line runs in toysim_run, which a test may call many times in one
// process; its output is kept whole, byte for byte, until the next run.
#include <emscripten/emscripten.h>

#include <CLI/CLI.hpp>
#include <exception>
#include <iostream>
#include <sstream>
#include <string>

#include "app/commands.h"

namespace {
std::string output[2];  // standard output, standard error
}

extern "C" {

// argv as `toysim` takes it (argv[0] the program); `input` is standard input's text,
// or null to read the process's own.
EMSCRIPTEN_KEEPALIVE int toysim_run(int argc, const char* const* argv, const char* input) {
    std::ostringstream out, err;
    std::istringstream given(input ? input : "");
    std::istream& in = input ? static_cast<std::istream&>(given) : std::cin;
    int code = 1;
    try {
        CLI::App app{"toysim (WebAssembly): load, check and play scenes of the gadget simulator", "toysim.mjs"};
        app.require_subcommand(1);
        int exit_code = 0;
        ts::app::setup_check(app, exit_code, out, err, in);
        ts::app::setup_play(app, exit_code, out, err, in);
        code = ts::app::run_command_line(app, argc, argv, out, err, exit_code);
    } catch (const std::exception& e) {
        err << "toysim: " << e.what() << '\n';
    }
    output[0] = std::move(out).str();
    output[1] = std::move(err).str();
    return code;
}

EMSCRIPTEN_KEEPALIVE const char* toysim_output(int which) { return output[which != 0].data(); }
EMSCRIPTEN_KEEPALIVE unsigned toysim_output_size(int which) { return static_cast<unsigned>(output[which != 0].size()); }

}
