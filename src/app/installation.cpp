/*
 * Works out where the other parts of the program are from one path, the program's own.
 * program_location finds that path, and the other functions join fixed relative folders to its
 * parent. An empty path stands for "not known" and passes through them as an empty result, until
 * run_server_program turns it into a message and exit code 1.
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

bool holds_data(const fs::path& dir) {
    std::error_code ec;
    return fs::is_regular_file(dir / "web" / "index.html", ec) || fs::is_regular_file(dir / "scenes" / "build.json", ec);
}

}  // namespace

std::string_view toysim_version() { return TOYSIM_VERSION; }

fs::path program_location(const char* argv0, const char* self_link) {
    std::error_code ec;
    // A link target that is not absolute is passed over like a failed read, since it would not say
    // which folder it starts from.
    if (fs::path p = fs::read_symlink(self_link, ec); !ec && p.is_absolute()) return p;
    // Without /proc (a container, a namespace that unmounted it) the name it was started
    // by, when that is a path: relative ones are to the working folder it started in.
    if (argv0 && std::strchr(argv0, '/')) {
        fs::path p = fs::absolute(argv0, ec);
        // Normalizing works on the text alone and resolves no links: "./toysim" started in
        // /opt/bin becomes "/opt/bin/toysim".
        if (!ec) return p.lexically_normal();
    }
    return {};
}

std::optional<fs::path> installed_data_dir(const fs::path& self) {
    if (self.empty()) return std::nullopt;
    // The two programs may sit at different depths in the tree, so each has its own relative way
    // to the data.
    const bool server = self.filename() == TOYSIM_SERVER_PROGRAM;
    const fs::path dir = (self.parent_path() / (server ? TOYSIM_SERVER_TO_DATA : TOYSIM_BIN_TO_DATA)).lexically_normal();
    if (!holds_data(dir)) return std::nullopt;
    return dir;
}

fs::path server_program_path(const fs::path& self) {
    if (self.empty()) return {};
    const fs::path beside = self.parent_path() / TOYSIM_SERVER_PROGRAM;
    std::error_code ec;
    if (fs::is_regular_file(beside, ec)) return beside;
    return (self.parent_path() / TOYSIM_BIN_TO_SERVER / TOYSIM_SERVER_PROGRAM).lexically_normal();
}

int run_server_program(const char* const* argv, const fs::path& self, std::ostream& err) {
    const std::string program = server_program_path(self).string();
    if (program.empty()) {
        err << "toysim serve: cannot tell where this toysim is (no /proc/self/exe, and it was started by a name without "
               "a folder); start it by its path, e.g. /usr/bin/toysim serve\n";
        return 1;
    }
    // execv wants a list that ends in a null pointer. The first entry becomes the server's path in
    // place of argv[0], and the rest are passed on as they came; the casts only fit execv's
    // signature.
    std::vector<char*> args;
    args.push_back(const_cast<char*>(program.c_str()));
    for (const char* const* a = argv + 1; *a; ++a) args.push_back(const_cast<char*>(*a));
    args.push_back(nullptr);
    // A successful execv discards this process's memory, and text still in the buffer with it.
    err.flush();
    execv(program.c_str(), args.data());
    err << "toysim serve: cannot run the server program " << program << ": " << std::strerror(errno) << '\n';
    return 1;
}

}  // namespace ts::app
