#include "TextPool.h"

#include <cstring>

namespace archivers {

std::string_view TextPool::Add(std::string_view text) {
    if (text.empty()) return std::string_view("", 0);  // never a null pointer
    if (text.size() > kBlock / 4) {
        // A long text gets a block of its own; the block being filled stays open.
        m_blocks.emplace_back(new char[text.size()]);
        std::memcpy(m_blocks.back().get(), text.data(), text.size());
        return {m_blocks.back().get(), text.size()};
    }
    if (text.size() > m_room) {
        m_blocks.emplace_back(new char[kBlock]);
        m_next = m_blocks.back().get();
        m_room = kBlock;
    }
    char *at = m_next;
    std::memcpy(at, text.data(), text.size());
    m_next += text.size();
    m_room -= text.size();
    return {at, text.size()};
}

void TextPool::Clear() {
    m_blocks.clear();
    m_next = nullptr;
    m_room = 0;
}

}  // namespace archivers
