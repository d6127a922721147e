// A process that writes settings and is killed at any moment leaves the file whole:
// the old content or the new, and a fresh start reads it without a warning.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/settings_store.h"

namespace ts {
namespace {

namespace fs = std::filesystem;

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(SettingsCrash, AKillAtAnyMomentLeavesTheOldOrTheNewFileWhole) {
    const fs::path dir = fs::temp_directory_path() / ("toysim-settings-crash-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string file = (dir / "settings.json").string();
    std::mt19937 rng(1234);
    constexpr int kKills = 1000;
    std::int64_t last_seen = -1;
    for (int kill = 0; kill < kKills; ++kill) {
        int wrote[2];
        ASSERT_EQ(::pipe(wrote), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Counts up from what the file holds, each write with a text whose length varies;
            // tells the parent once its first pair of writes is done.
            ::close(wrote[0]);
            SettingsStore s(file);
            if (s.load()) ::_exit(3);
            for (std::int64_t n = s.get_int("Counter", 0) + 1;; ++n) {
                if (!s.set_string("GameVersion", std::string(static_cast<std::size_t>(n % 97), 'v') + std::to_string(n))) ::_exit(4);
                if (!s.set_int("Counter", n)) ::_exit(4);
                if (wrote[1] >= 0) {
                    if (::write(wrote[1], "w", 1) != 1) ::_exit(5);
                    ::close(wrote[1]);
                    wrote[1] = -1;
                }
            }
        }
        ::close(wrote[1]);
        // Every other kill comes after the writer's first writes, so that the counter moves
        // however slowly a loaded machine starts the child; the others at any moment after
        // the start, the first write included.
        if (kill % 2 == 0) {
            char c = 0;
            ASSERT_EQ(::read(wrote[0], &c, 1), 1) << "the writer ended before its first write at kill " << kill;
        }
        ::usleep(std::uniform_int_distribution<int>(0, 3000)(rng));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ::close(wrote[0]);  // only now: a write to a closed pipe would end the writer itself
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself with status " << WEXITSTATUS(status) << " at kill " << kill;
        ASSERT_EQ(WTERMSIG(status), SIGKILL) << "at kill " << kill;

        SettingsStore fresh(file);
        const auto warning = fresh.load();
        ASSERT_FALSE(warning) << *warning << " at kill " << kill << ":\n" << read_all(file);
        if (!fs::exists(file)) continue;  // killed before the first write
        // Complete: both keys, and the text belongs to the counter or to the next one.
        const std::int64_t n = fresh.get_int("Counter", -1);
        const std::string v = fresh.get_string("GameVersion");
        ASSERT_GE(n, last_seen) << "the counter went back at kill " << kill;
        last_seen = n;
        if (n > 0) {
            const std::string own = std::string(static_cast<std::size_t>(n % 97), 'v') + std::to_string(n);
            const std::string next = std::string(static_cast<std::size_t>((n + 1) % 97), 'v') + std::to_string(n + 1);
            EXPECT_TRUE(v == own || v == next) << "counter " << n << " with text " << v;
        }
    }
    EXPECT_GT(last_seen, 0);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace ts
