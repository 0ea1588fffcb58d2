// Binary-tree match finder: the strings of each 4-byte hash bucket kept in a tree ordered by
// their bytes, newest at the root, so that one walk down finds every length improvement and
// inserts the position; 3-byte matches come from the nearest string with the same 3-byte hash.
#pragma once
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "LzhMatchFinder.h"
#include "LzhMatchRun.h"

namespace lzh {

namespace detail {

// A match built in a register and stored whole (its fields written one by one would be read back
// as a word before they are merged); the length is the low 9 bits, as the x86-64 and AArch64 ABIs
// lay out bit-fields.
inline Match Packed(uint32_t length, uint32_t distance) { return std::bit_cast<Match>(length | distance << 9); }

inline uint32_t Load32(const uint8_t *p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

}  // namespace detail

class MatchTree {
public:
    // Matches reach back at most maxDistance bytes and are at most maxLength long; a walk visits at
    // most maxDepth strings. size + 2 * maxDistance must stay below 2^32.
    MatchTree(const uint8_t *data, std::size_t size, uint32_t maxDistance, uint32_t maxLength, int maxDepth);
    ~MatchTree();
    MatchTree(const MatchTree &) = delete;
    MatchTree &operator=(const MatchTree &) = delete;
    // The most matches FindAll writes for one position.
    uint32_t MaxMatches() const { return m_maxLength - (MatchFinder::kMinMatch - 1); }
    // Writes every length improvement at pos from out on, nearest first (lengths strictly
    // increasing; for each length the nearest string that long), inserts pos and returns the end of
    // what it wrote; out has room for MaxMatches(). Positions are visited in rising order, each
    // once, through FindAll or Skip; the tree is the same either way.
    Match *FindAll(std::size_t pos, Match *out) {
        return pos < m_paddedEnd ? Walk<true, true>(pos, out) : WalkNearEnd<true>(pos, out);
    }
    void Skip(std::size_t pos) {
        pos < m_paddedEnd ? Walk<false, true>(pos, nullptr) : WalkNearEnd<false>(pos, nullptr);
    }

private:
    // Inline, so that the finder's loop keeps its registers across the walks. kPadded: pos lies
    // before m_paddedEnd, so that its runs are compared in whole blocks.
    template <bool kReport, bool kPadded>
    Match *Walk(std::size_t pos, Match *out);
    template <bool kReport>
    Match *WalkNearEnd(std::size_t pos, Match *out);
    static uint32_t Hash(uint32_t bytes) { return (bytes * 2654435761u) >> (32 - kHashBits); }
    static constexpr int kHashBits = 16;
    struct Tables;
    static std::unique_ptr<Tables> &ThreadTables();
    Tables *m_tables;  // the thread's, or m_own while another tree of the thread holds those
    std::unique_ptr<Tables> m_own;
    const uint8_t *m_data;
    std::size_t m_size;
    uint32_t m_maxDistance, m_maxLength;
    int m_maxDepth;
    std::size_t m_paddedEnd;  // positions before it have maxLength + kRunPad bytes to the end
    // Positions are stored as position + m_base: m_base lies more than a window past every
    // position the tables hold from the trees before (and past 0, none), so that those are never
    // in reach and the tables need no clearing. A stored position masked by m_ring - 1 is its
    // node's slot.
    uint32_t m_ring;  // slots of the node ring: a power of two above maxDistance
    uint32_t m_base;
    uint32_t *m_head3;  // the newest 3-byte string per hash
    uint32_t *m_root;   // the newest 4-byte string per hash
    // Per slot: the roots of the older strings that sort before and after it. Not cleared: a walk
    // reads only the slots of strings in reach, which were written when they were inserted.
    uint32_t *m_son;
    // The string one past the one the last walk found the same as far as matches go, the walk it
    // serves (the next position) and the bytes it surely shares with it (one less than the limit
    // of the last walk): so that a position skipped inside a long match does not compare them again.
    uint32_t m_recallHere = 0, m_recallCand = 0, m_recallRun = 0;
};

template <bool kReport, bool kPadded>
inline Match *MatchTree::Walk(std::size_t pos, Match *out) {
    // The members in locals: the stores into the tree could otherwise alias them.
    const std::size_t size = m_size;
    // Too near the end to hash: never a match (a padded position is far from it).
    if (!kPadded && pos + MatchFinder::kMinMatch > size) return out;
    const uint8_t *const cur = m_data + pos;
    const uint32_t maxDistance = m_maxDistance;
    const uint32_t limit =
        kPadded ? m_maxLength : static_cast<uint32_t>(std::min<std::size_t>(m_maxLength, size - pos));
    const uint32_t here = static_cast<uint32_t>(pos) + m_base;
    // The strings in reach are those stored from `nearest` on; a stored string cand starts at
    // m_data + cand - m_base, found by one addition to `biased` (an integer: as a pointer it could
    // lie before the buffer).
    const uint32_t nearest = here - maxDistance;
    const uintptr_t biased = reinterpret_cast<uintptr_t>(m_data) - m_base;
    const bool full = kPadded || pos + 4 <= size;  // all 4 bytes of the root hash there
    const uint32_t bytes = full ? detail::Load32(cur) : cur[0] | cur[1] << 8 | cur[2] << 16;
    if (kPadded || pos + 5 <= size) {
        // The next position's heads, while this one walks.
        const uint32_t next = detail::Load32(cur + 1);
        __builtin_prefetch(&m_head3[Hash(next & 0xFFFFFF)], 1);
        __builtin_prefetch(&m_root[Hash(next)], 1);
    }
    uint32_t best = MatchFinder::kMinMatch - 1;
    uint32_t &head3 = m_head3[Hash(bytes & 0xFFFFFF)];
    if constexpr (kReport) {
        // The nearer string reads its 4 bytes inside the buffer, as it lies before cur.
        const uint32_t prior = head3;
        if (prior >= nearest &&
            ((detail::Load32(reinterpret_cast<const uint8_t *>(biased + prior)) ^ bytes) & 0xFFFFFF) == 0) {
            best = MatchFinder::kMinMatch;
            *out++ = detail::Packed(best, here - prior);
        }
    }
    head3 = here;
    if (!full) return out;
    uint32_t &root = m_root[Hash(bytes)];
    uint32_t cand = root;
    root = here;
    // The new position becomes the root: the strings below it that sort before it go to its left
    // subtree, grown down from `smaller`, the others to its right one, grown from `larger`;
    // smallerLen, largerLen: the bytes the strings of each side are known to share with cur.
    uint32_t *const son = m_son;
    const uint32_t mask = m_ring - 1;
    uint32_t *smaller = &son[2 * std::size_t{here & mask}];
    uint32_t *larger = smaller + 1;
    uint32_t smallerLen = 0, largerLen = 0;
    const uint32_t recallCand = !kReport && here == m_recallHere ? m_recallCand : 0;
    for (int depth = m_maxDepth; cand >= nearest && depth != 0; --depth) {
        uint32_t *const node = &son[2 * std::size_t{cand & mask}];
        const uint8_t *const s = reinterpret_cast<const uint8_t *>(biased + cand);
        uint32_t known = std::min(smallerLen, largerLen);
        if constexpr (!kReport)
            if (cand == recallCand) known = std::max(known, m_recallRun);
        const uint32_t len = kPadded ? CommonRunPadded(s, cur, known, limit) : CommonRun(s, cur, known, limit);
        // A skip reports nothing: as best stays below limit, it needs only the test for the end.
        if (kReport ? len > best : len >= limit) {
            if (len >= limit) {
                // The same string as far as matches go: it leaves the tree, its subtrees become ours.
                if constexpr (kReport) *out++ = detail::Packed(limit, here - cand);
                m_recallHere = here + 1;
                m_recallCand = cand + 1;
                m_recallRun = limit - 1;
                *smaller = node[0];
                *larger = node[1];
                return out;
            }
            best = len;
            if constexpr (kReport) *out++ = detail::Packed(len, here - cand);
        }
        if (s[len] < cur[len]) {
            *smaller = cand;
            smaller = node + 1;
            cand = node[1];
            smallerLen = len;
        } else {
            *larger = cand;
            larger = node;
            cand = node[0];
            largerLen = len;
        }
    }
    *smaller = *larger = 0;
    return out;
}

}  // namespace lzh
