// Binary-tree match finder: the strings of each 4-byte hash bucket kept in a tree ordered by
// their bytes, newest at the root, so that one walk down finds every length improvement and
// inserts the position; 3-byte matches come from the nearest string with the same 3-byte hash.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "LzhMatchFinder.h"

namespace lzh {

class MatchTree {
public:
    // Matches reach back at most maxDistance bytes and are at most maxLength long; a walk visits at
    // most maxDepth strings. size + 2 * maxDistance must stay below 2^32.
    MatchTree(const uint8_t *data, std::size_t size, uint32_t maxDistance, uint32_t maxLength, int maxDepth);
    // The most matches FindAll writes for one position.
    uint32_t MaxMatches() const { return m_maxLength - (MatchFinder::kMinMatch - 1); }
    // Writes every length improvement at pos from out on, nearest first (lengths strictly
    // increasing; for each length the nearest string that long), inserts pos and returns the end of
    // what it wrote; out has room for MaxMatches(). Positions are visited in rising order, each
    // once, through FindAll or Skip; the tree is the same either way.
    Match *FindAll(std::size_t pos, Match *out) { return Walk<true>(pos, out); }
    void Skip(std::size_t pos) { Walk<false>(pos, nullptr); }

private:
    template <bool kReport>
    Match *Walk(std::size_t pos, Match *out);
    static uint32_t Hash(uint32_t bytes) { return (bytes * 2654435761u) >> (32 - kHashBits); }
    static constexpr int kHashBits = 16;
    const uint8_t *m_data;
    std::size_t m_size;
    uint32_t m_maxDistance, m_maxLength;
    int m_maxDepth;
    // Positions are stored as position + m_ring, so that 0 (none) lies farther back than any
    // string in reach and a stored position masked by m_ring - 1 is its node's slot.
    uint32_t m_ring;                // slots of the node ring: a power of two above maxDistance
    std::vector<uint32_t> m_head3;  // the newest 3-byte string per hash
    std::vector<uint32_t> m_root;   // the newest 4-byte string per hash
    std::vector<uint32_t> m_son;    // per slot: the roots of the older strings that sort before and after it
};

}  // namespace lzh
