// Fuzz target over settings files: any content loads without a crash, reads of the
// keys the game uses work, and a write replaces the file with one that reads back.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "platform/settings_store.h"

namespace {

// A folder of the process's own for the file and its lock, removed at exit: in $TMPDIR when
// it is set (the test command's scratch folder), else on a memory file system when there is
// one, as each write syncs the file.
std::string scratch_file() {
    namespace fs = std::filesystem;
    const char* tmp = std::getenv("TMPDIR");
    static const fs::path dir = fs::path(tmp && *tmp ? tmp : ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") /
                                ("toysim-fuzz-settings-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::atexit([] {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    });
    return (dir / "settings.json").string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = scratch_file();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    ts::SettingsStore s(path);
    (void)s.load();
    (void)s.get_string("GameVersion");
    const std::int64_t closed = s.get_int("IsClosed", 0);
    if (!s.set_int("IsClosed", (closed ^ 1))) __builtin_trap();
    ts::SettingsStore again(path);
    if (again.load() || again.get_int("IsClosed", 0) != (closed ^ 1)) __builtin_trap();
    std::remove(path.c_str());
    return 0;
}
