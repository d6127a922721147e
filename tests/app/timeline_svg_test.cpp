// toysim play --format svg: a lane per target, marks shaped and labelled by kind, whole
// seconds, inputs across the lanes; texts from the scene are escaped.
#include <regex>
#include <sstream>

#include "app/timeline_svg.h"

#include "app_support.h"

namespace ts::testing {
namespace {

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
    EXPECT_EQ(svg.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\"", 0), 0u);
    EXPECT_NE(svg.find("</svg>"), std::string::npos);
    for (const char* lane : {">Canvas/Lamp<", ">Canvas/Ping<", ">(application)<"}) EXPECT_NE(svg.find(lane), std::string::npos) << lane;
    EXPECT_NE(svg.find(">Glow &amp; &quot;Blink&quot;<"), std::string::npos);  // the state, escaped
    EXPECT_NE(svg.find(">Ping &lt;1&gt;<"), std::string::npos);                 // the clip
    for (const char* s : {">0 s<", ">1 s<", ">2 s<", ">3 s<", ">4 s<"}) EXPECT_NE(svg.find(s), std::string::npos) << s;
    const std::regex input_line("stroke-dasharray=\"5 3\"/>\\n<text[^>]*>click Go<");
    EXPECT_EQ(std::distance(std::sregex_iterator(svg.begin(), svg.end(), input_line), std::sregex_iterator()), 2);
    EXPECT_EQ(svg.find("<Blink"), std::string::npos);
    EXPECT_EQ(svg.find("\"Blink\"<"), std::string::npos);
}

}  // namespace
}  // namespace ts::testing

namespace ts::testing {
namespace {

TEST(TimelinePicture, ALongSessionKeepsItsLatestMarksAndTheInputsAmongThem) {
    app::TimelineSvg picture(3);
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

}  // namespace
}  // namespace ts::testing
