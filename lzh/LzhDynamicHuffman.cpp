#include "LzhDynamicHuffman.h"

#include <cstring>

namespace lzh {

namespace {
constexpr uint32_t kMaxFreq = 0x8000;
}

DynamicHuffman::DynamicHuffman() {
    for (int i = 0; i < kSymbols; ++i) {
        m_freq[i] = 1;
        m_son[i] = i + kNodes;
        m_parent[i + kNodes] = i;
    }
    for (int i = 0, j = kSymbols; j <= kRoot; i += 2, ++j) {
        m_freq[j] = m_freq[i] + m_freq[i + 1];
        m_son[j] = i;
        m_parent[i] = m_parent[i + 1] = j;
    }
    m_freq[kNodes] = 0xFFFF;
    m_parent[kRoot] = 0;
}

uint64_t DynamicHuffman::Code(int c, int &length) const {
    uint64_t code = 0;
    int len = 0;
    int k = m_parent[c + kNodes];
    do {
        code |= static_cast<uint64_t>(k & 1) << len;
        ++len;
        k = m_parent[k];
    } while (k != kRoot);
    length = len;  // the leaf's bit is the lowest, the root's the highest
    return code;
}

void DynamicHuffman::Rebuild() {
    int j = 0;
    for (int i = 0; i < kNodes; ++i) {
        if (m_son[i] >= kNodes) {
            m_freq[j] = (m_freq[i] + 1) / 2;
            m_son[j] = m_son[i];
            ++j;
        }
    }
    for (int i = 0, j2 = kSymbols; j2 < kNodes; i += 2, ++j2) {
        uint32_t f = m_freq[j2] = m_freq[i] + m_freq[i + 1];
        int k = j2 - 1;
        while (f < m_freq[k]) --k;
        ++k;
        std::size_t l = static_cast<std::size_t>(j2 - k);
        std::memmove(&m_freq[k + 1], &m_freq[k], l * sizeof m_freq[0]);
        m_freq[k] = f;
        std::memmove(&m_son[k + 1], &m_son[k], l * sizeof m_son[0]);
        m_son[k] = i;
    }
    for (int i = 0; i < kNodes; ++i) {
        int k = m_son[i];
        if (k >= kNodes)
            m_parent[k] = i;
        else
            m_parent[k] = m_parent[k + 1] = i;
    }
}

void DynamicHuffman::Update(int c) {
    if (m_freq[kRoot] == kMaxFreq) Rebuild();
    c = m_parent[c + kNodes];
    do {
        uint32_t k = ++m_freq[c];
        int l = c + 1;
        if (k > m_freq[l]) {
            while (k > m_freq[++l]) {}
            --l;
            m_freq[c] = m_freq[l];
            m_freq[l] = k;
            int i = m_son[c];
            m_parent[i] = l;
            if (i < kNodes) m_parent[i + 1] = l;
            int j = m_son[l];
            m_son[l] = i;
            m_parent[j] = c;
            if (j < kNodes) m_parent[j + 1] = c;
            m_son[c] = j;
            c = l;
        }
        c = m_parent[c];
    } while (c != 0);
}

}  // namespace lzh
