#include "TextPool.h"

#include <cstring>

namespace archivers {

std::string_view TextPool::Add(std::string_view text) { return Add(text, {}); }

std::string_view TextPool::Add(std::string_view first, std::string_view second) {
    const std::size_t size = first.size() + second.size();
    if (size == 0) return std::string_view("", 0);  // never a null pointer
    char *at;
    if (size > kBlock / 4) {
        // A long text gets a block of its own; the block being filled stays open.
        m_blocks.emplace_back(new char[size]);
        at = m_blocks.back().get();
    } else {
        if (size > m_room) {
            m_blocks.emplace_back(new char[kBlock]);
            m_next = m_blocks.back().get();
            m_room = kBlock;
        }
        at = m_next;
        m_next += size;
        m_room -= size;
    }
    if (!first.empty()) std::memcpy(at, first.data(), first.size());
    if (!second.empty()) std::memcpy(at + first.size(), second.data(), second.size());
    return {at, size};
}

void TextPool::Clear() {
    m_blocks.clear();
    m_next = nullptr;
    m_room = 0;
}

}  // namespace archivers
