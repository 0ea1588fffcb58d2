/*
 * Keeps a Huffman code that adapts to the symbols counted, in arrays indexed by node with the root
 * at 0. The two children of a node lie side by side; m_child holds the higher index, reached by
 * bit 0. Update climbs from a leaf to the root through Increment, and Rebuild halves the weights
 * when the total reaches kLimit. Coder and decoder must make the same updates in the same order.
 */
#include "LzhBlockHuffman.h"

namespace lzh {

BlockHuffman::BlockHuffman(int symbols)
    : m_freq(2 * symbols, 0), m_child(2 * symbols, 0), m_parent(2 * symbols, 0), m_leaf(symbols, 0),
      m_block(2 * symbols + 1, -1) {}

int BlockHuffman::NewBlock() {
    if (m_freeBlocks.empty()) {
        m_edge.push_back(0);
        return static_cast<int>(m_edge.size()) - 1;
    }
    int b = m_freeBlocks.back();
    m_freeBlocks.pop_back();
    return b;
}

BlockHuffman BlockHuffman::Full(int n) {
    BlockHuffman t(n);
    int leaves = t.NewBlock();
    for (int i = 0, j = 2 * n - 2; i < n; ++i, --j) {
        t.m_freq[j] = 1;
        t.m_child[j] = ~i;
        t.m_leaf[i] = j;
        t.m_block[j] = leaves;
    }
    t.m_edge[leaves] = n - 1;
    // For n = 4 the leaves are nodes 6 to 3; node 2 joins 6 and 5, node 1 joins 4 and 3, and the
    // root weighs 4.
    for (int j = n - 2, i = 2 * n - 2; j >= 0; --j, i -= 2) {
        uint32_t f = t.m_freq[j] = t.m_freq[i] + t.m_freq[i - 1];
        t.m_child[j] = i;
        t.m_parent[i] = t.m_parent[i - 1] = j;
        t.m_block[j] = f == t.m_freq[j + 1] ? t.m_block[j + 1] : t.NewBlock();
        t.m_edge[t.m_block[j]] = j;
    }
    t.m_last = 2 * n - 2;
    t.m_leaves = n;
    return t;
}

BlockHuffman BlockHuffman::Growing(int n) {
    BlockHuffman t(n);
    t.m_growing = true;
    t.m_freq[kRoot] = 1;
    t.m_child[kRoot] = ~0;
    t.m_leaf[0] = kRoot;
    t.m_block[kRoot] = t.NewBlock();
    t.m_edge[t.m_block[kRoot]] = kRoot;
    t.m_leaves = 1;
    return t;
}

// Adds one to the weight of p, which must not be the root because node p - 1 is read.
int BlockHuffman::Increment(int p) {
    int b = m_block[p];
    int q = m_edge[b];
    bool shrinkBlock = false;
    if (q != p) {
        // Trade places with the block leader so that the grown node stays in weight order.
        int r = m_child[p], s = m_child[q];
        m_child[p] = s;
        m_child[q] = r;
        if (r >= 0)
            m_parent[r] = m_parent[r - 1] = q;
        else
            m_leaf[~r] = q;
        if (s >= 0)
            m_parent[s] = m_parent[s - 1] = p;
        else
            m_leaf[~s] = p;
        p = q;
        shrinkBlock = true;
    } else if (p < m_last && m_block[p + 1] == b) {
        shrinkBlock = true;
    }
    if (shrinkBlock) {
        ++m_edge[b];
        // Now p was the lowest index of its block, so p - 1 belongs to a heavier one; on equal
        // weight p joins it as its last node.
        if (++m_freq[p] == m_freq[p - 1]) {
            m_block[p] = m_block[p - 1];
        } else {
            m_block[p] = NewBlock();
            m_edge[m_block[p]] = p;
        }
    } else if (++m_freq[p] == m_freq[p - 1]) {
        // Here p was alone in its block, whose number is freed on a merge and otherwise kept.
        m_freeBlocks.push_back(b);
        m_block[p] = m_block[p - 1];
    }
    return m_parent[p];
}

void BlockHuffman::Rebuild(int end) {
    int j = 0;
    for (int i = 0; i < end; ++i) {
        if (m_child[i] < 0) {
            // Rounding up keeps a weight of 1 from falling to 0; 5 becomes 3.
            m_freq[j] = (m_freq[i] + 1) / 2;
            m_child[j] = m_child[i];
            ++j;
        }
    }
    m_edge.clear();
    m_freeBlocks.clear();
    --j;
    // Pair the two lightest nodes from the end, placing leaves and the new parents by weight.
    for (int i = end - 1, l = end - 2; i >= 0; l -= 2) {
        while (i >= l && i >= 0 && j >= 0) {
            m_freq[i] = m_freq[j];
            m_child[i] = m_child[j];
            --i, --j;
        }
        if (i < 0 || l < 0) break;
        // Leaves 3, 2, 1, 1 give f = 2 first; the leaf of 2 is placed, then the parent before it.
        // Next 2 + 2 = 4 goes before the 3, and the final order is 7, 4, 3, 2, 2, 1, 1.
        uint32_t f = m_freq[l] + m_freq[l + 1];
        int k = 0;
        while (k <= j && f < m_freq[k]) ++k;
        while (j >= k) {
            m_freq[i] = m_freq[j];
            m_child[i] = m_child[j];
            --i, --j;
        }
        m_freq[i] = f;
        m_child[i] = l + 1;
        --i;
    }
    for (int i = 0; i < end; ++i) {
        int c = m_child[i];
        if (c < 0)
            m_leaf[~c] = i;
        else
            m_parent[c] = m_parent[c - 1] = i;
        if (i > 0 && m_freq[i] == m_freq[i - 1]) {
            m_block[i] = m_block[i - 1];
        } else {
            m_block[i] = NewBlock();
            m_edge[m_block[i]] = i;
        }
    }
}

uint64_t BlockHuffman::Code(int symbol, int &length) const {
    uint64_t code = 0;
    length = 0;
    for (int node = m_leaf[symbol]; node != kRoot; node = m_parent[node]) {
        int first = m_child[m_parent[node]];
        // The walk starts at the leaf, so later bits go higher. A lone root gives length 0.
        code |= static_cast<uint64_t>(node == first - 1) << length++;
    }
    return code;
}

void BlockHuffman::Update(int symbol) {
    if (!m_growing) {
        if (m_freq[kRoot] == kLimit) Rebuild(m_last + 1);
        // Raised before the walk: under a root of 4, a child growing from 3 to 4 would otherwise
        // join the root's block.
        ++m_freq[kRoot];
        int q = m_leaf[symbol];
        do q = Increment(q);
        while (q != kRoot);
        return;
    }
    if (m_total == kLimit && m_last > kRoot) {
        Rebuild(m_last + 1);
        // Rebuild left the true sum in the root; it becomes the new total before the sentinel
        // returns.
        m_total = m_freq[kRoot];
        m_freq[kRoot] = kSentinel;
    }
    for (int q = m_leaf[symbol]; q != kRoot;) q = Increment(q);
    ++m_total;
}

void BlockHuffman::AddLeaf(int symbol) {
    if (!m_growing || m_leaves >= static_cast<int>(m_leaf.size())) return;
    // The lightest node (always a leaf) splits into itself and the new leaf of weight 0.
    int r = m_last + 1, q = r + 1;
    m_child[r] = m_child[m_last];
    m_leaf[~m_child[r]] = r;
    m_child[q] = ~symbol;
    m_child[m_last] = q;
    m_freq[r] = m_freq[m_last];
    m_freq[q] = 0;
    m_block[r] = m_block[m_last];
    if (m_last == kRoot) {
        // Node r has already copied the root's weight and block, so the root can leave that block
        // with r as leader.
        m_freq[kRoot] = kSentinel;
        ++m_edge[m_block[kRoot]];
    }
    m_parent[r] = m_parent[q] = m_last;
    m_block[q] = NewBlock();
    m_edge[m_block[q]] = q;
    m_leaf[symbol] = q;
    m_last = q;
    ++m_leaves;
    Update(symbol);
}

}  // namespace lzh
