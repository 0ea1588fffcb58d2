#include "LzhWindow.h"

#include <algorithm>
#include <cstring>

#include "LzhCrc.h"

namespace lzh {

namespace {
constexpr std::size_t kSlideAt = std::size_t{1} << 20;
constexpr std::size_t kMaxMatch = 256;
}  // namespace

Window::Window(uint8_t *flat, uint64_t total, std::size_t chunk, ByteSink &sink)
    : m_sink(sink), m_buffer(flat), m_safeEnd(flat + total), m_total(total), m_chunk(chunk) {
    m_nextFlush = m_chunk;
}

Window::Window(uint8_t *flat, std::size_t capacity, uint64_t total, std::size_t chunk, ByteSink &sink,
               std::function<uint8_t *(std::size_t)> grow)
    : m_sink(sink), m_buffer(flat), m_capacity(capacity), m_grow(std::move(grow)), m_total(total), m_chunk(chunk) {
    m_nextFlush = m_chunk;
    Reserve();
}

// A growing flat buffer holds what the decoders may store before the next flush, plus the room
// of 8-byte stores; it grows by doubling up to the total.
bool Window::Reserve() {
    const uint64_t need = std::min<uint64_t>(m_total, m_nextFlush + kMaxMatch) + 8;
    if (need > m_capacity) {
        const std::size_t grown = static_cast<std::size_t>(
            std::max<uint64_t>(need, std::min<uint64_t>(2 * uint64_t{m_capacity}, m_total + 8)));
        uint8_t *p = m_grow(grown);
        if (!p) {
            m_stopped = m_outOfMemory = true;
            return false;
        }
        m_buffer = p;
        m_capacity = grown;
    }
    m_safeEnd = m_buffer + std::min<uint64_t>(m_total, m_capacity - 8);
    return true;
}

Window::Window(int dictionaryBits, uint64_t total, std::size_t chunk, ByteSink &sink)
    : m_sink(sink), m_history(uint64_t{1} << dictionaryBits), m_total(total), m_chunk(chunk) {
    m_slideAt = std::max<std::size_t>(kSlideAt, 4 * (chunk + m_history));
    // A member that ends before the slide needs no more than itself (small members, no large
    // allocation each).
    const std::size_t capacity =
        total < m_slideAt ? static_cast<std::size_t>(total) + kMaxMatch + 16 : m_slideAt + chunk + kMaxMatch + 16;
    m_own.reset(new uint8_t[capacity]);
    m_buffer = m_own.get();
    m_safeEnd = m_buffer + capacity - 8;
    m_nextFlush = m_chunk;
}

bool Window::Emit(const uint8_t *data, std::size_t n) {
    m_crc = UpdateCrc16Fast(m_crc, data, n);
    m_written += n;
    if (!m_sink.Write(data, n)) m_stopped = true;
    return !m_stopped;
}

bool Window::FlushChunks() {
    while (!m_stopped && m_count - m_written >= m_chunk) Emit(m_buffer + (m_written - m_base), m_chunk);
    m_nextFlush = m_written + m_chunk;
    if (m_grow && !Reserve()) return false;
    if (m_slideAt && m_count - m_base >= m_slideAt) {
        const uint64_t keep = std::min(m_written, m_count - m_history);
        std::memmove(m_buffer, m_buffer + (keep - m_base), static_cast<std::size_t>(m_count - keep));
        m_base = keep;
    }
    return !m_stopped;
}

bool Window::FlushRest() {
    if (!m_stopped && m_count > m_written)
        Emit(m_buffer + (m_written - m_base), static_cast<std::size_t>(m_count - m_written));
    return !m_stopped;
}

void Window::Append(const uint8_t *data, std::size_t n) {
    n = static_cast<std::size_t>(std::min<uint64_t>(n, m_total - m_count));
    while (n > 0 && !m_stopped) {
        const std::size_t piece = static_cast<std::size_t>(std::min<uint64_t>(n, m_nextFlush - m_count));
        std::memcpy(Cursor(), data, piece);
        data += piece;
        n -= piece;
        Advance(m_count + piece);
    }
}

void Window::Copy(uint32_t back, uint32_t length) {
    if (length > m_total - m_count) {
        length = static_cast<uint32_t>(m_total - m_count);
        m_cutShort = true;
    }
    uint8_t *d = Cursor();
    if (back <= m_count && m_count + length < m_nextFlush && d + length + 8 <= m_safeEnd) {
        const uint8_t *s = d - back;
        if (back >= 8) {
            for (uint32_t k = 0; k < length; k += 8) std::memcpy(d + k, s + k, 8);
        } else {
            for (uint32_t k = 0; k < length; ++k) d[k] = s[k];
        }
        m_count += length;
        return;
    }
    while (length > 0) {
        // As much as fits before the next flush, byte by byte (source and target may overlap).
        const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(length, m_nextFlush - m_count));
        uint8_t *out = Cursor();
        for (uint32_t k = 0; k < n; ++k) {
            const uint64_t at = m_count + k;
            out[k] = back > at ? ' ' : m_buffer[at - back - m_base];
        }
        length -= n;
        if (!Advance(m_count + n)) return;
    }
}

}  // namespace lzh
