#include "LzhMatchTree.h"

#include <bit>

namespace lzh {

MatchTree::MatchTree(const uint8_t *data, std::size_t size, uint32_t maxDistance, uint32_t maxLength, int maxDepth)
    : m_data(data), m_size(size), m_maxDistance(maxDistance), m_maxLength(maxLength), m_maxDepth(maxDepth),
      m_ring(std::bit_ceil(maxDistance + 1)), m_head3(std::size_t{1} << kHashBits, 0),
      m_root(std::size_t{1} << kHashBits, 0), m_son(2 * std::size_t{m_ring}) {}

}  // namespace lzh
