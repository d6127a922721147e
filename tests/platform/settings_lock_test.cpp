// The settings file's lock is never waited for: a process that holds it (stopped, or on
// a slow file system) delays a change, never a frame; the change is written once the
// lock is free, the delay is told once, and no lock file is left beside the settings.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>

#include "platform/engine.h"
#include "platform/trace.h"

namespace ts {
namespace {

namespace fs = std::filesystem;

class SettingsLock : public ::testing::Test {
protected:
    SettingsLock() : dir(fs::temp_directory_path() / ("toysim-settings-lock-" + std::to_string(::getpid()))) {
        fs::remove_all(dir);
        fs::create_directories(dir);
        path = (dir / "settings.json").string();
    }
    ~SettingsLock() override {
        release();
        fs::remove_all(dir);
    }
    // Another holder of the lock: a lock of its own open file, as another process has.
    void hold() {
        held = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT, 0600);
        ASSERT_GE(held, 0);
        ASSERT_EQ(::flock(held, LOCK_EX), 0);
    }
    void release() {
        if (held >= 0) ::close(held);
        held = -1;
    }
    std::int64_t on_disk(const char* key) {
        SettingsStore s(path);
        s.load();
        return s.get_int(key, -1);
    }
    fs::path dir;
    std::string path;
    int held = -1;
};

TEST_F(SettingsLock, AHeldLockDelaysTheWriteNotTheEngine) {
    Engine engine;
    TraceRecorder rec(engine.trace());
    engine.set_settings(std::make_unique<SettingsStore>(path));
    hold();
    // The write is made where a component makes it, inside a frame's work.
    auto write = std::async(std::launch::async, [&] { return engine.settings().set_int("IsClosed", 1); });
    if (write.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        release();  // lets the stalled write end, so that the test can
        write.wait();
        FAIL() << "a write waited for the lock";
    }
    EXPECT_TRUE(write.get()) << engine.settings().last_error();
    EXPECT_TRUE(engine.settings().pending());
    EXPECT_TRUE(engine.settings().set_int("Other", 2));
    engine.run_until(1.0);  // frames go on, each trying again
    EXPECT_EQ(on_disk("IsClosed"), -1);
    ASSERT_EQ(rec.of(EffectKind::LogWarn).size(), 1u) << "the delay is told once";
    EXPECT_NE(rec.of(EffectKind::LogWarn)[0].text("message").find(path), std::string::npos);

    release();
    engine.step();
    EXPECT_FALSE(engine.settings().pending());
    EXPECT_EQ(on_disk("IsClosed"), 1);
    EXPECT_EQ(on_disk("Other"), 2);
    EXPECT_EQ(rec.of(EffectKind::SettingsSet).size(), 2u);
    EXPECT_FALSE(fs::exists(path + ".lock"));

    // A later stall is told again.
    hold();
    EXPECT_TRUE(engine.settings().set_int("IsClosed", 3));
    EXPECT_EQ(rec.of(EffectKind::LogWarn).size(), 2u);
}

TEST_F(SettingsLock, NoLockFileIsLeftAndAStaleOneIsTakenOver) {
    {
        SettingsStore s(path);
        s.load();
        ASSERT_TRUE(s.set_int("IsClosed", 1));
        EXPECT_FALSE(fs::exists(path + ".lock")) << "the lock file goes with the write";
    }
    // One that a killed writer (or an earlier version) left behind, held by no one.
    { std::ofstream(path + ".lock") << ""; }
    SettingsStore s(path);
    s.load();
    ASSERT_TRUE(s.set_int("IsClosed", 2));
    EXPECT_FALSE(s.pending());
    EXPECT_EQ(on_disk("IsClosed"), 2);
    EXPECT_FALSE(fs::exists(path + ".lock"));
}

// The store's last change, still waiting when it closes, is tried once more then.
TEST_F(SettingsLock, AStoreThatClosesTriesItsWaitingChangeOnceMore) {
    auto s = std::make_unique<SettingsStore>(path);
    s->load();
    hold();
    ASSERT_TRUE(s->set_int("IsClosed", 1));
    ASSERT_TRUE(s->pending());
    release();
    s.reset();
    EXPECT_EQ(on_disk("IsClosed"), 1);
}

}  // namespace
}  // namespace ts
