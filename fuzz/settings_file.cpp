// Fuzz target over settings files: any content loads without a crash, reads of the
// keys the game uses work, and a write replaces the file with one that reads back.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

#include "platform/settings_store.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // On a memory file system when there is one: each write syncs the file.
    static const std::string path = std::string(::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/toysim-fuzz-settings-" +
                                    std::to_string(::getpid()) + ".json";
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
