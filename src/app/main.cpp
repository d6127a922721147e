#include <iostream>

#include "app/commands.h"
#include "app/installation.h"

// `toysim serve` runs the server program with the same arguments: only it links the
// HTTP library and the TLS and compression libraries that come with it, so the other
// commands start without loading them.
int main(int argc, char** argv) {
    const ts::app::ServeRunner serve = [argv](const ts::app::ServeOptions&, std::ostream&, std::ostream& err) {
        std::cout.flush();
        return ts::app::run_server_program(argv, ts::app::program_location(argv[0]), err);
    };
    return ts::app::toysim_main(argc, argv, std::cout, std::cerr, std::cin, serve);
}
