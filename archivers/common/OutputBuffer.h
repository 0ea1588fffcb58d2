// Writer of a library's text output into the caller's (char*, size) buffer, or on to a stream.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace archivers {

class OutputBuffer {
public:
    // buffer may be null or size 0: the text is then only counted.
    // keepAll: also keep everything appended (Text()); a caller that reads only the buffer says no.
    OutputBuffer(char *buffer, uint32_t size, bool keepAll = true);
    // No buffer and no limit: every piece goes on to stream as it is appended.
    using Stream = std::function<void(std::string_view)>;
    explicit OutputBuffer(Stream stream);

    // Appends CP932 text.  Normally the buffer always ends in a NUL and a cut never splits a
    // double-byte character.  In fill-whole mode (the ZIP listing) text that does not fit fills
    // the buffer to its last byte without a terminator, which tells the reader that it was cut.
    void Append(std::string_view text);
    void SetFillWhole(bool on) { m_fillWhole = on; }

    bool Overflowed() const { return m_overflow; }
    uint32_t Used() const { return m_used; }
    const std::string &Text() const { return m_all; }  // everything appended, also what was cut

private:
    char *m_buffer = nullptr;
    uint32_t m_size = 0;
    uint32_t m_used = 0;
    bool m_overflow = false;
    bool m_fillWhole = false;
    bool m_keepAll = false;
    std::string m_all;
    Stream m_stream;
};

}  // namespace archivers
