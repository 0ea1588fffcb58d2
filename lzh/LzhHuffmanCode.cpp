#include "LzhHuffmanCode.h"

#include <algorithm>
#include <numeric>

namespace lzh {

std::vector<uint8_t> BuildCodeLengths(const std::vector<uint32_t> &freq, int maxBits) {
    const int n = static_cast<int>(freq.size());
    std::vector<uint8_t> lengths(n, 0);
    std::vector<int> used;
    for (int i = 0; i < n; ++i)
        if (freq[i]) used.push_back(i);
    if (used.size() < 2) return lengths;
    std::stable_sort(used.begin(), used.end(), [&](int a, int b) { return freq[a] < freq[b]; });
    // Package-merge: each item is (weight, list of leaf counts by symbol).
    struct Item { uint64_t weight; std::vector<uint16_t> leaves; };
    const int m = static_cast<int>(used.size());
    std::vector<Item> leaves(m);
    for (int i = 0; i < m; ++i) leaves[i] = {freq[used[i]], {static_cast<uint16_t>(i)}};
    std::vector<Item> current = leaves;
    for (int level = 1; level < maxBits; ++level) {
        std::vector<Item> packages;
        for (std::size_t i = 0; i + 1 < current.size(); i += 2) {
            Item p{current[i].weight + current[i + 1].weight, current[i].leaves};
            p.leaves.insert(p.leaves.end(), current[i + 1].leaves.begin(), current[i + 1].leaves.end());
            packages.push_back(std::move(p));
        }
        std::vector<Item> merged;
        merged.reserve(leaves.size() + packages.size());
        std::size_t a = 0, b = 0;
        while (a < leaves.size() || b < packages.size()) {
            if (b >= packages.size() || (a < leaves.size() && leaves[a].weight <= packages[b].weight))
                merged.push_back(leaves[a++]);
            else
                merged.push_back(std::move(packages[b++]));
        }
        current = std::move(merged);
    }
    std::vector<int> count(m, 0);
    for (int i = 0; i < 2 * m - 2; ++i)
        for (uint16_t leaf : current[i].leaves) ++count[leaf];
    for (int i = 0; i < m; ++i) lengths[used[i]] = static_cast<uint8_t>(count[i]);
    return lengths;
}

std::vector<uint16_t> CanonicalCodes(const std::vector<uint8_t> &lengths) {
    uint32_t count[kMaxCodeBits + 2] = {}, next[kMaxCodeBits + 2] = {};
    for (uint8_t l : lengths)
        if (l) ++count[l];
    uint32_t code = 0;
    for (int len = 1; len <= kMaxCodeBits; ++len) {
        next[len] = code;
        code = (code + count[len]) << 1;
    }
    std::vector<uint16_t> codes(lengths.size(), 0);
    for (std::size_t s = 0; s < lengths.size(); ++s)
        if (lengths[s]) codes[s] = static_cast<uint16_t>(next[lengths[s]]++);
    return codes;
}

}  // namespace lzh
