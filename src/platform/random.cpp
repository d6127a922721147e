/*
 * Maps raw 64-bit draws to an int in 0..n-1 or a float from a to b, both ends included.
 */
#include "platform/random.h"

namespace ts {

int Random::range(int n) {
    if (n <= 0) return 0;
    // Rejection keeps the result unbiased for every n.
    const std::uint64_t un = static_cast<std::uint64_t>(n);
    // A multiple of un: for 10, UINT64_MAX % 10 is 5, so the top six draws are rejected.
    const std::uint64_t limit = UINT64_MAX - (UINT64_MAX % un);
    std::uint64_t x;
    do x = next_bits();
    while (x >= limit);
    return static_cast<int>(x % un);
}

float Random::range(float a, float b) {
    // Written negated so that a NaN bound also returns a.
    if (!(b > a)) return a;
    const std::uint64_t span = std::uint64_t{kSteps} + 1;
    const std::uint64_t limit = UINT64_MAX - (UINT64_MAX % span);
    std::uint64_t x;
    do x = next_bits();
    while (x >= limit);
    const std::uint32_t k = static_cast<std::uint32_t>(x % span);
    // The last step returns b itself, free of rounding.
    if (k == kSteps) return b;
    const double t = static_cast<double>(k) / kSteps;
    const float r = static_cast<float>(a + (static_cast<double>(b) - a) * t);
    return r > b ? b : r;
}

}  // namespace ts
