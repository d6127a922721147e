// A drag from the page reaches a slider only while it is active in the hierarchy, as a
// click does; a refused drag moves nothing and is not in the recording.
#include <fstream>
#include <sstream>

#include "serve_support.h"

namespace ts::testing {
namespace {

const char* kScene = R"({
  "assets": {"clips": [{"name": "Beep", "sound": "tone", "frequency": 880, "length": 0.2}]},
  "objects": [{"name": "Canvas", "children": [
    {"name": "Go", "components": [{"Image": {}}, {"Button": {"onClick": [{"target": "Canvas/Beep", "call": "Play"}]}}]},
    {"name": "Beep", "components": [{"SoundSource": {"clip": "Beep"}}]},
    {"name": "Shown", "components": [{"Slider": {"maxValue": 10}}]},
    {"name": "Hidden", "shown": false, "components": [{"Slider": {"maxValue": 10}}]},
    {"name": "Closed", "shown": false, "children": [{"name": "Inner", "components": [{"Slider": {"maxValue": 10}}]}]}
  ]}]
})";

class ServeDrag : public Served {};

TEST_F(ServeDrag, OnlyAnActiveSliderFollowsADrag) {
    app::ServeOptions o;
    o.record = dir.path("session.play");
    serve({{"main.json", kScene}, {"build.json", R"({"scenes": [{"index": 0, "name": "Main", "file": "main.json"}]})"}}, o);
    for (const char* path : {"Canvas/Hidden", "Canvas/Closed/Inner", "Canvas/Shown"}) {
        auto r = touch(std::string(R"({"kind": "drag", "path": ")") + path + R"(", "value": 0.5})");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 202) << path;  // accepted, like a click on a hidden button
    }
    // Touches reach the engine in arrival order: once the click sounds, the drags are done.
    ASSERT_EQ(touch(R"({"kind": "click", "path": "Canvas/Go"})")->status, 202);
    ASSERT_TRUE(wait_effect([](const Effect& e) { return e.kind == EffectKind::SoundPlay; }));
    session->stop();
    EXPECT_EQ(count("slider", "Canvas/Shown"), 1u);
    EXPECT_EQ(count("slider"), 1u);

    std::ifstream in(dir.path("session.play"));
    std::string line, recorded;
    while (std::getline(in, line))
        if (!line.empty() && line[0] != '#') recorded += line.substr(line.find(' ') + 1) + "\n";
    EXPECT_EQ(recorded, "call \"Slider@Canvas/Shown.SetValue\" 5\nclick \"Canvas/Go\"\n");
}

}  // namespace
}  // namespace ts::testing
