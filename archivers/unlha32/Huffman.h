// Canonical Huffman codes of the static LZH methods (-lh4- .. -lh7-).
#pragma once
#include <cstdint>
#include <vector>

#include "BitReader.h"

namespace unlha {

inline constexpr int kMaxCodeBits = 16;

// Decoding table for code lengths 1..16, or a constant symbol that takes no bits.
class HuffmanDecoder {
public:
    explicit HuffmanDecoder(int tableBits) : m_tableBits(tableBits), m_table(std::size_t{1} << tableBits) {}

    void SetConstant(int symbol) {
        m_constant = symbol;
    }
    // False when the lengths do not form a complete prefix code.
    bool Build(const uint8_t *lengths, int count);

    // Next symbol, or -1 for a code that is not in the table.
    int Decode(BitReader &in) {
        if (m_constant >= 0) return m_constant;
        uint32_t bits = in.Peek(kMaxCodeBits);
        uint16_t e = m_table[bits >> (kMaxCodeBits - m_tableBits)];
        if (e != kLong) {
            in.Skip(e & 31);
            return e >> 5;
        }
        for (int len = m_tableBits + 1; len <= kMaxCodeBits; ++len) {
            uint32_t code = bits >> (kMaxCodeBits - len);
            uint32_t index = code - m_first[len];
            if (code >= m_first[len] && index < m_count[len]) {
                in.Skip(len);
                return m_symbols[m_offset[len] + index];
            }
        }
        return -1;
    }

private:
    static constexpr uint16_t kLong = 0xFFFF;
    int m_tableBits;
    int m_constant = -1;
    std::vector<uint16_t> m_table;
    uint32_t m_first[kMaxCodeBits + 2] = {};
    uint32_t m_count[kMaxCodeBits + 2] = {};
    uint32_t m_offset[kMaxCodeBits + 2] = {};
    std::vector<uint16_t> m_symbols;
};

// Length-limited code lengths (package-merge) for the given frequencies; unused symbols get 0.
// With fewer than two used symbols the lengths are all 0.
std::vector<uint8_t> BuildCodeLengths(const std::vector<uint32_t> &freq, int maxBits);
// Canonical codes for the lengths (shorter codes first, ties by symbol).
std::vector<uint16_t> CanonicalCodes(const std::vector<uint8_t> &lengths);

}  // namespace unlha
