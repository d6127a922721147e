#pragma once
// Application services: target frame rate, quit, network reachability.
#include <functional>

namespace ts {

enum class Reachability { NotReachable, ViaCarrierData, ViaLocalArea };

class Application {
public:
    int target_frame_rate() const { return target_frame_rate_; }
    bool quit_requested() const { return quit_; }
    Reachability reachability() const { return reachability_; }
    void set_reachability(Reachability r) { reachability_ = r; }

    // Set through the engine, which records them.
    void set_target_frame_rate_value(int fps) { target_frame_rate_ = fps; }
    void set_quit() { quit_ = true; }

private:
    int target_frame_rate_ = -1;  // platform default until a component sets one
    bool quit_ = false;
    Reachability reachability_ = Reachability::ViaLocalArea;
};

}  // namespace ts
