// Canonical Huffman codes of the encoders: length-limited code lengths and the codes for them.
#pragma once
#include <cstdint>
#include <vector>

namespace lzh {

inline constexpr int kMaxCodeBits = 16;

// Length-limited code lengths (package-merge) of one set of frequencies, for every limit up to the
// one it is made for: the lists of packages are built once, and each limit only reads them.
class PackageMerge {
public:
    PackageMerge(const std::vector<uint32_t> &freq, int maxBits);
    // The code lengths of at most maxBits (at most the limit made for, and 2^maxBits at least the
    // symbols used); unused symbols get 0, and with fewer than two used symbols all are 0.
    std::vector<uint8_t> Lengths(int maxBits) const;

private:
    std::size_t m_symbols;
    std::vector<uint32_t> m_used;  // the used symbols by rising frequency, ties by symbol
    // List 0 holds the used symbols; list j > 0 the same merged with the packages of pairs of list
    // j - 1 (a symbol ahead of a package of the same weight). m_ahead[j * used + t]: the symbols
    // ahead of package t in list j; m_packages[j]: the packages of list j.
    std::vector<uint32_t> m_ahead;
    std::vector<uint32_t> m_packages;
};

// Canonical codes for the lengths (shorter codes first, ties by symbol).
std::vector<uint16_t> CanonicalCodes(const std::vector<uint8_t> &lengths);

}  // namespace lzh
