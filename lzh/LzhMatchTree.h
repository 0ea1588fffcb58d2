// Binary-tree match finder: the strings of each 4-byte hash bucket kept in a tree ordered by
// their bytes, newest at the root, so that one walk down finds every length improvement and
// inserts the position; 3-byte matches come from the nearest string with the same 3-byte hash.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "LzhMatchFinder.h"

namespace lzh {

class MatchTree {
public:
    // Matches reach back at most maxDistance bytes and are at most maxLength long; a walk visits at
    // most maxDepth strings.
    MatchTree(const uint8_t *data, std::size_t size, uint32_t maxDistance, uint32_t maxLength, int maxDepth);
    // Appends every length improvement at pos to out, nearest first (lengths strictly increasing; for each length
    // the nearest string that long), and pos inserted. Positions are visited in rising order, each
    // once, through FindAll or Skip; the tree is the same either way.
    void FindAll(std::size_t pos, std::vector<Match> &out) { Walk<true>(pos, &out); }
    void Skip(std::size_t pos) { Walk<false>(pos, nullptr); }

private:
    template <bool kReport>
    void Walk(std::size_t pos, std::vector<Match> *out);
    uint32_t Hash3(std::size_t pos) const {
        const uint32_t v = m_data[pos] | (m_data[pos + 1] << 8) | (m_data[pos + 2] << 16);
        return (v * 2654435761u) >> (32 - kHashBits);
    }
    uint32_t Hash4(std::size_t pos) const {
        uint32_t v;
        std::memcpy(&v, m_data + pos, 4);
        return (v * 2654435761u) >> (32 - kHashBits);
    }
    static constexpr int kHashBits = 16;
    const uint8_t *m_data;
    std::size_t m_size;
    uint32_t m_maxDistance, m_maxLength;
    int m_maxDepth;
    std::vector<uint32_t> m_head3;  // position + 1 of the newest 3-byte string per hash, 0 = none
    std::vector<uint32_t> m_root;   // position + 1 of the newest 4-byte string per hash, 0 = none
    std::vector<uint32_t> m_son;
    std::size_t m_slotOf = SIZE_MAX - 1;  // the position last given a slot, and that slot
    uint32_t m_slot = 0;                  // per position (cyclic): the roots of its older, smaller and larger strings
};

}  // namespace lzh
