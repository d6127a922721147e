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

// Where the running program is: the file /proc/self/exe names, else `argv0` made
// absolute when it is a path (holds a slash); empty when neither tells. Never a program
// found in the working folder or on PATH, which could be anyone's.
std::filesystem::path program_location(const char* argv0, const char* self_link = "/proc/self/exe");

// share/toysim of the tree the program at `self` was installed in, when it holds the
// page or the scenes.
std::optional<std::filesystem::path> installed_data_dir(const std::filesystem::path& self);

// The server program for the toysim at `self`: beside it (a build tree), else where an
// install puts it; empty when `self` is.
std::filesystem::path server_program_path(const std::filesystem::path& self);

// Replaces this process with the server program of the toysim at `self`, given the same
// arguments; returns 1 after telling `err` why only when it cannot be run (or `self` is
// not known).
int run_server_program(const char* const* argv, const std::filesystem::path& self, std::ostream& err);

}  // namespace ts::app
