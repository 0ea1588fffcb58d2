#include "LzhBlockWriter.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>

#include "LzhHuffmanCode.h"
#include "LzhLog2.h"

namespace lzh {
namespace {

constexpr int kNC = kLiteralLengthCodes, kNT = 19, kTBit = 5, kCBit = 9;
constexpr int kMaxPositionCodes = 17;   // of a 64 KiB window
constexpr std::size_t kSplitUnit = 64;  // block boundaries fall on multiples of this many tokens
constexpr int kReshapeRounds = 2;       // times the literal/length code lengths are reshaped by their header

// Code lengths that always form a full code of at least two symbols: a block with one symbol gets
// a second, unused one of the same length instead of the zero-bit form, which not every reader
// accepts.
class FullCode {
public:
    explicit FullCode(const std::vector<uint32_t> &freq) : m_merge(freq, kMaxCodeBits), m_symbols(freq.size()) {
        for (std::size_t i = 0; i < freq.size(); ++i)
            if (freq[i]) {
                ++m_used;
                m_single = i;
            }
    }

    // The lengths of at most maxBits; empty when maxBits cannot hold every symbol used.
    std::vector<uint8_t> Lengths(int maxBits) const {
        if (m_used > (std::size_t{1} << maxBits)) return {};
        if (m_used >= 2) return m_merge.Lengths(maxBits);
        std::vector<uint8_t> len(m_symbols, 0);
        len[m_single] = 1;
        len[m_single == 0 ? 1 : 0] = 1;
        return len;
    }

private:
    PackageMerge m_merge;
    std::size_t m_symbols, m_used = 0, m_single = 0;
};

// Bits of the symbols counted in freq, coded with the lengths len.
std::size_t BodyBits(const std::vector<uint32_t> &freq, const std::vector<uint8_t> &len) {
    std::size_t bits = 0;
    for (std::size_t i = 0; i < freq.size(); ++i) bits += std::size_t{freq[i]} * len[i];
    return bits;
}

// Into best, the code lengths for freq whose header(len) and body bits are fewest, the longest code
// allowed lowered from 16 towards minBits while that saves bits; returns those bits (SIZE_MAX: none).
template <typename Header>
std::size_t BestLimitedLengths(const std::vector<uint32_t> &freq, int minBits, Header header,
                               std::vector<uint8_t> &best) {
    const FullCode code(freq);
    std::size_t fewest = SIZE_MAX;
    int longest = 17;  // a limit at or above the longest code of the last try changes nothing
    for (int maxBits = kMaxCodeBits; maxBits >= minBits; --maxBits) {
        if (maxBits >= longest) continue;
        std::vector<uint8_t> len = code.Lengths(maxBits);
        if (len.empty()) break;
        longest = *std::max_element(len.begin(), len.end());
        const std::size_t bits = header(len) + BodyBits(freq, len);
        if (bits >= fewest) break;  // fewer bits allowed only lengthen the block from here
        fewest = bits;
        best.swap(len);
    }
    return fewest;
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
        auto lengthsHeader = [](const std::vector<uint8_t> &len) {
            std::vector<Item> items;
            std::vector<uint8_t> tLen;
            return LengthItems(len, items, tLen);
        };
        std::vector<uint8_t> cLen, tLen;
        std::vector<Item> items;
        std::size_t best = BestLimitedLengths(cFreq, 9, lengthsHeader, cLen);
        LengthItems(cLen, items, tLen);
        for (int round = 0; round < kReshapeRounds; ++round) {
            std::vector<uint8_t> len = Reshaped(cFreq, cLen, tLen);
            if (len.empty()) break;
            const std::size_t bits = lengthsHeader(len) + BodyBits(cFreq, len);
            if (bits >= best) break;
            best = bits;
            cLen.swap(len);
            LengthItems(cLen, items, tLen);
        }
        std::vector<uint8_t> pLen;
        BestLimitedLengths(
            pFreq, 4, [&](const std::vector<uint8_t> &len) { return PtLenBits(len, m_pbit, -1); }, pLen);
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
        // A position's code and the bits below its top bit go out as one code of at most 31 bits.
        struct PositionCode {
            uint32_t code, below;  // the code shifted over the bits below, and their mask
            int length;
        };
        PositionCode positions[kMaxPositionCodes];
        for (int j = 0; j < m_np; ++j) {
            const int below = j > 1 ? j - 1 : 0;
            positions[j] = {uint32_t{pCode[j]} << below, (1u << below) - 1, pLen[j] + below};
        }
        for (std::size_t k = 0; k < count; ++k) {
            const Token &t = tokens[k];
            m_out.Put(cLen[t.symbol], cCode[t.symbol]);
            if (t.symbol >= 256) {
                const PositionCode &p = positions[BitLength(t.position)];
                m_out.Put(p.length, p.code | (t.position & p.below));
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

    // Code lengths of the same symbols with the same Kraft sum where the bits of the symbols and of
    // their lengths (each length priced by the code-length code tLen) are fewer; empty when none
    // are. The symbols keep their order by frequency; a move takes one code of length l + 1 to l
    // and two to l + 2, or the reverse.
    static std::vector<uint8_t> Reshaped(const std::vector<uint32_t> &freq, const std::vector<uint8_t> &len,
                                         const std::vector<uint8_t> &tLen) {
        std::vector<int> order;
        for (int i = 0; i < kNC; ++i)
            if (len[i]) order.push_back(i);
        std::sort(order.begin(), order.end(), [&](int a, int b) {
            return len[a] != len[b] ? len[a] < len[b] : freq[a] != freq[b] ? freq[a] > freq[b] : a < b;
        });
        const int m = static_cast<int>(order.size());
        std::vector<int64_t> sum(m + 1, 0);  // frequencies of order[0, k)
        for (int k = 0; k < m; ++k) sum[k + 1] = sum[k] + freq[order[k]];
        int n[kMaxCodeBits + 3] = {};
        for (int i : order) ++n[len[i]];
        int64_t price[kMaxCodeBits + 3] = {};
        for (int l = 1; l <= kMaxCodeBits; ++l) price[l] = tLen[l + 2] ? tLen[l + 2] : 8;
        bool moved = false;
        for (int step = 0; step < 64; ++step) {
            int start[kMaxCodeBits + 3] = {};  // codes of length l are order[start[l], start[l + 1])
            for (int l = 1; l <= kMaxCodeBits + 1; ++l) start[l + 1] = start[l] + n[l];
            int64_t bestGain = 0;
            int bestL = 0, bestKind = 0;
            for (int l = 1; l + 2 <= kMaxCodeBits; ++l) {
                // The most frequent code of length l + 1 to l, its two least frequent to l + 2.
                if (n[l + 1] >= 3) {
                    const int64_t f = sum[start[l + 1] + 1] - sum[start[l + 1]];
                    const int64_t g = sum[start[l + 2]] - sum[start[l + 2] - 2];
                    const int64_t gain = f - g - price[l] - 2 * price[l + 2] + 3 * price[l + 1];
                    if (gain > bestGain) bestGain = gain, bestL = l, bestKind = 1;
                }
                // The least frequent code of length l and the two most frequent of l + 2 to l + 1.
                if (n[l] >= 1 && n[l + 2] >= 2) {
                    const int64_t f = sum[start[l + 1]] - sum[start[l + 1] - 1];
                    const int64_t g = sum[start[l + 2] + 2] - sum[start[l + 2]];
                    const int64_t gain = g - f + price[l] + 2 * price[l + 2] - 3 * price[l + 1];
                    if (gain > bestGain) bestGain = gain, bestL = l, bestKind = 2;
                }
            }
            if (bestKind == 0) break;
            const int sign = bestKind == 1 ? 1 : -1;
            n[bestL] += sign;
            n[bestL + 1] -= 3 * sign;
            n[bestL + 2] += 2 * sign;
            moved = true;
        }
        if (!moved) return {};
        std::vector<uint8_t> out(len.size(), 0);
        int k = 0;
        for (int l = 1; l <= kMaxCodeBits; ++l)
            for (int c = 0; c < n[l]; ++c) out[order[k++]] = static_cast<uint8_t>(l);
        return out;
    }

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
        return BestLimitedLengths(
            tFreq, 5, [&](const std::vector<uint8_t> &len) { return PtLenBits(len, kTBit, 3) + kCBit + extra; }, tLen);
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
// block cut in two where that prices it lower, and each cut moved to the best place between its
// neighbours (or dropped). Prices are in 1/2048 bits, as integers.
class BlockSplitter {
public:
    // Sizes of the blocks that tokens[0, count) are cut into.
    void Split(const Token *tokens, std::size_t count, std::vector<uint32_t> &sizes) {
        m_count = count;
        CountUnits(tokens, count);
        const std::size_t units = m_fine.start.size() - 1;
        CoarseUnits coarse;
        Coarsen(coarse);
        const std::size_t steps = coarse.start.size() - 1;
        const std::size_t maxSteps = kMaxUnits / kCoarseUnits;
        auto unitOf = [&](std::size_t step) { return std::min(units, step * kCoarseUnits); };
        std::vector<int64_t> best(steps + 1, INT64_MAX);
        std::vector<uint32_t> from(steps + 1, 0);
        best[0] = 0;
        for (std::size_t a = 0; a < steps; ++a) {
            m_block.Clear();
            for (std::size_t b = a + 1; b <= steps && b - a <= maxSteps; ++b) {
                Add(m_block, coarse, b - 1);
                const int64_t bits = best[a] + Price(m_block);
                if (bits < best[b]) {
                    best[b] = bits;
                    from[b] = static_cast<uint32_t>(a);
                }
            }
        }
        coarse = {};
        std::vector<std::size_t> ends;  // of the coarse blocks, in units, from last to first
        for (std::size_t b = steps; b > 0; b = from[b]) ends.push_back(unitOf(b));
        // Each block cut in two while that prices it lower.
        std::vector<std::size_t> cuts(1, 0);
        for (std::size_t i = ends.size(); i-- > 0;) CutDown(cuts.back(), ends[i], cuts);
        // Each cut moved to the best place between its neighbours.
        for (int pass = 0; pass < kRecutPasses; ++pass) {
            bool moved = false;
            for (std::size_t i = 1; i + 1 < cuts.size(); ++i) {
                const Cut cut = BestCut(cuts[i - 1], cuts[i + 1]);
                if (cut.whole <= cut.bits) {
                    cuts.erase(cuts.begin() + static_cast<std::ptrdiff_t>(i));
                    --i;
                    moved = true;
                } else if (cut.at != cuts[i]) {
                    cuts[i] = cut.at;
                    moved = true;
                }
            }
            if (!moved) break;
        }
        sizes.clear();
        for (std::size_t i = 1; i < cuts.size(); ++i)
            sizes.push_back(static_cast<uint32_t>(std::min(count, cuts[i] * kSplitUnit) - cuts[i - 1] * kSplitUnit));
    }

private:
    static constexpr int kSymbols = kNC + kMaxPositionCodes;
    static constexpr int64_t kOne = 2048;        // one bit (f log2 f of a block's counts stays below 2^31)
    static constexpr int64_t kNone = INT64_MAX;  // the price of a block longer than kMaxUnits
    // The header estimate: a fixed part, a part per literal/length and per position code used, and
    // a part per run of literal and per run of length codes used (each ends a run of unused codes).
    static constexpr int64_t kHeaderBits = 60 * kOne, kBitsPerCode = 5 * kOne / 2, kBitsPerPosition = 3 * kOne,
                             kBitsPerLiteralRun = 5 * kOne, kBitsPerLengthRun = 8 * kOne;
    static constexpr int kRecutPasses = 2;
    static constexpr std::size_t kCoarseUnits = 32, kMaxUnits = kMaxBlockTokens / kSplitUnit;

    struct Count {
        uint16_t symbol;  // kNC + position class for the position codes
        uint16_t count;
    };

    // The counts of a run of units.
    struct Block {
        uint32_t freq[kSymbols];
        int64_t sum;  // the header part of the symbols used less the sum of f log2 f over them
        uint32_t tokens, matches;
        void Clear() {
            std::fill(std::begin(freq), std::end(freq), 0);
            sum = 0;
            tokens = matches = 0;
        }
    };

    struct Cut {
        std::size_t at;
        int64_t bits;   // of the two blocks
        int64_t whole;  // of units [from, to) as one block
    };

    // The symbols each unit of `size` tokens holds, with their counts, and the matches before each
    // unit. A unit of at most 64 tokens keeps a symbol and its count in 16 bits.
    template <typename Entry>
    struct Units {
        std::size_t size = 0;
        std::vector<Entry> counts;
        std::vector<uint32_t> start, matches;
    };
    using FineUnits = Units<uint16_t>;
    using CoarseUnits = Units<Count>;
    static_assert(kSplitUnit <= 64 && kSymbols <= 1024);

    struct Opened {
        uint32_t symbol, count;
    };
    static Opened Open(Count c) { return {c.symbol, c.count}; }
    static Opened Open(uint16_t e) { return {uint32_t{e} >> 6, (uint32_t{e} & 63) + 1}; }
    static void Close(Count &e, uint16_t symbol, uint32_t f) { e = {symbol, static_cast<uint16_t>(f)}; }
    static void Close(uint16_t &e, uint16_t symbol, uint32_t f) { e = static_cast<uint16_t>(symbol << 6 | (f - 1)); }

    // Adds a unit to a block.
    template <typename Entry>
    void Add(Block &block, const Units<Entry> &units, std::size_t unit) const {
        const int32_t *g = Table().data();
        uint32_t *freq = block.freq;
        int64_t sum = block.sum;
        const Entry *e = units.counts.data();
        for (uint32_t k = units.start[unit], end = units.start[unit + 1]; k < end; ++k) {
            const Opened c = Open(e[k]);
            const uint32_t f = freq[c.symbol];
            if (f == 0) {
                if (c.symbol < kNC) {
                    const int s = static_cast<int>(c.symbol);
                    const int runs = 1 - (s > 0 && freq[s - 1] != 0) - (s + 1 < kNC && freq[s + 1] != 0);
                    sum += kBitsPerCode + runs * (s < 256 ? kBitsPerLiteralRun : kBitsPerLengthRun);
                } else {
                    sum += kBitsPerPosition;
                }
            }
            sum -= int64_t{g[f + c.count]} - g[f];
            freq[c.symbol] = f + c.count;
        }
        block.sum = sum;
        block.matches += units.matches[unit + 1] - units.matches[unit];
        block.tokens += static_cast<uint32_t>(std::min(m_count, (unit + 1) * units.size) - unit * units.size);
    }

    static int64_t Price(const Block &block) {
        const int32_t *g = Table().data();
        return int64_t{g[block.tokens]} + g[block.matches] + block.sum + kHeaderBits;
    }

    // The prices of the blocks that start (or end) at one unit, as far as they have been counted,
    // and the counts of the longest of them to count on from. A sweep only grows away from where
    // it starts, so each block's units are added in the one order a fresh count would take (the
    // run part of the header estimate can tell literal 255 then length 256 from the other order). A price fits in 32
    // bits: a block of at most 65,535 tokens takes below 9 bits a symbol and 4.1 a position class, and 6 KB of header
    // at most.
    struct Sweep {
        std::vector<uint32_t> prices;  // [k]: of the block of k + 1 units (kNoPrice: too long)
        Block block;
    };
    static constexpr uint32_t kNoPrice = UINT32_MAX;

    // The prices of the blocks [from, c) for c in (from, to], at c - from - 1.
    const std::vector<uint32_t> &PricesFrom(std::size_t from, std::size_t to) {
        Sweep &sweep = Swept(m_from, from, to - from);
        for (std::size_t c = from + sweep.prices.size(); c < to; ++c)
            sweep.prices.push_back(c - from < kMaxUnits ? (Add(sweep.block, m_fine, c), Price32(sweep.block))
                                                        : kNoPrice);
        return sweep.prices;
    }

    // The prices of the blocks [c, to) for c in [from, to), at to - c - 1.
    const std::vector<uint32_t> &PricesTo(std::size_t from, std::size_t to) {
        Sweep &sweep = Swept(m_to, to, to - from);
        for (std::size_t c = to - sweep.prices.size(); c > from; --c)
            sweep.prices.push_back(to - c < kMaxUnits ? (Add(sweep.block, m_fine, c - 1), Price32(sweep.block))
                                                      : kNoPrice);
        return sweep.prices;
    }

    static uint32_t Price32(const Block &block) { return static_cast<uint32_t>(Price(block)); }

    // The sweep of the blocks that start (or end) at a unit, made when first asked for (with room
    // for `units` prices).
    static Sweep &Swept(std::map<std::size_t, Sweep> &sweeps, std::size_t at, std::size_t units) {
        auto [it, added] = sweeps.try_emplace(at);
        if (added) {
            it->second.prices.reserve(std::min(units, kMaxUnits));
            it->second.block.Clear();
        }
        return it->second;
    }

    // The best cut of units [from, to) into two blocks of at most kMaxUnits (at == from: none).
    Cut BestCut(std::size_t from, std::size_t to) {
        auto [known, added] = m_known.try_emplace({from, to});
        if (!added) return known->second;
        const std::vector<uint32_t> &left = PricesFrom(from, to), &right = PricesTo(from, to);
        const uint32_t whole = left[to - from - 1];
        Cut best{from, kNone, whole == kNoPrice ? kNone : int64_t{whole}};
        for (std::size_t c = from + 1; c < to; ++c) {
            const uint32_t l = left[c - from - 1], r = right[to - c - 1];
            if (l == kNoPrice || r == kNoPrice) continue;
            const int64_t bits = int64_t{l} + r;
            if (bits < best.bits) best = {c, bits, best.whole};
        }
        return known->second = best;
    }

    // Appends the cuts of units [from, to) cut in two while that prices them lower, to last.
    void CutDown(std::size_t from, std::size_t to, std::vector<std::size_t> &cuts) {
        const Cut cut = BestCut(from, to);
        if (cut.at != from && cut.bits < cut.whole) {
            CutDown(from, cut.at, cuts);
            CutDown(cut.at, to, cuts);
        } else {
            cuts.push_back(to);
        }
    }

    // Counts tokens[0, count) in units of kSplitUnit tokens.
    void CountUnits(const Token *tokens, std::size_t count) {
        FineUnits &units = m_fine;
        units.size = kSplitUnit;
        units.counts.clear();
        units.start.assign(1, 0);
        units.matches.assign(1, 0);
        uint32_t freq[kSymbols] = {};
        uint16_t symbols[2 * kSplitUnit];  // in the order first seen
        for (std::size_t from = 0; from < count; from += kSplitUnit) {
            const std::size_t to = std::min(count, from + kSplitUnit);
            uint32_t matches = 0;
            int used = 0;
            for (std::size_t k = from; k < to; ++k) {
                const Token t = tokens[k];
                if (freq[t.symbol]++ == 0) symbols[used++] = t.symbol;
                if (t.symbol >= 256) {
                    const int j = kNC + BitLength(t.position);
                    if (freq[j]++ == 0) symbols[used++] = static_cast<uint16_t>(j);
                    ++matches;
                }
            }
            const std::size_t at = units.counts.size();
            units.counts.resize(at + static_cast<std::size_t>(used));
            uint16_t *e = units.counts.data() + at;
            for (int i = 0; i < used; ++i) {
                Close(e[i], symbols[i], freq[symbols[i]]);
                freq[symbols[i]] = 0;
            }
            units.start.push_back(static_cast<uint32_t>(units.counts.size()));
            units.matches.push_back(units.matches.back() + matches);
        }
    }

    // The fine units joined kCoarseUnits at a time.
    void Coarsen(CoarseUnits &coarse) const {
        const FineUnits &fine = m_fine;
        const std::size_t units = fine.start.size() - 1;
        coarse.size = fine.size * kCoarseUnits;
        coarse.counts.clear();
        coarse.start.assign(1, 0);
        coarse.matches.assign(1, 0);
        uint32_t freq[kSymbols] = {};
        uint16_t symbols[kSymbols];
        for (std::size_t from = 0; from < units; from += kCoarseUnits) {
            const std::size_t to = std::min(units, from + kCoarseUnits);
            int used = 0;
            for (uint32_t k = fine.start[from]; k < fine.start[to]; ++k) {
                const Opened c = Open(fine.counts[k]);
                if (freq[c.symbol] == 0) symbols[used++] = static_cast<uint16_t>(c.symbol);
                freq[c.symbol] += c.count;
            }
            for (int i = 0; i < used; ++i) {
                coarse.counts.emplace_back();
                Close(coarse.counts.back(), symbols[i], freq[symbols[i]]);
                freq[symbols[i]] = 0;
            }
            coarse.start.push_back(static_cast<uint32_t>(coarse.counts.size()));
            coarse.matches.push_back(fine.matches[to]);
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
    Block m_block;
    FineUnits m_fine;                                            // units of kSplitUnit tokens
    std::map<std::pair<std::size_t, std::size_t>, Cut> m_known;  // BestCut of units [from, to)
    std::map<std::size_t, Sweep> m_from, m_to;                   // by the unit blocks start or end at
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
