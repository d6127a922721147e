// The page reads the engine's names from web/js/names.js: the file is what the engine
// generates, and every name the page's modules take from it is one the engine writes.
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

}  // namespace
}  // namespace ts::testing
