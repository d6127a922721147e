// Services: random bounds, the settings store on disk, the advertising substitute.
#include <gtest/gtest-spi.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/scene_fixture.h"

namespace ts {
namespace {

// Feeds chosen raw bits to the real mapping.
class FixedBits : public Random {
public:
    explicit FixedBits(std::vector<std::uint64_t> bits) : bits_(std::move(bits)) {}

protected:
    // Starts again from the first value once all are used, so a fourth draw from three values
    // gives the first again. The vector must not be empty, since % 0 is undefined.
    std::uint64_t next_bits() override { return bits_[i_++ % bits_.size()]; }

private:
    std::vector<std::uint64_t> bits_;
    std::size_t i_ = 0;
};

TEST(RandomTest, FloatRangeReachesBothEndsAndIntegerRangeStaysBelowN) {
    constexpr std::uint64_t steps = (1u << 24) + 1;
    // The raw values are chosen for known results: 0 maps to the low end, steps - 1 = 16777216 to
    // the high end, and steps / 2 = 8388608, exactly half of that, to 2 + 3 * 0.5 = 3.5.
    FixedBits r({0, steps - 1, steps / 2});
    EXPECT_EQ(r.range(2.0f, 5.0f), 2.0f);
    EXPECT_EQ(r.range(2.0f, 5.0f), 5.0f);
    EXPECT_NEAR(r.range(2.0f, 5.0f), 3.5f, 1e-5);
    EXPECT_EQ(r.range(0.0f, 0.0f), 0.0f);

    Random seeded(42);
    int seen[5] = {};
    for (int i = 0; i < 5000; ++i) {
        int k = seeded.range(5);
        // ASSERT rather than EXPECT, because k is used as an index into seen just below.
        ASSERT_GE(k, 0);
        ASSERT_LT(k, 5);
        ++seen[k];
    }
    // 5000 draws over 5 values average 1000 each, so 800 leaves room for chance. The fixed seed
    // makes the counts repeat from run to run.
    for (int k : seen) EXPECT_GT(k, 800);
    EXPECT_EQ(seeded.range(0), 0);
}

TEST(RandomTest, SameSeedSameSequence) {
    Random a(7), b(7);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(a.range(1000), b.range(1000));
}

class SettingsTest : public ::testing::Test {
protected:
    // The process id keeps test processes that run at the same time out of each other's folder.
    // Clearing it first drops whatever an earlier process with the same id left behind.
    SettingsTest() : dir(std::filesystem::temp_directory_path() / ("toysim-settings-" + std::to_string(::getpid()))) {
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        path = (dir / "settings.json").string();
    }
    ~SettingsTest() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
    std::string path;
};

TEST_F(SettingsTest, RoundTripAcrossStoresAndDefaultsForAbsentKeys) {
    {
        SettingsStore s(path);
        EXPECT_EQ(s.load(), std::nullopt);  // no file yet: defaults, no warning
        EXPECT_EQ(s.get_string("GameVersion"), "");
        EXPECT_EQ(s.get_int("IsClosed"), 0);
        EXPECT_TRUE(s.set_string("GameVersion", "1.0"));
        EXPECT_TRUE(s.set_int("IsClosed", 1));
    }
    // The first store is gone by now, so these values can only have come from the file.
    SettingsStore again(path);
    EXPECT_EQ(again.load(), std::nullopt);
    EXPECT_EQ(again.get_string("GameVersion"), "1.0");
    EXPECT_EQ(again.get_int("IsClosed"), 1);
    EXPECT_EQ(again.get_int("GameVersion", -1), -1);  // a text is not an integer
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

TEST_F(SettingsTest, CorruptFileGivesDefaultsAndAWarningAndIsReplacedWhole) {
    for (const char* bad : {"{\"IsClosed\": 1", "", "[1,2]", "\xff\xfe"}) {
        SCOPED_TRACE(bad);
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // a store reads it.
        std::ofstream(path, std::ios::trunc) << bad;
        Engine engine;
        // Attached before the store is installed, so that a warning raised during installation is
        // counted too.
        TraceRecorder rec(engine.trace());
        engine.set_settings(std::make_unique<SettingsStore>(path));
        EXPECT_EQ(engine.settings().get_int("IsClosed", 0), 0);
        ASSERT_EQ(rec.of(EffectKind::LogWarn).size(), 1u);
        EXPECT_TRUE(engine.settings().set_int("IsClosed", 1));
        // A separate store reads the file itself, which shows that the new value replaced the bad
        // content on disk and not just in the engine's memory.
        SettingsStore check(path);
        EXPECT_EQ(check.load(), std::nullopt);
        EXPECT_EQ(check.get_int("IsClosed"), 1);
    }
}

// A write runs at the end of a frame and when the store closes too: nothing in it throws.
TEST_F(SettingsTest, ATextThatIsNotUtf8IsWrittenWithAReplacementNotThrown) {
    SettingsStore s(path);
    s.load();
    EXPECT_TRUE(s.set_string("GameVersion", "1.\xff"));
    SettingsStore check(path);
    EXPECT_EQ(check.load(), std::nullopt);
    EXPECT_EQ(check.get_string("GameVersion"), "1.\xef\xbf\xbd");
}

TEST_F(SettingsTest, AFailedWriteIsReportedAndLeavesTheOldFile) {
    SettingsStore s(path);
    s.load();
    ASSERT_TRUE(s.set_int("IsClosed", 1));
    std::filesystem::remove(path + ".lock");
    // A directory under the lock's name cannot be opened for writing as a lock file. The file left
    // by the first write has to go before the directory can take its place.
    std::filesystem::create_directory(path + ".lock");  // the write cannot be made
    EXPECT_FALSE(s.set_int("IsClosed", 2));
    EXPECT_NE(s.last_error(), "");
    std::filesystem::remove(path + ".lock");
    // Asks the disk through a new store, as s may still hold the 2 it failed to write.
    SettingsStore check(path);
    check.load();
    EXPECT_EQ(check.get_int("IsClosed"), 1);
}

TEST(AdServiceTest, NotificationsArriveInALaterFrameAndNotAfterTheOwnerIsGone) {
    Engine engine;
    TraceRecorder rec(engine.trace());
    engine.ads().configure(AdServiceConfig{{AdOutcome::Kind::Succeed, 0.5, ""}, {AdOutcome::Kind::Fail, 0.2, "no fill"}, {}, -1});
    int inits = 0;
    engine.ads().initialized.connect([&](const AdConfiguration*) { ++inits; });
    engine.ads().initialize("0123abcde", std::nullopt, {AdFormat::Rewarded});
    EXPECT_EQ(inits, 0);  // never inside the request
    engine.run_until(0.49);
    EXPECT_EQ(inits, 0);
    engine.run_until(0.5);
    EXPECT_EQ(inits, 1);
    for (const auto& e : rec.effects())
        EXPECT_EQ(Value(e.values()).to_json().find("0123abcde"), std::string::npos);

    auto& ad = engine.ads().create_interstitial("abcdefgh12345678");
    std::vector<std::string> errors;
    ad.load_failed.connect([&](const AdError& e) { errors.push_back(e.message); });
    ad.load();
    ad.destroy();  // nothing more is raised
    engine.run_for(1);
    EXPECT_TRUE(errors.empty());
}

// The trace is what the code did, whichever store backs the settings.
TEST_F(SettingsTest, EveryWriteIsOnTheTraceWithOrWithoutAFile) {
    struct Case {
        const char* name;
        std::function<void(Engine&)> setup;
    };
    const Case cases[] = {
        {"the default store", [](Engine&) {}},
        {"a store in memory", [](Engine& e) { e.set_settings(std::make_unique<SettingsStore>()); }},
        {"a file", [this](Engine& e) { e.set_settings(std::make_unique<SettingsStore>(path)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Engine engine;
        // Listens before setup swaps the store; filtering by kind then leaves out whatever else
        // setup records.
        TraceRecorder rec(engine.trace());
        c.setup(engine);
        engine.settings().set_string("GameVersion", "1.1");
        engine.settings().set_int("IsClosed", 1);
        const auto sets = rec.of(EffectKind::SettingsSet);
        ASSERT_EQ(sets.size(), 2u);
        EXPECT_EQ(sets[0].text("key"), "GameVersion");
        EXPECT_EQ(sets[0].text("value"), "1.1");
        EXPECT_EQ(sets[1].text("key"), "IsClosed");
        // An integer is recorded as its text, so both setters can be checked alike.
        EXPECT_EQ(sets[1].text("value"), "1");
    }
}

// A sink may add or remove sinks, itself included, while it is told of an effect: one
// added sees the next effect, one removed by an earlier sink is not told of this one.
TEST(TraceTest, SinksMaySubscribeAndUnsubscribeWhileTheyAreCalled) {
    Trace trace;
    std::vector<std::string> seen;
    std::vector<int> added;
    int self = 0, victim = 0;
    const std::string name = "adder";  // read after the subscriptions, from the running sink
    // Sixteen subscriptions are likely to make a growing container move its elements. Reading the
    // captured name afterwards checks that the closure being run has survived that.
    trace.subscribe([&, name](const Effect& e) {
        if (e.kind == EffectKind::Show)
            for (int i = 0; i < 16; ++i)
                added.push_back(trace.subscribe([&seen, i](const Effect& x) { seen.push_back("new" + std::to_string(i) + ":" + std::string(ts::name(x.kind))); }));
        seen.push_back(name + ":" + std::string(ts::name(e.kind)));
    });
    // The ids are captured by reference because they are assigned only after subscribe returns; a
    // copy would hold 0. The captured name is read after the sink has removed itself, so its
    // closure must outlive its own call.
    self = trace.subscribe([&, name = std::string("quitter")](const Effect& e) {
        trace.unsubscribe(self);
        trace.unsubscribe(victim);
        seen.push_back(name + ":" + std::string(ts::name(e.kind)));
    });
    victim = trace.subscribe([&](const Effect& e) { seen.push_back("victim:" + std::string(ts::name(e.kind))); });
    trace.record(EffectKind::Show, "");
    EXPECT_EQ(seen, (std::vector<std::string>{"adder:show", "quitter:show"}));
    seen.clear();
    trace.record(EffectKind::Hide, "");
    // The adder plus its 16 new sinks, in order of subscription; the quitter and the victim are
    // gone. Hide makes the adder add no more.
    ASSERT_EQ(seen.size(), 17u);
    EXPECT_EQ(seen.front(), "adder:hide");
    EXPECT_EQ(seen.back(), "new15:hide");
}

// Text becomes a kind only when it is a kind's whole name; the fixture's helpers that take
// kinds as text fail the test on a misspelt one rather than finding nothing of it.
TEST(EffectKindTest, TextNamesOneKindExactlyOrNone) {
    EXPECT_EQ(name(EffectKind::SoundPlay), "sound.play");
    EXPECT_EQ(find_effect_kind("ad.display_failed"), EffectKind::AdDisplayFailed);
    // Tries a bare prefix, other case, a trailing space, a wildcard and a misspelling, so neither
    // trimming nor partial matching would pass.
    for (const char* text : {"", "sound.", "Show", "show ", "input", "ad.*", "sound.plya"})
        EXPECT_EQ(find_effect_kind(text), std::nullopt) << '"' << text << '"';
    std::ostringstream out;
    out << EffectKind::LogWarn;
    EXPECT_EQ(out.str(), "log.warn");
    // Passes only if the statement raises exactly one non-fatal failure containing this text. The
    // macro does not let the statement use local variables, hence the literal.
    EXPECT_NONFATAL_FAILURE(testing::kind_named("sound.plya"), "no effect kind is named \"sound.plya\"");
}

}  // namespace
}  // namespace ts
