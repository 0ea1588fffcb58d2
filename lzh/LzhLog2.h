// Base-2 logarithm for the encoder's bit prices, computed here rather than by the maths library so
// that the shell front does not load that library at start-up.
#pragma once
#include <bit>
#include <cstdint>

namespace lzh {

// log2(x) for a finite x > 0, within a few units in the last place.
inline double Log2(double x) {
    uint64_t bits = std::bit_cast<uint64_t>(x);
    int exponent = static_cast<int>(bits >> 52) - 1023;
    if (exponent == -1023) {  // subnormal
        bits = std::bit_cast<uint64_t>(x * 0x1p52);
        exponent = static_cast<int>(bits >> 52) - 1023 - 52;
    }
    // x = m * 2^exponent with m in [sqrt(1/2), sqrt(2)).
    double m = std::bit_cast<double>((bits & ((uint64_t{1} << 52) - 1)) | uint64_t{1023} << 52);
    if (m > 1.4142135623730951) {
        m *= 0.5;
        ++exponent;
    }
    // ln m = 2 atanh s, s = (m - 1) / (m + 1), |s| < 0.172: the series to s^25 is exact to double.
    const double s = (m - 1) / (m + 1), s2 = s * s;
    double sum = 1.0 / 25;
    for (int k = 23; k >= 1; k -= 2) sum = sum * s2 + 1.0 / k;
    constexpr double kTwoOverLn2 = 2.8853900817779268;  // 2 / ln 2
    return exponent + s * sum * kTwoOverLn2;
}

// round(x) for 0 <= x < 2^62.
inline int64_t RoundNonNegative(double x) { return static_cast<int64_t>(x + 0.5); }

}  // namespace lzh
