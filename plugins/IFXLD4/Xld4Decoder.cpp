// XLD4 (Q4) decoder, after the Q4 decoder of RECOIL (Retro Computer Image Library, Piotr
// Fusik, recoil.sourceforge.net: DecodeQ4 and Q4Stream in recoil.ci) and the XLD4 page of
// the Just Solve the File Format wiki (fileformats.archiveteam.org/wiki/XLD4).
//
// Header (16 bytes, little-endian): bytes 1..3 a mode (2 at byte 2, or 0/1 at bytes 1 and 3),
// the file length at 8, "MAJYO" at 11. Chunks follow: payload length (16 bits), a word not
// used here, the number of pixels / 2 (16 bits), then the payload. Each payload is a code
// stream, most significant bit first: codes start 3 bits wide, the value 1 widens them by a
// bit, 0 ends the chunk, any other value v is code v - 2. Codes 0..16 are the bytes 0..16;
// each code read defines the next code (from 17 up) as its own bytes plus the first byte of
// the code after it. The bytes form runs of colour numbers: a byte below 16 is one pixel;
// 16 starts a run: an optional 0 and a new run colour, then the length as two base-17 digits
// (high digit first). A run may go on into the next chunk; the run colour restarts at 0 in
// each chunk. The first chunk holds the palette: for each of 16 entries red, green and blue
// as a byte of two numbers, the low one the 4-bit level; entry bit 0 is colour bit 2, entry
// bits 1..2 colour bits 0..1. The other chunks hold the pixels, line after line.
//
// Refused: a chunk past the recorded length, a code that names none defined yet, a chunk that
// unpacks to more than 64 KB, runs that end before their chunk's pixels. Bytes after the
// recorded length (padding, or what follows the picture in a file) are not read.
#include "Xld4Decoder.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace xld4 {
namespace {

using pluginkit::kBrokenData;
using pluginkit::kNotSupported;
using pluginkit::kOk;

constexpr int kWidth = 640, kHeight = 400;
constexpr std::size_t kHeaderSize = 16, kChunkHeaderSize = 6;
constexpr std::size_t kMinFile = 22;           // header and one chunk header
constexpr std::size_t kMaxChunkBytes = 65536;  // bytes a chunk unpacks to, at most
constexpr unsigned kLiterals = 17;             // codes 0..16 stand for themselves
constexpr unsigned kMaxCodes = 16384;          // codes defined in one chunk, at most
constexpr unsigned kMaxCodeBits = 15;
constexpr unsigned kRunMark = 16;

// The picture's bytes as its header records them (bytes after the recorded length are not
// the picture's).
int PictureBytes(std::span<const uint8_t> data, std::span<const uint8_t> &out) {
    if (!IsXld4(data)) return kNotSupported;
    const std::size_t length = pluginkit::Le16(data.data() + 8);
    if (length < kMinFile || data.size() < length) return kBrokenData;
    out = data.first(length);
    return kOk;
}

struct Chunk {
    std::size_t payload = 0, end = 0;
    std::size_t pixels = 0;
};

int ReadChunk(std::span<const uint8_t> file, std::size_t at, Chunk &chunk) {
    if (at > file.size() || file.size() - at < kChunkHeaderSize) return kBrokenData;
    chunk.payload = at + kChunkHeaderSize;
    chunk.end = chunk.payload + pluginkit::Le16(file.data() + at);
    chunk.pixels = std::size_t(pluginkit::Le16(file.data() + at + 4)) * 2;
    return chunk.end <= file.size() ? kOk : kBrokenData;
}

// Unpacks one chunk's code stream into bytes (0..16).
class Unpacker {
public:
    Unpacker() {
        m_bytes.reserve(kMaxChunkBytes);
        m_starts.resize(kMaxCodes + 1);
    }

    int Unpack(std::span<const uint8_t> stream) {
        m_bytes.clear();
        const std::size_t totalBits = stream.size() * 8;
        std::size_t usedBits = 0;
        unsigned width = 3;
        auto bits = [&](unsigned count) {
            uint32_t value = 0;
            for (unsigned i = 0; i < count; ++i, ++usedBits)
                value = (value << 1) | ((stream[usedBits / 8] >> (7 - usedBits % 8)) & 1u);
            return value;
        };
        for (unsigned next = kLiterals;; ++next) {
            if (next >= kMaxCodes) return kBrokenData;
            uint32_t value;
            for (;;) {
                if (totalBits - usedBits < width) return kOk;  // the stream ends with the chunk
                value = bits(width);
                if (value != 1) break;
                if (++width > kMaxCodeBits) return kBrokenData;
            }
            if (value == 0) return kOk;
            const uint32_t code = value - 2;
            if (code >= next || m_bytes.size() >= kMaxChunkBytes) return kBrokenData;
            m_starts[next] = uint32_t(m_bytes.size());
            if (code < kLiterals) {
                m_bytes.push_back(uint8_t(code));
                continue;
            }
            // The code's bytes and the first byte after them (which may be the first byte
            // copied here, when the code is the one being defined).
            const std::size_t from = m_starts[code], last = m_starts[code + 1];
            if (m_bytes.size() + (last - from) >= kMaxChunkBytes) return kBrokenData;
            for (std::size_t i = from; i <= last; ++i) {
                const uint8_t b = m_bytes[i];
                m_bytes.push_back(b);
            }
        }
    }

    const std::vector<uint8_t> &Bytes() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
    std::vector<uint32_t> m_starts;  // where each defined code's bytes begin
};

// Colour numbers from the runs of the unpacked bytes; a run left unfinished at the end of a
// chunk goes on in the next.
class Runs {
public:
    void Start(const std::vector<uint8_t> &bytes) {
        m_bytes = &bytes;
        m_pos = 0;
        m_runColour = 0;
    }
    // The next colour number, or -1 when the chunk's bytes end or are damaged.
    int Next() {
        while (m_left == 0)
            if (!Command()) return -1;
        --m_left;
        return int(m_colour);
    }

private:
    int Byte() { return m_pos < m_bytes->size() ? (*m_bytes)[m_pos++] : -1; }
    bool Command() {
        int b = Byte();
        if (b < 0) return false;
        if (b < int(kRunMark)) {
            m_left = 1;
            m_colour = unsigned(b);
            return true;
        }
        int high = Byte();
        if (high == 0) {
            const int colour = Byte();
            if (colour < 0 || colour >= int(kRunMark)) return false;
            m_runColour = unsigned(colour);
            high = Byte();
        }
        const int low = high < 0 ? -1 : Byte();
        if (low < 0) return false;
        m_left = unsigned(high) * 17 + unsigned(low);
        m_colour = m_runColour;
        return true;
    }

    const std::vector<uint8_t> *m_bytes = nullptr;
    std::size_t m_pos = 0;
    unsigned m_runColour = 0, m_colour = 0, m_left = 0;
};

}  // namespace

bool IsXld4(std::span<const uint8_t> head) {
    if (head.size() < kHeaderSize || std::memcmp(head.data() + 11, "MAJYO", 5) != 0) return false;
    return head[2] == 2 || (head[1] <= 1 && head[3] <= 1);
}

int ReadHeader(std::span<const uint8_t> data, pluginkit::PictureHeader &header) {
    std::span<const uint8_t> file;
    if (int result = PictureBytes(data, file); result != kOk) return result;
    header = pluginkit::PictureHeader{};
    header.width = kWidth;
    header.height = kHeight;
    header.depth = 4;
    return kOk;
}

int Decode(std::span<const uint8_t> data, pluginkit::Picture &picture, pluginkit::Progress &progress) {
    std::span<const uint8_t> file;
    if (int result = PictureBytes(data, file); result != kOk) return result;
    ReadHeader(data, picture.header);
    if (!picture.Allocate(kWidth, kHeight, 4)) return pluginkit::kNoMemory;

    Unpacker unpacker;
    Runs runs;
    Chunk chunk;
    auto open = [&](std::size_t at) -> int {
        if (int result = ReadChunk(file, at, chunk); result != kOk) return result;
        if (int result = unpacker.Unpack(file.subspan(chunk.payload, chunk.end - chunk.payload)); result != kOk)
            return result;
        runs.Start(unpacker.Bytes());
        return kOk;
    };

    if (int result = open(kHeaderSize); result != kOk) return result;
    picture.palette.assign(16, TansuRgbQuad{});
    for (unsigned entry = 0; entry < 16; ++entry) {
        uint8_t level[3];
        for (uint8_t &l : level) {
            const int high = runs.Next(), low = runs.Next();
            if (high < 0 || low < 0) return kBrokenData;
            l = uint8_t(low * 17);
        }
        const unsigned colour = (entry & 8) | (entry & 1) << 2 | (entry >> 1 & 3);
        TansuRgbQuad &q = picture.palette[colour];
        q.red = level[0];
        q.green = level[1];
        q.blue = level[2];
        q.reserved = 0;
    }

    const std::size_t total = std::size_t(kWidth) * kHeight;
    std::size_t pos = 0, reported = 0;
    while (pos < total) {
        if (int result = open(chunk.end); result != kOk) return result;
        if (chunk.pixels == 0) return kBrokenData;
        const std::size_t count = std::min(chunk.pixels, total - pos);
        for (std::size_t i = 0; i < count; ++i) {
            const int colour = runs.Next();
            if (colour < 0) return kBrokenData;
            picture.pixels[pos++] = uint8_t(colour);
        }
        if (pos / kWidth >= reported + 16 && pos < total) {
            reported = pos / kWidth;
            if (progress.Report(int(reported), kHeight)) return pluginkit::kStopped;
        }
    }
    if (progress.Report(kHeight, kHeight)) return pluginkit::kStopped;
    return kOk;
}

}  // namespace xld4
