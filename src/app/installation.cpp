/*
 * Locates the program's parts relative to the running executable and starts the server program in
 * its place. Locations come from the /proc/self/exe link joined to relative paths fixed at build
 * time, so an installed tree can be moved as a whole.
 */
#include "app/installation.h"

#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/build_info.h"

namespace ts::app {

namespace fs = std::filesystem;

namespace {

// Gives an empty path when the link cannot be read.
fs::path running_program() {
    std::error_code ec;
    fs::path p = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : p;
}

bool holds_data(const fs::path& dir) {
    std::error_code ec;
    return fs::is_regular_file(dir / "web" / "index.html", ec) || fs::is_regular_file(dir / "scenes" / "build.json", ec);
}

}  // namespace

std::string_view toysim_version() { return TOYSIM_VERSION; }

std::optional<fs::path> installed_data_dir() {
    const fs::path self = running_program();
    if (self.empty()) return std::nullopt;
    const bool server = self.filename() == TOYSIM_SERVER_PROGRAM;
    // The two programs sit in different folders, so each has its own way to the data. The dots are
    // folded by text alone, without touching the disk.
    const fs::path dir = (self.parent_path() / (server ? TOYSIM_SERVER_TO_DATA : TOYSIM_BIN_TO_DATA)).lexically_normal();
    if (!holds_data(dir)) return std::nullopt;
    return dir;
}

fs::path server_program_path() {
    const fs::path self = running_program();
    const fs::path beside = self.parent_path() / TOYSIM_SERVER_PROGRAM;
    std::error_code ec;
    // A server program beside this one wins over the installed place.
    if (self.empty() || fs::is_regular_file(beside, ec)) return beside;
    return (self.parent_path() / TOYSIM_BIN_TO_SERVER / TOYSIM_SERVER_PROGRAM).lexically_normal();
}

int run_server_program(const char* const* argv, std::ostream& err) {
    const std::string program = server_program_path().string();
    std::vector<char*> args;
    // The first argument becomes the server's path; the rest, "serve" included, pass unchanged.
    // argv must hold a program name and end with a null.
    args.push_back(const_cast<char*>(program.c_str()));
    for (const char* const* a = argv + 1; *a; ++a) args.push_back(const_cast<char*>(*a));
    args.push_back(nullptr);
    // execv discards whatever is still buffered in this process.
    err.flush();
    execv(program.c_str(), args.data());
    // Reached only when execv failed, since on success it does not return.
    err << "toysim serve: cannot run the server program " << program << ": " << std::strerror(errno) << '\n';
    return 1;
}

}  // namespace ts::app
