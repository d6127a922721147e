#pragma once
// The one seeded random source of the engine.
#include <cstdint>
#include <functional>
#include <random>

namespace ts {

class Random {
public:
    explicit Random(std::uint64_t seed = 0) : gen_(seed) {}
    virtual ~Random() = default;
    void seed(std::uint64_t s) { gen_.seed(s); }

    // Uniform integer in [0, n); 0 when n <= 0.
    virtual int range(int n);
    // Uniform float in [a, b], both ends reachable (a when b <= a).
    virtual float range(float a, float b);

protected:
    // 2^24 + 1 equally likely steps from a to b: exactly a and exactly b can come up.
    static constexpr std::uint32_t kSteps = 1u << 24;
    virtual std::uint64_t next_bits() { return gen_(); }

private:
    std::mt19937_64 gen_;
};

}  // namespace ts
