// Price-driven parse of the -lh5-/-lh6-/-lh7- encoders: matches found segment by segment, each
// segment a shortest path over literals and match lengths, priced by the statistics of the parse.
#include "LzhOptimalParse.h"

#include <algorithm>
#include <array>
#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <condition_variable>
#include <mutex>
#include <thread>

#include "LzhLog2.h"
#include "LzhMatchFinder.h"
#include "LzhMatchTree.h"

namespace lzh {
namespace {

constexpr int kNC = kLiteralLengthCodes;
constexpr uint32_t kMaxMatch = 256;
constexpr uint32_t kNiceLength = kMaxMatch;  // matches this long are taken without weighing alternatives
constexpr std::size_t kSegment = 32768;      // input bytes per parse (blocks are cut apart from the parses)
constexpr double kRepriceGain = 0.005;       // a segment is parsed again when that may save this share
// Strings a match-tree walk visits at most: enough to find nearly every match of the window.
constexpr int TreeDepth(int dictBits) { return dictBits <= 13 ? 48 : 64; }

// Bit prices of the symbols from their counts (smoothed so that unseen symbols stay possible).
std::vector<float> Prices(const std::vector<uint32_t> &freq) {
    double total = 0;
    for (uint32_t f : freq) total += f + 1.0;
    std::vector<float> p(freq.size());
    for (std::size_t i = 0; i < freq.size(); ++i) p[i] = static_cast<float>(Log2(total / (freq[i] + 1.0)));
    return p;
}

// The matches found at every position of a segment: those of position i are
// matches[start[i], start[i + 1]), lengths rising; they may run past the segment's end. Entries
// from matches[start[end - begin]] on are spare room.
struct FoundMatches {
    std::size_t begin = 0, end = 0;
    std::vector<uint32_t> start;
    std::vector<Match> matches;
};

// Finds the matches of segments of a buffer in rising order (not necessarily every segment: the
// positions skipped only enter the tree, so that a segment's matches are the same however the
// segments are shared among finders).
class SegmentFinder {
public:
    SegmentFinder(const uint8_t *data, std::size_t size, int dictBits)
        : m_finder(data, size, uint32_t{1} << dictBits, kMaxMatch, TreeDepth(dictBits)) {}

    // The matches at every position of data[begin, end) (long matches end the search early and
    // are taken as they are); the window before begin is what matches may refer to.
    void Find(std::size_t begin, std::size_t end, FoundMatches &out) {
        for (; m_next < begin; ++m_next) m_finder.Skip(m_next);
        const std::size_t n = end - begin;
        out.begin = begin;
        out.end = end;
        out.start.resize(n + 1);  // every entry is written below
        // Matches are written through a pointer into room kept for one position's most; the
        // vector grows ahead of the writes and is never cut, so that a reused one is not filled
        // again.
        std::vector<Match> &found = out.matches;
        uint32_t *const start = out.start.data();
        const std::size_t room = m_finder.MaxMatches();
        if (found.size() < room) found.resize(room);
        // The matches written so far; a position's matches start at most at roomStop.
        uint32_t used = 0;
        Match *first = found.data(), *roomStop = first + (found.size() - room);
        for (std::size_t i = 0; i < n; ++i) {
            if (first + used > roomStop) {
                found.resize(std::max(2 * found.size(), used + room));
                first = found.data();
                roomStop = first + (found.size() - room);
            }
            start[i] = used;
            Match *const last = m_finder.FindAll(begin + i, first + used);
            if (last == first + used) continue;
            used = static_cast<uint32_t>(last - first);
            if (last[-1].length >= kNiceLength && i >= kMaxMatch) {
                // Inside a long match nothing is searched (the parse takes it whole); not at the
                // start of a segment, where the parse may begin after a match of the one before.
                const std::size_t skip = std::min<std::size_t>(last[-1].length - 1, n - 1 - i);
                for (std::size_t k = 1; k <= skip; ++k) {
                    m_finder.Skip(begin + i + k);
                    start[i + k] = used;
                }
                i += skip;
            }
        }
        start[n] = used;
        m_next = end;
    }

private:
    MatchTree m_finder;
    std::size_t m_next = 0;  // first position not yet in the tree
};

// reach[len] = min(reach[len], pc + lengthPrice[len]) for len in [len, last], step[len] = tag | len
// where it fell; returns last + 1. reach and step must have room for kRelaxPad more entries after
// last, which are left as they are. Every width gives the same result.
constexpr int kRelaxPad = 7;

inline int RelaxScalar(float *__restrict reach, uint32_t *__restrict step, const float *__restrict lengthPrice,
                       float pc, uint32_t tag, int len, int last) {
    for (; len <= last; ++len) {
        const float mc = pc + lengthPrice[len];
        if (mc < reach[len]) {
            reach[len] = mc;
            step[len] = tag | static_cast<uint32_t>(len);
        }
    }
    return len;
}

#if defined(__SSE2__)
inline int RelaxSse2(float *__restrict reach, uint32_t *__restrict step, const float *__restrict lengthPrice, float pc,
                     uint32_t tag, int len, int last) {
    const __m128 price = _mm_set1_ps(pc);
    const __m128i four = _mm_set1_epi32(4), end = _mm_set1_epi32(last + 1);
    __m128i lengths = _mm_add_epi32(_mm_set1_epi32(len), _mm_setr_epi32(0, 1, 2, 3));
    const __m128i tags = _mm_set1_epi32(static_cast<int>(tag));
    for (; len <= last; len += 4) {
        const __m128 mc = _mm_add_ps(price, _mm_loadu_ps(lengthPrice + len));
        const __m128 old = _mm_loadu_ps(reach + len);
        const __m128i lower = _mm_and_si128(_mm_castps_si128(_mm_cmplt_ps(mc, old)), _mm_cmplt_epi32(lengths, end));
        _mm_storeu_ps(reach + len,
                      _mm_or_ps(_mm_and_ps(_mm_castsi128_ps(lower), mc), _mm_andnot_ps(_mm_castsi128_ps(lower), old)));
        __m128i *at = reinterpret_cast<__m128i *>(step + len);
        const __m128i was = _mm_loadu_si128(at);
        _mm_storeu_si128(at,
                         _mm_or_si128(_mm_and_si128(lower, _mm_or_si128(tags, lengths)), _mm_andnot_si128(lower, was)));
        lengths = _mm_add_epi32(lengths, four);
    }
    return last + 1;
}
#endif

// Wider steps where the processor has AVX2 (not in builds optimised for size, whose code stays small).
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(__OPTIMIZE_SIZE__)
#define LZH_RELAX_AVX2 1
// 0, 1, 2, ...: the lengths of a step of Relax, loaded rather than counted.
constexpr auto kLengths = [] {
    std::array<int32_t, kMaxMatch + 1 + kRelaxPad> lengths{};
    for (std::size_t i = 0; i < lengths.size(); ++i) lengths[i] = static_cast<int32_t>(i);
    return lengths;
}();

__attribute__((target("avx2"))) inline int RelaxAvx2(float *__restrict reach, uint32_t *__restrict step,
                                                     const float *__restrict lengthPrice, float pc, uint32_t tag,
                                                     int len, int last) {
    const __m256 price = _mm256_set1_ps(pc);
    const __m256i longest = _mm256_set1_epi32(last);
    const __m256i tags = _mm256_set1_epi32(static_cast<int>(tag));
    do {  // at least one step: a range is never empty (and one step over an empty range changes nothing)
        const __m256i lengths = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(kLengths.data() + len));
        // Lanes past the match cost NaN (all bits set): never lower, so min keeps what was there.
        const __m256 mc = _mm256_or_ps(_mm256_add_ps(price, _mm256_loadu_ps(lengthPrice + len)),
                                       _mm256_castsi256_ps(_mm256_cmpgt_epi32(lengths, longest)));
        const __m256 old = _mm256_loadu_ps(reach + len);
        _mm256_storeu_ps(reach + len, _mm256_min_ps(mc, old));
        __m256i *at = reinterpret_cast<__m256i *>(step + len);
        _mm256_storeu_si256(at,
                            _mm256_castps_si256(_mm256_blendv_ps(_mm256_castsi256_ps(_mm256_loadu_si256(at)),
                                                                 _mm256_castsi256_ps(_mm256_or_si256(tags, lengths)),
                                                                 _mm256_cmp_ps(mc, old, _CMP_LT_OQ))));
        len += 8;
    } while (len <= last);
    return last + 1;
}
#endif

// The position class of a match distance, BitLength(distance - 1): 2 * distance - 1 has one bit
// more and is never 0, so no test for zero is needed.
inline int DistanceClass(uint32_t distance) { return 31 ^ __builtin_clz(2 * distance - 1); }

// The cheapest cost of reaching every position of the segment and up to kMaxMatch - 1 past it
// from position start (cost[start] set, the rest 1e30 with kRelaxPad more entries), and its last
// step in choice: length | distance << 9, 1 for a literal.
template <typename RelaxFn>
__attribute__((always_inline)) inline void Forward(const FoundMatches &f, std::size_t start, const uint8_t *data,
                                                   const float *lit, const float *posCost, float *__restrict cost,
                                                   uint32_t *__restrict choice, RelaxFn relax) {
    const std::size_t n = f.end - f.begin;
    const uint8_t *bytes = data + f.begin;
    const uint32_t *starts = f.start.data();
    const Match *matches = f.matches.data();
    const float inf = 1e30f;
    const float *__restrict lengthPrice = lit + 256 - MatchFinder::kMinMatch;
    for (std::size_t i = start; i < n; ++i) {
        const float base = cost[i];
        if (base >= inf) continue;
        const float c = base + lit[bytes[i]];
        if (c < cost[i + 1]) {
            cost[i + 1] = c;
            choice[i + 1] = 1;
        }
        const Match *m = matches + starts[i], *end = matches + starts[i + 1];
        if (m == end) continue;
        if (end[-1].length >= kNiceLength && i + end[-1].length <= n && i >= kMaxMatch) [[unlikely]] {
            const Match longest = end[-1];
            // A long match is taken whole: its inner positions are not searched (except at the
            // start of the segment, as the finder does).
            const float mc = base + lengthPrice[longest.length] + posCost[DistanceClass(longest.distance)];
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
        for (; m != end; ++m) {
            const uint32_t distance = m->distance;
            len = relax(reach, step, lengthPrice, base + posCost[DistanceClass(distance)], distance << 9, len,
                        static_cast<int>(m->length));
        }
    }
}

void ForwardBase(const FoundMatches &f, std::size_t start, const uint8_t *data, const float *lit, const float *posCost,
                 float *cost, uint32_t *choice) {
#if defined(__SSE2__)
    Forward(f, start, data, lit, posCost, cost, choice, RelaxSse2);
#else
    Forward(f, start, data, lit, posCost, cost, choice, RelaxScalar);
#endif
}

#if defined(LZH_RELAX_AVX2)
__attribute__((target("avx2"))) void ForwardAvx2(const FoundMatches &f, std::size_t start, const uint8_t *data,
                                                 const float *lit, const float *posCost, float *cost,
                                                 uint32_t *choice) {
    Forward(
        f, start, data, lit, posCost, cost, choice,
        [](float *__restrict reach, uint32_t *__restrict step, const float *__restrict lengthPrice, float pc,
           uint32_t tag, int len, int last)
            __attribute__((target("avx2"))) { return RelaxAvx2(reach, step, lengthPrice, pc, tag, len, last); });
}
#endif

// Price-driven parse of one segment: a shortest path over literals and every match length,
// priced by the symbol statistics of the previous pass.
class OptimalParser {
public:
    OptimalParser(const uint8_t *data, int dictBits) : m_data(data), m_np(dictBits + 1) {}

    // Tokens for the segment of the matches, starting `start` bytes into it, priced by the
    // statistics of the segments parsed before (the first one by a greedy guess, then by its own
    // parse); the statistics then follow this parse, with half the weight of those before. Sets
    // over to how far past the segment's end the last token reaches; returns the bits of the
    // tokens at the prices they were chosen by.
    double Parse(const FoundMatches &f, std::size_t start, std::vector<Token> &tokens, std::size_t &over) {
        const bool first = m_cFreq.empty();
        if (first) Seed(f);
        double bits = 0;
        for (int pass = first ? 0 : 1; pass < 2; ++pass) {
            bits = Solve(f, start, tokens, over);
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
        return bits;
    }

    // The same parse at the present statistics, which are left as they are.
    void Reparse(const FoundMatches &f, std::size_t start, std::vector<Token> &tokens, std::size_t &over) {
        Solve(f, start, tokens, over);
    }

    // Bits of the tokens at the prices of the present statistics.
    double Bits(const std::vector<Token> &tokens) const {
        const std::vector<float> lit = Prices(m_cFreq), posCost = PositionCosts();
        double bits = 0;
        for (const Token &t : tokens) {
            bits += lit[t.symbol];
            if (t.symbol >= 256) bits += posCost[BitLength(t.position)];
        }
        return bits;
    }

private:
    // The price of each position class: its code and the plain bits after it.
    std::vector<float> PositionCosts() const {
        std::vector<float> cost = Prices(m_pFreq);
        for (int j = 2; j < m_np; ++j) cost[j] += static_cast<float>(j - 1);
        return cost;
    }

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

    // Returns the bits of the tokens at the prices they were chosen by.
    double Solve(const FoundMatches &f, std::size_t start, std::vector<Token> &tokens, std::size_t &over) {
        const std::size_t begin = f.begin, n = f.end - f.begin;
        tokens.clear();
        over = 0;
        if (start >= n) {
            over = start - n;
            return 0;
        }
        const std::size_t room = n + kMaxMatch;
        std::vector<float> lit = Prices(m_cFreq);
        lit.resize(kNC + kRelaxPad, 0);  // read past the longest length by Relax
        const std::vector<float> posCost = PositionCosts();
        m_cost.assign(room + 1 + kRelaxPad, 1e30f);
        // Steps are read only along the path, where this parse has set them: those of the parse
        // before need no clearing.
        m_choice.resize(room + 1 + kRelaxPad);
        float *cost = m_cost.data();
        uint32_t *choice = m_choice.data();
        cost[start] = 0;
#if defined(LZH_RELAX_AVX2)
        static const bool avx2 = __builtin_cpu_supports("avx2");
        if (avx2)
            ForwardAvx2(f, start, m_data, lit.data(), posCost.data(), cost, choice);
        else
#endif
            ForwardBase(f, start, m_data, lit.data(), posCost.data(), cost, choice);
        // A last match may run on into the next segment: the end is chosen with the bytes past the
        // segment priced at the parse's average.
        const double rate = cost[n] / static_cast<double>(n - start);
        std::size_t at = n;
        double best = cost[n];
        for (std::size_t e = n + 1; e <= room; ++e)
            if (cost[e] < 1e29f && cost[e] - rate * static_cast<double>(e - n) < best) {
                best = cost[e] - rate * static_cast<double>(e - n);
                at = e;
            }
        over = at - n;
        const double total = cost[at];
        while (at > start) {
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
        return total;
    }

    const uint8_t *m_data;
    int m_np;
    std::vector<uint32_t> m_cFreq, m_pFreq;
    std::vector<float> m_cost;
    std::vector<uint32_t> m_choice;
};

// Segments parsed one ahead of their tokens: each is parsed as it comes, at the statistics of the
// ones before it, and once the next one is parsed too, parsed again at the statistics that now
// take that one in where they price its parse clearly lower, or where the tokens before it end
// elsewhere than its parse started.
class LookAheadParse {
public:
    LookAheadParse(const uint8_t *data, int dictBits, std::vector<Token> &tokens)
        : m_parser(data, dictBits), m_tokens(tokens) {}

    // The next segment's matches, kept as they are until the call after next (or Finish).
    void Add(const FoundMatches &f) {
        Pending next{&f, {}, 0, m_parseOver, 0};
        next.tokens.swap(m_spare);
        next.bits = m_parser.Parse(f, next.start, next.tokens, m_parseOver);
        next.over = m_parseOver;
        if (m_pending.f) Settle(true);
        std::swap(m_pending, next);
        m_spare.swap(next.tokens);
    }
    // Appends the tokens of the last segment.
    void Finish() {
        if (m_pending.f) Settle(false);
        m_pending.f = nullptr;
    }

private:
    struct Pending {
        const FoundMatches *f = nullptr;
        std::vector<Token> tokens;
        double bits = 0;
        std::size_t start = 0, over = 0;  // where its parse started; how far past its end it reached
    };

    void Settle(bool ahead) {
        Pending &p = m_pending;
        if (p.start != m_over || (ahead && p.bits - m_parser.Bits(p.tokens) >= kRepriceGain * p.bits)) {
            m_parser.Reparse(*p.f, m_over, m_spare, m_over);
            m_tokens.insert(m_tokens.end(), m_spare.begin(), m_spare.end());
        } else {
            m_tokens.insert(m_tokens.end(), p.tokens.begin(), p.tokens.end());
            m_over = p.over;
        }
    }

    OptimalParser m_parser;
    std::vector<Token> &m_tokens;
    Pending m_pending;
    std::vector<Token> m_spare;
    std::size_t m_parseOver = 0;  // bytes of the next segment the last parse covers
    std::size_t m_over = 0;       // bytes of the next segment the tokens cover
};

}  // namespace

// Tokens and blocks of one chunk: the parser sees the window before the chunk, so matches reach
// back into it, and starts its statistics afresh. Chunks are therefore independent, and the output
// is the same whatever the number of threads. With `finders` threads the matches of the next
// segments are found, each thread taking every finders-th segment, while one segment is parsed.
void ParseChunk(int dictBits, const uint8_t *data, std::size_t begin, std::size_t end, int finders,
                std::vector<Token> &tokens, std::vector<uint32_t> &blockSizes) {
    const std::size_t history = std::min<std::size_t>(begin, std::size_t{1} << dictBits);
    const std::size_t local = end - (begin - history);
    const uint8_t *base = data + (begin - history);
    tokens.clear();
    LookAheadParse parse(base, dictBits, tokens);
    const std::size_t segments = (local - history + kSegment - 1) / kSegment;
    auto find = [&](SegmentFinder &finder, std::size_t s, FoundMatches &out) {
        const std::size_t from = history + s * kSegment;
        finder.Find(from, std::min(local, from + kSegment), out);
    };
    if (finders <= 0 || segments < 2) {
        SegmentFinder finder(base, local, dictBits);
        // Kept by the thread from chunk to chunk: small members, one after another, would
        // otherwise grow them afresh each time.
        thread_local FoundMatches found[2];
        for (std::size_t s = 0; s < segments; ++s) {
            find(finder, s, found[s % 2]);
            parse.Add(found[s % 2]);
        }
        parse.Finish();
    } else {
        // Segments found, not yet settled: the one parsed last, the one before it, the rest ahead.
        const std::size_t ahead = static_cast<std::size_t>(finders) + 2;
        std::vector<FoundMatches> ring(ahead);
        std::vector<char> ready(ahead, 0);
        std::mutex mutex;
        std::condition_variable changed;
        std::size_t settled = 0;
        std::vector<std::thread> pool;
        for (int t = 0; t < finders; ++t)
            pool.emplace_back([&, t] {
                SegmentFinder finder(base, local, dictBits);
                for (std::size_t s = static_cast<std::size_t>(t); s < segments;
                     s += static_cast<std::size_t>(finders)) {
                    {
                        std::unique_lock<std::mutex> lock(mutex);
                        changed.wait(lock, [&] { return s - settled < ahead; });
                    }
                    find(finder, s, ring[s % ahead]);
                    {
                        std::lock_guard<std::mutex> lock(mutex);
                        ready[s % ahead] = 1;
                    }
                    changed.notify_all();
                }
            });
        auto release = [&](std::size_t s) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                ready[s % ahead] = 0;
                settled = s + 1;
            }
            changed.notify_all();
        };
        for (std::size_t s = 0; s < segments; ++s) {
            {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait(lock, [&] { return ready[s % ahead] != 0; });
            }
            parse.Add(ring[s % ahead]);
            if (s > 0) release(s - 1);
        }
        parse.Finish();
        release(segments - 1);
        for (std::thread &t : pool) t.join();
    }
    SplitBlocks(tokens.data(), tokens.size(), blockSizes);
}

}  // namespace lzh
