// The length of the common run of two strings, shared by the match finders.
#pragma once
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lzh {

// Length of the common run of a and b, from len up to limit.
inline uint32_t CommonRun(const uint8_t *a, const uint8_t *b, uint32_t len, uint32_t limit) {
    if (len + 8 <= limit) {
        uint64_t x, y;
        std::memcpy(&x, a + len, 8);
        std::memcpy(&y, b + len, 8);
        if (uint64_t d = x ^ y) return len + static_cast<uint32_t>(__builtin_ctzll(d) >> 3);
        len += 8;
    }
#if defined(__SSE2__)
    while (len + 16 <= limit) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a + len));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + len));
        if (const uint32_t ne = ~static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y))) & 0xFFFF)
            return len + static_cast<uint32_t>(__builtin_ctz(ne));
        len += 16;
    }
#endif
    while (len + 8 <= limit) {
        uint64_t x, y;
        std::memcpy(&x, a + len, 8);
        std::memcpy(&y, b + len, 8);
        if (uint64_t d = x ^ y) return len + static_cast<uint32_t>(__builtin_ctzll(d) >> 3);
        len += 8;
    }
    while (len < limit && a[len] == b[len]) ++len;
    return len;
}

// The bytes CommonRunPadded may read past limit.
constexpr uint32_t kRunPad = 32;

// CommonRun for strings that stay readable kRunPad bytes past limit: whole blocks of 16 and then
// 32 bytes are compared, so that a run reaching limit may come out longer (up to limit + 31).
inline uint32_t CommonRunPadded(const uint8_t *a, const uint8_t *b, uint32_t len, uint32_t limit) {
#if defined(__SSE2__)
    auto equal = [&](uint32_t at) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a + at));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + at));
        return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y)));
    };
    if (const uint32_t ne = ~equal(len) & 0xFFFF) return len + __builtin_ctz(ne);
    for (len += 16; len < limit; len += 32)
        if (const uint32_t ne = ~(equal(len) | equal(len + 16) << 16)) return len + __builtin_ctz(ne);
    return len;
#else
    return CommonRun(a, b, len, limit);
#endif
}

}  // namespace lzh
