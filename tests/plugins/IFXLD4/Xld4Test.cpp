// IFXLD4.SPI through its exported entries: pictures made by the test writer and one built by
// hand decode to their pixels and palette; damaged input is refused.
#include "Xld4Writer.h"
#include "tests/plugins/PluginKit/SpiHarness.h"
#include "tests/plugins/PluginKit/TestBitWriter.h"

#include <random>

using namespace spitest;

namespace {

// 640 * 400 = 256,000 pixels, more than one chunk can declare: its 16-bit count is in pairs of
// pixels and ends at 131,070.
constexpr std::size_t kPixels = std::size_t(kXld4Width) * kXld4Height;

// Bands, long runs, a checkerboard and a block of noise: single pixels, runs of every length
// and repeated strings all occur, and the file stays within the format's 64 KB.
Xld4Picture Pattern(uint32_t seed) {
    Xld4Picture p;
    std::mt19937 random(seed);
    p.pixels.resize(kPixels);
    for (int y = 0; y < kXld4Height; ++y)
        for (int x = 0; x < kXld4Width; ++x) {
            // The noise block is tested first because it lies inside the y < 300 bands, which
            // would otherwise claim it. The generator is drawn in scan order, so a seed gives the
            // same picture on each run.
            unsigned v;
            if (y >= 100 && y < 164 && x >= 200 && x < 264)
                v = random() % 16;
            else if (y < 50)
                v = (x / 7 + y / 3) % 16;
            else if (y < 300)
                v = x < 320 ? (y / 20 + seed) % 16 : ((x / 2 + y) % 2 ? 3 : 12);
            else
                v = (x / (1 + y % 90)) % 16;
            p.pixels[std::size_t(y) * kXld4Width + x] = uint8_t(v);
        }
    // Red alone makes the 16 colours distinct, and 7 is odd, so green also takes 16 different
    // levels for any seed. A mixed-up palette order therefore shows in the RGB comparison even
    // where the indices are right.
    for (unsigned c = 0; c < 16; ++c) p.levels[c] = {uint8_t(c), uint8_t((c * 7 + seed) % 16), uint8_t(15 - c)};
    return p;
}

std::vector<uint32_t> Rgb(const Xld4Picture &p) {
    std::vector<uint32_t> out;
    for (uint8_t v : p.pixels) {
        const auto &l = p.levels[v];
        // Multiplying by 17 spreads a 4-bit level over a byte: 0 stays 0, 1 becomes 0x11 and 15
        // becomes 0xFF. The packing is that of Decoded::rgb, so the two vectors compare directly.
        out.push_back(uint32_t(l[0] * 17) << 16 | uint32_t(l[1] * 17) << 8 | uint32_t(l[2] * 17));
    }
    return out;
}

// Where the first pixel chunk starts (after the header and the palette chunk).
std::size_t FirstPixelChunk(const Bytes &file) { return 16 + 6 + (file[16] | file[17] << 8); }

// Stores the whole file size in header bytes 8 and 9, low byte first: 0x1234 bytes become 34 12.
// Call it after the last insert or cut, or the field no longer matches the data.
void SetLength(Bytes &file) {
    file[8] = uint8_t(file.size());
    file[9] = uint8_t(file.size() >> 8);
}

class Xld4Test : public ::testing::Test {
protected:
    // Built anew for each test. A library that fails to load leaves null entry pointers, hence the
    // ASSERT on Loaded() at the head of the tests.
    Spi spi{"IFXLD4.SPI"};
};

TEST_F(Xld4Test, WrittenPicturesDecodeToTheirPixels) {
    ASSERT_TRUE(spi.Loaded());
    // 400 lines in chunks of 48 make eight full chunks and one of 16 lines. A first width of 13
    // puts ten escapes, at widths 3 to 12, before the first code of a chunk.
    struct Variant {
        const char *name;
        int chunkLines;
        bool runs, across;
        unsigned firstWidth;
        uint8_t mode[3];
    } variants[] = {
        {"runs, 8-line chunks", 8, true, false, 3, {0, 2, 0}},
        {"one line a chunk, no runs", 1, false, false, 3, {0, 2, 0}},
        {"48-line chunks, last chunk short", 48, true, false, 3, {1, 0, 1}},
        {"wide codes from the start", 16, true, false, 13, {0, 0, 0}},
        {"runs into the next chunks", 1, true, true, 3, {0, 2, 0}},
    };
    uint32_t seed = 1;
    for (const Variant &v : variants) {
        SCOPED_TRACE(v.name);
        Xld4Picture p = Pattern(seed++);
        p.chunkLines = v.chunkLines;
        p.runs = v.runs;
        // With this set, a run of up to 288 pixels may pass the end of its 640-pixel line, and the
        // next chunk then codes only what is left. The decoder has to carry the surplus over the
        // chunk border.
        p.runsAcrossChunks = v.across;
        p.firstWidth = v.firstWidth;
        std::copy(v.mode, v.mode + 3, p.mode);
        const Bytes file = WriteXld4(p);
        // WriteXld4 returns nothing when a chunk or the whole file outgrows the format, so an
        // empty result is a problem of the test data and not of the plug-in.
        ASSERT_FALSE(file.empty());
        EXPECT_TRUE(spi.Supports(file));

        const Info info = PictureInfo(spi, file);
        ASSERT_EQ(info.result, 0);
        EXPECT_EQ(info.info.width, 640);
        EXPECT_EQ(info.info.height, 400);
        EXPECT_EQ(info.info.color_depth, 4);
        EXPECT_EQ(info.text, "");

        const Decoded d = Decode(spi, file);
        ASSERT_EQ(d.result, 0);
        EXPECT_EQ(d.width, 640);
        EXPECT_EQ(d.height, 400);
        EXPECT_EQ(d.bitCount, 4);
        EXPECT_EQ(d.indices, p.pixels);
        EXPECT_EQ(d.rgb, Rgb(p));
    }
}

// Byte by byte: the palette chunk as 96 single codes (entry e: levels e, 15 - e, e / 2, each
// as the numbers 0 and the level), two chunks of 127,872 pixels of colour 0 (444 runs of 288: the
// bytes 16 16 16, coded as 16, 17, ..., 66, 21 — each code one byte longer than the last),
// and a chunk of 288 declared pixels of which 256 remain: 16 0 5 15 1, a run of colour 5,
// length 15 * 17 + 1.
TEST_F(Xld4Test, HandBuiltPicture) {
    ASSERT_TRUE(spi.Loaded());
    Bytes file = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 'M', 'A', 'J', 'Y', 'O'};
    // Appends one chunk: a 6-byte header and the packed codes. The second header field, which
    // WriteXld4 fills with the unpacked size, stays 0 here, so this picture decodes only if the
    // plug-in does not rely on it.
    auto chunk = [&file](const std::vector<unsigned> &codes, unsigned pixels) {
        BitWriter bits;
        int width = 3;
        for (unsigned code : codes) {
            while (code + 2 >= (1u << width)) bits.Put(1, width++);
            // Values 0 and 1 are taken by the end mark and the escape, hence code + 2. Code 16 is
            // value 18 and needs five bits, so escapes at widths 3 and 4 go out before it.
            bits.Put(code + 2, width);
        }
        bits.Put(0, width);
        file.insert(file.end(), {uint8_t(bits.bytes.size()), uint8_t(bits.bytes.size() >> 8), 0, 0, uint8_t(pixels / 2),
                                 uint8_t(pixels / 2 >> 8)});
        file.insert(file.end(), bits.bytes.begin(), bits.bytes.end());
    };
    std::vector<unsigned> palette;
    for (unsigned e = 0; e < 16; ++e) palette.insert(palette.end(), {0, e, 0, 15 - e, 0, e / 2});
    chunk(palette, 0);
    std::vector<unsigned> runsOfZero;
    // From 17 on, each code is used at the moment it is being defined: its string is the previous
    // one plus that string's own first byte. Together with the 6 bytes of code 21 this gives 1,332
    // bytes, or 444 runs of three.
    for (unsigned code = 16; code <= 66; ++code) runsOfZero.push_back(code);  // 1 + 2 + ... + 51 = 1326 bytes
    runsOfZero.push_back(21);                                                 // 6 more
    chunk(runsOfZero, 127872);
    chunk(runsOfZero, 127872);
    // Packed length 5, then 144 pairs for the 288 declared pixels. The five bytes hold 1 in three
    // bits, 1 in four, then 18, 2, 7, 17, 3 and 0 in five bits each.
    file.insert(file.end(), {5, 0, 0, 0, 144, 0, 0x23, 0x21, 0x1E, 0x23, 0x00});
    SetLength(file);

    const Decoded d = Decode(spi, file);
    ASSERT_EQ(d.result, 0);
    std::vector<uint8_t> expected(kPixels, 0);
    std::fill(expected.end() - 256, expected.end(), 5);
    EXPECT_EQ(d.indices, expected);
    ASSERT_EQ(d.palette.size(), 16u);
    auto rgb = [](const TansuRgbQuad &q) { return uint32_t(q.red) << 16 | uint32_t(q.green) << 8 | q.blue; };
    EXPECT_EQ(rgb(d.palette[0]), 0x00FF00u);  // entry 0
    // The palette is stored in another order than the colour numbers: bit 0 of the entry becomes
    // bit 2 of the colour, and bits 1 and 2 move down by one. Entry 1 is thus colour 4 and entry 3
    // colour 5.
    EXPECT_EQ(rgb(d.palette[4]), 0x11EE00u);  // entry 1
    EXPECT_EQ(rgb(d.palette[1]), 0x22DD11u);  // entry 2
    EXPECT_EQ(rgb(d.palette[5]), 0x33CC11u);  // entry 3
    EXPECT_EQ(rgb(d.palette[8]), 0x887744u);  // entry 8
}

TEST_F(Xld4Test, FileInputAndBytesAfterThePicture) {
    ASSERT_TRUE(spi.Loaded());
    const Xld4Picture p = Pattern(7);
    const Bytes file = WriteXld4(p);
    const Decoded fromFile = DecodeFile(spi, file, 128);
    ASSERT_EQ(fromFile.result, 0);
    EXPECT_EQ(fromFile.indices, p.pixels);
    // The length field keeps the size without the padding, so data longer than the field says must
    // decode. The opposite case, one byte too few, is refused in the next test.
    Bytes padded = file;
    padded.insert(padded.end(), 200, 0x1A);
    const Decoded fromMemory = Decode(spi, padded);
    ASSERT_EQ(fromMemory.result, 0);
    EXPECT_EQ(fromMemory.indices, p.pixels);
}

TEST_F(Xld4Test, RefusesWhatItCannotDecode) {
    ASSERT_TRUE(spi.Loaded());
    const Bytes good = WriteXld4(Pattern(3));
    ASSERT_FALSE(good.empty());
    const std::size_t first = FirstPixelChunk(good);

    Bytes cut(good.begin(), good.begin() + good.size() * 2 / 3);
    Bytes cutAndRelabelled = cut;
    // With the length corrected, a check of that field alone no longer catches the cut; the
    // refusal has to come from reading the chunks.
    SetLength(cutAndRelabelled);
    Bytes otherMode = good;
    otherMode[1] = 2;
    otherMode[2] = 0;
    Bytes longerThanData = good;
    longerThanData.pop_back();
    Bytes noPixelChunk(good.begin(), good.begin() + first);
    SetLength(noPixelChunk);
    Bytes tooManyPixels = good;                   // the first pixel chunk claims twice its pixels
    tooManyPixels[first + 4] = uint8_t(640 * 8);  // 8 lines = 2 x 2560, now 2 x 5120
    tooManyPixels[first + 5] = uint8_t(640 * 8 >> 8);
    Bytes noPixels = good;
    noPixels[first + 4] = noPixels[first + 5] = 0;
    Bytes chunkPastEnd = good;
    chunkPastEnd[first] = chunkPastEnd[first + 1] = 0xFF;
    // A pixel chunk whose first code is 17 (value 19), the code that reading it would define.
    Bytes undefinedCode(good.begin(), good.begin() + first);
    undefinedCode.insert(undefinedCode.end(), {3, 0, 0, 0, 0xF4, 0xFF, 0x23, 0x30, 0x00});
    SetLength(undefinedCode);
    // Runs in a colour above 15: 16 0 16 1 1.
    Bytes runColour(good.begin(), good.begin() + first);
    {
        // The two escapes bring the width from 3 to 5 bits, the least that holds value 18.
        BitWriter bits;
        bits.Put(1, 3);
        bits.Put(1, 4);
        for (unsigned value : {18, 2, 18, 3, 3, 0}) bits.Put(value, 5);  // codes + 2, then the end
        runColour.insert(runColour.end(), {uint8_t(bits.bytes.size()), 0, 0, 0, 0x00, 0xF4});
        runColour.insert(runColour.end(), bits.bytes.begin(), bits.bytes.end());
        SetLength(runColour);
    }

    // Result 2 is expected where the header itself is not accepted (too short, wrong signature,
    // unknown mode), and 3 where the header passes but the data behind it is damaged.
    struct Case {
        const char *name;
        Bytes data;
        int result;
    } cases[] = {
        {"cut short", cut, 3},
        {"cut short, length field set to match", cutAndRelabelled, 3},
        {"data shorter than the length field", longerThanData, 3},
        {"unknown mode bytes", otherMode, 2},
        {"palette only", noPixelChunk, 3},
        {"chunk with more pixels than data", tooManyPixels, 3},
        {"chunk of no pixels", noPixels, 3},
        {"chunk past the end", chunkPastEnd, 3},
        {"code not yet defined", undefinedCode, 3},
        {"run colour 16", runColour, 3},
        {"header cut short", Bytes(good.begin(), good.begin() + 15), 2},
        {"not an XLD4 picture", Bytes(300, 'Q'), 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Decode(spi, c.data).result, c.result);
    }
    // The information call refuses short data as well, although it hands out no pixels.
    EXPECT_EQ(PictureInfo(spi, longerThanData).result, 3);
    EXPECT_FALSE(spi.Supports(otherMode));
    EXPECT_FALSE(spi.Supports(Bytes(300, 'Q')));
}

TEST_F(Xld4Test, ProgressCallbackStopsAndPreviewIsNotImplemented) {
    ASSERT_TRUE(spi.Loaded());
    CheckStopAndNoPreview(spi, WriteXld4(Pattern(4)));
}

TEST_F(Xld4Test, MutatedPicturesAreRefusedOrDecodedSafely) {
    ASSERT_TRUE(spi.Loaded());
    std::vector<Bytes> seeds;
    for (int lines : {1, 8, 48}) {
        // The picture seeds become 21, 28 and 68. Runs are off only for one-line chunks, so the
        // mutations start from both kinds of pixel coding.
        Xld4Picture p = Pattern(uint32_t(20 + lines));
        p.chunkLines = lines;
        p.runs = lines != 1;
        seeds.push_back(WriteXld4(p));
    }
    MutationLoop(spi, seeds, 1500, 2026);
}

}  // namespace
