// A heap block holding member data, zero-filled when allocated; the data is followed by at least
// one zero byte.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

class MemoryBlock {
public:
    MemoryBlock() = default;
    // Empty block when the memory is not available.
    static MemoryBlock Allocate(std::size_t capacity) {
        MemoryBlock block;
        block.m_bytes.reset(static_cast<uint8_t *>(std::calloc(capacity ? capacity : 1, 1)));
        if (block.m_bytes) block.m_capacity = capacity;
        return block;
    }
    // Moves the bytes into a block of the new capacity (bytes beyond the old capacity are not
    // cleared); false, leaving the block as it was, when the memory is not available.
    bool Resize(std::size_t capacity) {
        void *p = std::realloc(m_bytes.get(), capacity ? capacity : 1);
        if (!p) return false;
        m_bytes.release();
        m_bytes.reset(static_cast<uint8_t *>(p));
        m_capacity = capacity;
        return true;
    }
    uint8_t *data() { return m_bytes.get(); }
    const uint8_t *data() const { return m_bytes.get(); }
    std::size_t capacity() const { return m_capacity; }
    explicit operator bool() const { return m_bytes != nullptr; }
    void reset() {
        m_bytes.reset();
        m_capacity = 0;
    }

private:
    struct Free {
        void operator()(uint8_t *p) const { std::free(p); }
    };
    std::unique_ptr<uint8_t, Free> m_bytes;
    std::size_t m_capacity = 0;
};
