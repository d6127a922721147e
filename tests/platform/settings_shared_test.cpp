// One settings file shared by two stores, in one process or two: neither loses the
// other's keys, a reader never sees a torn or empty file, and no file is written through
// a symbolic link.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/settings_store.h"

namespace ts {
namespace {

namespace fs = std::filesystem;

class SettingsShared : public ::testing::Test {
protected:
    SettingsShared() : dir(fs::temp_directory_path() / ("toysim-settings-shared-" + std::to_string(::getpid()))) {
        fs::remove_all(dir);
        fs::create_directories(dir);
        path = (dir / "settings.json").string();
    }
    ~SettingsShared() override { fs::remove_all(dir); }
    // The folder's files other than the settings file and its lock.
    std::vector<std::string> strays() const {
        std::vector<std::string> out;
        for (const auto& f : fs::directory_iterator(dir))
            if (f.path() != path && f.path() != path + ".lock") out.push_back(f.path().filename().string());
        return out;
    }
    fs::path dir;
    std::string path;
};

TEST_F(SettingsShared, AStoreWritesTheKeysItChangedOntoWhatTheFileHoldsNow) {
    // Two launches that read the file before either wrote: the news panel's two keys.
    SettingsStore first(path), second(path);
    first.load();
    second.load();
    ASSERT_TRUE(first.set_int("IsClosed", 1));
    ASSERT_TRUE(second.set_string("GameVersion", "1.1"));
    ASSERT_TRUE(first.set_string("Other", "x"));  // writes Other only, not its own IsClosed again
    SettingsStore fresh(path);
    EXPECT_EQ(fresh.load(), std::nullopt);
    EXPECT_EQ(fresh.get_int("IsClosed"), 1);
    EXPECT_EQ(fresh.get_string("GameVersion"), "1.1");
    EXPECT_EQ(fresh.get_string("Other"), "x");
    EXPECT_EQ(second.get_int("IsClosed"), 0) << "a store reads the file once, at load";

    // A later change of a key by another store is not undone by this one's older value.
    ASSERT_TRUE(second.set_int("IsClosed", 2));
    ASSERT_TRUE(first.set_string("Other", "y"));
    fresh.load();
    EXPECT_EQ(fresh.get_int("IsClosed"), 2);
    EXPECT_EQ(fresh.get_string("Other"), "y");
    EXPECT_TRUE(strays().empty());
}

TEST_F(SettingsShared, ValuesOfOtherKindsAreKept) {
    std::ofstream(path) << R"({"Volume": 0.5, "Names": ["a"], "IsClosed": 0})";
    SettingsStore s(path);
    s.load();
    ASSERT_TRUE(s.set_int("IsClosed", 1));
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("\"Volume\": 0.5"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("\"Names\""), std::string::npos) << text.str();
}

TEST_F(SettingsShared, TwoProcessesWritingAtOnceLoseNothingAndAReaderNeverSeesATornFile) {
    constexpr int kWrites = 300;
    pid_t writers[2];
    for (int w = 0; w < 2; ++w) {
        writers[w] = ::fork();
        ASSERT_GE(writers[w], 0);
        if (writers[w] == 0) {
            // Each counts its own key up, with a text whose length changes every time.
            SettingsStore s(path);
            s.load();
            const std::string key = w == 0 ? "A" : "B";
            for (int n = 1; n <= kWrites; ++n)
                if (!s.set_string(key, std::string(static_cast<std::size_t>(n % 53), 'v') + std::to_string(n))) ::_exit(4);
            // A change that met the other's lock waits for a later write: the last one.
            for (int tries = 0; s.pending(); ++tries) {
                if (tries > 100000) ::_exit(5);
                ::usleep(100);
                if (!s.write_pending()) ::_exit(4);
            }
            ::_exit(0);
        }
    }
    long reads = 0, torn = 0;
    for (int done = 0; done < 2;) {
        SettingsStore reader(path);
        if (reader.load()) ++torn;
        ++reads;
        int status = 0;
        for (pid_t& p : writers)
            if (p > 0 && ::waitpid(p, &status, WNOHANG) == p) {
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a write failed";
                p = 0;
                ++done;
            }
    }
    EXPECT_EQ(torn, 0) << "of " << reads << " reads";
    SettingsStore last(path);
    EXPECT_EQ(last.load(), std::nullopt);
    const std::string end = std::string(kWrites % 53, 'v') + std::to_string(kWrites);
    EXPECT_EQ(last.get_string("A"), end);
    EXPECT_EQ(last.get_string("B"), end);
    EXPECT_TRUE(strays().empty());
}

TEST_F(SettingsShared, NothingIsWrittenThroughALink) {
    const std::string target = (dir / "elsewhere").string();
    fs::create_symlink(target, path + ".lock");
    SettingsStore s(path);
    s.load();
    EXPECT_FALSE(s.set_int("IsClosed", 1));
    EXPECT_NE(s.last_error().find("lock"), std::string::npos) << s.last_error();
    EXPECT_FALSE(fs::exists(target));
    EXPECT_FALSE(fs::exists(path));
    fs::remove(path + ".lock");
    EXPECT_TRUE(s.set_int("IsClosed", 1)) << "the change waits for the next write";
    SettingsStore fresh(path);
    fresh.load();
    EXPECT_EQ(fresh.get_int("IsClosed"), 1);
}

}  // namespace
}  // namespace ts
