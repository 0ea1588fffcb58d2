// Canonical Huffman codes of the encoders: length-limited code lengths and the codes for them.
#pragma once
#include <cstdint>
#include <vector>

namespace lzh {

inline constexpr int kMaxCodeBits = 16;

// Length-limited code lengths (package-merge) for the given frequencies; unused symbols get 0.
// With fewer than two used symbols the lengths are all 0.
std::vector<uint8_t> BuildCodeLengths(const std::vector<uint32_t> &freq, int maxBits);
// Canonical codes for the lengths (shorter codes first, ties by symbol).
std::vector<uint16_t> CanonicalCodes(const std::vector<uint8_t> &lengths);

}  // namespace lzh
