// Files watched for saves, by inotify and by polling alike: each way an editor saves is one
// change, once its burst is over; bytes that did not change are no change; nothing
// outside the folder is watched. Time is handed in, so no test waits on the clock: the
// kernel has queued a change's events by the time the calls that make it return.
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/file_watch.h"
#include "app_support.h"

namespace ts::testing {
namespace {

namespace fs = std::filesystem;
using app::FileWatch;
using Files = std::vector<std::string>;

void put(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary | std::ios::trunc) << text; }

struct Save {
    const char* name;
    const char* file;
    void (*save)(const TempDir& dir, const std::string& file);
};

// The ways editors write a file, each onto the watched `file`.
const Save kSaves[] = {
    {"written to a temporary file and renamed over it", "scene.json",
     [](const TempDir& d, const std::string& f) {
         put(d.path(".scene.json.tmp"), "{\"saved\": 1}");
         fs::rename(d.path(".scene.json.tmp"), d.path(f));
     }},
    {"truncated, then written in two parts", "scene.json",
     [](const TempDir& d, const std::string& f) {
         const int fd = ::open(d.path(f).c_str(), O_WRONLY | O_TRUNC);
         ASSERT_GE(fd, 0);
         ASSERT_EQ(::write(fd, "{\"saved\"", 8), 8);
         ASSERT_EQ(::write(fd, ": 2}", 4), 4);
         ::close(fd);
     }},
    {"moved aside, then written anew", "scene.json",
     [](const TempDir& d, const std::string& f) {
         fs::rename(d.path(f), d.path(f + "~"));
         put(d.path(f), "{\"saved\": 3}");
     }},
    {"a picture in a folder, replaced", "art/body.svg",
     [](const TempDir& d, const std::string& f) { put(d.path(f), "<svg xmlns='http://www.w3.org/2000/svg' width='2'/>"); }},
    {"removed", "scene.json", [](const TempDir& d, const std::string& f) { fs::remove(d.path(f)); }},
};

class Watched : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        fs::create_directories(dir.path("art"));
        put(dir.path("scene.json"), "{}");
        put(dir.path("build.json"), "{\"scenes\": []}");
        put(dir.path("art/body.svg"), "<svg xmlns='http://www.w3.org/2000/svg' width='1'/>");
        ASSERT_EQ(watch.open(polling()), "");
        ASSERT_EQ(watch.mode(), polling() ? FileWatch::Mode::Polling : FileWatch::Mode::Inotify);
        EXPECT_TRUE(watch.watch({"build.json", "scene.json", "art/body.svg"}).empty());
    }
    bool polling() const { return GetParam(); }
    // What the watch reports over a burst and the quiet after it: one report, or none.
    Files after_burst() {
        const auto step = std::max(FileWatch::kQuiet, FileWatch::kPollEvery);
        Files first = watch.changes(now);
        EXPECT_TRUE(first.empty()) << "reported before the burst was over";
        now += step;
        Files out = watch.changes(now);
        now += 3 * step;
        EXPECT_TRUE(watch.changes(now).empty()) << "one save reported twice";
        now += step;
        return out;
    }

    TempDir dir;
    FileWatch watch{dir.path("")};
    FileWatch::Clock::time_point now = FileWatch::Clock::time_point{} + std::chrono::hours(1);
};

TEST_P(Watched, EachWayOfSavingIsOneChange) {
    for (const Save& s : kSaves) {
        SCOPED_TRACE(s.name);
        s.save(dir, s.file);
        EXPECT_EQ(after_burst(), Files{s.file});
        put(dir.path(s.file), "{\"back\": true}");
        EXPECT_EQ(after_burst(), Files{s.file});
    }
}

TEST_P(Watched, TheSameBytesWrittenAgainAreNoChange) {
    put(dir.path("scene.json"), "{}");
    fs::last_write_time(dir.path("build.json"), fs::file_time_type::clock::now() + std::chrono::seconds(5));
    EXPECT_EQ(after_burst(), Files{});
    // Two files saved in one burst are one report.
    put(dir.path("scene.json"), "{\"a\": 1}");
    put(dir.path("build.json"), "{\"scenes\": [1]}");
    EXPECT_EQ(after_burst(), (Files{"build.json", "scene.json"}));
}

TEST_P(Watched, AFileInAFolderMadeLaterIsSeenWhenItComes) {
    EXPECT_TRUE(watch.watch({"scene.json", "new/lamp.png"}).empty());
    EXPECT_EQ(after_burst(), Files{});
    fs::create_directories(dir.path("new"));
    put(dir.path("new/lamp.png"), "png");
    EXPECT_EQ(after_burst(), Files{"new/lamp.png"});
    // The set given last is the one watched.
    put(dir.path("art/body.svg"), "<svg/>");
    EXPECT_EQ(after_burst(), Files{});
}

TEST_P(Watched, NothingOutsideTheFolderIsWatched) {
    TempDir outside;
    put(outside.path("secret.json"), "{}");
    fs::create_symlink(outside.path("secret.json"), dir.path("link.json"));
    fs::create_directory_symlink(outside.path(""), dir.path("out"));
    const Files refused = watch.watch({"../secret.json", outside.path("secret.json"), "art/../scene.json", "link.json", "out/secret.json",
                                       "./scene.json", "scene.json"});
    ASSERT_EQ(refused.size(), 6u);
    EXPECT_EQ(refused[0], "../secret.json: not watched: it is not a plain path inside the folder");
    EXPECT_EQ(refused[3], "link.json: not watched: it leads out of " + fs::canonical(dir.path("")).string() + " through a link");
    EXPECT_EQ(watch.watched(), 1u);
    put(outside.path("secret.json"), "{\"changed\": true}");
    EXPECT_EQ(after_burst(), Files{});
}

TEST_P(Watched, AtMostSoManyFilesAreWatched) {
    Files many;
    for (std::size_t i = 0; i <= FileWatch::kMaxFiles; ++i) many.push_back("f" + std::to_string(i) + ".json");
    const Files refused = watch.watch(many);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0], many.back() + ": not watched: more than " + std::to_string(FileWatch::kMaxFiles) + " files are watched");
    EXPECT_EQ(watch.watched(), FileWatch::kMaxFiles);
    put(dir.path("f7.json"), "{}");
    EXPECT_EQ(after_burst(), Files{"f7.json"});
}

INSTANTIATE_TEST_SUITE_P(ByInotifyAndByPolling, Watched, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Polling" : "Inotify"; });

}  // namespace
}  // namespace ts::testing
