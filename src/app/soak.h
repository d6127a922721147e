#pragma once
// toysim soak: random but valid play of a scene, checked after every frame
// (docs/reliability.md). run_soak returns 0 when every check held, 1 when one broke
// (or the scene could not be loaded), 2 for a usage error.
#include <cstdint>
#include <iosfwd>
#include <string>

namespace CLI {
class App;
}

namespace ts::app {

struct SoakOptions {
    std::string scene;
    long long inputs = 10000;
    std::uint64_t seed = 1;
    int fps = 120;
    // Mean number of frames between two inputs; long pauses (up to pause_seconds) come
    // now and then (one input in 50) so that long sequences run to their end.
    int gap_frames = 12;
    int pause_seconds = 10;
    // Chance that an input which loads a scene (a shell control) is made when it is
    // chosen: low, so that a scene is played deep before it is left.
    double load_weight = 0.05;
    // Inputs played in a scene reached by a load before the run starts over in its own
    // scene, as after a relaunch (some scenes have no way back).
    long long away_inputs = 100;
    std::string build;  // build list; default: build.json beside the scene
    // Where a failure's reproducing script goes; default SCENE-STEM.soak-SEED.play in the
    // current folder.
    std::string repro;
    bool quiet = false;  // no summary on success
    // With a folder: `scripts` runs, seeds `seed` on, each written there as the play
    // script of its inputs (SCENE-STEM.SEED.play) with the command that replays it. A run
    // that goes back to its own scene after a load ends there: no input brings that about.
    std::string emit_dir;
    int scripts = 1;
};

int run_soak(const SoakOptions& options, std::ostream& out, std::ostream& err);
void setup_soak(CLI::App& app, int& exit_code, std::ostream& out, std::ostream& err);

}  // namespace ts::app
