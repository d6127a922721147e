#pragma once
// A session's recording read back, so that a page plays it again: the recordings that
// `toysim serve --record` and the page write (docs/serve-api.md, Recording). Its
// "# Replay: toysim play SCENE ... --fps N --seed S" line says how it starts, the page's
// "# where FILE holds the settings ..." line the settings it started with; its lines are
// checked as `toysim play` checks them, against the scenes of the build list, and become
// the inputs a page gives.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "session/session.h"

namespace ts::session {

struct RecordedSession {
    std::string start;  // the scene it starts with: a name of the build list
    std::uint64_t seed = 0;
    int fps = 60;
    std::string settings = "{}";  // the settings it started with, a JSON object
    std::vector<TimedInput> inputs;  // at their times from the start
};

// Recordings longer than this are not read.
inline constexpr std::size_t kRecordingLimit = std::size_t{8} << 20;

// "" with `out` filled, or what is wrong: "LINE: ..." for a line of the text.
std::string read_recording(std::string_view text, const BuildList& build, RecordedSession& out);

}  // namespace ts::session
