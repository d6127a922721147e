#pragma once
// The program's version, and where its parts are: the server program that `toysim
// serve` runs, and the page and default scenes of an installed tree (bin/toysim,
// libexec/toysim/toysim-serve, share/toysim/{web,scenes}). In a build tree the
// server program sits beside toysim and there is no installed data.
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string_view>

namespace ts::app {

std::string_view toysim_version();

// share/toysim of the tree the running program was installed in, when it holds the page
// or the scenes.
std::optional<std::filesystem::path> installed_data_dir();

// The server program for this toysim: beside it (a build tree), else where an install
// puts it.
std::filesystem::path server_program_path();

// Replaces this process with the server program, given the same arguments; returns 1
// after telling `err` why only when it cannot be run.
int run_server_program(const char* const* argv, std::ostream& err);

}  // namespace ts::app
