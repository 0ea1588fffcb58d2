#include "LzhBlockWriter.h"

#include <algorithm>
#include <cstdint>

#include "LzhHuffmanCode.h"
#include "LzhLog2.h"

namespace lzh {
namespace {

constexpr int kNC = kLiteralLengthCodes, kNT = 19, kTBit = 5, kCBit = 9;
constexpr std::size_t kSplitUnit = 512;  // block boundaries fall on multiples of this many tokens

// Code lengths of at most maxBits that always form a full code of at least two symbols: a block
// with one symbol gets a second, unused one of the same length instead of the zero-bit form, which
// not every reader accepts. Empty when maxBits cannot hold every symbol used.
std::vector<uint8_t> CodeLengths(const std::vector<uint32_t> &freq, int maxBits) {
    int used = 0, single = 0;
    for (std::size_t i = 0; i < freq.size(); ++i)
        if (freq[i]) {
            ++used;
            single = static_cast<int>(i);
        }
    if (used > (1 << maxBits)) return {};
    if (used >= 2) return BuildCodeLengths(freq, maxBits);
    std::vector<uint8_t> len(freq.size(), 0);
    len[single] = 1;
    len[single == 0 ? 1 : 0] = 1;
    return len;
}

// Writes blocks, each with the code lengths that make it smallest: the longest code allowed for
// each of the three codes is chosen by the bits of the whole block.
class BlockWriter {
public:
    BlockWriter(BitWriter &out, int np, int pbit) : m_out(out), m_np(np), m_pbit(pbit) {}

    // One block of at most 65535 tokens.
    void Write(const Token *tokens, std::size_t count) {
        std::vector<uint32_t> cFreq(kNC, 0), pFreq(m_np, 0);
        for (std::size_t k = 0; k < count; ++k) {
            const Token &t = tokens[k];
            ++cFreq[t.symbol];
            if (t.symbol >= 256) ++pFreq[BitLength(t.position)];
        }
        // The literal/length code with its code-length code.
        std::vector<uint8_t> cLen, tLen;
        std::vector<Item> items;
        std::size_t best = SIZE_MAX;
        int longest = 17;  // a limit at or above the longest code of the last try changes nothing
        for (int maxBits : {16, 15, 14, 13, 12, 11, 10, 9}) {
            if (maxBits >= longest) continue;
            std::vector<uint8_t> len = CodeLengths(cFreq, maxBits), t;
            if (len.empty()) break;
            longest = *std::max_element(len.begin(), len.end());
            std::vector<Item> its;
            std::size_t bits = LengthItems(len, its, t);
            for (int i = 0; i < kNC; ++i) bits += std::size_t{cFreq[i]} * len[i];
            if (bits < best) {
                best = bits;
                cLen.swap(len);
                tLen.swap(t);
                items.swap(its);
            }
        }
        std::vector<uint8_t> pLen;
        best = SIZE_MAX;
        longest = 17;
        for (int maxBits : {16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4}) {
            if (maxBits >= longest) continue;
            std::vector<uint8_t> len = CodeLengths(pFreq, maxBits);
            if (len.empty()) break;
            longest = *std::max_element(len.begin(), len.end());
            std::size_t bits = PtLenBits(len, m_pbit, -1);
            for (int j = 0; j < m_np; ++j) bits += std::size_t{pFreq[j]} * len[j];
            if (bits < best) {
                best = bits;
                pLen.swap(len);
            }
        }
        m_out.Put(16, static_cast<uint32_t>(count));
        WritePtLen(tLen, kTBit, 3);
        const std::vector<uint16_t> tCode = CanonicalCodes(tLen);
        m_out.Put(kCBit, static_cast<uint32_t>(UsedLength(cLen)));
        for (const Item &it : items) {
            m_out.Put(tLen[it.symbol], tCode[it.symbol]);
            m_out.Put(it.extraBits, it.extra);
        }
        WritePtLen(pLen, m_pbit, -1);
        const std::vector<uint16_t> cCode = CanonicalCodes(cLen), pCode = CanonicalCodes(pLen);
        for (std::size_t k = 0; k < count; ++k) {
            const Token &t = tokens[k];
            m_out.Put(cLen[t.symbol], cCode[t.symbol]);
            if (t.symbol >= 256) {
                int j = BitLength(t.position);
                m_out.Put(pLen[j], pCode[j]);
                if (j > 1) m_out.Put(j - 1, t.position);
            }
        }
    }

private:
    // A code-length symbol (0..2 runs of zeros, k + 2 length k) with its extra bits.
    struct Item {
        uint8_t symbol;
        uint8_t extraBits;
        uint16_t extra;
    };

    static int UsedLength(const std::vector<uint8_t> &len) {
        int n = static_cast<int>(len.size());
        while (n > 0 && len[n - 1] == 0) --n;
        return n;
    }

    // Bits of a code-length list written as 3 bits or a unary tail per length.
    static std::size_t PtLenBits(const std::vector<uint8_t> &len, int nbit, int special) {
        const int n = UsedLength(len);
        std::size_t bits = static_cast<std::size_t>(nbit);
        for (int i = 0; i < n; ++i) {
            bits += len[i] <= 6 ? 3 : len[i] - 3;
            if (i + 1 == special) {
                bits += 2;
                while (i + 1 < 6 && i + 1 < n && len[i + 1] == 0) ++i;
            }
        }
        return bits;
    }

    // The literal/length code lengths as code-length symbols, with the code-length code that makes
    // them smallest; returns their bits (the code-length code and the count included).
    static std::size_t LengthItems(const std::vector<uint8_t> &cLen, std::vector<Item> &items,
                                   std::vector<uint8_t> &tLen) {
        const int n = UsedLength(cLen);
        items.clear();
        for (int i = 0; i < n;) {
            if (cLen[i] == 0) {
                int run = 0;
                while (i < n && cLen[i] == 0) ++i, ++run;
                if (run <= 2) {
                    while (run--) items.push_back({0, 0, 0});
                } else if (run <= 18) {
                    items.push_back({1, 4, static_cast<uint16_t>(run - 3)});
                } else if (run == 19) {
                    items.push_back({0, 0, 0});
                    items.push_back({1, 4, 15});
                } else {
                    items.push_back({2, kCBit, static_cast<uint16_t>(run - 20)});
                }
            } else {
                items.push_back({static_cast<uint8_t>(cLen[i] + 2), 0, 0});
                ++i;
            }
        }
        std::vector<uint32_t> tFreq(kNT, 0);
        std::size_t extra = 0;
        for (const Item &it : items) {
            ++tFreq[it.symbol];
            extra += it.extraBits;
        }
        std::size_t best = SIZE_MAX;
        int longest = 17;  // a limit at or above the longest code of the last try changes nothing
        for (int maxBits : {16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5}) {
            if (maxBits >= longest) continue;
            std::vector<uint8_t> len = CodeLengths(tFreq, maxBits);
            if (len.empty()) break;
            longest = *std::max_element(len.begin(), len.end());
            std::size_t bits = PtLenBits(len, kTBit, 3) + kCBit + extra;
            for (int i = 0; i < kNT; ++i) bits += std::size_t{tFreq[i]} * len[i];
            if (bits < best) {
                best = bits;
                tLen.swap(len);
            }
        }
        return best;
    }

    // Code lengths of the code-length alphabet: 0..16 as 3 bits or a unary tail.
    void WritePtLen(const std::vector<uint8_t> &len, int nbit, int special) {
        const int n = UsedLength(len);
        m_out.Put(nbit, static_cast<uint32_t>(n));
        int i = 0;
        while (i < n) {
            int k = len[i++];
            if (k <= 6)
                m_out.Put(3, static_cast<uint32_t>(k));
            else
                m_out.Put(k - 3, (1u << (k - 3)) - 2);
            if (i == special) {
                int z = 0;
                while (i < 6 && i < n && len[i] == 0) ++i, ++z;
                m_out.Put(2, static_cast<uint32_t>(z));
            }
        }
    }

    BitWriter &m_out;
    int m_np, m_pbit;
};

// Block boundaries: a shortest path over cuts every kCoarseUnits units of kSplitUnit tokens, each
// block priced by the entropy of its symbols and an estimate of its code-length header; then each
// cut moved by less than kCoarseUnits units where that prices its two blocks lower. Prices are in
// 1/2048 bits, as integers.
class BlockSplitter {
public:
    // Sizes of the blocks that tokens[0, count) are cut into.
    void Split(const Token *tokens, std::size_t count, std::vector<uint32_t> &sizes) {
        m_count = count;
        const std::size_t units = (count + kSplitUnit - 1) / kSplitUnit;
        CountUnits(tokens, count, units);
        const std::size_t steps = (units + kCoarseUnits - 1) / kCoarseUnits;
        const std::size_t maxSteps = kMaxUnits / kCoarseUnits;
        auto unitOf = [&](std::size_t step) { return std::min(units, step * kCoarseUnits); };
        m_best.assign(steps + 1, INT64_MAX);
        m_from.assign(steps + 1, 0);
        m_best[0] = 0;
        for (std::size_t a = 0; a < steps; ++a) {
            Clear();
            for (std::size_t b = a + 1; b <= steps && b - a <= maxSteps; ++b) {
                const int64_t bits = m_best[a] + Add(unitOf(a), unitOf(b - 1), unitOf(b));
                if (bits < m_best[b]) {
                    m_best[b] = bits;
                    m_from[b] = static_cast<uint32_t>(a);
                }
            }
        }
        std::vector<std::size_t> &cuts = m_cuts;  // in units, from 0 to units
        cuts.clear();
        for (std::size_t b = steps; b > 0; b = m_from[b]) cuts.push_back(unitOf(b));
        cuts.push_back(0);
        std::reverse(cuts.begin(), cuts.end());
        for (std::size_t i = 1; i + 1 < cuts.size(); ++i) {
            const std::size_t from = cuts[i - 1], to = cuts[i + 1], at = cuts[i];
            int64_t bestBits = Bits(from, at) + Bits(at, to);
            for (std::size_t c = std::max(from + 1, at - std::min(at, kCoarseUnits - 1));
                 c < to && c < at + kCoarseUnits; ++c) {
                if (c == at || c - from > kMaxUnits || to - c > kMaxUnits) continue;
                const int64_t bits = Bits(from, c) + Bits(c, to);
                if (bits < bestBits) {
                    bestBits = bits;
                    cuts[i] = c;
                }
            }
        }
        sizes.clear();
        for (std::size_t i = 1; i < cuts.size(); ++i)
            sizes.push_back(static_cast<uint32_t>(std::min(count, cuts[i] * kSplitUnit) - cuts[i - 1] * kSplitUnit));
    }

private:
    static constexpr int kMaxPositions = 17, kSymbols = kNC + kMaxPositions;
    static constexpr int64_t kOne = 2048;  // one bit (f log2 f of a block's counts stays below 2^31)
    // The header estimate: a fixed part, and a part per literal/length and per position code used.
    static constexpr int64_t kHeaderBits = 60 * kOne, kBitsPerCode = 9 * kOne / 2, kBitsPerPosition = 3 * kOne;
    static constexpr std::size_t kCoarseUnits = 2, kMaxUnits = kMaxBlockTokens / kSplitUnit;

    struct Count {
        uint16_t symbol;  // kNC + position class for the position codes
        uint16_t count;
    };

    // An empty block.
    void Clear() {
        std::fill(m_freq.begin(), m_freq.end(), 0);
        m_sum = 0;
        m_matches = 0;
    }

    // Adds units [from, to) to the block of units [first, from); returns its price.
    int64_t Add(std::size_t first, std::size_t from, std::size_t to) {
        const int32_t *g = Table().data();
        uint32_t *freq = m_freq.data();
        // sum: the header part of the symbols used less the sum of f log2 f over them.
        int64_t sum = m_sum;
        for (uint32_t k = m_unitStart[from]; k < m_unitStart[to]; ++k) {
            const Count c = m_counts[k];
            const uint32_t f = freq[c.symbol];
            sum += (f == 0 ? (c.symbol < kNC ? kBitsPerCode : kBitsPerPosition) : 0) - (int64_t{g[f + c.count]} - g[f]);
            freq[c.symbol] = f + c.count;
        }
        m_sum = sum;
        m_matches += m_unitMatches[to] - m_unitMatches[from];
        const std::size_t n = std::min(m_count, to * kSplitUnit) - first * kSplitUnit;
        return int64_t{g[n]} + g[m_matches] + sum + kHeaderBits;
    }

    // The price of the block of units [from, to).
    int64_t Bits(std::size_t from, std::size_t to) {
        Clear();
        return Add(from, from, to);
    }

    // The symbols each unit holds, with their counts, and the matches before each unit.
    void CountUnits(const Token *tokens, std::size_t count, std::size_t units) {
        m_freq.assign(kSymbols, 0);
        m_counts.clear();
        m_unitStart.assign(1, 0);
        m_unitMatches.assign(1, 0);
        for (std::size_t u = 0; u < units; ++u) {
            const std::size_t from = u * kSplitUnit, to = std::min(count, from + kSplitUnit);
            uint32_t matches = 0;
            for (std::size_t k = from; k < to; ++k) {
                const Token &t = tokens[k];
                if (m_freq[t.symbol]++ == 0) m_counts.push_back({t.symbol, 0});
                if (t.symbol >= 256) {
                    const int j = kNC + BitLength(t.position);
                    if (m_freq[j]++ == 0) m_counts.push_back({static_cast<uint16_t>(j), 0});
                    ++matches;
                }
            }
            for (std::size_t k = m_unitStart.back(); k < m_counts.size(); ++k) {
                uint32_t &f = m_freq[m_counts[k].symbol];
                m_counts[k].count = static_cast<uint16_t>(f);
                f = 0;
            }
            m_unitStart.push_back(static_cast<uint32_t>(m_counts.size()));
            m_unitMatches.push_back(m_unitMatches.back() + matches);
        }
    }

    // f log2 f for every count a block can hold.
    static const std::vector<int32_t> &Table() {
        static const std::vector<int32_t> table = [] {
            std::vector<int32_t> t(kMaxBlockTokens + 1, 0);
            for (std::size_t f = 1; f <= kMaxBlockTokens; ++f)
                t[f] = static_cast<int32_t>(
                    RoundNonNegative(static_cast<double>(f) * Log2(static_cast<double>(f)) * kOne));
            return t;
        }();
        return table;
    }

    std::size_t m_count = 0;
    int64_t m_sum = 0;
    uint32_t m_matches = 0;
    std::vector<uint32_t> m_freq, m_from, m_unitStart, m_unitMatches;
    std::vector<Count> m_counts;
    std::vector<std::size_t> m_cuts;
    std::vector<int64_t> m_best;
};

}  // namespace

void SplitBlocks(const Token *tokens, std::size_t count, std::vector<uint32_t> &sizes) {
    BlockSplitter().Split(tokens, count, sizes);
}

void WriteBlocks(BitWriter &out, int np, int pbit, const Token *tokens, const std::vector<uint32_t> &sizes) {
    BlockWriter block(out, np, pbit);
    std::size_t at = 0;
    for (uint32_t n : sizes) {
        block.Write(tokens + at, n);
        at += n;
    }
}

}  // namespace lzh
