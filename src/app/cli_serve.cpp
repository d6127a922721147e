/*
 * Passes run_serve as the runner, so serving happens inside this process.
 */
#include "app/commands.h"
#include "app/serve.h"

namespace ts::app {

int toysim_main(int argc, const char* const* argv, std::ostream& out, std::ostream& err, std::istream& in) {
    return toysim_main(argc, argv, out, err, in, run_serve);
}

}  // namespace ts::app
