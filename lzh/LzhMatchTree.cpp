#include "LzhMatchTree.h"

#include <algorithm>
#include <bit>

namespace lzh {

// The hash tables and node ring a thread's trees use one after another. `end`: one past the
// highest position stored so far.
struct MatchTree::Tables {
    std::unique_ptr<uint32_t[]> head3{new uint32_t[std::size_t{1} << kHashBits]()};
    std::unique_ptr<uint32_t[]> root{new uint32_t[std::size_t{1} << kHashBits]()};
    std::unique_ptr<uint32_t[]> son;
    std::size_t sonSlots = 0;
    uint64_t end = 0;
    bool held = false;
};

std::unique_ptr<MatchTree::Tables> &MatchTree::ThreadTables() {
    thread_local std::unique_ptr<Tables> tables;
    return tables;
}

MatchTree::MatchTree(const uint8_t *data, std::size_t size, uint32_t maxDistance, uint32_t maxLength, int maxDepth)
    : m_data(data), m_size(size), m_maxDistance(maxDistance), m_maxLength(maxLength), m_maxDepth(maxDepth),
      m_paddedEnd(size >= maxLength + kRunPad ? size - maxLength - kRunPad + 1 : 0),
      m_ring(std::bit_ceil(maxDistance + 1)) {
    std::unique_ptr<Tables> &shared = ThreadTables();
    if (!shared) shared = std::make_unique<Tables>();
    if (shared->held) m_own = std::make_unique<Tables>();
    m_tables = m_own ? m_own.get() : shared.get();
    Tables &t = *m_tables;
    t.held = true;
    // A ring past everything stored: those strings lie farther back than any window reaches.
    uint64_t base = t.end + m_ring;
    if (base + size + 2 * uint64_t{m_ring} >= (uint64_t{1} << 32)) {  // numbers run out: start again
        std::fill_n(t.head3.get(), std::size_t{1} << kHashBits, 0u);
        std::fill_n(t.root.get(), std::size_t{1} << kHashBits, 0u);
        base = m_ring;
    }
    m_base = static_cast<uint32_t>(base);
    t.end = base + size;
    if (t.sonSlots < 2 * std::size_t{m_ring}) {
        t.son.reset(new uint32_t[2 * std::size_t{m_ring}]);
        t.sonSlots = 2 * std::size_t{m_ring};
    }
    m_head3 = t.head3.get();
    m_root = t.root.get();
    m_son = t.son.get();
}

MatchTree::~MatchTree() { m_tables->held = false; }

// Out of line: the last positions of a buffer are few.
template <bool kReport>
Match *MatchTree::WalkNearEnd(std::size_t pos, Match *out) {
    return Walk<kReport, false>(pos, out);
}

template Match *MatchTree::WalkNearEnd<true>(std::size_t, Match *);
template Match *MatchTree::WalkNearEnd<false>(std::size_t, Match *);

}  // namespace lzh
