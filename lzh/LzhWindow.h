// Output of the LZH decoders: either the caller's buffer holding the whole member, or an own
// buffer that slides and keeps the dictionary's worth of history. Decoded bytes go to the sink in
// chunks, with their CRC-16.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>

#include "LzhMethod.h"

namespace lzh {

class Window {
public:
    // Into flat[0, total) (the whole member).
    Window(uint8_t *flat, uint64_t total, std::size_t chunk, ByteSink &sink);
    // Into a flat buffer of capacity bytes that grow(n) enlarges (at least n bytes, returning the
    // buffer's new place, or nullptr without the memory) as the output really reaches its end.
    Window(uint8_t *flat, std::size_t capacity, uint64_t total, std::size_t chunk, ByteSink &sink,
           std::function<uint8_t *(std::size_t)> grow);
    // Through an own buffer that keeps at least 2^dictionaryBits bytes behind the write position.
    Window(int dictionaryBits, uint64_t total, std::size_t chunk, ByteSink &sink);
    Window(const Window &) = delete;
    Window &operator=(const Window &) = delete;

    // Write position and the end up to which 8-byte stores may run over.
    uint8_t *Cursor() { return m_buffer + (m_count - m_base); }
    uint8_t *SafeEnd() { return m_safeEnd; }
    uint64_t Count() const { return m_count; }
    uint64_t Total() const { return m_total; }
    bool Done() const { return m_count >= m_total; }
    // Records bytes stored at Cursor() directly; flushes once a chunk is complete.
    bool Advance(uint64_t count) {
        m_count = count;
        return m_count < m_nextFlush || FlushChunks();
    }
    uint64_t NextFlush() const { return m_nextFlush; }
    // Records bytes stored at Cursor() without flushing (a decoder that stops).
    void SetCount(uint64_t count) { m_count = count; }
    void MarkCutShort() { m_cutShort = true; }

    void Put(uint8_t c) {
        *Cursor() = c;
        if (++m_count >= m_nextFlush) FlushChunks();
    }
    // Appends n bytes (no more than are still wanted).
    void Append(const uint8_t *data, std::size_t n);
    // Copies length bytes from back bytes before the write position (blanks before the start);
    // a copy past the end is cut there.
    void Copy(uint32_t back, uint32_t length);

    // Hands every complete chunk to the sink; false once the sink refused one.
    bool FlushChunks();
    // Hands the rest to the sink.
    bool FlushRest();

    bool Stopped() const { return m_stopped; }
    // The flat buffer could not grow (Stopped() too).
    bool OutOfMemory() const { return m_outOfMemory; }
    // A match ran past the end and was cut there.
    bool CutShort() const { return m_cutShort; }
    uint16_t Crc() const { return m_crc; }
    uint64_t Written() const { return m_written; }

private:
    bool Emit(const uint8_t *data, std::size_t n);
    bool Reserve();

    ByteSink &m_sink;
    std::unique_ptr<uint8_t[]> m_own;
    uint8_t *m_buffer = nullptr;
    uint8_t *m_safeEnd = nullptr;
    std::size_t m_capacity = 0;  // flat buffers that grow
    std::function<uint8_t *(std::size_t)> m_grow;
    std::size_t m_slideAt = 0;  // 0: flat
    uint64_t m_history = 0;
    uint64_t m_base = 0;  // position of m_buffer[0] in the output
    uint64_t m_count = 0;
    uint64_t m_written = 0;
    uint64_t m_nextFlush = 0;
    uint64_t m_total;
    std::size_t m_chunk;
    uint16_t m_crc = 0;
    bool m_stopped = false;
    bool m_cutShort = false;
    bool m_outOfMemory = false;
};

}  // namespace lzh
