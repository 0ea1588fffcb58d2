/*
 * Collects output text piece by piece: a stream takes each piece straight on, otherwise it goes
 * into the optional kept copy and the fixed buffer, which takes nothing more after its first
 * overflow.
 */
#include "OutputBuffer.h"

#include <cstring>
#include <utility>

#include "platform/Cp932.h"

namespace archivers {

OutputBuffer::OutputBuffer(char *buffer, uint32_t size, bool keepAll)
    : m_buffer(size ? buffer : nullptr), m_size(buffer ? size : 0), m_keepAll(keepAll) {
    if (m_buffer) m_buffer[0] = '\0';
}

OutputBuffer::OutputBuffer(Stream stream) : m_stream(std::move(stream)) {}

void OutputBuffer::Append(std::string_view text) {
    if (m_stream) {
        m_stream(text);
        return;
    }
    if (m_keepAll && m_all.size() < (64u << 20)) m_all.append(text);
    if (!m_buffer || m_overflow) return;
    uint32_t room = m_size - 1 - m_used;  // one byte kept for the terminator
    if (text.size() <= room) {
        std::memcpy(m_buffer + m_used, text.data(), text.size());
        m_used += uint32_t(text.size());
        m_buffer[m_used] = '\0';
        return;
    }
    m_overflow = true;
    if (m_fillWhole) {
        // The text is longer than room, so room + 1 bytes exist to copy: with size 8 and 5 used,
        // room is 2 and 3 bytes fill the buffer.
        std::memcpy(m_buffer + m_used, text.data(), room + 1);
        m_used = m_size;
        return;
    }
    std::size_t cut = platform::SafeCut(text, room);
    std::memcpy(m_buffer + m_used, text.data(), cut);
    m_used += uint32_t(cut);
    m_buffer[m_used] = '\0';
}

}  // namespace archivers
