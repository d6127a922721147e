// The session-script reader's work grows with its lines, not with their square: a long
// recorded session (a scene line every few touches) is checked in one pass, and each
// scene it names is built once.
#include "allocation_count.h"
#include "session/session_script.h"
#include "app_support.h"
#include "platform/engine.h"
#include "platform/scene_loader.h"

namespace ts::testing {
namespace {

TEST(SessionScriptReader, ItsWorkGrowsWithTheLinesNotWithTheirSquare) {
    TempDir dir;
    const char* scene = R"({"objects": [{"name": "Canvas", "children": [{"name": "Go", "components": [{"Image": {}}, {"Button": {}}]}]}]})";
    dir.write("a.json", scene);
    dir.write("b.json", scene);
    BuildListResult build = load_build_list(dir.write("build.json", R"({"scenes": [{"index": 0, "name": "A", "file": "a.json"},
                                                                                  {"index": 1, "name": "B", "file": "b.json"}]})"));
    ASSERT_TRUE(build.ok());
    Engine engine;
    SceneLoadResult first = build_scene_from_file(engine, dir.path("a.json"), "A");
    ASSERT_TRUE(first.ok());

    // Bytes allocated while reading a script of `pairs` scene lines, each followed by a touch.
    auto allocated = [&](int pairs, bool& ok) {
        std::string text;
        for (int i = 0; i < pairs; ++i)
            text += std::to_string(i) + " scene " + (i % 2 ? "A" : "B") + "\n" + std::to_string(i) + " click Canvas/Go\n";
        text += std::to_string(pairs) + " click Canvas/Nowhere\n";
#if TOYSIM_COUNT_ALLOCATIONS
        const std::size_t before = allocated_bytes();
#endif
        session::SessionScriptResult r = session::parse_session_script(text, "s.play", *first.scene, &build.list);
        ok = r.errors.size() == 1 && r.errors[0] == "s.play:" + std::to_string(2 * pairs + 1) + ": no object at Canvas/Nowhere";
        EXPECT_TRUE(ok) << (r.errors.empty() ? "no error" : r.errors[0]);
#if TOYSIM_COUNT_ALLOCATIONS
        return allocated_bytes() - before;
#else
        return std::size_t{0};
#endif
    };
    bool ok = false;
    [[maybe_unused]] const std::size_t small = allocated(2000, ok);
    [[maybe_unused]] const std::size_t large = allocated(16000, ok);
    EXPECT_TRUE(ok);
#if TOYSIM_COUNT_ALLOCATIONS
    // Eight times the lines: about eight times the bytes (7.6 measured), about 500 a line;
    // padding each segment from line 1 and building its scene again took 57 KB a line.
    EXPECT_LT(large, 10 * small) << small << " bytes for 4,000 lines, " << large << " for 32,000";
    EXPECT_LT(large / 32000, 4096u) << "bytes a line";
#endif
}

}  // namespace
}  // namespace ts::testing
