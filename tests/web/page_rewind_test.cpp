// Watching a page's session again: any frame of the current scene shows as a fresh play
// stopped at that frame; going on from there drops the inputs after it, and the session
// made so is the one a script with that tail replaced makes; a recording plays again as
// it was played; a recording that does not read is refused with what is wrong.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "platform/binder.h"
#include "platform/json_value.h"
#include "web/page_session.h"

namespace ts::testing {
namespace {

namespace fs = std::filesystem;
using In = web::PageSession::Input;

std::string scenes_dir() {
    const char* dir = std::getenv("TOYSIM_SOURCE_DIR");
    return (fs::path(dir ? dir : TOYSIM_SOURCE_DIR) / "scenes").string();
}

// Menu, the Torvane scene, the gadget caught, transformed and a punch, by frame.
using Inputs = std::multimap<std::int64_t, session::Input>;
const Inputs kRoad = {
    {2, {In::Click, "Canvas/targetObject/CloseNews"}},     {10, {In::Click, "Canvas/TorvaneButton"}},
    {100, {In::Click, "Canvas/CharacterPanel/CharacterTorvane"}}, {180, {In::Click, "Canvas/Torvane/TorvaneHenshinButton"}},
    {260, {In::Click, "Canvas/Torvane/TorvaneHenshinButton"}},    {400, {In::Click, "Canvas/ORVA/PunchButton"}},
};

// The lines of a recording that are inputs.
std::vector<std::string> input_lines(const std::string& recording) {
    std::vector<std::string> out;
    std::istringstream in(recording);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') out.push_back(line);
    return out;
}

class PageRewindTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!ComponentRegistry::find("NewsManager")) GTEST_SKIP() << "the game components are not built in";
    }
    void TearDown() override {
        for (const auto& f : files_) fs::remove(f);
    }
    std::string settings_file() {
        files_.push_back((fs::temp_directory_path() / ("toysim-rewind-" + std::to_string(::getpid()) + "-" + std::to_string(files_.size()) + ".json")).string());
        fs::remove(files_.back());
        return files_.back();
    }
    web::PageOptions options() {
        web::PageOptions o;
        o.build_file = (fs::path(scenes_dir()) / "build.json").string();
        o.settings_file = settings_file();
        o.seed = 7;
        return o;
    }
    std::unique_ptr<web::PageSession> open() {
        auto s = std::make_unique<web::PageSession>(options());
        EXPECT_EQ(s->open(), "");
        return s;
    }
    // Runs frames up to and including `last`, each input given before the frame it goes in.
    static void run_to(web::PageSession& s, std::int64_t last, const Inputs& inputs = {}) {
        while (s.engine().frames_run() == 0 || s.engine().frame() < last) {
            const std::int64_t f = s.engine().frames_run();
            for (auto [it, end] = inputs.equal_range(f); it != end; ++it) {
                // An advertisement may cover the screen: the person closes it first.
                (void)s.input(In::AdClose);
                EXPECT_EQ(s.input(it->second.kind, it->second.path, it->second.value), "") << it->second.path << " at frame " << f;
            }
            s.step();
        }
    }
    // The whole state a seek from nothing gives.
    static Value seek_whole(web::PageSession& s, std::int64_t frame) {
        s.seek_afresh();
        auto v = parse_json(s.seek(frame));
        EXPECT_TRUE(v);
        return v ? *v : Value();
    }
    static Value snapshot_state(const web::PageSession& s) { return *parse_json(s.snapshot())->find("state"); }
    std::vector<std::string> files_;
};

TEST_F(PageRewindTest, AnyFrameOfTheSceneShowsAsAFreshPlayStoppedThere) {
    auto s = open();
    run_to(*s, 700, kRoad);
    auto range = parse_json(s->rewind_range());
    ASSERT_TRUE(range);
    const std::int64_t first = range->find("first")->as_int(), last = range->find("last")->as_int();
    EXPECT_EQ(last, 700);
    EXPECT_GE(first, 10);  // the Torvane scene's load
    EXPECT_LT(first, 100);
    EXPECT_EQ(range->find("marks")->as_list().size(), 5u);  // the advertisement's close too
    EXPECT_GT(range->find("bytes")->as_int(), 0);

    for (std::int64_t frame : {first, first + 1, std::int64_t{100}, std::int64_t{101}, std::int64_t{181}, std::int64_t{333}, std::int64_t{400}, last}) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        const Value rewound = seek_whole(*s, frame);
        auto fresh = open();
        run_to(*fresh, frame, kRoad);
        const Value played = snapshot_state(*fresh);
        EXPECT_EQ(rewound.find("frame")->as_int(), frame);
        EXPECT_EQ(rewound.find("time")->as_number(), played.find("time")->as_number());
        EXPECT_EQ(*rewound.find("objects"), *played.find("objects"));
        EXPECT_EQ(*rewound.find("ad"), *played.find("ad"));
    }
    // From one frame to another only what differs is drawn again.
    s->seek_afresh();
    (void)s->seek(181);
    auto next = parse_json(s->seek(182));
    EXPECT_LT(next->find("objects")->as_map().size(), 20u);
}

TEST_F(PageRewindTest, GoingOnFromAMomentReplacesTheTailAndAnUndoableSessionStaysAsItWas) {
    auto s = open();
    run_to(*s, 700, kRoad);
    const std::string before = s->recording();

    std::string why;
    auto going_on = s->continue_from(300, settings_file(), why);
    ASSERT_TRUE(going_on) << why;
    EXPECT_EQ(going_on->engine().frame(), 300);
    EXPECT_EQ(*snapshot_state(*going_on).find("objects"), *seek_whole(*s, 300).find("objects"));
    EXPECT_EQ(going_on->replaying(), 0u);
    // The punch at frame 400 is dropped; the session left is untouched.
    std::vector<std::string> kept = input_lines(before);
    ASSERT_EQ(kept.size(), 8u) << before;  // 6 clicks, the scene line and the advertisement's close
    kept.pop_back();
    EXPECT_EQ(input_lines(going_on->recording()), kept);
    EXPECT_EQ(s->recording(), before);

    // A new touch then: the session a script with the tail replaced makes.
    Inputs replaced(kRoad.begin(), kRoad.find(400));
    replaced.insert({301, {In::Click, "Canvas/ORVA/PunchButton"}});
    run_to(*going_on, 500, {{301, {In::Click, "Canvas/ORVA/PunchButton"}}});
    auto script = open();
    run_to(*script, 500, replaced);
    EXPECT_EQ(input_lines(going_on->recording()), input_lines(script->recording()));
    EXPECT_EQ(going_on->timeline_jsonl(), script->timeline_jsonl());
    EXPECT_EQ(*snapshot_state(*going_on).find("objects"), *snapshot_state(*script).find("objects"));

    // Only frames of the current scene's kept time can be gone on from.
    EXPECT_FALSE(s->continue_from(5, settings_file(), why));
    EXPECT_EQ(why, "frame 5 is not in the scene's time kept (frames " + std::to_string(parse_json(s->rewind_range())->find("first")->as_int()) + " to 700)");
}

TEST_F(PageRewindTest, ARecordingPlaysAgainAsItWasPlayed) {
    auto s = open();
    run_to(*s, 700, kRoad);
    std::string why;
    auto again = web::PageSession::play_recording(s->recording(), options(), why);
    ASSERT_TRUE(again) << why;
    EXPECT_EQ(again->replaying(), 7u);  // the close of the advertisement too
    run_to(*again, 50);
    EXPECT_EQ(again->input(In::Click, "Canvas/Torvane/TorvaneHenshinButton"), "a recorded session is playing; its inputs come first");
    run_to(*again, 700);
    EXPECT_EQ(again->replaying(), 0u);
    EXPECT_EQ(again->timeline_jsonl(), s->timeline_jsonl());
    EXPECT_EQ(input_lines(again->recording()), input_lines(s->recording()));
    EXPECT_EQ(again->input(In::Click, "Canvas/ORVA/PunchButton"), "");

    // Stopped while it plays, the rest is dropped and the page's own touches go in.
    auto stopped = web::PageSession::play_recording(s->recording(), options(), why);
    ASSERT_TRUE(stopped) << why;
    run_to(*stopped, 150);
    stopped->stop_replay();
    EXPECT_EQ(stopped->input(In::Click, "Canvas/Torvane/TorvaneHenshinButton"), "");
    run_to(*stopped, 700);
    EXPECT_EQ(input_lines(stopped->recording()).size(), 5u);  // the news closed, Torvane, its load, the choice, the touch
}

// A drag is recorded as the value it gave the slider; played again, the drag that gives
// the very same value is found, whatever the slider's range.
TEST_F(PageRewindTest, ADragPlaysAgainAtItsVeryValue) {
    auto s = open();
    Inputs drags = {{2, {In::Click, "Canvas/targetObject/CloseNews"}}, {10, {In::Click, "Canvas/WidgetsButton"}}};
    const double positions[] = {0.123, 1.0 / 3, 0.7777, 0.999, 0};
    std::int64_t f = 40;
    for (double p : positions) drags.insert({f += 7, {In::Drag, "Canvas/Utilities/ScaleSlider", p}});
    run_to(*s, 120, drags);
    std::vector<std::string> lines = input_lines(s->recording());
    ASSERT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.find("SetValue") != std::string::npos; }), 5)
        << s->recording();
    std::string why;
    auto again = web::PageSession::play_recording(s->recording(), options(), why);
    ASSERT_TRUE(again) << why;
    run_to(*again, 120);
    EXPECT_EQ(input_lines(again->recording()), lines);
    EXPECT_EQ(again->timeline_jsonl(), s->timeline_jsonl());
}

TEST_F(PageRewindTest, ARecordingThatDoesNotReadIsRefusedWithWhatIsWrong) {
    auto s = open();
    run_to(*s, 30, {{2, {In::Click, "Canvas/targetObject/CloseNews"}}});
    const std::string good = s->recording();
    const std::string head = good.substr(0, good.find("\n0.") + 1);
    struct Case {
        std::string text, why;
    };
    const Case cases[] = {
        {"", "this is not a session's recording: it has no \"# Replay: toysim play SCENE ...\" line"},
        {"\x1f\x8b\x08 garbage", "this is not a session's recording: it has no \"# Replay: toysim play SCENE ...\" line"},
        {"# Replay: toysim play \"scenes/nowhere.json\" --fps 60\n", "the session starts with scenes/nowhere.json, a scene this site does not have"},
        {"# Replay: toysim play \"scenes/menu.json\" --fps sixty\n", "1: --fps is a whole number from 1 to 1000, got sixty"},
        {head + "0.5 click \"Canvas/Nowhere\"\n", "4: no object at Canvas/Nowhere"},
        {head + "0.5 click \"Canvas/TorvaneButton\"\n0.25 click \"Canvas/TorvaneButton\"\n", "5: time 0.25 comes before the time of an earlier line (0.5)"},
        {head + "1 scene \"Elsewhere\"\n", "4: no scene named Elsewhere in the build list"},
        {head + "1 call \"AdServiceSettings.ClickShownAd\"\n", "4: a page gives touches, drags, the network and the advertisement's close, not a call of AdServiceSettings.ClickShownAd"},
        {head + "1 click \"Canvas/TorvaneButton\"\n2 scene \"Torvane\"\n3 call \"Slider@Canvas/Nowhere.SetValue\" 0.5\n", "6: no object at Canvas/Nowhere"},
        {std::string(session::kRecordingLimit + 1, '#'), "the recording is longer than 8 MiB"},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_FALSE(web::PageSession::play_recording(c.text, options(), why)) << c.text;
        EXPECT_EQ(why, c.why) << c.text.substr(0, 300);
    }
    std::string why;
    EXPECT_TRUE(web::PageSession::play_recording(good, options(), why)) << why;
}

}  // namespace
}  // namespace ts::testing
