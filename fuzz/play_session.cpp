// Fuzz target over toysim play with a whole-session script from standard input, on a
// scene file of its build list: the first byte chooses the options (format, frame rate,
// following the target frame rate, an end time), the rest is the script. Beyond no
// crash: the exit code is 0, or 1 with the reason on standard error.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "app/commands.h"
#include "session_scenes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::SessionScenes& scenes = fuzz::session_scenes();
    const unsigned options = size ? data[0] : 0;
    ts::app::PlayOptions o;
    o.scene = scenes.first;
    o.build = scenes.build;
    o.script = "-";
    o.format = (options & 3) == 1 ? "jsonl" : (options & 3) == 2 ? "svg" : "text";
    o.fps = (options & 4) ? 30 : 120;
    o.follow_frame_rate = (options & 8) != 0;
    o.seed = options >> 4;
    if (options & 16) o.until = 1.5;
    std::istringstream in(size ? std::string(reinterpret_cast<const char*>(data) + 1, size - 1) : std::string());
    std::ostringstream out, err;
    const int code = ts::app::run_play(o, out, err, in);
    if (code != 0 && (code != 1 || err.str().empty())) __builtin_trap();
    return 0;
}
