/*
 * Finds earlier occurrences of the bytes at a position by following chains of positions with equal
 * hashes. Insert links positions into the tables; FindAll first catches up to the position before
 * pos, searches, and then inserts pos itself, so a string is not matched with itself. Find keeps
 * only the last, longest result.
 */
#include "LzhMatchFinder.h"

#include <algorithm>

#include "LzhMatchRun.h"

namespace lzh {

MatchFinder::MatchFinder(const uint8_t *data, std::size_t size, uint32_t window, uint32_t maxLength, int maxChain,
                         uint32_t goodLength)
    : m_data(data), m_size(size), m_window(window), m_maxLength(maxLength), m_maxChain(maxChain),
      m_goodLength(goodLength), m_head3(kHash3Size, 0), m_head(kHashSize, 0), m_prev(window, 0) {}

void MatchFinder::Insert(std::size_t pos) {
    // Catches up on every position not yet linked; near the end of the data m_next still advances,
    // but nothing is stored.
    for (; m_next <= pos; ++m_next) {
        if (m_next + kMinMatch > m_size) continue;
        m_head3[Hash3(m_next)] = static_cast<uint32_t>(m_next + 1);
        if (m_next + 4 > m_size) continue;
        uint32_t h = Hash(m_next);
        m_prev[m_next & (m_window - 1)] = m_head[h];
        m_head[h] = static_cast<uint32_t>(m_next + 1);
    }
}

Match MatchFinder::Find(std::size_t pos) {
    FindAll(pos, m_scratch);
    return m_scratch.empty() ? Match{} : m_scratch.back();
}

void MatchFinder::FindAll(std::size_t pos, std::vector<Match> &out) {
    out.clear();
    if (pos + kMinMatch > m_size) {
        Insert(pos);
        return;
    }
    if (pos > 0) Insert(pos - 1);
    uint32_t limit = static_cast<uint32_t>(std::min<std::size_t>(m_maxLength, m_size - pos));
    const uint8_t *cur = m_data + pos;
    uint32_t bestLen = kMinMatch - 1;
    // If pos is already linked, the heads may point at pos itself, so the 3-byte lookup is skipped
    // and the chain starts from its predecessor.
    const bool inserted = m_next > pos;
    // The nearest 3-byte string; longer matches come from the chain of 4-byte strings.
    int64_t near = static_cast<int64_t>(m_head3[Hash3(pos)]) - 1;
    if (!inserted && near >= 0 && pos - static_cast<std::size_t>(near) < m_window) {
        const uint8_t *c = m_data + near;
        if (c[0] == cur[0] && c[1] == cur[1] && c[2] == cur[2]) {
            uint32_t len = CommonRun(c, cur, 2, limit);
            bestLen = len;
            out.push_back({len, static_cast<uint32_t>(pos - static_cast<std::size_t>(near))});
            if (len >= limit) {
                Insert(pos);
                return;
            }
        }
    }
    if (pos + 4 > m_size) {
        Insert(pos);
        return;
    }
    int64_t cand = static_cast<int64_t>(!inserted ? m_head[Hash(pos)] : m_prev[pos & (m_window - 1)]) - 1;
    int chain = m_maxChain;
    while (cand >= 0 && chain-- > 0) {
        std::size_t dist = pos - static_cast<std::size_t>(cand);
        // m_prev is a ring of m_window slots, indexed by mask, so the window must be a power of
        // two and older links may be overwritten.
        if (dist >= m_window) break;
        const uint8_t *c = m_data + cand;
        // A longer match must also agree at bestLen, so this one byte rejects most candidates
        // before the full comparison. bestLen is below limit here, which keeps the read inside the
        // data.
        if (c[bestLen] == cur[bestLen] && c[0] == cur[0] && c[1] == cur[1]) {
            uint32_t len = CommonRun(c, cur, 2, limit);
            if (len > bestLen) {
                bestLen = len;
                out.push_back({len, static_cast<uint32_t>(dist)});
                if (len >= limit) break;
                // With a good match in hand only a short rest of the chain is searched.
                if (len >= m_goodLength && chain > m_maxChain / 8) chain = m_maxChain / 8;
            }
        }
        int64_t next = static_cast<int64_t>(m_prev[cand & (m_window - 1)]) - 1;
        // Links must lead to older positions; stopping otherwise keeps the walk from going round
        // in circles.
        if (next >= cand) break;
        cand = next;
    }
    Insert(pos);
}

}  // namespace lzh
