// Texts of many members (names, comments) kept one after another in large blocks: one allocation
// a block instead of one a member.  The views stay valid while the pool lives, also when it moves.
#pragma once
#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace archivers {

class TextPool {
public:
    std::string_view Add(std::string_view text);
    // Two texts kept one after the other: the view holds both (second from first.size() on).
    std::string_view Add(std::string_view first, std::string_view second);
    void Clear();

private:
    static constexpr std::size_t kBlock = 64 << 10;
    std::vector<std::unique_ptr<char[]>> m_blocks;
    char *m_next = nullptr;  // free part of the block that is being filled
    std::size_t m_room = 0;
};

}  // namespace archivers
