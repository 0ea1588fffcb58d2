// Adaptive Huffman tree of -lh1- (314 symbols, rebuilt when the root count reaches 0x8000).
#pragma once
#include <cstdint>

namespace lzh {

class DynamicHuffman {
public:
    static constexpr int kSymbols = 314;  // 256 literals + match lengths 3..60
    static constexpr int kNodes = kSymbols * 2 - 1;
    static constexpr int kRoot = kNodes - 1;

    DynamicHuffman();
    // Code of symbol c, root bit first, in the low `length` bits of the result.
    uint64_t Code(int c, int &length) const;
    int Child(int node) const { return m_son[node]; }
    bool IsLeaf(int node) const { return node >= kNodes; }  // son values >= kNodes are leaves
    void Update(int c);

private:
    void Rebuild();
    uint32_t m_freq[kNodes + 1];
    int m_parent[kNodes + kSymbols];
    int m_son[kNodes];
};

}  // namespace lzh
