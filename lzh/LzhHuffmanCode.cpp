#include "LzhHuffmanCode.h"

#include <algorithm>

namespace lzh {

PackageMerge::PackageMerge(const std::vector<uint32_t> &freq, int maxBits) : m_symbols(freq.size()) {
    std::vector<uint64_t> keys;  // frequency and symbol
    for (std::size_t i = 0; i < freq.size(); ++i)
        if (freq[i]) keys.push_back(uint64_t{freq[i]} << 32 | i);
    if (keys.size() < 2) return;
    std::sort(keys.begin(), keys.end());
    const std::size_t m = keys.size();
    std::vector<uint64_t> leaf(m);
    m_used.resize(m);
    for (std::size_t i = 0; i < m; ++i) {
        leaf[i] = keys[i] >> 32;
        m_used[i] = static_cast<uint32_t>(keys[i]);
    }
    // The weights of list j - 1 and of list j.
    std::vector<uint64_t> list(leaf), next;
    m_ahead.resize(static_cast<std::size_t>(maxBits) * m);
    m_packages.assign(static_cast<std::size_t>(maxBits), 0);
    for (int j = 1; j < maxBits; ++j) {
        const std::size_t pairs = list.size() / 2;
        uint32_t *ahead = m_ahead.data() + static_cast<std::size_t>(j) * m;
        next.resize(m + pairs);
        std::size_t a = 0, k = 0;
        for (std::size_t t = 0; t < pairs; ++t) {
            const uint64_t w = list[2 * t] + list[2 * t + 1];
            while (a < m && leaf[a] <= w) next[k++] = leaf[a++];
            ahead[t] = static_cast<uint32_t>(a);
            next[k++] = w;
        }
        while (a < m) next[k++] = leaf[a++];
        m_packages[static_cast<std::size_t>(j)] = static_cast<uint32_t>(pairs);
        list.swap(next);
    }
}

std::vector<uint8_t> PackageMerge::Lengths(int maxBits) const {
    std::vector<uint8_t> lengths(m_symbols, 0);
    const std::size_t m = m_used.size();
    if (m < 2) return lengths;
    // The code is the first 2m - 2 items of list maxBits - 1; the first p packages of a list stand
    // for the first 2p items of the list below. A symbol's length is the number of lists whose
    // first items hold it, and the symbols a list's first items hold are its lightest ones.
    std::vector<int> ends(m + 1, 0);  // ends[a]: lists whose first items hold the symbols [0, a)
    std::size_t k = 2 * m - 2;
    for (int j = maxBits - 1; j > 0; --j) {
        const uint32_t *ahead = m_ahead.data() + static_cast<std::size_t>(j) * m;
        std::size_t p = 0;
        while (p < m_packages[static_cast<std::size_t>(j)] && ahead[p] + p < k) ++p;
        ++ends[std::min(k - p, m)];
        k = 2 * p;
    }
    ++ends[std::min(k, m)];
    int length = 0;
    for (std::size_t i = m; i-- > 0;) {
        length += ends[i + 1];
        lengths[m_used[i]] = static_cast<uint8_t>(length);
    }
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
