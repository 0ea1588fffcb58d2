// Hash-chain match finder over a whole input buffer.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace lzh {

struct Match {
    uint32_t length : 9 = 0;     // 0: no match of at least kMinMatch bytes
    uint32_t distance : 23 = 0;  // 1 = the previous byte
};

class MatchFinder {
public:
    static constexpr uint32_t kMinMatch = 3;
    static constexpr uint32_t kGoodLength = 24;
    // Once a match of goodLength bytes is found, only an eighth of the chain is searched further.
    MatchFinder(const uint8_t *data, std::size_t size, uint32_t window, uint32_t maxLength, int maxChain,
                uint32_t goodLength = kGoodLength);
    // Longest match at pos (positions must be visited in order through Find or Insert).
    Match Find(std::size_t pos);
    // Every length improvement at pos, nearest candidates first (lengths strictly increasing).
    void FindAll(std::size_t pos, std::vector<Match> &out);
    void Insert(std::size_t pos);

private:
    uint32_t Hash3(std::size_t pos) const {
        return ((m_data[pos] << 10) ^ (m_data[pos + 1] << 5) ^ m_data[pos + 2]) & (kHash3Size - 1);
    }
    uint32_t Hash(std::size_t pos) const {
        uint32_t v = m_data[pos] | (m_data[pos + 1] << 8) | (m_data[pos + 2] << 16) |
                     (static_cast<uint32_t>(m_data[pos + 3]) << 24);
        return (v * 2654435761u) >> (32 - kHashBits);
    }
    static constexpr uint32_t kHash3Size = 1u << 14;
    static constexpr int kHashBits = 16;
    static constexpr uint32_t kHashSize = 1u << kHashBits;
    const uint8_t *m_data;
    std::size_t m_size;
    uint32_t m_window, m_maxLength;
    int m_maxChain;
    uint32_t m_goodLength;
    std::vector<uint32_t> m_head3;  // position + 1 of the newest 3-byte string per hash, 0 = none
    std::vector<uint32_t> m_head;   // position + 1 of the newest 4-byte string per hash, 0 = none
    std::vector<uint32_t> m_prev;   // position + 1 of the previous string with the same hash
    std::size_t m_next = 0;         // first position not yet inserted
    std::vector<Match> m_scratch;
};

}  // namespace lzh
