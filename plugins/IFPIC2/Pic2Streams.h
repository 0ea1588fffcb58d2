// The two coded kinds of PIC2 blocks, decoded line by line into pixel values (red, green and
// blue in depth / 3 bits each, red highest) that are handed to a sink.
#pragma once
#include <cstdint>
#include <functional>
#include <span>

namespace pic2 {

struct BlockShape {
    unsigned width = 0, height = 0;  // both at least 1
    unsigned depth = 0;              // 3, 6, ... 24
};

// Takes line y of the block (width values); true asks to stop.
using LineSink = std::function<bool(unsigned y, const uint32_t *values)>;

// The block's data after its header; a plug-in result code (kOk, kBrokenData or kStopped).
int DecodeArithmetic(std::span<const uint8_t> body, const BlockShape &shape, const LineSink &sink);
int DecodeRunLength(std::span<const uint8_t> body, const BlockShape &shape, const LineSink &sink);

// Exchanges the red and green fields of a pixel value with bits per component.
inline uint32_t SwapRedGreen(uint32_t value, unsigned bits) {
    const uint32_t field = (uint32_t(1) << bits) - 1;
    return ((value >> bits & field) << 2 * bits) | ((value >> 2 * bits & field) << bits) | (value & field);
}

}  // namespace pic2
