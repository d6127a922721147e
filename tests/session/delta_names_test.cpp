// The page reads the engine's names from web/js/names.js: the file is what the engine
// generates, every name the page's modules take from it is one the engine writes, and no
// module reads a member of the state by a name of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "session/delta_names.h"
#include "session/session.h"

namespace ts::testing {
namespace {

namespace fs = std::filesystem;

fs::path web_js() {
    const char* dir = std::getenv("TOYSIM_SOURCE_DIR");
    return fs::path(dir ? dir : TOYSIM_SOURCE_DIR) / "web" / "js";
}

std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(PageNames, TheModuleIsWhatTheEngineGeneratesAndThePageUsesOnlyItsNames) {
    EXPECT_EQ(read(web_js() / "names.js"), session::page_names_module())
        << "regenerate it: build/default/toysim_page_names > web/js/names.js";

    std::set<std::string> delta, inputs;
#define TS_DELTA_NAME(id) delta.insert(#id);
    TS_DELTA_NAMES(TS_DELTA_NAME)
#undef TS_DELTA_NAME
    for (auto n : session::kInputKindNames) inputs.insert(std::string(n));
    const std::regex use(R"(\b(N|INPUT)\.([A-Za-z_]\w*))");
    int uses = 0;
    for (const auto& f : fs::directory_iterator(web_js())) {
        if (f.path().extension() != ".js" || f.path().filename() == "names.js") continue;
        const std::string text = read(f.path());
        for (std::sregex_iterator it(text.begin(), text.end(), use), end; it != end; ++it, ++uses) {
            const auto& names = (*it)[1] == "N" ? delta : inputs;
            EXPECT_TRUE(names.count((*it)[2])) << f.path().filename() << " uses " << it->str() << ", which the engine does not write";
        }
    }
    EXPECT_GT(uses, 0);
}

// A member of a session's state (a delta, an object's state, its sound or particles) is
// read as `x[N.sprite]`, never `x.sprite`, `x?.sprite`, `'sprite' in x` or `x['sprite']`,
// so that the page follows when the engine renames one. The state is held in `st` (an
// object's state), `o` (an object's delta) and `d` (a frame's delta), and in any variable
// taken from it (`model.get(path)`, `x[N.sound]`).
TEST(PageNames, NoModuleReadsAMemberOfTheStateByAName) {
    std::set<std::string> delta;
#define TS_DELTA_NAME(id) delta.insert(#id);
    TS_DELTA_NAMES(TS_DELTA_NAME)
#undef TS_DELTA_NAME
    const std::regex taken(R"((?:const|let)\s+(\w+)\s*=\s*(?:this\.)?(?:\w+\.)*?(?:model\??\.get\([^()]*\)|\w+\??\.?\[N\.\w+\])(?:\??\.?\[N\.\w+\])*\s*(?:\|\|\s*\{\}\s*)?[;,])");
    const std::regex quoted(R"('(\w+)'\s+in\s+[\w$]|\[\s*'(\w+)'\s*\])");
    int modules = 0;
    for (const auto& f : fs::directory_iterator(web_js())) {
        if (f.path().extension() != ".js" || f.path().filename() == "names.js") continue;
        ++modules;
        const std::string text = read(f.path());
        std::set<std::string> holders{"st", "o", "d"};
        for (std::sregex_iterator it(text.begin(), text.end(), taken), end; it != end; ++it) holders.insert((*it)[1]);
        for (const auto& h : holders) {
            const std::regex member("\\b" + h + R"(\s*\??\.\s*([A-Za-z_$][\w$]*))");
            for (std::sregex_iterator it(text.begin(), text.end(), member), end; it != end; ++it) {
                EXPECT_FALSE(delta.count((*it)[1])) << f.path().filename() << " reads " << it->str() << ": write " << h << "[N."
                                                    << (*it)[1] << "]";
            }
        }
        for (std::sregex_iterator it(text.begin(), text.end(), quoted), end; it != end; ++it) {
            const std::string name = (*it)[1].matched ? (*it)[1].str() : (*it)[2].str();
            EXPECT_FALSE(delta.count(name)) << f.path().filename() << " names the member " << name << " itself: " << it->str();
        }
    }
    EXPECT_GT(modules, 8);
}

}  // namespace
}  // namespace ts::testing
