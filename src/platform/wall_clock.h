#pragma once
// The wall clock (date and time), as seconds since 1970. Replaceable: headless play
// makes it follow game time, tests set it by hand.
#include <chrono>

namespace ts {

class WallClock {
public:
    virtual ~WallClock() = default;
    virtual double now() const {
        using namespace std::chrono;
        return duration<double>(system_clock::now().time_since_epoch()).count();
    }
};

class ManualClock : public WallClock {
public:
    explicit ManualClock(double start = 1'700'000'000.0) : now_(start) {}
    double now() const override { return now_; }
    void set(double t) { now_ = t; }
    void advance(double s) { now_ += s; }

private:
    double now_;
};

}  // namespace ts
