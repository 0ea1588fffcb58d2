/*
 * Turns Huffman-coded blocks of literals and matches into bytes of an output window. When a block
 * runs out, Run hands its local bit state back to the input and ReadBlock builds three codes in a
 * fixed order: the code-length code, the literal/length code read with it, and the position code,
 * which then overwrites the first. Short codes take one table lookup; longer ones go on bit by bit
 * through the shared left and right arrays. The symbols left in a block are remembered between
 * calls of Run.
 */
#include "LzhBlockDecoder.h"

#include <algorithm>
#include <cstring>

#include "LzhHuffmanTable.h"

namespace lzh {

namespace {
constexpr int NC = 510;  // literals and lengths
constexpr int CBIT = 9;
constexpr int NT = 19;  // code-length codes
constexpr int TBIT = 5;
constexpr int THRESHOLD = 3;
// A full binary tree of NC leaves has NC - 1 inner nodes, so node numbers stay below 1019. A
// number below the symbol count is a leaf.
constexpr int kTreeSize = 2 * NC - 1;
}  // namespace

// The three tables share one set of tree nodes: the code-length tree is no longer needed when the
// position tree replaces it, and the character tree lies above both.
struct BlockDecoder::Tables {
    uint16_t charTable[4096];
    uint16_t ptTable[256];
    uint16_t left[kTreeSize];
    uint16_t right[kTreeSize];
    uint8_t charLen[NC];
    // Serves the code-length code first and the position code later, so positionCodes must not
    // exceed 128.
    uint8_t ptLen[128];
};

BlockDecoder::BlockDecoder(int dictionaryBits, int positionCodes, int positionBits)
    : m_dictionarySize(1u << dictionaryBits), m_np(positionCodes), m_pbit(positionBits), m_tables(new Tables) {
}  // every table is made from the stream before it is read

// Defined here because unique_ptr needs the complete Tables type to delete it.
BlockDecoder::~BlockDecoder() = default;

// Reads up to nn code lengths into ptLen and builds the 8-bit lookup table from them. Once special
// lengths are read, a 2-bit count of zero lengths follows; -1 turns this off, as i never equals
// it.
bool BlockDecoder::ReadPtLen(BitInput &in, int nn, int nbit, int special) {
    auto &t = *m_tables;
    const int n = static_cast<int>(in.Get(nbit));
    // A count of 0 means a code of one symbol: every table entry holds it with length 0, so
    // decoding it consumes no bits.
    if (n == 0) {
        const unsigned c = in.Get(nbit);
        if (c >= static_cast<unsigned>(nn)) return false;
        std::fill(t.ptLen, t.ptLen + nn, 0);
        std::fill(t.ptTable, t.ptTable + 256, TableEntry(c, 0));
        return true;
    }
    if (n > nn) return false;
    int i = 0;
    while (i < n) {
        in.Refill();
        // Lengths 0 to 6 take three bits. Longer ones start with 111 and add one for each further
        // 1 up to a closing 0: 111110 gives 7 + 2 = 9 and uses 9 - 3 = 6 bits.
        int c = static_cast<int>(in.m_bits >> 61);
        if (c == 7) {
            uint64_t mask = 1ull << 60;
            while (in.m_bits & mask) {
                mask >>= 1;
                if (++c > 16) return false;
            }
        }
        const int used = c < 7 ? 3 : c - 3;
        in.m_bits <<= used;
        in.m_count -= used;
        t.ptLen[i++] = static_cast<uint8_t>(c);
        if (i == special) {
            int z = static_cast<int>(in.Get(2));
            if (i + z > nn) return false;
            while (z-- > 0) t.ptLen[i++] = 0;
        }
    }
    while (i < nn) t.ptLen[i++] = 0;
    return MakeHuffmanTable(nn, t.ptLen, 8, t.ptTable, t.left, t.right, kTreeSize);
}

bool BlockDecoder::ReadCLen(BitInput &in) {
    auto &t = *m_tables;
    const int n = static_cast<int>(in.Get(CBIT));
    if (n == 0) {
        const unsigned c = in.Get(CBIT);
        if (c >= static_cast<unsigned>(NC)) return false;
        std::fill(t.charLen, t.charLen + NC, 0);
        std::fill(t.charTable, t.charTable + 4096, TableEntry(c, 0));
        return true;
    }
    if (n > NC) return false;
    // The coded symbols and the count of each length are gathered on the way.
    CodedSymbols coded;
    int i = 0;
    while (i < n) {
        in.Refill();
        const uint16_t entry = t.ptTable[in.m_bits >> 56];
        unsigned c = EntrySymbol(entry);
        // Eight bits did not finish this code, so c is a tree node and the walk goes on from the
        // ninth bit, bit 55, until it reaches a number below NT.
        if (EntryLength(entry) == kTreeMark) {
            uint64_t mask = 1ull << 55;
            do {
                if (!mask || c >= kTreeSize) return false;
                c = (in.m_bits & mask) ? t.right[c] : t.left[c];
                mask >>= 1;
            } while (c >= NT);
        }
        if (c >= NT) return false;
        // ptLen holds the full code length, also for codes finished in the tree; in a one-symbol
        // code it is 0.
        in.m_bits <<= t.ptLen[c];
        in.m_count -= t.ptLen[c];
        if (c <= 2) {
            // Symbol 0 is a single zero, 1 a run of 3 to 18 and 2 a run of 20 to 531, which can
            // exceed the room left and is therefore checked before the memset.
            int zeros = c == 0 ? 1 : c == 1 ? static_cast<int>(in.Get(4)) + 3 : static_cast<int>(in.Get(CBIT)) + 20;
            if (i + zeros > NC) return false;
            std::memset(t.charLen + i, 0, static_cast<std::size_t>(zeros));
            i += zeros;
        } else {
            // c - 2 is at most 16 (NT = 19).
            coded.symbols[coded.n++] = static_cast<uint16_t>(i);
            ++coded.count[c - 2];
            t.charLen[i++] = static_cast<uint8_t>(c - 2);
        }
    }
    std::memset(t.charLen + i, 0, static_cast<std::size_t>(NC - i));
    coded.count[0] = static_cast<uint32_t>(NC - coded.n);
    return MakeHuffmanTable(NC, t.charLen, coded, 12, t.charTable, t.left, t.right, kTreeSize);
}

bool BlockDecoder::ReadBlock(BitInput &in) {
    // A stored size of 0 acts as 65536, because Run subtracts one modulo 65536 before each symbol
    // and asks for a new block only when the count is back at 0.
    m_blockSize = in.Get(16);
    return ReadPtLen(in, NT, TBIT, 3) && ReadCLen(in) && ReadPtLen(in, m_np, m_pbit, -1);
}

// Errors break out of the main loop instead of returning, so that the bit state, block size and
// byte count are still stored at the end.
DecodeStatus BlockDecoder::Run(BitInput &in, Window &w) {
    auto &t = *m_tables;
    const uint32_t dictionarySize = m_dictionarySize;
    const uint32_t dictionaryMask = dictionarySize - 1;
    const unsigned np = static_cast<unsigned>(m_np);
    const uint64_t total = w.Total();
    uint64_t count = w.Count();
    uint64_t nextFlush = w.NextFlush();
    uint64_t runEnd = std::min(total, nextFlush);
    uint8_t *out = w.Cursor();
    uint8_t *safeEnd = w.SafeEnd();
    DecodeStatus status = DecodeStatus::Ok;
    // The bit input lives in locals here, so that stores into the output cannot make the
    // compiler reload it; it is handed back to the input around every call.
    uint64_t bits = in.m_bits;
    int bitCount = in.m_count;
    const uint8_t *inPos = in.m_pos;
    const uint8_t *inEnd = in.m_end;
    auto save = [&] {
        in.m_bits = bits;
        in.m_count = bitCount;
        in.m_pos = inPos;
        in.m_end = inEnd;
    };
    int64_t paddingBits = in.PaddingBits();
    auto load = [&] {
        paddingBits = in.PaddingBits();
        bits = in.m_bits;
        bitCount = in.m_count;
        inPos = in.m_pos;
        inEnd = in.m_end;
    };
    auto consume = [&](unsigned n) {
        bits <<= n;
        bitCount -= static_cast<int>(n);
    };
    uint32_t blockSize = m_blockSize;
    while (count < total) {
        // A symbol that took bits past the packed data ends the stream as damaged.
        if (bitCount < paddingBits) {
            status = DecodeStatus::BadData;
            break;
        }
        // With at least 57 bits held, a 16-bit character code, a 16-bit position code and 25
        // distance bits can be read without another refill.
        if (bitCount <= 56) {
            if (inEnd - inPos >= 8) {
                uint64_t v;
                std::memcpy(&v, inPos, 8);
                // New bytes go in below the bits held, and only whole ones are counted: with 13
                // bits held, 51 >> 3 = 6 bytes are taken and bitCount becomes 61. Stray bits of
                // the seventh byte do no harm, since the next load ORs in the same values.
                bits |= __builtin_bswap64(v) >> bitCount;
                const int bytes = (64 - bitCount) >> 3;
                inPos += bytes;
                bitCount += bytes << 3;
            } else {
                save();
                in.RefillSlow();
                load();
                if (in.Exhausted()) {
                    status = DecodeStatus::BadData;
                    break;
                }
            }
        }
        if (blockSize == 0) {
            save();
            const bool ok = ReadBlock(in);
            in.Refill();
            load();
            blockSize = m_blockSize;
            if (!ok) {
                status = DecodeStatus::BadData;
                break;
            }
        }
        blockSize = (blockSize - 1) & 0xFFFF;

        const uint16_t entry = t.charTable[bits >> 52];
        unsigned c = EntrySymbol(entry);
        if (EntryLength(entry) != kTreeMark) {
            consume(EntryLength(entry));
        } else {
            uint64_t mask = 1ull << 51;
            do {
                // The lookup used 12 bits, which leaves bits 51 to 48 for a code of at most 16. A
                // longer walk or a node number outside the arrays becomes NC, the error value
                // tested below.
                if (mask < (1ull << 48) || c >= kTreeSize) {
                    c = NC;
                    break;
                }
                c = (bits & mask) ? t.right[c] : t.left[c];
                mask >>= 1;
            } while (c >= NC);
            if (c >= NC) {
                status = DecodeStatus::BadData;
                break;
            }
            consume(t.charLen[c]);
        }

        if (c <= 255) {
            *out++ = static_cast<uint8_t>(c);
            ++count;
            // Runs of literals whose codes are in the bit buffer already need no refill (up to the
            // next flush: a code of no bits would run on without consuming any).
            while (bitCount >= 16 && blockSize != 0 && count < runEnd) {
                // A literal's entry is below the first length's (a tree mark has a symbol above).
                const uint16_t next = t.charTable[bits >> 52];
                if (next >= TableEntry(256, 0)) break;
                consume(EntryLength(next));
                blockSize = (blockSize - 1) & 0xFFFF;
                *out++ = static_cast<uint8_t>(EntrySymbol(next));
                ++count;
            }
        } else {
            // Symbol 256 means length 3 and symbol 509 length 256.
            uint32_t length = c - (256 - THRESHOLD);
            const uint16_t pentry = t.ptTable[bits >> 56];
            unsigned j = EntrySymbol(pentry);
            if (EntryLength(pentry) != kTreeMark) {
                consume(EntryLength(pentry));
            } else {
                uint64_t mask = 1ull << 55;
                do {
                    if (mask < (1ull << 48) || j >= kTreeSize) {
                        j = np;
                        break;
                    }
                    j = (bits & mask) ? t.right[j] : t.left[j];
                    mask >>= 1;
                } while (j >= np);
                if (j >= np) {
                    status = DecodeStatus::BadData;
                    break;
                }
                consume(t.ptLen[j]);
            }
            // Position code j: distance 0, or a 1 followed by the j - 1 bits that come next.
            const uint32_t distance = static_cast<uint32_t>((((bits >> 1) | (1ull << 63)) >> 1) >> (63 - j));
            consume(j - (j != 0));
            if (length > total - count) {
                length = static_cast<uint32_t>(total - count);  // a match past the member's end
                w.MarkCutShort();
            }
            // Distance back within the dictionary ring; before the start it holds blanks.
            uint32_t back = (distance + 1) & dictionaryMask;
            // A distance of dictionarySize - 1 is masked to 0 after the addition, but means the
            // farthest byte of the ring.
            if (back == 0) back = dictionarySize;
            uint8_t *d = out;
            if (back > count) {
                // With count = 2, back = 5 and length = 4, the first three bytes are blanks and
                // the fourth is d[-2], the first byte of the output.
                for (uint32_t k = 0; k < length; ++k)
                    d[k] = count + k < back ? ' ' : d[static_cast<std::ptrdiff_t>(k) - back];
            } else if (back >= 16 && d + length + 16 <= safeEnd) {
                // Most matches take one 16-byte copy.
                const uint8_t *src = d - back;
                // Whole chunks may write up to 15 bytes past the match, hence the room required
                // before safeEnd. As back is at least 16, no chunk overlaps its source, and a
                // match longer than back still reads bytes already written.
                std::memcpy(d, src, 16);
                for (uint32_t k = 16; k < length; k += 16) std::memcpy(d + k, src + k, 16);
            } else if (back >= 8 && d + length + 8 <= safeEnd) {
                const uint8_t *src = d - back;
                for (uint32_t k = 0; k < length; k += 8) std::memcpy(d + k, src + k, 8);
            } else if (back == 1) {
                std::memset(d, d[-1], length);
            } else {
                const uint8_t *src = d - back;
                // Byte order matters here: with back = 3 the match reads its own output and
                // repeats a three-byte pattern.
                for (uint32_t k = 0; k < length; ++k) d[k] = src[k];
            }
            out += length;
            count += length;
        }
        // Tested only after a whole symbol, so a match can carry count past nextFlush. The cursor
        // and limits are fetched again because Advance changes the window's state.
        if (count >= nextFlush) {
            if (!w.Advance(count)) {
                status = DecodeStatus::Stopped;
                break;
            }
            out = w.Cursor();
            safeEnd = w.SafeEnd();
            nextFlush = w.NextFlush();
            runEnd = std::min(total, nextFlush);
        }
    }
    // The last symbol does not get back to the test at the top of the loop, so its bits are
    // checked here.
    if (status == DecodeStatus::Ok && bitCount < paddingBits) status = DecodeStatus::BadData;
    save();
    m_blockSize = blockSize;
    w.SetCount(count);
    return status;
}

}  // namespace lzh
