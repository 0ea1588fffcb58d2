/*
 * Turns code lengths into a decoding table, with a left/right tree behind the slots of longer
 * codes. The first overload counts the lengths and gathers the coded symbols, then hands both to
 * the second, which checks that the lengths fill the code space exactly and places the symbols in
 * rising order. Both arrays must outlast the call, as a marked slot only names a node in them.
 */
#include "LzhHuffmanTable.h"

#include <cstring>

namespace lzh {

bool MakeHuffmanTable(int nchar, const uint8_t *bitlen, int tableBits, uint16_t *table, uint16_t *left, uint16_t *right,
                      int treeSize) {
    if (nchar < 0 || nchar > kMaxTableSymbols) return false;
    uint8_t longest = 0;
    for (int i = 0; i < nchar; ++i) longest = bitlen[i] > longest ? bitlen[i] : longest;
    // Must come before the counting: a longer length would index past the 17 counters.
    if (longest > 16) return false;
    // Counted in four parts, so that runs of one length (most often 0) do not wait on one counter;
    // the symbols with a code are gathered in order on the way.
    uint32_t part[4][17] = {};
    CodedSymbols coded;
    int i = 0;
    for (; i + 4 <= nchar; i += 4) {
        for (int k = 0; k < 4; ++k) {
            ++part[k][bitlen[i + k]];
            // Stored without a branch: n moves on only for a coded symbol, so the next store
            // overwrites an uncoded one.
            coded.symbols[coded.n] = static_cast<uint16_t>(i + k);
            coded.n += bitlen[i + k] != 0;
        }
    }
    for (; i < nchar; ++i) {
        ++part[0][bitlen[i]];
        coded.symbols[coded.n] = static_cast<uint16_t>(i);
        coded.n += bitlen[i] != 0;
    }
    for (int n = 0; n <= 16; ++n) coded.count[n] = part[0][n] + part[1][n] + part[2][n] + part[3][n];
    return MakeHuffmanTable(nchar, bitlen, coded, tableBits, table, left, right, treeSize);
}

bool MakeHuffmanTable(int nchar, const uint8_t *bitlen, const CodedSymbols &coded, int tableBits, uint16_t *table,
                      uint16_t *left, uint16_t *right, int treeSize) {
    // A table entry has ten bits for a symbol or node number, hence the limit of 1024 on both.
    if (nchar < 0 || nchar > kMaxTableSymbols || treeSize > kMaxTableSymbols) return false;
    const uint32_t *count = coded.count;
    const int ncoded = coded.n;
    uint32_t weight[17], start[18];
    start[1] = 0;
    // Starts are in units of a 16-bit code space: lengths 1, 2, 2 give 0, 32768, 49152 and end at
    // 65536. Any other total than 65536 is too many or too few codes.
    for (int n = 1; n <= 16; ++n) start[n + 1] = start[n] + (count[n] << (16 - n));
    const bool empty = ncoded == 0;
    if (start[17] != (1u << 16) && !empty) return false;

    const int jutbits = 16 - tableBits;
    // Short lengths change to table indices: with 8 table bits a 3-bit code fills 32 entries.
    // Longer ones keep 16-bit units.
    for (int n = 1; n <= tableBits; ++n) {
        start[n] >>= jutbits;
        weight[n] = 1u << (tableBits - n);
    }
    for (int n = tableBits + 1; n <= 16; ++n) weight[n] = 1u << (16 - n);

    const uint32_t tableSize = 1u << tableBits;
    const uint32_t shortEnd = empty ? 0 : start[tableBits + 1] >> jutbits;
    // The slots of long codes must start at 0, which below means that no node has been made yet.
    if (shortEnd < tableSize) std::memset(table + shortEnd, 0, (tableSize - shortEnd) * sizeof *table);

    int avail = nchar;
    // Picks the first code bit after the table index; shifting k left brings each further bit
    // under it.
    const uint32_t mask = 1u << (15 - tableBits);
    for (int at = 0; at < ncoded; ++at) {
        const int ch = coded.symbols[at];
        const int len = bitlen[ch];
        const uint32_t nextcode = start[len] + weight[len];
        if (len <= tableBits) {
            if (nextcode > tableSize) return false;
            const uint16_t entry = TableEntry(static_cast<unsigned>(ch), static_cast<unsigned>(len));
            for (uint32_t k = start[len]; k < nextcode; ++k) table[k] = entry;
        } else {
            uint32_t k = start[len];
            if ((k >> jutbits) >= tableSize) return false;
            uint16_t &slot = table[k >> jutbits];
            if (slot == 0) {
                if (avail >= treeSize) return false;
                right[avail] = left[avail] = 0;
                slot = TableEntry(static_cast<unsigned>(avail++), kTreeMark);
            }
            if (EntryLength(slot) != kTreeMark) return false;
            uint16_t *p = (k & mask) ? &right[EntrySymbol(slot)] : &left[EntrySymbol(slot)];
            k <<= 1;
            for (int n = len - tableBits - 1; n > 0; --n) {
                if (*p == 0) {
                    if (avail >= treeSize) return false;
                    // Nodes are numbered from nchar up, so a reader knows a symbol by its smaller
                    // number.
                    right[avail] = left[avail] = 0;
                    *p = static_cast<uint16_t>(avail++);
                }
                if (*p >= treeSize) return false;
                p = (k & mask) ? &right[*p] : &left[*p];
                k <<= 1;
            }
            *p = static_cast<uint16_t>(ch);
        }
        // The next symbol of this length takes the following code.
        start[len] = nextcode;
    }
    return true;
}

}  // namespace lzh
