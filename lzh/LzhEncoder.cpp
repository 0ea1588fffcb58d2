// Encoders: -lh5-/-lh6-/-lh7- (static Huffman blocks) and -lh1- (adaptive Huffman).
#include <algorithm>
#include <sched.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "LzhBitOutput.h"
#include "LzhCodec.h"
#include "LzhDynamicHuffman.h"
#include "LzhHuffmanCode.h"
#include "LzhMatchFinder.h"
#include "LzhMethod.h"

namespace lzh {
namespace {

constexpr int kNC = 510, kNT = 19, kTBit = 5, kCBit = 9;
constexpr uint32_t kMaxMatch = 256;
constexpr uint32_t kNiceLength = 160;    // matches this long are taken without weighing alternatives
constexpr std::size_t kSegment = 32768;  // input bytes per parse; neighbouring parses may share a block
constexpr std::size_t kMaxBlockTokens = 65535;
constexpr std::size_t kSplitUnit = 512;        // block boundaries fall on multiples of this many tokens
constexpr std::size_t kChunk = 32 * kSegment;  // input bytes parsed apart from the rest (one job)
constexpr std::size_t kMaxWave = 5;  // chunks in memory at a time (about 10 MB each on data that does not shrink)
constexpr int kChainSmall = 192,
              kChainLarge = 256;  // match-finder chain lengths (-lh5- / -lh6-, -lh7-), searched whole

struct Token {
    uint16_t symbol;    // literal byte or 256 + length - 3
    uint16_t position;  // distance - 1 for matches
};

inline int BitLength(uint32_t v) { return v ? 32 - __builtin_clz(v) : 0; }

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
        for (int maxBits : {16, 14, 13, 12, 11, 10}) {
            std::vector<uint8_t> len = CodeLengths(cFreq, maxBits), t;
            if (len.empty()) break;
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
        for (int maxBits : {16, 7, 6, 5, 4}) {
            std::vector<uint8_t> len = CodeLengths(pFreq, maxBits);
            if (len.empty()) break;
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
        for (int maxBits : {16, 7, 6, 5}) {
            std::vector<uint8_t> len = CodeLengths(tFreq, maxBits);
            if (len.empty()) break;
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

// Greedy parse with one step of lazy evaluation of [pos, limit) of data (size bytes, the match
// finder's buffer); returns where the parse stopped (at or after limit, after the last match).
template <typename Emit>
std::size_t ParseRange(MatchFinder &mf, const uint8_t *data, std::size_t pos, std::size_t limit, std::size_t size,
                       Emit &emit) {
    Match cur = pos < size ? mf.Find(pos) : Match{};
    while (pos < limit) {
        if (cur.length >= MatchFinder::kMinMatch) {
            Match next = pos + 1 < size ? mf.Find(pos + 1) : Match{};
            if (next.length > cur.length) {
                emit(data[pos], 0, 0);
                ++pos;
                cur = next;
                continue;
            }
            emit(0, cur.length, cur.distance);
            mf.Insert(pos + cur.length - 1);
            pos += cur.length;
            cur = pos < size ? mf.Find(pos) : Match{};
        } else {
            emit(data[pos], 0, 0);
            ++pos;
            cur = pos < size ? mf.Find(pos) : Match{};
        }
    }
    return pos;
}

template <typename Emit>
void Parse(const uint8_t *data, std::size_t size, uint32_t window, uint32_t maxLength, int maxChain, Emit emit) {
    MatchFinder mf(data, size, window, maxLength, maxChain);
    ParseRange(mf, data, 0, size, size, emit);
}

// The same parse over input read piece by piece: each piece is parsed with the window of bytes
// before it and more bytes after it than the longest match and the look-ahead need, so that every
// match is the one the parse of the whole input finds. Memory: the window, a piece, the margin.
template <typename Emit>
bool ParseStream(ByteSource &src, uint32_t window, uint32_t maxLength, int maxChain, Emit emit) {
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    const std::size_t margin = maxLength + 8;
    std::vector<uint8_t> buffer;  // input bytes [base, base + buffer.size())
    uint64_t base = 0, pos = 0;
    bool end = false;
    while (!end || pos < base + buffer.size()) {
        const std::size_t want = buffer.size() + kPiece;
        while (!end && buffer.size() < want) {
            const std::size_t had = buffer.size();
            buffer.resize(want);
            const std::size_t n = src.Read(buffer.data() + had, want - had);
            buffer.resize(had + n);
            if (n == 0) end = true;
        }
        const uint64_t top = base + buffer.size();
        const uint64_t limit = end ? top : (top > margin ? top - margin : 0);
        if (pos < limit) {
            const std::size_t history = static_cast<std::size_t>(std::min<uint64_t>(pos - base, window));
            const uint64_t from = pos - history;
            const uint8_t *data = buffer.data() + (from - base);
            const std::size_t size = static_cast<std::size_t>(top - from);
            MatchFinder mf(data, size, window, maxLength, maxChain);
            if (history) mf.Insert(history - 1);
            pos = from + ParseRange(mf, data, history, static_cast<std::size_t>(limit - from), size, emit);
        }
        // Keep the window before the next position.
        const uint64_t keep = pos > window ? pos - window : 0;
        if (keep > base) {
            buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(keep - base));
            base = keep;
        }
    }
    return true;
}

// Bit prices of the symbols from their counts (smoothed so that unseen symbols stay possible).
std::vector<float> Prices(const std::vector<uint32_t> &freq) {
    double total = 0;
    for (uint32_t f : freq) total += f + 1.0;
    std::vector<float> p(freq.size());
    for (std::size_t i = 0; i < freq.size(); ++i) p[i] = static_cast<float>(std::log2(total / (freq[i] + 1.0)));
    return p;
}

// The matches found at every position of a segment: those of position i are
// matches[start[i], start[i + 1]), lengths rising.
struct FoundMatches {
    std::size_t begin = 0, end = 0;
    std::vector<uint32_t> start;
    std::vector<Match> matches;
};

// Finds the matches of segments of a buffer in rising order (not necessarily every segment: the
// positions skipped only enter the tables, so that a segment's matches are the same however the
// segments are shared among finders).
class SegmentFinder {
public:
    SegmentFinder(const uint8_t *data, std::size_t size, int dictBits)
        : m_finder(data, size, 1u << dictBits, kMaxMatch, dictBits >= 15 ? kChainLarge : kChainSmall, kMaxMatch + 1) {}

    // The matches at every position of data[begin, end) (long matches end the search early and
    // are taken as they are); the window before begin is what matches may refer to.
    void Find(std::size_t begin, std::size_t end, FoundMatches &out) {
        if (begin) m_finder.Insert(begin - 1);
        const std::size_t n = end - begin;
        out.begin = begin;
        out.end = end;
        out.start.assign(n + 1, 0);
        out.matches.clear();
        std::vector<Match> &found = m_found;
        for (std::size_t i = 0; i < n; ++i) {
            out.start[i] = static_cast<uint32_t>(out.matches.size());
            m_finder.FindAll(begin + i, found);
            for (Match &m : found) {
                if (m.length > end - (begin + i)) m.length = static_cast<uint32_t>(end - (begin + i));
                if (m.length >= MatchFinder::kMinMatch) out.matches.push_back(m);
            }
            if (!found.empty() && found.back().length >= kNiceLength) {
                // Inside a long match nothing is searched (the parse takes it whole).
                std::size_t skip = std::min<std::size_t>(found.back().length, n - i) - 1;
                m_finder.Insert(begin + i + skip);
                for (std::size_t k = 1; k <= skip; ++k) out.start[i + k] = static_cast<uint32_t>(out.matches.size());
                i += skip;
            }
        }
        out.start[n] = static_cast<uint32_t>(out.matches.size());
    }

private:
    MatchFinder m_finder;
    std::vector<Match> m_found;
};

// Price-driven parse of one segment: a shortest path over literals and every match length,
// priced by the symbol statistics of the previous pass.
class OptimalParser {
public:
    OptimalParser(const uint8_t *data, int dictBits) : m_data(data), m_np(dictBits + 1) {}

    // Tokens for the segment of the matches; statistics for the prices come from the tokens of the
    // last call.
    void Parse(const FoundMatches &f, std::vector<Token> &tokens) {
        // Each segment is priced from the statistics of the segments before (the first one from a
        // greedy guess), then once more with its own parse counted in.
        const bool first = m_cFreq.empty();
        if (first) Seed(f);
        for (int pass = first ? 0 : 1; pass < 3; ++pass) {
            Solve(f, tokens);
            // Prices follow the latest parse, with half the weight of the blocks before it.
            if (first) {
                m_cFreq.assign(kNC, 0);
                m_pFreq.assign(m_np, 0);
            } else {
                for (uint32_t &c : m_cFreq) c /= 2;
                for (uint32_t &c : m_pFreq) c /= 2;
            }
            for (const Token &t : tokens) {
                ++m_cFreq[t.symbol];
                if (t.symbol >= 256) ++m_pFreq[BitLength(t.position)];
            }
        }
    }

private:
    void Seed(const FoundMatches &f) {
        m_cFreq.assign(kNC, 1);
        m_pFreq.assign(m_np, 1);
        for (std::size_t i = 0; i < f.end - f.begin; ++i) {
            uint32_t a = f.start[i], b = f.start[i + 1];
            if (a == b) {
                m_cFreq[m_data[f.begin + i]] += 4;
                continue;
            }
            const Match &m = f.matches[b - 1];
            m_cFreq[256 + m.length - 3] += 4;
            m_pFreq[BitLength(m.distance - 1)] += 4;
            i += m.length - 1;
        }
    }

    void Solve(const FoundMatches &f, std::vector<Token> &tokens) {
        const std::size_t begin = f.begin, n = f.end - f.begin;
        std::vector<float> lit = Prices(m_cFreq), pos = Prices(m_pFreq);
        std::vector<float> posCost(m_np);
        for (int j = 0; j < m_np; ++j) posCost[j] = pos[j] + (j > 1 ? j - 1 : 0);
        const float inf = 1e30f;
        m_cost.assign(n + 1, inf);
        m_choice.assign(n + 1, 0);
        // Cheapest cost to reach each position, and its last step: length | distance << 9.
        float *__restrict cost = m_cost.data();
        uint32_t *__restrict choice = m_choice.data();
        const float *__restrict lengthPrice = lit.data() + 256 - MatchFinder::kMinMatch;
        cost[0] = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const float base = cost[i];
            if (base >= inf) continue;
            const float c = base + lit[m_data[begin + i]];
            if (c < cost[i + 1]) {
                cost[i + 1] = c;
                choice[i + 1] = 1;
            }
            const uint32_t a = f.start[i], b = f.start[i + 1];
            if (a == b) continue;
            const Match &longest = f.matches[b - 1];
            if (longest.length >= kNiceLength) {
                // A long match is taken whole: its inner positions are not searched.
                const float mc = base + lengthPrice[longest.length] + posCost[BitLength(longest.distance - 1)];
                const std::size_t to = i + longest.length;
                if (mc < cost[to]) {
                    cost[to] = mc;
                    choice[to] = longest.length | longest.distance << 9;
                }
                for (std::size_t k = i + 1; k < to; ++k) cost[k] = inf;
                i = to - 1;
                continue;
            }
            float *__restrict reach = cost + i;
            uint32_t *__restrict step = choice + i;
            int len = MatchFinder::kMinMatch;
            for (uint32_t k = a; k < b; ++k) {
                const Match &m = f.matches[k];
                const float pc = base + posCost[BitLength(m.distance - 1)];
                const uint32_t tag = m.distance << 9;
                const int last = static_cast<int>(m.length);
                for (; len <= last; ++len) {
                    const float mc = pc + lengthPrice[len];
                    if (mc < reach[len]) {
                        reach[len] = mc;
                        step[len] = tag | static_cast<uint32_t>(len);
                    }
                }
            }
        }
        tokens.clear();
        std::size_t at = n;
        while (at > 0) {
            const uint32_t len = choice[at] & 511;
            if (len <= 1) {
                tokens.push_back({m_data[begin + at - 1], 0});
                at -= 1;
            } else {
                tokens.push_back({static_cast<uint16_t>(256 + len - 3), static_cast<uint16_t>((choice[at] >> 9) - 1)});
                at -= len;
            }
        }
        std::reverse(tokens.begin(), tokens.end());
    }

    const uint8_t *m_data;
    int m_np;
    std::vector<uint32_t> m_cFreq, m_pFreq;
    std::vector<float> m_cost;
    std::vector<uint32_t> m_choice;
};

// Block boundaries over the tokens of a chunk: a shortest path over cuts every kSplitUnit tokens,
// each block priced by the entropy of its symbols and an estimate of its code-length header.
class BlockSplitter {
public:
    // Sizes of the blocks that tokens[0, count) are cut into.
    void Split(const Token *tokens, std::size_t count, std::vector<uint32_t> &sizes) {
        const std::size_t units = (count + kSplitUnit - 1) / kSplitUnit;
        const std::size_t maxUnits = kMaxBlockTokens / kSplitUnit;
        CountUnits(tokens, count, units);
        m_best.assign(units + 1, 1e300);
        m_from.assign(units + 1, 0);
        m_best[0] = 0;
        const std::vector<float> &g = Entropy();
        for (std::size_t a = 0; a < units; ++a) {
            std::fill(m_cFreq.begin(), m_cFreq.end(), 0);
            std::fill(m_pFreq.begin(), m_pFreq.end(), 0);
            double cSum = 0, pSum = 0;  // sum of f log2 f over the symbols
            uint32_t matches = 0, cUsed = 0, pUsed = 0;
            for (std::size_t b = a + 1; b <= units && b - a <= maxUnits; ++b) {
                for (uint32_t k = m_unitStart[b - 1]; k < m_unitStart[b]; ++k) {
                    const Count c = m_counts[k];
                    if (c.symbol < kNC) {
                        uint32_t &f = m_cFreq[c.symbol];
                        cUsed += f == 0;
                        cSum += g[f + c.count] - g[f];
                        f += c.count;
                    } else {
                        uint32_t &f = m_pFreq[c.symbol - kNC];
                        pUsed += f == 0;
                        pSum += g[f + c.count] - g[f];
                        f += c.count;
                        matches += c.count;
                    }
                }
                const std::size_t n = std::min(count, b * kSplitUnit) - a * kSplitUnit;
                const double bits =
                    g[n] - cSum + g[matches] - pSum + kHeaderBits + kBitsPerCode * cUsed + kBitsPerPosition * pUsed;
                if (m_best[a] + bits < m_best[b]) {
                    m_best[b] = m_best[a] + bits;
                    m_from[b] = static_cast<uint32_t>(a);
                }
            }
        }
        sizes.clear();
        for (std::size_t b = units; b > 0; b = m_from[b])
            sizes.push_back(static_cast<uint32_t>(std::min(count, b * kSplitUnit) - m_from[b] * kSplitUnit));
        std::reverse(sizes.begin(), sizes.end());
    }

private:
    static constexpr double kHeaderBits = 60, kBitsPerCode = 4.5, kBitsPerPosition = 3;
    static constexpr int kMaxPositions = 17;

    struct Count {
        uint16_t symbol;  // kNC + position class for the position codes
        uint16_t count;
    };

    // The symbols each unit holds, with their counts.
    void CountUnits(const Token *tokens, std::size_t count, std::size_t units) {
        m_cFreq.assign(kNC, 0);
        m_pFreq.assign(kMaxPositions, 0);
        m_counts.clear();
        m_unitStart.assign(1, 0);
        for (std::size_t u = 0; u < units; ++u) {
            const std::size_t from = u * kSplitUnit, to = std::min(count, from + kSplitUnit);
            for (std::size_t k = from; k < to; ++k) {
                const Token &t = tokens[k];
                if (m_cFreq[t.symbol]++ == 0) m_counts.push_back({t.symbol, 0});
                if (t.symbol >= 256) {
                    const int j = BitLength(t.position);
                    if (m_pFreq[j]++ == 0) m_counts.push_back({static_cast<uint16_t>(kNC + j), 0});
                }
            }
            for (std::size_t k = m_unitStart.back(); k < m_counts.size(); ++k) {
                uint32_t &f =
                    m_counts[k].symbol < kNC ? m_cFreq[m_counts[k].symbol] : m_pFreq[m_counts[k].symbol - kNC];
                m_counts[k].count = static_cast<uint16_t>(f);
                f = 0;
            }
            m_unitStart.push_back(static_cast<uint32_t>(m_counts.size()));
        }
    }

    // f log2 f for every count a block can hold.
    static const std::vector<float> &Entropy() {
        static const std::vector<float> table = [] {
            std::vector<float> t(kMaxBlockTokens + 1, 0);
            for (std::size_t f = 1; f <= kMaxBlockTokens; ++f)
                t[f] = static_cast<float>(f * std::log2(static_cast<double>(f)));
            return t;
        }();
        return table;
    }

    std::vector<uint32_t> m_cFreq, m_pFreq, m_from, m_unitStart;
    std::vector<Count> m_counts;
    std::vector<double> m_best;
};

// Tokens and blocks of one chunk: the parser sees the window before the chunk, so matches reach
// back into it, and starts its statistics afresh. Chunks are therefore independent, and the output
// is the same whatever the number of threads. With `finders` threads the matches of the next
// segments are found, each thread taking every finders-th segment, while one segment is parsed.
void ParseChunk(int dictBits, const uint8_t *data, std::size_t begin, std::size_t end, int finders,
                std::vector<Token> &tokens, std::vector<uint32_t> &blockSizes) {
    const std::size_t history = std::min<std::size_t>(begin, std::size_t{1} << dictBits);
    const std::size_t local = end - (begin - history);
    const uint8_t *base = data + (begin - history);
    OptimalParser parser(base, dictBits);
    tokens.clear();
    std::vector<Token> next;
    const std::size_t segments = (local - history + kSegment - 1) / kSegment;
    auto find = [&](SegmentFinder &finder, std::size_t s, FoundMatches &out) {
        const std::size_t from = history + s * kSegment;
        finder.Find(from, std::min(local, from + kSegment), out);
    };
    if (finders <= 0 || segments < 2) {
        SegmentFinder finder(base, local, dictBits);
        FoundMatches found;
        for (std::size_t s = 0; s < segments; ++s) {
            find(finder, s, found);
            parser.Parse(found, next);
            tokens.insert(tokens.end(), next.begin(), next.end());
        }
    } else {
        const std::size_t ahead = static_cast<std::size_t>(finders) + 1;  // segments found, not yet parsed
        std::vector<FoundMatches> ring(ahead);
        std::vector<char> ready(ahead, 0);
        std::mutex mutex;
        std::condition_variable changed;
        std::size_t parsed = 0;
        std::vector<std::thread> pool;
        for (int t = 0; t < finders; ++t)
            pool.emplace_back([&, t] {
                SegmentFinder finder(base, local, dictBits);
                for (std::size_t s = static_cast<std::size_t>(t); s < segments;
                     s += static_cast<std::size_t>(finders)) {
                    {
                        std::unique_lock<std::mutex> lock(mutex);
                        changed.wait(lock, [&] { return s - parsed < ahead; });
                    }
                    find(finder, s, ring[s % ahead]);
                    {
                        std::lock_guard<std::mutex> lock(mutex);
                        ready[s % ahead] = 1;
                    }
                    changed.notify_all();
                }
            });
        for (std::size_t s = 0; s < segments; ++s) {
            {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait(lock, [&] { return ready[s % ahead] != 0; });
            }
            parser.Parse(ring[s % ahead], next);
            tokens.insert(tokens.end(), next.begin(), next.end());
            {
                std::lock_guard<std::mutex> lock(mutex);
                ready[s % ahead] = 0;
                parsed = s + 1;
            }
            changed.notify_all();
        }
        for (std::thread &t : pool) t.join();
    }
    BlockSplitter().Split(tokens.data(), tokens.size(), blockSizes);
}

// Chunks are parsed on up to `threads` threads, at most kMaxWave at a time (their input and tokens
// in memory), and written in order: a new chunk starts as soon as the oldest one is written.
class StaticEncoder {
public:
    StaticEncoder(int dictBits, int threads, std::vector<uint8_t> &out)
        : m_dictBits(dictBits), m_threads(threads <= 0 ? UsableCores() : threads), m_finders(Finders(m_threads)),
          m_bits(out) {}

    struct Chunk {
        const uint8_t *data = nullptr;  // the chunk is data[begin, end), data[0, begin) the bytes before it
        std::size_t begin = 0, end = 0;
        std::vector<uint8_t> input;  // owns data when the chunk comes from a stream
        std::vector<Token> tokens;
        std::vector<uint32_t> blockSizes;
        std::vector<uint8_t> bytes;
        std::size_t bits = 0;
        bool done = false;
    };

    // Encodes the chunks that fill(chunk) sets up one after another (false: no more). The bytes
    // before a chunk are at least a window of the input before it, unless the input starts there.
    template <typename Fill>
    void Run(Fill fill) {
        const std::size_t slots = std::min<std::size_t>(m_threads, kMaxWave);
        std::vector<Chunk> chunks(slots);
        std::mutex mutex;
        std::condition_variable changed;
        std::deque<Chunk *> queue;
        bool closed = false;
        std::vector<std::thread> pool;
        auto work = [&] {
            for (;;) {
                Chunk *c;
                {
                    std::unique_lock<std::mutex> lock(mutex);
                    changed.wait(lock, [&] { return closed || !queue.empty(); });
                    if (queue.empty()) return;
                    c = queue.front();
                    queue.pop_front();
                }
                Encode(*c);
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    c->done = true;
                }
                changed.notify_all();
            }
        };
        auto append = [&](Chunk &c) {
            if (pool.empty()) {
                Encode(c);  // one chunk or one thread: no pool
            } else {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait(lock, [&] { return c.done; });
            }
            m_bits.Append(c.bytes.data(), c.bits);
        };
        std::size_t k = 0;
        for (;; ++k) {
            Chunk &c = chunks[k % slots];
            if (k >= slots) append(c);
            c.done = false;
            if (!fill(c)) break;
            if (slots == 1 || k == 0) continue;
            if (pool.empty()) {
                // A second chunk: the first goes to the pool with it.
                for (std::size_t t = 0; t < slots; ++t) pool.emplace_back(work);
                std::lock_guard<std::mutex> lock(mutex);
                queue.push_back(&chunks[0]);
            }
            {
                std::lock_guard<std::mutex> lock(mutex);
                queue.push_back(&c);
            }
            changed.notify_all();
        }
        for (std::size_t j = k >= slots ? k - slots + 1 : 0; j < k; ++j) append(chunks[j % slots]);
        {
            std::lock_guard<std::mutex> lock(mutex);
            closed = true;
        }
        changed.notify_all();
        for (std::thread &t : pool) t.join();
    }
    void Finish() { m_bits.Flush(); }

private:
    void Encode(Chunk &c) const {
        ParseChunk(m_dictBits, c.data, c.begin, c.end, m_finders, c.tokens, c.blockSizes);
        // The chunk's blocks as bits of their own, joined in order.
        c.bytes.clear();
        BitWriter bits(c.bytes);
        BlockWriter block(bits, m_dictBits + 1, m_dictBits <= 13 ? 4 : 5);
        std::size_t at = 0;
        for (uint32_t n : c.blockSizes) {
            block.Write(c.tokens.data() + at, n);
            at += n;
        }
        c.bits = bits.Bits();
        bits.Flush();
    }

    int m_dictBits, m_threads;
    // Threads that find matches for each chunk when there are more cores than chunks at a time.
    static int Finders(int threads) {
        const int slots = static_cast<int>(kMaxWave);
        return threads <= slots ? 0 : std::min(2, (threads - 1) / slots);
    }
    int m_finders;
    BitWriter m_bits;
};

std::vector<uint8_t> EncodeStatic(int dictBits, const uint8_t *data, std::size_t size, int threads) {
    std::vector<uint8_t> out;
    out.reserve(size / 2 + 64);
    StaticEncoder encoder(dictBits, threads, out);
    std::size_t next = 0;
    encoder.Run([&](StaticEncoder::Chunk &c) {
        if (next >= size) return false;
        c.data = data;
        c.begin = next;
        c.end = next = std::min(size, next + kChunk);
        return true;
    });
    encoder.Finish();
    return out;
}

// The stream a chunk at a time, each after the last window of input before it: the same bytes as
// EncodeStatic. The output goes on as the chunks are written.
bool EncodeStaticStream(int dictBits, ByteSource &src, ByteSink &sink, int threads) {
    std::vector<uint8_t> out;
    StaticEncoder encoder(dictBits, threads, out);
    const std::size_t window = std::size_t{1} << dictBits;
    std::vector<uint8_t> tail;  // the last window of input read
    bool end = false, ok = true;
    encoder.Run([&](StaticEncoder::Chunk &c) {
        if (!out.empty()) {
            ok = ok && sink.Write(out.data(), out.size());
            out.clear();
        }
        if (end || !ok) return false;
        c.input.assign(tail.begin(), tail.end());
        c.input.resize(tail.size() + kChunk);
        std::size_t filled = 0;
        while (filled < kChunk) {
            const std::size_t n = src.Read(c.input.data() + tail.size() + filled, kChunk - filled);
            if (n == 0) {
                end = true;
                break;
            }
            filled += n;
        }
        c.input.resize(tail.size() + filled);
        if (filled == 0) return false;
        c.data = c.input.data();
        c.begin = tail.size();
        c.end = c.input.size();
        const std::size_t keep = std::min(window, c.input.size());
        tail.assign(c.input.end() - static_cast<std::ptrdiff_t>(keep), c.input.end());
        return true;
    });
    encoder.Finish();
    return ok && (out.empty() || sink.Write(out.data(), out.size()));
}

// -lh1-: dynamic Huffman codes of literals and lengths, fixed codes of the position's upper bits.
class Lh1Writer {
public:
    explicit Lh1Writer(std::vector<uint8_t> &out) : m_bits(out), m_tree(std::make_unique<DynamicHuffman>()) {
        static const uint8_t kPosLengths[64] = {
            3, 4, 4, 4, 5, 5, 5, 5, 5, 5, 5, 5, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 7, 7, 7, 7, 7, 7, 7, 7,
            7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8,
        };
        m_posLen.assign(kPosLengths, kPosLengths + 64);
        m_posCode = CanonicalCodes(m_posLen);
    }
    void operator()(uint8_t lit, uint32_t len, uint32_t dist) {
        if (!len) {
            Put(lit);
            return;
        }
        Put(static_cast<int>(256 + len - 3));
        const uint32_t p = dist - 1;
        m_bits.Put(m_posLen[p >> 6], m_posCode[p >> 6]);
        m_bits.Put(6, p & 63);
    }
    void Flush() { m_bits.Flush(); }

private:
    void Put(int symbol) {
        int len = 0;
        uint64_t code = m_tree->Code(symbol, len);
        while (len > 32) {
            len -= 32;
            m_bits.Put(32, static_cast<uint32_t>(code >> len));
        }
        m_bits.Put(len, static_cast<uint32_t>(code));
        m_tree->Update(symbol);
    }
    BitWriter m_bits;
    std::unique_ptr<DynamicHuffman> m_tree;
    std::vector<uint8_t> m_posLen;
    std::vector<uint16_t> m_posCode;
};

constexpr uint32_t kLh1Window = 4096, kLh1MaxLength = 60;
constexpr int kLh1Chain = 1024;

std::vector<uint8_t> EncodeLh1(const uint8_t *data, std::size_t size) {
    std::vector<uint8_t> out;
    out.reserve(size / 2 + 64);
    Lh1Writer writer(out);
    Parse(data, size, kLh1Window, kLh1MaxLength, kLh1Chain,
          [&](uint8_t lit, uint32_t len, uint32_t dist) { writer(lit, len, dist); });
    writer.Flush();
    return out;
}

// The same stream with the input read piece by piece and the output handed on as it grows.
bool EncodeLh1Stream(ByteSource &src, ByteSink &sink) {
    std::vector<uint8_t> out;
    Lh1Writer writer(out);
    bool ok = true;
    ParseStream(src, kLh1Window, kLh1MaxLength, kLh1Chain, [&](uint8_t lit, uint32_t len, uint32_t dist) {
        writer(lit, len, dist);
        if (out.size() >= (std::size_t{1} << 16)) {
            ok = ok && sink.Write(out.data(), out.size());
            out.clear();
        }
    });
    writer.Flush();
    return ok && (out.empty() || sink.Write(out.data(), out.size()));
}

}  // namespace

int UsableCores() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

std::vector<uint8_t> Encode(Method method, const uint8_t *data, std::size_t size, int threads) {
    switch (method) {
    case Method::Lh1: return EncodeLh1(data, size);
    case Method::Lh5:
    case Method::Lh6:
    case Method::Lh7: return EncodeStatic(DictionaryBits(method), data, size, threads);
    default: return std::vector<uint8_t>(data, data + size);
    }
}

bool EncodeStream(Method method, ByteSource &src, ByteSink &out, int threads) {
    if (method == Method::Lh5 || method == Method::Lh6 || method == Method::Lh7)
        return EncodeStaticStream(DictionaryBits(method), src, out, threads);
    if (method == Method::Lh1) return EncodeLh1Stream(src, out);
    VectorSink whole;  // copies take the input whole
    uint8_t buffer[65536];
    for (std::size_t n; (n = src.Read(buffer, sizeof buffer)) > 0;) whole.Write(buffer, n);
    const std::vector<uint8_t> packed = Encode(method, whole.m_data.data(), whole.m_data.size(), threads);
    return packed.empty() || out.Write(packed.data(), packed.size());
}

}  // namespace lzh
