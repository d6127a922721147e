// Prints std::to_chars and std::from_chars of doubles, for the same run in both builds:
// the browser build's <charconv> fill-in (src/web/include/charconv) must print what the
// native library prints. play_equivalence.mjs compares the two outputs.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>

namespace {

const char* name(std::errc ec) {
    if (ec == std::errc()) return "ok";
    if (ec == std::errc::invalid_argument) return "invalid";
    if (ec == std::errc::result_out_of_range) return "range";
    return "other";
}

void write(double v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    double back = 0;
    auto f = std::from_chars(buf, r.ptr, back);
    std::printf("%.*s %s\n", static_cast<int>(r.ptr - buf), buf, f.ec == std::errc() && back == v ? "" : "does not read back");
}

}  // namespace

int main() {
    for (double v : {0.0, -0.0, 1.0, 0.1, 1.0 / 3, 1e-5, 1.5e-7, 123456789012345678.0, 1e21, 1e22, 5e-324, 2.2250738585072014e-308,
                     1.7976931348623157e308, 0.30000000000000004, 5.066666666666666, 100.0, 1e16, 12345.678})
        write(v);
    std::mt19937_64 rng(42);
    for (int i = 0; i < 100000; ++i) {
        const std::uint64_t bits = rng();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        if (v == v && v - v == 0) write(v);
        write(static_cast<double>(rng() % 1000000) / 120.0);  // game times
        write(static_cast<float>(static_cast<double>(rng() % 1000) / 7.0));  // float arguments
    }
    for (const char* w : {"1.5", "-2", "+1", " 1", "0x10", "1e", "1e+", "1e+5x", ".5", "5.", "-.e3", "inf", "-INFINITY", "infin", "nan",
                          "nan(12)", "NaN(", "1e400", "-1e400", "1e-400", "4e-320", "abc", "12abc", "00012", "", "-"}) {
        double v = 7;
        auto r = std::from_chars(w, w + std::strlen(w), v);
        std::printf("\"%s\" %s %ld %.17g\n", w, name(r.ec), static_cast<long>(r.ptr - w), v);
    }
    return 0;
}
