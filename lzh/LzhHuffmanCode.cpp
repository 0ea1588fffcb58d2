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
    // Package-merge: nodes 0..m-1 are the leaves, later nodes packages of two earlier nodes.
    const int m = static_cast<int>(used.size());
    std::vector<uint64_t> weight(m);
    std::vector<std::pair<int, int>> children(m, {-1, -1});
    for (int i = 0; i < m; ++i) weight[i] = freq[used[i]];
    std::vector<int> current(m), merged;
    for (int i = 0; i < m; ++i) current[i] = i;
    for (int level = 1; level < maxBits; ++level) {
        merged.clear();
        int a = 0;
        for (std::size_t i = 0; i + 1 < current.size(); i += 2) {
            const uint64_t w = weight[current[i]] + weight[current[i + 1]];
            while (a < m && weight[a] <= w) merged.push_back(a++);
            weight.push_back(w);
            children.push_back({current[i], current[i + 1]});
            merged.push_back(static_cast<int>(weight.size() - 1));
        }
        while (a < m) merged.push_back(a++);
        current.swap(merged);
    }
    // A symbol's length is the number of times its leaf occurs in the first 2m - 2 items.
    std::vector<int> count(m, 0), stack;
    for (int i = 0; i < 2 * m - 2; ++i) {
        stack.push_back(current[i]);
        while (!stack.empty()) {
            const int node = stack.back();
            stack.pop_back();
            if (node < m) {
                ++count[node];
            } else {
                stack.push_back(children[node].first);
                stack.push_back(children[node].second);
            }
        }
    }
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
