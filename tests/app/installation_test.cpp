// Where toysim finds its server program: from where it is itself (/proc/self/exe, else
// the path it was started by), never from the working folder or PATH.
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "app/installation.h"
#include "app_support.h"

namespace ts::testing {
namespace {

namespace fs = std::filesystem;

TEST(Installation, TheProgramIsFoundWhereItIsNeverInTheWorkingFolder) {
    const fs::path here = fs::current_path();
    const char* no_proc = "/no/such/proc/self/exe";
    const struct {
        const char* argv0;
        const char* link;
        fs::path expected;
    } cases[] = {
        {"toysim", "/proc/self/exe", fs::read_symlink("/proc/self/exe")},
        {"/opt/t/bin/toysim", no_proc, "/opt/t/bin/toysim"},
        {"./bin/../bin/toysim", no_proc, here / "bin/toysim"},
        {"toysim", no_proc, {}},  // started from PATH: where from is unknown
        {nullptr, no_proc, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argv0 ? c.argv0 : "(none)");
        EXPECT_EQ(app::program_location(c.argv0, c.link), c.expected);
    }
    EXPECT_EQ(app::server_program_path({}), fs::path());
    EXPECT_EQ(app::server_program_path("/opt/t/bin/toysim"), fs::path("/opt/t/libexec/toysim/toysim-serve"));
}

// A program planted in the working folder under the server's name is not run when
// toysim cannot tell where it is; it says so instead.
TEST(Installation, AnUnknownLocationRunsNothing) {
    TempDir dir;
    const std::string planted = dir.write("toysim-serve", "#!/bin/sh\ntouch \"$0.ran\"\n");
    fs::permissions(planted, fs::perms::owner_all);
    const fs::path was = fs::current_path();
    fs::current_path(dir.path(""));
    const char* argv[] = {"toysim", "serve", nullptr};
    std::ostringstream err;
    const int code = app::run_server_program(argv, app::program_location("toysim", "/no/such/proc/self/exe"), err);
    fs::current_path(was);
    EXPECT_EQ(code, 1);
    EXPECT_NE(err.str().find("cannot tell where this toysim is"), std::string::npos) << err.str();
    EXPECT_FALSE(fs::exists(planted + ".ran"));
}

}  // namespace
}  // namespace ts::testing
