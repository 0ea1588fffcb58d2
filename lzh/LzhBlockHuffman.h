// Adaptive Huffman tree of -lh2-: nodes kept in order of falling weight, nodes of equal weight
// grouped in blocks whose leader (lowest index) takes the place of a node about to grow.  The
// literal/length tree starts with every symbol; the position tree starts with class 0 only and
// gains a leaf for each further class as the decoded output grows long enough to reach it.
#pragma once
#include <cstdint>
#include <vector>

namespace lzh {

class BlockHuffman {
public:
    // A tree of all `symbols` leaves of weight 1.
    static BlockHuffman Full(int symbols);
    // A tree of room for `symbols` leaves holding only symbol 0.
    static BlockHuffman Growing(int symbols);

    static constexpr int kRoot = 0;
    // Child reached from an internal node by a bit; leaves hold ~symbol (negative).
    int Child(int node) const { return m_child[node]; }
    int Branch(int child, unsigned bit) const { return m_child[child - static_cast<int>(bit)]; }
    // Counts one occurrence of symbol.
    void Update(int symbol);
    // Adds a leaf for symbol (of a Growing tree) and counts it once.
    void AddLeaf(int symbol);
    int Leaves() const { return m_leaves; }
    // Code of symbol, root bit first, in the low `length` bits of the result.
    uint64_t Code(int symbol, int &length) const;

private:
    explicit BlockHuffman(int symbols);
    int NewBlock();
    int Increment(int node);  // returns the parent
    void Rebuild(int end);

    static constexpr uint32_t kLimit = 0x8000;
    static constexpr uint32_t kSentinel = 0xFFFF;
    bool m_growing = false;
    int m_last = 0;  // highest node index in use
    int m_leaves = 0;
    uint32_t m_total = 0;  // occurrences counted in a Growing tree (its root holds kSentinel)
    std::vector<uint32_t> m_freq;
    std::vector<int> m_child, m_parent, m_leaf, m_block, m_edge, m_freeBlocks;
};

}  // namespace lzh
