// Engines on different threads share nothing: the served engine next to a scratch
// engine (check, soak, a test) is the common case. Run under ThreadSanitizer, this test
// also shows that no memory is shared between them.
#include <thread>

#include "app_support.h"

namespace ts::testing {
namespace {

app::PlayOptions menu_run(const std::string& script) {
    app::PlayOptions o;
    o.scene = source_dir() + "/scenes/menu.json";
    o.script = script;
    o.format = "jsonl";
    return o;
}

TEST(EnginesOnThreads, TwoEnginesPlayAtOnceExactlyAsEachPlaysAlone) {
    // Both runs keep a manager across loads; the second also loads a scene whose
    // copy of the manager removes itself.
    TempDir dir;
    const std::string there_and_back =
        dir.write("there_and_back.play", "1.0 click WidgetsButton\n1.01 scene \"Widgets\"\n1.4 click MenuButton\n1.41 scene \"Menu\"\n2 click CloseNews\n");
    const app::PlayOptions runs[] = {menu_run(source_dir() + "/scenes/menu.play"), menu_run(there_and_back)};
    std::vector<Outcome> alone;
    for (const auto& r : runs) alone.push_back(play(r));
    for (const auto& a : alone) ASSERT_EQ(a.code, 0) << a.err;

    std::vector<Outcome> together(2);
    {
        std::jthread first([&] { together[0] = play(runs[0]); });
        std::jthread second([&] { together[1] = play(runs[1]); });
    }
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(together[i].code, 0) << together[i].err;
        EXPECT_EQ(together[i].out, alone[i].out) << "run " << i;
    }
}

}  // namespace
}  // namespace ts::testing
