#include "Xld4Writer.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>

#include "tests/plugins/PluginKit/TestBitWriter.h"

namespace {

using spitest::BitWriter;

constexpr uint8_t kRunMark = 16;
constexpr unsigned kLongestRun = 16 * 17 + 16;
constexpr std::size_t kMostBytes = 65535;  // bytes one chunk may unpack to
constexpr std::size_t kMostCodes = 16366;  // codes one chunk may hold before its end code

// Colour numbers from `from` as bytes until `end` is covered: a byte for a pixel, or 16,
// [0, colour,] high, low for a run of high * 17 + low pixels of the run colour (which is 0
// when the chunk starts). Runs may reach up to `limit`; returns where the bytes end.
std::size_t RunBytes(const std::vector<uint8_t> &numbers, std::size_t from, std::size_t end, std::size_t limit,
                     bool runs, std::vector<uint8_t> &out) {
    out.clear();
    unsigned runColour = 0;
    std::size_t i = from;
    while (i < end) {
        std::size_t j = i;
        while (j < limit && numbers[j] == numbers[i] && j - i < kLongestRun) ++j;
        const unsigned length = unsigned(j - i);
        if (!runs || length < 3) {
            out.push_back(numbers[i++]);
            continue;
        }
        const unsigned high = length / 17, low = length % 17;
        out.push_back(kRunMark);
        if (numbers[i] != runColour || high == 0) {  // a high digit of 0 needs the colour before it
            out.push_back(0);
            out.push_back(numbers[i]);
            runColour = numbers[i];
        }
        out.push_back(uint8_t(high));
        out.push_back(uint8_t(low));
        i = j;
    }
    return i;
}

// Dictionary coding: codes 0..16 are the bytes; each code written defines the next code
// (17, 18, ...) as its string plus the byte that follows. A code goes out as code + 2 in the
// current width; the value 1 widens by a bit, 0 ends the stream.
bool PackBytes(const std::vector<uint8_t> &bytes, unsigned firstWidth, std::vector<uint8_t> &out) {
    BitWriter bits;
    unsigned width = 3;
    auto widen = [&] {
        bits.Put(1, int(width));
        ++width;
    };
    while (width < firstWidth) widen();
    std::size_t written = 0;
    auto put = [&](uint32_t code) {
        while (code + 2 >= (1u << width)) widen();
        bits.Put(code + 2, int(width));
        ++written;
    };
    std::map<std::pair<uint32_t, uint8_t>, uint32_t> strings;
    uint32_t next = 17;
    if (!bytes.empty()) {
        uint32_t current = bytes[0];
        for (std::size_t i = 1; i < bytes.size(); ++i) {
            const auto found = strings.find({current, bytes[i]});
            if (found != strings.end()) {
                current = found->second;
                continue;
            }
            put(current);
            strings[{current, bytes[i]}] = next++;
            current = bytes[i];
        }
        put(current);
    }
    bits.Put(0, int(width));
    out = bits.bytes;
    return bytes.size() <= kMostBytes && written <= kMostCodes;
}

void PutLe16(std::vector<uint8_t> &out, std::size_t value) {
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

bool PutChunk(std::vector<uint8_t> &out, const std::vector<uint8_t> &bytes, std::size_t pixels, unsigned firstWidth) {
    std::vector<uint8_t> packed;
    if (!PackBytes(bytes, firstWidth, packed) || packed.size() > 0xFFFF) return false;
    PutLe16(out, packed.size());
    PutLe16(out, bytes.size());
    PutLe16(out, pixels / 2);
    out.insert(out.end(), packed.begin(), packed.end());
    return true;
}

}  // namespace

std::vector<uint8_t> WriteXld4(const Xld4Picture &p) {
    std::vector<uint8_t> out(16, 0);
    std::copy(p.mode, p.mode + 3, out.begin() + 1);
    std::memcpy(out.data() + 11, "MAJYO", 5);

    // Palette entry e describes the colour number with bit 2 = e bit 0, bits 0..1 = e bits 1..2.
    std::vector<uint8_t> palette;
    for (unsigned e = 0; e < 16; ++e) {
        const unsigned colour = (e & 8) | (e & 1) << 2 | (e >> 1 & 3);
        for (uint8_t level : p.levels[colour]) palette.insert(palette.end(), {0, level});
    }
    std::vector<uint8_t> bytes;
    RunBytes(palette, 0, palette.size(), palette.size(), p.runs, bytes);
    if (!PutChunk(out, bytes, 0, p.firstWidth)) return {};

    const std::size_t perChunk = std::size_t(p.chunkLines) * kXld4Width, total = p.pixels.size();
    std::size_t covered = 0;
    for (std::size_t at = 0; at < total; at += perChunk) {
        const std::size_t end = std::min(at + perChunk, total);
        covered = RunBytes(p.pixels, covered, end, p.runsAcrossChunks ? total : end, p.runs, bytes);
        if (!PutChunk(out, bytes, end - at, p.firstWidth)) return {};
    }
    if (out.size() > 0xFFFF) return {};
    out[8] = uint8_t(out.size());
    out[9] = uint8_t(out.size() >> 8);
    return out;
}
