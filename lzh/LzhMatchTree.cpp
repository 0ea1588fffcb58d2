#include "LzhMatchTree.h"

#include <bit>

namespace lzh {

MatchTree::MatchTree(const uint8_t *data, std::size_t size, uint32_t maxDistance, uint32_t maxLength, int maxDepth)
    : m_data(data), m_size(size), m_maxDistance(maxDistance), m_maxLength(maxLength), m_maxDepth(maxDepth),
      m_paddedEnd(size >= maxLength + kRunPad ? size - maxLength - kRunPad + 1 : 0),
      m_ring(std::bit_ceil(maxDistance + 1)), m_head3(std::size_t{1} << kHashBits, 0),
      m_root(std::size_t{1} << kHashBits, 0), m_son(new uint32_t[2 * std::size_t{m_ring}]) {}

// Out of line: the last positions of a buffer are few.
template <bool kReport>
Match *MatchTree::WalkNearEnd(std::size_t pos, Match *out) {
    return Walk<kReport, false>(pos, out);
}

template Match *MatchTree::WalkNearEnd<true>(std::size_t, Match *);
template Match *MatchTree::WalkNearEnd<false>(std::size_t, Match *);

}  // namespace lzh
