// Decoding tables of canonical Huffman codes: a direct table of the first bits, and a tree of
// left/right nodes for the longer codes.
#pragma once
#include <algorithm>
#include <cstdint>

#include "LzhBitInput.h"

namespace lzh {

// Table entries hold the code length in the low 6 bits and the symbol above, or kTreeMark below
// a tree node for codes longer than the table's index.
inline constexpr unsigned kTreeMark = 63;
inline constexpr int kMaxTableSymbols = 1024;
constexpr uint16_t TableEntry(unsigned symbol, unsigned length) { return static_cast<uint16_t>(symbol << 6 | length); }
constexpr unsigned EntrySymbol(uint16_t e) { return e >> 6u; }
// Six bits: a shift by the entry itself takes them (no mask on the way to the next code).
constexpr unsigned EntryLength(uint16_t e) { return e & 63u; }

// The symbols that have a code, in rising order, and how many codes there are of each length
// (count[0]: symbols without a code).
struct CodedSymbols {
    uint32_t count[17] = {};
    int n = 0;
    uint16_t symbols[kMaxTableSymbols];
};

// Builds table (2^tableBits entries) for nchar (at most kMaxTableSymbols) code lengths of at most
// 16 bits; the tree nodes are taken from left/right starting at index nchar, below treeSize (at
// most 1024). False when the lengths do not form a prefix code (all lengths 0 give a table of
// symbol 0).
bool MakeHuffmanTable(int nchar, const uint8_t *bitlen, int tableBits, uint16_t *table, uint16_t *left, uint16_t *right,
                      int treeSize);
// The same with the coded symbols of bitlen gathered by the caller (lengths of at most 16 bits).
bool MakeHuffmanTable(int nchar, const uint8_t *bitlen, const CodedSymbols &coded, int tableBits, uint16_t *table,
                      uint16_t *left, uint16_t *right, int treeSize);

// A table of up to N symbols.
template <int N, int TableBits>
struct HuffmanTable {
    static constexpr int kTreeSize = 2 * N - 1;
    uint16_t table[1u << TableBits];
    uint16_t left[kTreeSize];
    uint16_t right[kTreeSize];
    uint8_t length[N];
    int symbols = N;

    // From length[0, n).
    bool Build(int n) {
        symbols = n;
        std::fill(left, left + kTreeSize, 0);
        std::fill(right, right + kTreeSize, 0);
        return MakeHuffmanTable(n, length, TableBits, table, left, right, kTreeSize);
    }
    // Every code is symbol c, taking no bits.
    void SetConstant(int n, unsigned c) {
        symbols = n;
        std::fill(length, length + N, 0);
        std::fill(table, table + (1u << TableBits), TableEntry(c, 0));
    }
    // The next symbol, or -1 for a code that is not in the table.
    int Read(BitInput &in) const {
        in.Refill();
        const uint16_t entry = table[in.m_bits >> (64 - TableBits)];
        unsigned c = EntrySymbol(entry);
        if (EntryLength(entry) != kTreeMark) {
            in.Skip(static_cast<int>(EntryLength(entry)));
            return static_cast<int>(c);
        }
        uint64_t mask = uint64_t{1} << (63 - TableBits);
        do {
            if (mask < (uint64_t{1} << 48) || c >= static_cast<unsigned>(kTreeSize)) return -1;
            c = (in.m_bits & mask) ? right[c] : left[c];
            mask >>= 1;
        } while (c >= static_cast<unsigned>(symbols));
        in.Skip(length[c]);
        return static_cast<int>(c);
    }
};

}  // namespace lzh
