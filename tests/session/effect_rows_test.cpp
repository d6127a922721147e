// The timeline's rows: what the state fold says changed nothing, and repeats within a
// frame, are counted on one row, and the stream hears of the counting at a bounded rate.
#include "session/effect_rows.h"

#include <gtest/gtest.h>

#include "session/state_snapshot.h"

namespace ts::testing {
namespace {

using session::EffectRows;
using session::StateSnapshot;

struct Maker {
    std::uint64_t seq = 0;
    Effect operator()(std::int64_t frame, EffectKind kind, std::string target, ValueMap payload = {}) {
        Effect e;
        e.frame = frame;
        e.time = static_cast<double>(frame) / 120;
        e.sequence = ++seq;
        e.kind = kind;
        e.target = std::move(target);
        e.payload = payload_from_values(kind, payload);
        return e;
    }
};

TEST(StateFold, SaysWhetherAnEffectChangedWhatThePageShows) {
    struct Case {
        EffectKind kind;
        const char* target;
        ValueMap payload;
        bool changed;
    };
    const Case cases[] = {
        {EffectKind::Hide, "Canvas/Net", {}, true},
        {EffectKind::Hide, "Canvas/Net", {}, false},  // already hidden
        {EffectKind::Show, "Canvas/Net", {}, true},
        {EffectKind::Text, "Canvas/Label", {{"text", "x 1"}}, true},
        {EffectKind::Text, "Canvas/Label", {{"text", "x 1"}}, false},
        {EffectKind::ButtonEnabled, "Canvas/Go", {{"enabled", false}}, true},
        {EffectKind::ButtonEnabled, "Canvas/Go", {{"enabled", false}}, false},
        {EffectKind::SoundStop, "Canvas/Voice", {{"clip", "A"}}, true},  // first seen: a source now
        {EffectKind::SoundStop, "Canvas/Voice", {{"clip", "A"}}, false},
        {EffectKind::SoundPlay, "Canvas/Voice", {{"clip", "A"}}, true},
        {EffectKind::SoundPlay, "Canvas/Voice", {{"clip", "A"}}, true},  // plays again from the start
        {EffectKind::SoundStop, "Canvas/Voice", {{"clip", "A"}}, true},
        {EffectKind::Anim, "Canvas/Led", {{"state", "On"}}, true},
        {EffectKind::Anim, "Canvas/Led", {{"state", "On"}}, true},  // restarts its motion
        {EffectKind::Hide, "Canvas/Panel", {}, true},
        {EffectKind::SoundPlay, "Canvas/Panel/Voice", {{"clip", "B"}}, true},  // a clip now, though silent
        {EffectKind::SoundPlay, "Canvas/Panel/Voice", {{"clip", "B"}}, false},
        {EffectKind::LogInfo, "Canvas/Net", {{"message", "m"}}, true},
    };
    StateSnapshot state;
    Maker make;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(name(c.kind)) + " " + c.target + " #" + std::to_string(make.seq + 1));
        EXPECT_EQ(state.apply(make(1, c.kind, c.target, c.payload)), c.changed);
    }
}

TEST(EffectRows, APerFrameCallThatChangesNothingIsOneCountedRowSentOnceASecond) {
    EffectRows rows(300);
    Maker make;
    std::size_t effects = 0, folds = 0;
    std::int64_t last_seq = 0;
    for (std::int64_t f = 0; f < 600; ++f) {  // five seconds at 120 frames a second
        Effect e = make(f, EffectKind::Hide, "Canvas/Offline");
        for (auto& m : rows.add(e, f == 0)) {
            if (std::string(m.event) == "effect") ++effects;
            else ++folds;
            last_seq = static_cast<std::int64_t>(make.seq);
        }
    }
    EXPECT_EQ(effects, 1u);
    EXPECT_EQ(folds, 4u);  // at 1, 2, 3 and 4 s; the rest waits for the next message
    EXPECT_EQ(rows.size(), 1u);
    EXPECT_NE(rows.json().find("\"count\":600"), std::string::npos) << rows.json();

    // A different effect sends the rest of the counting first, then itself: no number is skipped.
    auto out = rows.add(make(600, EffectKind::Show, "Canvas/Offline"), true);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_STREQ(out[0].event, "fold");
    EXPECT_NE(out[0].data.find("\"seq\":600"), std::string::npos) << out[0].data;
    EXPECT_NE(out[0].data.find("\"from\":" + std::to_string(last_seq + 1)), std::string::npos) << out[0].data;
    EXPECT_STREQ(out[1].event, "effect");
}

TEST(EffectRows, RepeatsInOneFrameFoldButChangesInLaterFramesKeepTheirRows) {
    EffectRows rows(3);
    Maker make;
    ValueMap clip{{"clip", "A"}};
    EXPECT_EQ(rows.add(make(1, EffectKind::SoundPlay, "Voice", clip), true).size(), 1u);
    EXPECT_TRUE(rows.add(make(1, EffectKind::SoundPlay, "Voice", clip), true).empty());  // same frame
    EXPECT_EQ(rows.add(make(2, EffectKind::SoundPlay, "Voice", clip), true).size(), 2u);  // the fold, then the row
    EXPECT_EQ(rows.add(make(2, EffectKind::SoundPlay, "Voice", {{"clip", "B"}}), true).size(), 1u);
    EXPECT_EQ(rows.size(), 3u);
    rows.add(make(3, EffectKind::Text, "Label", {{"text", "x"}}), true);
    EXPECT_EQ(rows.size(), 3u);  // the bound: the oldest row goes
    EXPECT_EQ(rows.json().find("\"count\":2"), std::string::npos);
}

// The rows keep each text once: texts that no row holds any more go once the table is at
// its bound, so a session of ever new texts keeps its latest rows in bounded room.
TEST(EffectRows, TheTextsOfRowsThatWentAreLetGoAtTheBound) {
    EffectRows rows(3);
    Maker make;
    const std::size_t bound = EffectRows::kTextsPerRow * 3 + EffectRows::kTextsBeyond;
    for (int i = 0; i < 5000; ++i) {
        rows.add(make(i, EffectKind::Text, "Label", {{"text", "n" + std::to_string(i)}}), true);
        ASSERT_LE(rows.kept_texts(), bound);
    }
    const std::string json = rows.json();
    for (const char* kept : {"n4997", "n4998", "n4999"}) EXPECT_NE(json.find(kept), std::string::npos) << json;
    EXPECT_EQ(json.find("n4996"), std::string::npos);
}

}  // namespace
}  // namespace ts::testing
