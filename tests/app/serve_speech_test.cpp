// Spoken lines for toysim serve: a slow rendering holds up no other line, a line asked
// for twice at once is made once, and a rendering that fails leaves no file behind.
#include <unistd.h>

#include <atomic>
#include <functional>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/speech.h"
#include "app_support.h"

namespace ts::testing {
namespace {

namespace fs = std::filesystem;

// A stand-in for espeak-ng: notes each text it is given, runs `body` with $out the file
// to write, and writes a small WAV file unless `body` ended it. A text starting with
// "slow" waits for the file "release" (at most 10 s) after making the file "started".
std::string fake_program(const TempDir& dir, const std::string& body = {}) {
    // The script shifts its arguments until $1 is -w, which leaves the output file in $2, skips
    // the argument in $3 and takes the text from $4. The body runs after any waiting and before
    // the last head, so a body that exits or execs keeps the final 200 zero bytes from being
    // written.
    const std::string path = dir.write("fake-espeak",
                                       "#!/bin/sh\n"
                                       "while [ \"$1\" != \"-w\" ]; do shift; done\n"
                                       "out=\"$2\"; text=\"$4\"\n"
                                       "echo \"$text\" >> \"" + dir.path("calls.txt") + "\"\n"
                                       "case \"$text\" in slow*)\n"
                                       "  : > \"" + dir.path("started") + "\"; i=0\n"
                                       "  while [ ! -e \"" + dir.path("release") + "\" ] && [ $i -lt 1000 ]; do sleep 0.01; i=$((i+1)); done;;\n"
                                       "esac\n" +
                                       body + "\nhead -c 200 /dev/zero > \"$out\"\n");
    fs::permissions(path, fs::perms::owner_all);
    return path;
}

void wait_for_file(const std::string& path) {
    // Running out of time is not reported: the function simply returns, and the caller's own
    // expectations have to show what went wrong.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!fs::exists(path) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

std::string read(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(SpeechRendering, OtherLinesAreRenderedWhileOneIsSlow) {
    TempDir dir;
    app::SpeechCache cache(dir.path("cache"), fake_program(dir));
    std::atomic<bool> slow_done{false};
    app::SpeechCache::Result slow;
    std::thread first([&] {
        slow = cache.render("slow line", "en");
        slow_done = true;
    });
    // The started file shows that the slow line is already inside the program. Without this wait
    // the fast line could finish before the slow one began, and the test would pass without any
    // overlap.
    wait_for_file(dir.path("started"));
    const app::SpeechCache::Result fast = cache.render("fast line", "en");
    EXPECT_TRUE(fast.file) << fast.error;
    // Release is written after this check, so the slow line is still waiting, up to its own limit
    // of 10 s. That limit also lets a cache that handled one line at a time fail here instead of
    // hanging.
    EXPECT_FALSE(slow_done) << "the fast line waited for the slow one";
    dir.write("release", "");
    first.join();
    EXPECT_TRUE(slow.file) << slow.error;
}

TEST(SpeechRendering, ALineAskedForTwiceAtOnceIsRenderedOnce) {
    TempDir dir;
    app::SpeechCache cache(dir.path("cache"), fake_program(dir));
    app::SpeechCache::Result a, b;
    std::thread first([&] { a = cache.render("slow twice", "en"); });
    wait_for_file(dir.path("started"));
    // The first rendering has already begun when this thread starts. Release may come before the
    // second request gets to the cache, so that request may join the running rendering or find the
    // finished file; both must end with a single run of the program.
    std::thread second([&] { b = cache.render("slow twice", "en"); });
    dir.write("release", "");
    first.join();
    second.join();
    ASSERT_TRUE(a.file && b.file) << a.error << b.error;
    EXPECT_EQ(*a.file, *b.file);
    EXPECT_EQ(read(dir.path("calls.txt")), "slow twice\n");
}

TEST(SpeechRendering, AFailedRenderingLeavesNoFileBehind) {
    struct Case {
        const char* name;
        std::string body;
        std::string error;
    } cases[] = {
        {"fails after writing", "head -c 200 /dev/zero > \"$out\"; exit 3", "failed (status 3)"},
        {"writes no sound", ": > \"$out\"; exit 0", "wrote no sound"},
        {"is killed", "head -c 200 /dev/zero > \"$out\"; kill -9 $$", "signal 9"},
        {"takes too long", "head -c 200 /dev/zero > \"$out\"; exec sleep 30", "took too long"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // The 300 ms limit is there for the last case: exec turns the shell itself into sleep 30,
        // so the process that was started is the one that overruns.
        app::SpeechCache cache(dir.path("cache"), fake_program(dir, c.body), std::chrono::milliseconds(300));
        const app::SpeechCache::Result r = cache.render("a line", "en");
        EXPECT_FALSE(r.file);
        EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
        // Any entry counts, whether under the line's final name or a temporary one. The iterator
        // throws when the folder is missing, so the loop also relies on the cache having made it.
        for (const auto& f : fs::directory_iterator(dir.path("cache"))) ADD_FAILURE() << "left behind: " << f.path();
    }
}

// Only a folder of this user's that no other user can write to holds the cache; made
// here, it is private. Whatever else is found under a line's name (a link planted before
// the folder was private, a file of another user's) is rendered over, never read.
TEST(SpeechCacheFolder, OnlyAFolderOfThisUsersOwnIsUsed) {
    struct Case {
        const char* name;
        std::function<void(const TempDir&, const std::string& cache)> make;
        std::string error;  // "" when the folder is used
    } cases[] = {
        {"missing", [](const TempDir&, const std::string&) {}, ""},
        {"open to every user",
         [](const TempDir&, const std::string& c) {
             fs::create_directory(c);
             // The mode is set in a separate step because create_directory applies the umask: with
             // 022, the new folder would come out as 0755 and no longer test this case.
             fs::permissions(c, fs::perms::all, fs::perm_options::replace);
         },
         "can be written by other users (mode 0777)"},
        {"writable by its group",
         [](const TempDir&, const std::string& c) {
             fs::create_directory(c);
             fs::permissions(c, fs::perms(0770), fs::perm_options::replace);
         },
         "can be written by other users (mode 0770)"},
        {"a link to a private folder",
         [](const TempDir& d, const std::string& c) {
             fs::create_directory(d.path("elsewhere"));
             // The folder behind the link is private, so the link itself is the only ground for
             // refusal.
             fs::permissions(d.path("elsewhere"), fs::perms::owner_all, fs::perm_options::replace);
             fs::create_directory_symlink(d.path("elsewhere"), c);
         },
         "is not a folder"},
        {"another user's", [](const TempDir&, const std::string& c) {
             fs::create_directory(c);
             fs::permissions(c, fs::perms::owner_all, fs::perm_options::replace);
             // Giving a folder away takes root. For an ordinary user the case leaves a private
             // folder of their own, and the expected error below becomes empty to match.
             if (::geteuid() == 0) {
                 EXPECT_EQ(::chown(c.c_str(), 65534, 65534), 0);
             }
         },
         ::geteuid() == 0 ? "belongs to another user (uid 65534)" : ""},
        {"readable by others, writable by this user only",
         [](const TempDir&, const std::string& c) {
             fs::create_directory(c);
             fs::permissions(c, fs::perms(0755), fs::perm_options::replace);
         },
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string cache = dir.path("cache");
        c.make(dir, cache);
        app::SpeechCache speech(cache, fake_program(dir));
        const app::SpeechCache::Result r = speech.render("a line", "en");
        if (c.error.empty()) {
            ASSERT_TRUE(r.file) << r.error;
            std::string bytes;
            EXPECT_EQ(app::SpeechCache::read(*r.file, bytes), "");
            EXPECT_EQ(bytes.size(), 200u);
            if (std::string(c.name) == "missing") {
                EXPECT_EQ(fs::status(cache).permissions(), fs::perms::owner_all);
            }
        } else {
            EXPECT_FALSE(r.file);
            EXPECT_NE(r.error.find(cache), std::string::npos) << r.error;
            EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
            // Noting the text comes before the script writes any sound, so a missing calls.txt
            // means that the program was not run at all, not merely that its output was dropped.
            EXPECT_FALSE(fs::exists(dir.path("calls.txt"))) << "rendered into it";
        }
    }
}

TEST(SpeechCacheFolder, AFileUnderALinesNameIsRenderedOverNeverRead) {
    TempDir dir;
    const std::string cache = dir.path("cache");
    const std::string secret = dir.write("secret", "SECRET " + std::string(100, 's'));
    // This is the path the cache will use for the same text and voice. The folder around it is
    // made private below, so the folder check passes and the link is what gets tested.
    const std::string name = cache + "/" + app::SpeechCache::key("a line", "en") + ".wav";
    fs::create_directory(cache);
    fs::permissions(cache, fs::perms::owner_all, fs::perm_options::replace);
    fs::create_symlink(secret, name);
    app::SpeechCache speech(cache, fake_program(dir));
    const app::SpeechCache::Result r = speech.render("a line", "en");
    ASSERT_TRUE(r.file) << r.error;
    std::string bytes;
    EXPECT_EQ(app::SpeechCache::read(*r.file, bytes), "");
    EXPECT_EQ(bytes.find("SECRET"), std::string::npos);
    // The link must have been replaced by a real file. Writing through it would leave the link in
    // place and put the sound into the secret file, which the next check would notice.
    EXPECT_FALSE(fs::is_symlink(name));
    EXPECT_EQ(read(secret).substr(0, 6), "SECRET") << "the link's target is left alone";
    // Nor is a link read when it is asked for by its name.
    fs::remove(name);
    fs::create_symlink(secret, name);
    EXPECT_NE(app::SpeechCache::read(name, bytes), "");
}

}  // namespace
}  // namespace ts::testing
