// toysim play --format svg: a lane per target, marks shaped and labelled by kind, whole
// seconds, inputs across the lanes; texts from the scene are escaped.
#include <regex>
#include <sstream>

#include "session/timeline_svg.h"

#include "app_support.h"

namespace ts::testing {
namespace {

// One click on Go reaches two targets, an animation state and a sound. Their names hold <, >, &
// and quotes, so each label drawn from them needs escaping.
const char* kScene = R"({
  "assets": {"clips": [{"name": "Ping <1>", "sound": "tone", "length": 0.3}]},
  "objects": [{"name": "Canvas", "children": [
    {"name": "Go", "components": [{"Image": {}}, {"Button": {"onClick": [
      {"target": "Canvas/Lamp", "call": "Play", "arg": "Glow & \"Blink\""},
      {"target": "Canvas/Ping", "call": "Play"}]}}]},
    {"name": "Lamp", "components": [{"AnimationPlayer": {"states": ["Default", "Glow & \"Blink\""]}}]},
    {"name": "Ping", "components": [{"SoundSource": {"clip": "Ping <1>"}}]}
  ]}]
})";

TEST(TimelinePicture, LanesMarksSecondsAndInputs) {
    TempDir dir;
    app::PlayOptions o;
    o.scene = dir.write("s.json", kScene);
    o.script = dir.write("s.play", "0.5 click Canvas/Go\n2.25 click Canvas/Go\n");
    o.format = "svg";
    Outcome r = play(o);
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string& svg = r.out;
    // rfind with position 0 can match only at the start, so this checks that nothing comes before
    // the svg tag.
    EXPECT_EQ(svg.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\"", 0), 0u);
    EXPECT_NE(svg.find("</svg>"), std::string::npos);
    // The > and < around each name make it the whole text of an element, so a longer path or a
    // tooltip does not count.
    for (const char* lane : {">Canvas/Lamp<", ">Canvas/Ping<", ">(application)<"}) EXPECT_NE(svg.find(lane), std::string::npos) << lane;
    EXPECT_NE(svg.find(">Glow &amp; &quot;Blink&quot;<"), std::string::npos);  // the state, escaped
    EXPECT_NE(svg.find(">Ping &lt;1&gt;<"), std::string::npos);                 // the clip
    for (const char* s : {">0 s<", ">1 s<", ">2 s<", ">3 s<", ">4 s<"}) EXPECT_NE(svg.find(s), std::string::npos) << s;
    // Matches the end of a dashed line followed directly by its label, which shows only the last
    // part of the path: Canvas/Go becomes "click Go".
    const std::regex input_line("stroke-dasharray=\"5 3\"/>\\n<text[^>]*>click Go<");
    // Two matches, one for each click in the script.
    EXPECT_EQ(std::distance(std::sregex_iterator(svg.begin(), svg.end(), input_line), std::sregex_iterator()), 2);
    EXPECT_EQ(svg.find("<Blink"), std::string::npos);
    EXPECT_EQ(svg.find("\"Blink\"<"), std::string::npos);
}

}  // namespace
}  // namespace ts::testing

namespace ts::testing {
namespace {

// With a limit of 3, the effects at 0 to 4 s leave those at 2, 3 and 4. The input at 0.5 is older
// than the first kept mark and goes with the dropped ones; the one at 4.5 stays. Inputs do not
// count as marks, and the second labels start at 2.
TEST(TimelinePicture, ALongSessionKeepsItsLatestMarksAndTheInputsAmongThem) {
    session::TimelineSvg picture(3);
    picture.input(0.5, "click", "Canvas/Early");
    for (int i = 0; i < 5; ++i) picture.effect(Effect{i * 1.0, i, 0, EffectKind::Show, "Canvas/A", {}});
    picture.input(4.5, "click", "Canvas/Late");
    EXPECT_EQ(picture.marks(), 3u);
    std::ostringstream out;
    picture.write(out, "t");
    EXPECT_EQ(out.str().find("click Early"), std::string::npos);
    EXPECT_NE(out.str().find("click Late"), std::string::npos);
    EXPECT_NE(out.str().find(">2 s<"), std::string::npos);
    EXPECT_EQ(out.str().find(">1 s<"), std::string::npos);
}

// Its texts are kept once each; past the bound it keeps only those of the marks and inputs
// it still holds, however many texts a session goes through.
TEST(TimelinePicture, ItsTextsStayBoundedWhateverASessionWrites) {
    session::TimelineSvg picture(10);
    const std::size_t bound = session::TimelineSvg::kTextsPerItem * 10 + session::TimelineSvg::kTextsBeyond;
    for (int i = 0; i < 20000; ++i) {
        // Each effect brings a text never seen before, while the targets repeat among three, so
        // without pruning the kept texts would grow with the session.
        picture.effect(Effect{i / 120.0, i, 0, EffectKind::Text, "Canvas/Label" + std::to_string(i % 3), payload::Text{"n" + std::to_string(i)}});
        if (i % 7 == 0) picture.input(i / 120.0, "click", "Canvas/Button" + std::to_string(i));
        // Checked after every item, so the bound must hold during the session and not only once it
        // ends.
        ASSERT_LE(picture.kept_texts(), bound);
    }
    EXPECT_EQ(picture.marks(), 10u);
    std::ostringstream out;
    picture.write(out, "t");
    EXPECT_NE(out.str().find("n19999"), std::string::npos);
    // 19992 is the last multiple of 7 below 20000, and it lies among the ten kept marks, 19990 to
    // 19999.
    EXPECT_NE(out.str().find("click Button19992"), std::string::npos);
    // The newest text that must be gone, one before the oldest kept mark.
    EXPECT_EQ(out.str().find("“n19989”"), std::string::npos);
}

}  // namespace
}  // namespace ts::testing

namespace ts::testing {
namespace {

std::string drawn(const session::TimelineSvg& picture, session::TimelineView view) {
    std::ostringstream out;
    picture.write(out, "t", 0, view);
    return out.str();
}

// Reads the width from the svg tag itself. If there is none, the empty match makes std::stod
// throw, which fails the test.
double svg_width(const std::string& svg) {
    std::smatch m;
    std::regex_search(svg, m, std::regex("<svg[^>]* width=\"([0-9.]+)\""));
    return std::stod(m[1]);
}

TEST(TimelinePicture, TheCurrentScenesPartFromItsLatestLoadFittedToAWidth) {
    // Limited to 6 marks: the second scene's load falls out of the kept part, and the
    // scene's start is still known.
    for (const std::size_t limit : {std::size_t{0}, std::size_t{6}}) {
        SCOPED_TRACE(limit);
        session::TimelineSvg picture(limit);
        auto load = [&](double t, const char* scene) { picture.effect(Effect{t, 0, 0, EffectKind::SceneLoad, "", payload::SceneLoad{scene}}); };
        load(0, "Menu");
        picture.effect(Effect{0.5, 0, 0, EffectKind::Show, "Canvas/MenuOnly", {}});
        // Recorded before the load at the same time, 1.0, so the order of the calls and not the
        // clock decides which scene it belongs to.
        picture.input(1.0, "click", "Canvas/Go");
        load(1.0, "Gadget");
        picture.input(2.0, "click", "Canvas/Horn");
        for (int i = 0; i < 5; ++i) picture.effect(Effect{2.0 + i * 0.5, 0, 0, EffectKind::Anim, "Canvas/Gadget/Horn", payload::Anim{"Horn Up"}});
        // Leaves a gap of 6 s after the mark at 4 s, so the scene's marks crowd at its start.
        picture.effect(Effect{10.0, 0, 0, EffectKind::Anim, "Canvas/Gadget/Horn", payload::Anim{"Horn Up"}});

        // The first member of the view picks the current scene alone, the second the width to fit;
        // 0 leaves it unfitted.
        const std::string scene = drawn(picture, {true, 0});
        EXPECT_EQ(scene.find("MenuOnly"), std::string::npos);
        EXPECT_EQ(scene.find("click Go"), std::string::npos) << "the input that loaded it belongs to the scene before";
        EXPECT_NE(scene.find("click Horn"), std::string::npos);
        EXPECT_NE(scene.find(">Canvas/Gadget/Horn<"), std::string::npos);
        const std::string all = drawn(picture, {false, 0});
        EXPECT_EQ(all.find("MenuOnly") != std::string::npos, limit == 0) << "the whole session, as far as it is kept";

        // Fitted: as wide as asked, its labels left to the tooltips when marks crowd.
        const std::string narrow = drawn(picture, {true, 360});
        EXPECT_LE(svg_width(narrow), 360.0);
        EXPECT_EQ(narrow.find("rotate(-25"), std::string::npos);
        // A mark that loses its label keeps time, kind, target and state in its tooltip; this is
        // the second of the five, at 2.0 + 1 * 0.5.
        EXPECT_NE(narrow.find("<title>2.500 s anim Canvas/Gadget/Horn Horn Up</title>"), std::string::npos);
        // The same marks with room to spread: the slanted labels return, so leaving them out
        // depends on crowding and not on fitting as such.
        const std::string wide = drawn(picture, {true, 2000});
        EXPECT_NE(wide.find("rotate(-25"), std::string::npos);
        EXPECT_GT(svg_width(all), 600.0);
    }
}

}  // namespace
}  // namespace ts::testing
