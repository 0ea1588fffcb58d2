#include "LzhMatchTree.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "LzhMatchRun.h"

namespace lzh {

namespace {

// A match built in a register and stored whole (its fields written one by one into the vector
// would be read back as a word before they are merged); the length is the low 9 bits, as the
// x86-64 and AArch64 ABIs lay out bit-fields.
inline Match Packed(uint32_t length, uint32_t distance) { return std::bit_cast<Match>(length | distance << 9); }

}  // namespace

MatchTree::MatchTree(const uint8_t *data, std::size_t size, uint32_t maxDistance, uint32_t maxLength, int maxDepth)
    : m_data(data), m_size(size), m_maxDistance(maxDistance), m_maxLength(maxLength), m_maxDepth(maxDepth),
      m_head3(std::size_t{1} << kHashBits, 0), m_root(std::size_t{1} << kHashBits, 0),
      m_son(2 * (std::size_t{maxDistance} + 1), 0) {}

template <bool kReport>
void MatchTree::Walk(std::size_t pos, std::vector<Match> *out) {
    if (pos + MatchFinder::kMinMatch > m_size) return;  // too near the end to hash: never a match
    const uint32_t limit = static_cast<uint32_t>(std::min<std::size_t>(m_maxLength, m_size - pos));
    const uint8_t *cur = m_data + pos;
    uint32_t best = MatchFinder::kMinMatch - 1;
    if (pos + 5 <= m_size) {
        // The next position's heads, while this one walks.
        __builtin_prefetch(&m_head3[Hash3(pos + 1)], 1);
        __builtin_prefetch(&m_root[Hash4(pos + 1)], 1);
    }
    uint32_t &head3 = m_head3[Hash3(pos)];
    if constexpr (kReport) {
        const std::size_t near = static_cast<std::size_t>(head3) - 1;
        if (head3 && pos - near <= m_maxDistance && std::memcmp(m_data + near, cur, 3) == 0) {
            best = MatchFinder::kMinMatch;
            out->push_back(Packed(best, static_cast<uint32_t>(pos - near)));
        }
    }
    head3 = static_cast<uint32_t>(pos + 1);
    if (pos + 4 > m_size) return;
    uint32_t &root = m_root[Hash4(pos)];
    uint32_t cand = root;
    root = static_cast<uint32_t>(pos + 1);
    // The nodes live in a ring of maxDistance + 1 slots: pos in slot `at`, a string d bytes back in
    // slot at - d (wrapped).
    const uint32_t ring = m_maxDistance + 1;
    if (pos != m_slotOf + 1)
        m_slot = static_cast<uint32_t>(pos % ring);
    else if (++m_slot == ring)
        m_slot = 0;
    m_slotOf = pos;
    const uint32_t at = m_slot;
    // The new position becomes the root: the strings below it that sort before it go to its left
    // subtree, grown down from side[1], the others to its right one, grown from side[0]; sideLen:
    // the bytes the strings of each side are known to share with cur.
    uint32_t *side[2] = {&m_son[2 * std::size_t{at}] + 1, &m_son[2 * std::size_t{at}]};
    uint32_t sideLen[2] = {0, 0};
    for (int depth = m_maxDepth;; --depth) {
        const std::size_t c = static_cast<std::size_t>(cand) - 1;
        if (cand == 0 || pos - c > m_maxDistance || depth == 0) {
            *side[0] = *side[1] = 0;
            return;
        }
        const uint32_t back = static_cast<uint32_t>(pos - c);
        uint32_t *son = &m_son[2 * std::size_t{at >= back ? at - back : at + ring - back}];
        const uint8_t *s = m_data + c;
        const uint32_t len = CommonRun(s, cur, std::min(sideLen[0], sideLen[1]), limit);
        if (len > best) {
            best = len;
            if constexpr (kReport) out->push_back(Packed(len, static_cast<uint32_t>(pos - c)));
            if (len >= limit) {
                // The same string as far as matches go: it leaves the tree, its subtrees become ours.
                *side[1] = son[0];
                *side[0] = son[1];
                return;
            }
        }
        if (s[len] < cur[len]) {
            *side[1] = cand;
            side[1] = son + 1;
            cand = son[1];
            sideLen[1] = len;
        } else {
            *side[0] = cand;
            side[0] = son;
            cand = son[0];
            sideLen[0] = len;
        }
    }
}

template void MatchTree::Walk<true>(std::size_t, std::vector<Match> *);
template void MatchTree::Walk<false>(std::size_t, std::vector<Match> *);

}  // namespace lzh
