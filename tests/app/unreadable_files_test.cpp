// Every file the commands read is a regular file of a stated size at most: a device, a
// pipe, a folder, a link to one of them or a file over the limit is refused at once with
// a message naming the file, never read without end nor waited on.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "app_support.h"
#include "platform/settings_store.h"

namespace ts::testing {
namespace {

namespace fs = std::filesystem;

const char* kScene = R"({"objects": [{"name": "A", "components": [{"Probe": {"ProbeSound": null, "ProbeTarget": null, "ProbeList": null}}]}]})";

// A file of `bytes` bytes that takes no room on disk.
std::string sparse(const TempDir& dir, const std::string& name, std::size_t bytes) {
    const std::string p = dir.path(name);
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(bytes)), 0);
    ::close(fd);
    return p;
}

struct Bad {
    const char* name;
    // Makes it at `name` in the folder, where it can.
    std::string (*make)(const TempDir&, const std::string& name, std::size_t limit);
    const char* why;
};

const Bad kBad[] = {
    {"a device", [](const TempDir&, const std::string&, std::size_t) { return std::string("/dev/zero"); }, "a device, not a regular file"},
    {"a pipe",
     [](const TempDir& d, const std::string& name, std::size_t) {
         EXPECT_EQ(::mkfifo(d.path(name).c_str(), 0644), 0);
         return d.path(name);
     },
     "a pipe, not a regular file"},
    {"a link to a device",
     [](const TempDir& d, const std::string& name, std::size_t) {
         fs::create_symlink("/dev/zero", d.path(name));
         return d.path(name);
     },
     "a device, not a regular file"},
    {"a folder",
     [](const TempDir& d, const std::string& name, std::size_t) {
         fs::create_directory(d.path(name));
         return d.path(name);
     },
     "a folder, not a file"},
    {"a file over the limit", [](const TempDir& d, const std::string& name, std::size_t limit) { return sparse(d, name, limit + 1); },
     "larger than"},
};

// The file in each place the commands read one, where the play or check would otherwise go on.
TEST(UnreadableFiles, AreRefusedWithAMessageNamingThem) {
    enum class Role { PlayScene, CheckScene, PlayBuild, PlayScript, CheckScript, CheckBuildList };
    const struct {
        const char* name;
        Role role;
        std::size_t limit;
    } roles[] = {
        {"play SCENE", Role::PlayScene, 64u << 20},        {"check SCENE", Role::CheckScene, 64u << 20},
        {"play --build", Role::PlayBuild, 1u << 20},       {"play --script", Role::PlayScript, 64u << 20},
        {"check --script", Role::CheckScript, 64u << 20},  {"check BUILD-LIST", Role::CheckBuildList, 1u << 20},
    };
    for (const auto& role : roles) {
        for (const Bad& bad : kBad) {
            SCOPED_TRACE(std::string(role.name) + " on " + bad.name);
            TempDir dir;
            const std::string scene = dir.write("a.json", kScene);
            const std::string file = bad.make(dir, role.role == Role::CheckBuildList ? "build.json" : "file", role.limit);
            app::PlayOptions p;
            p.scene = scene;
            p.until = 0.1;
            Outcome r;
            switch (role.role) {
                case Role::PlayScene: p.scene = file; r = play(p); break;
                case Role::PlayBuild: p.build = file; r = play(p); break;
                case Role::PlayScript: p.script = file; r = play(p); break;
                case Role::CheckScene: r = check({file}); break;
                case Role::CheckScript: r = check({scene}, file); break;
                case Role::CheckBuildList: r = check({file}); break;
            }
            EXPECT_EQ(r.code, 1) << r.out << r.err;
            const std::string said = r.out + r.err;
            EXPECT_NE(said.find(file), std::string::npos) << said;
            EXPECT_NE(said.find(bad.why), std::string::npos) << said;
        }
    }
}

// A settings file that cannot be one gives defaults with a warning naming it, as a
// corrupt one does, and nothing is written over it.
TEST(UnreadableFiles, ASettingsFileThatIsNotOneGivesDefaultsAndIsNotWritten) {
    for (const Bad& bad : kBad) {
        SCOPED_TRACE(bad.name);
        TempDir dir;
        const std::string file = bad.make(dir, "settings.json", 1u << 20);
        app::PlayOptions p;
        p.scene = dir.write("a.json", kScene);
        p.until = 0.1;
        p.settings = file;
        const Outcome r = play(p);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_NE(r.out.find("log.warn"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(file), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(bad.why), std::string::npos) << r.out;

        SettingsStore store(file);
        EXPECT_TRUE(store.load());
        EXPECT_FALSE(store.set_int("IsClosed", 1)) << "written over " << file;
        EXPECT_NE(store.last_error().find(file), std::string::npos) << store.last_error();
        struct stat st{};
        ASSERT_EQ(::lstat(file.c_str(), &st), 0);
        const std::string name = bad.name;
        if (name == "a pipe") {
            EXPECT_TRUE(S_ISFIFO(st.st_mode));
        } else if (name == "a link to a device") {
            EXPECT_TRUE(S_ISLNK(st.st_mode));
        }
    }
}

// At the limit itself a file is read (the limit is on what is read, not one byte short).
TEST(UnreadableFiles, AFileAtTheLimitIsRead) {
    TempDir dir;
    std::string padded = R"({"scenes": [{"index": 0, "name": "A", "file": "a.json"}]})";
    padded.resize(1u << 20, ' ');
    const std::string list = dir.write("list.json", padded);
    dir.write("a.json", kScene);
    app::PlayOptions p;
    p.scene = dir.path("a.json");
    p.build = list;
    p.until = 0.1;
    const Outcome r = play(p);
    EXPECT_EQ(r.code, 0) << r.err;
}

}  // namespace
}  // namespace ts::testing
