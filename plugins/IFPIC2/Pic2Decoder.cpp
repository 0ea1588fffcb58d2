// PIC2 decoder, after the PIC2 module of the xv Japanese extension and the overview at
// https://ikemo.to/xv-jp-extension/e/pic2.html.
//
// File (big-endian): a fixed header of 124 bytes — "P2DT", author (18 bytes), file name (8),
// CR LF, title (30), CR LF, saver (30), CR LF, 0x1A, a reserved byte, flags (bit 0: a palette
// follows), picture number, time, offset of the first block, colour depth, pixel aspect x and
// y, width, height, a reserved word — then the palette when flagged (bits, count, 3 bytes a
// colour), the comment (up to a 0 byte or the first block), and the blocks. A block header
// (26 bytes): kind, size with the header, flags (bit 0: a transparent value is given), width,
// height, left and top on the canvas, the transparent value, a reserved word. A kind starting
// with 0 ends the list; blocks of unknown kinds are passed over.
//
// Pixel values pack red, green and blue in depth / 3 bits each, red highest. Raw blocks (P2BM,
// P2BI) hold 1, 2 or 3 bytes a pixel, big-endian except 2-byte P2BI; at 15 bits the word holds
// green, red, blue and a spare low bit. The blocks are drawn in file order on a canvas that
// covers the header's size and every block; the transparent value is not drawn. Depths that
// are not a multiple of 3 (8 bits with a palette) are refused: how their pixels are coded is
// not known.
#include "Pic2Decoder.h"

#include "Pic2Streams.h"

#include <cstring>

namespace pic2 {
namespace {

using pluginkit::kBrokenData;
using pluginkit::kNoMemory;
using pluginkit::kNotSupported;
using pluginkit::kOk;

constexpr std::size_t kHeaderSize = 124, kBlockHeaderSize = 26;

enum class Kind { Arithmetic, RunLength, RawBig, RawLittle };

struct Block {
    Kind kind = Kind::RawBig;
    std::span<const uint8_t> body;
    BlockShape shape;
    unsigned left = 0, top = 0;
    bool transparent = false;
    uint32_t transparentValue = 0;
};

struct Layout {
    pluginkit::PictureHeader header;
    unsigned depth = 0;
    std::vector<Block> blocks;
};

uint32_t Be32(const uint8_t *p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

bool DepthDecoded(unsigned depth) { return depth >= 3 && depth <= 24 && depth % 3 == 0; }

std::string Field(std::span<const uint8_t> data, std::size_t at, std::size_t size) {
    std::string_view text(reinterpret_cast<const char *>(data.data()) + at, size);
    text = text.substr(0, std::min(text.find('\0'), text.size()));
    return pluginkit::TrimRight(text);
}

void Append(std::string &text, const std::string &part) {
    if (part.empty()) return;
    if (!text.empty()) text += ' ';
    text += part;
}

int ReadBlocks(std::span<const uint8_t> data, std::size_t at, unsigned depth, std::vector<Block> &blocks) {
    bool unknown = false;
    uint64_t area = 0;
    while (data.size() - at >= 8 && data[at] != 0) {  // the list may also end with the file
        const uint8_t *p = data.data() + at;
        const uint32_t size = Be32(p + 4);
        if (size < 8 || size > data.size() - at) return kBrokenData;
        Block block;
        if (std::memcmp(p, "P2SS", 4) == 0)
            block.kind = Kind::Arithmetic;
        else if (std::memcmp(p, "P2SF", 4) == 0)
            block.kind = Kind::RunLength;
        else if (std::memcmp(p, "P2BM", 4) == 0)
            block.kind = Kind::RawBig;
        else if (std::memcmp(p, "P2BI", 4) == 0)
            block.kind = Kind::RawLittle;
        else {
            unknown = true;
            at += size;
            continue;
        }
        if (size < kBlockHeaderSize) return kBrokenData;
        block.transparent = pluginkit::Be16(p + 8) & 1;
        block.shape = {pluginkit::Be16(p + 10), pluginkit::Be16(p + 12), depth};
        block.left = pluginkit::Be16(p + 14);
        block.top = pluginkit::Be16(p + 16);
        block.transparentValue = Be32(p + 18);
        block.body = data.subspan(at + kBlockHeaderSize, size - kBlockHeaderSize);
        if (!block.shape.width || !block.shape.height) return kBrokenData;
        // All blocks together decode no more pixels than the largest picture.
        area += uint64_t(block.shape.width) * block.shape.height;
        if (area > uint64_t(pluginkit::kMaxPixels)) return kNoMemory;
        blocks.push_back(block);
        at += size;
    }
    if (blocks.empty()) return unknown ? kNotSupported : kBrokenData;
    return kOk;
}

int ReadLayout(std::span<const uint8_t> data, Layout &out) {
    if (data.size() < 4 || std::memcmp(data.data(), "P2DT", 4) != 0) return kNotSupported;
    if (data.size() < kHeaderSize) return kBrokenData;
    const uint8_t *p = data.data();
    out.depth = pluginkit::Be16(p + 110);
    if (!DepthDecoded(out.depth)) return kNotSupported;
    std::size_t comment = kHeaderSize;
    if (pluginkit::Be16(p + 98) & 1) {  // a palette, of no use to the depths decoded
        if (data.size() < comment + 3) return kBrokenData;
        comment += 3 + std::size_t(3) * pluginkit::Be16(p + comment + 1);
    }
    const std::size_t first = Be32(p + 106);
    if (first < comment || first > data.size()) return kBrokenData;
    if (int result = ReadBlocks(data, first, out.depth, out.blocks); result != kOk) return result;

    int64_t width = pluginkit::Be16(p + 116), height = pluginkit::Be16(p + 118);
    for (const Block &block : out.blocks) {
        width = std::max(width, int64_t(block.left) + block.shape.width);
        height = std::max(height, int64_t(block.top) + block.shape.height);
    }
    pluginkit::PictureHeader &header = out.header;
    if (!pluginkit::SizeAllowed(width, height)) return kNoMemory;
    header.width = int32_t(width);
    header.height = int32_t(height);
    header.depth = int16_t(out.depth);
    const unsigned aspectX = pluginkit::Be16(p + 112), aspectY = pluginkit::Be16(p + 114);
    if (aspectX && aspectY && aspectX != aspectY) {
        header.xDensity = uint16_t(aspectX);
        header.yDensity = uint16_t(aspectY);
    }
    Append(header.text, Field(data, 4, 18));   // author
    Append(header.text, Field(data, 32, 30));  // title
    Append(header.text, Field(data, comment, first - comment));
    return kOk;
}

int DecodeRaw(const Block &block, bool littleEndian, const LineSink &sink) {
    const unsigned width = block.shape.width, depth = block.shape.depth;
    const std::size_t bytes = (depth + 7) / 8, stride = bytes * width;
    if (block.body.size() / stride < block.shape.height) return kBrokenData;
    const uint32_t mask = (uint32_t(1) << depth) - 1;
    std::vector<uint32_t> line(width);
    for (unsigned y = 0; y < block.shape.height; ++y) {
        const uint8_t *p = block.body.data() + stride * y;
        for (unsigned x = 0; x < width; ++x, p += bytes) {
            uint32_t value;
            if (bytes == 1)
                value = p[0];
            else if (bytes == 2)
                value = littleEndian ? pluginkit::Le16(p) : pluginkit::Be16(p);
            else
                value = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
            if (depth == 15) value = SwapRedGreen(value >> 1, 5);
            line[x] = value & mask;
        }
        if (sink(y, line.data())) return pluginkit::kStopped;
    }
    return kOk;
}

// A component of `bits` bits widened to 8 by repeating its bits.
uint8_t Widen(uint32_t value, unsigned bits) {
    uint32_t out = 0;
    for (int shift = 8 - int(bits); shift > -int(bits); shift -= int(bits))
        out |= shift >= 0 ? value << shift : value >> -shift;
    return uint8_t(out);
}

}  // namespace

bool IsPic2(std::span<const uint8_t> head) {
    return head.size() >= kHeaderSize && std::memcmp(head.data(), "P2DT", 4) == 0 &&
           DepthDecoded(pluginkit::Be16(head.data() + 110));
}

int ReadHeader(std::span<const uint8_t> data, pluginkit::PictureHeader &header) {
    Layout layout;
    const int result = ReadLayout(data, layout);
    if (result == kOk) header = layout.header;
    return result;
}

int Decode(std::span<const uint8_t> data, pluginkit::Picture &picture, pluginkit::Progress &progress) {
    Layout layout;
    if (int result = ReadLayout(data, layout); result != kOk) return result;
    picture.header = layout.header;
    const std::size_t width = std::size_t(layout.header.width);
    if (!picture.Allocate(layout.header.width, layout.header.height, 24)) return kNoMemory;

    const unsigned bits = layout.depth / 3;
    const uint32_t field = (uint32_t(1) << bits) - 1;
    int total = 0, done = 0, reported = 0;
    for (const Block &block : layout.blocks) total += int(block.shape.height);
    for (const Block &block : layout.blocks) {
        const LineSink sink = [&](unsigned y, const uint32_t *values) {
            uint8_t *out = &picture.pixels[((block.top + y) * width + block.left) * 3];
            for (unsigned x = 0; x < block.shape.width; ++x, out += 3) {
                const uint32_t value = values[x];
                if (block.transparent && value == block.transparentValue) continue;
                out[0] = Widen(value & field, bits);
                out[1] = Widen(value >> bits & field, bits);
                out[2] = Widen(value >> 2 * bits & field, bits);
            }
            if (++done < reported + 16) return false;
            reported = done;
            return progress.Report(done, total);
        };
        int result;
        switch (block.kind) {
        case Kind::Arithmetic: result = DecodeArithmetic(block.body, block.shape, sink); break;
        case Kind::RunLength: result = DecodeRunLength(block.body, block.shape, sink); break;
        case Kind::RawBig: result = DecodeRaw(block, false, sink); break;
        default: result = DecodeRaw(block, true, sink); break;
        }
        if (result != kOk) return result;
    }
    return progress.Report(total, total) ? pluginkit::kStopped : kOk;
}

}  // namespace pic2
