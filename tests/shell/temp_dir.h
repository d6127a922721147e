/*
 * Gives a test its own folder under the system's temporary directory, with helpers to write and
 * read whole files there. The folder lasts as long as the TempDir object, so paths from file() are
 * of use only while it exists.
 */
#pragma once
// A scratch folder per test, removed afterwards, for settings files that must really be
// on disk.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace shell_test {

class TempDir {
public:
    TempDir() {
        // GoogleTest returns null here when no test is running, so a TempDir must be created
        // inside a test or its fixture.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ = std::filesystem::temp_directory_path() /
                ("toysim-shell-" + std::string(info->test_suite_name()) + "-" + info->name() + "-" + std::to_string(::getpid()));
        // Clears what a process with the same id may have left behind if it ended before its
        // destructor ran.
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

inline std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void write_file(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

}  // namespace shell_test
