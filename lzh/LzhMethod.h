// LZH compression methods, the byte sources and sinks of the codecs and their results.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace lzh {

enum class Method { Lh0, Lh1, Lh2, Lh3, Lh4, Lh5, Lh6, Lh7, Lzs, Lz5, Lz4, Lhd, Unknown };

Method MethodFromId(std::string_view id5);  // "-lh5-" etc.
const char *MethodId(Method m);             // "-lh5-"
bool CanDecode(Method m);
bool CanEncode(Method m);  // Lh0, Lh1, Lh5, Lh6, Lh7

// Dictionary bits of a method (0 for the stored ones).
constexpr int DictionaryBits(Method m) {
    switch (m) {
    case Method::Lh1: return 12;
    case Method::Lh2: return 13;
    case Method::Lh3: return 13;
    case Method::Lh4: return 12;
    case Method::Lh5: return 13;
    case Method::Lh6: return 15;
    case Method::Lh7: return 16;
    case Method::Lzs: return 11;
    case Method::Lz5: return 12;
    default: return 0;
    }
}
// Position-code count NP and width PBIT of the static-Huffman methods (-lh4- .. -lh7-).
constexpr int PositionCodes(Method m) { return m == Method::Lh6 ? 17 : DictionaryBits(m) + 1; }
constexpr int PositionBits(Method m) { return DictionaryBits(m) <= 13 ? 4 : 5; }

// Pulls compressed bytes; returns the count read (0 at the end).
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::size_t Read(uint8_t *buffer, std::size_t size) = 0;
};

// Takes decoded bytes; returning false stops decoding.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual bool Write(const uint8_t *data, std::size_t size) = 0;
};

class MemorySource : public ByteSource {
public:
    MemorySource(const uint8_t *data, std::size_t size) : m_data(data), m_size(size) {}
    std::size_t Read(uint8_t *buffer, std::size_t size) override;

private:
    const uint8_t *m_data;
    std::size_t m_size, m_pos = 0;
};

class VectorSink : public ByteSink {
public:
    bool Write(const uint8_t *data, std::size_t size) override {
        m_data.insert(m_data.end(), data, data + size);
        return true;
    }
    std::vector<uint8_t> m_data;
};

enum class DecodeStatus { Ok, BadData, Truncated, Unsupported, Stopped };

struct DecodeResult {
    DecodeStatus status = DecodeStatus::Ok;
    uint64_t written = 0;
    uint16_t crc = 0;  // CRC-16 of the bytes written
};

}  // namespace lzh
