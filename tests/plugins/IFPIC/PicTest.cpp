// IFPIC.SPI through its exported entries: pictures made by the test writer decode to their
// pixels across the colour depths; damaged and oversized input is refused.
#include "PicWriter.h"
#include "tests/plugins/PluginKit/SpiHarness.h"

using namespace spitest;

namespace {

// X68000 colour word to 0xRRGGBB: five bits per component plus the shared intensity bit.
uint32_t Rgb(uint16_t word) {
    const unsigned i = word & 1;
    // Scales six bits, the component and then the intensity bit, to 0..255 with rounding: 63 gives
    // 255 and 62 gives 251. Word 0x0801 has green 1 and intensity 1, so it becomes 0x040C04.
    auto level = [i](unsigned v) { return ((v << 1 | i) * 255 + 31) / 63; };
    const unsigned g = level(word >> 11 & 31), r = level(word >> 6 & 31), b = level(word >> 1 & 31);
    return r << 16 | g << 8 | b;
}

struct Variant {
    const char *name;
    int width, height;
    unsigned depth;
    unsigned distinct;  // colours in the picture
    bool chains;
    const char *comment;
};

// 200 distinct colours are meant to exceed the 128 cache slots, so that entries get replaced. At 2
// pixels wide, chain steps of two always leave the picture. Other tests pick entries by index, so
// their order matters.
const Variant kVariants[] = {
    {"4 bits", 32, 24, 4, 16, true, "\x83\x65\x83\x58\x83\x67"},
    {"8 bits", 40, 30, 8, 256, true, ""},
    {"15 bits, cache overflows", 48, 32, 15, 200, true, "15"},
    {"16 bits, intensity bit", 33, 17, 16, 90, true, ""},
    {"16 bits, no chains", 20, 12, 16, 40, false, ""},
    {"narrow", 2, 9, 8, 5, true, ""},
    {"one pixel", 1, 1, 15, 1, true, ""},
};

// The colours expected from the decoder are worked out beside the picture, through Rgb and without
// the writer.
struct Made {
    PicPicture picture;
    std::vector<uint32_t> rgb;
};

Made Make(const Variant &v, uint32_t seed) {
    Made m;
    PicPicture &p = m.picture;
    p.width = v.width;
    p.height = v.height;
    p.depth = v.depth;
    p.chains = v.chains;
    p.comment = v.comment;
    const std::vector<uint8_t> pattern = TestPattern(v.width, v.height, v.distinct, seed);
    std::vector<uint32_t> values;  // colour value of each pattern index
    for (unsigned i = 0; i < v.distinct; ++i) {
        // Up to 8 bits the index is the value. Above that, multiplying scatters the values; 40503
        // is odd, so the 16-bit values do not repeat and their lowest bit, the intensity, follows
        // that of i.
        if (v.depth <= 8)
            values.push_back(i);
        else if (v.depth == 15)
            values.push_back((i * 2654435761u >> 7) & 0x7FFF);
        else
            values.push_back((i * 40503u) & 0xFFFF);
    }
    if (v.depth <= 8)
        for (unsigned i = 0; i < (1u << v.depth); ++i) p.palette.push_back(uint16_t(i * 977 + 3));
    for (uint8_t index : pattern) {
        const uint32_t value = values[index];
        p.pixels.push_back(value);
        // A 15-bit value lacks the intensity bit, so it is shifted up to form a colour word with
        // that bit 0: 0x7FFF becomes 0xFFFE.
        if (v.depth <= 8)
            m.rgb.push_back(Rgb(p.palette[value]));
        else
            m.rgb.push_back(Rgb(v.depth == 15 ? uint16_t(value << 1) : uint16_t(value)));
    }
    return m;
}

class PicTest : public ::testing::Test {
protected:
    Spi spi{"IFPIC.SPI"};
};

TEST_F(PicTest, WrittenPicturesDecodeToTheirPixels) {
    ASSERT_TRUE(spi.Loaded());
    uint32_t seed = 1;
    for (const Variant &v : kVariants) {
        SCOPED_TRACE(v.name);
        const Made m = Make(v, seed++);
        const Bytes file = WritePic(m.picture);
        EXPECT_TRUE(spi.Supports(file));

        const Info info = PictureInfo(spi, file);
        ASSERT_EQ(info.result, 0);
        EXPECT_EQ(info.info.width, v.width);
        EXPECT_EQ(info.info.height, v.height);
        EXPECT_EQ(info.info.color_depth, int(v.depth));
        EXPECT_EQ(info.text, v.comment);

        const Decoded d = Decode(spi, file);
        ASSERT_EQ(d.result, 0);
        EXPECT_EQ(d.width, v.width);
        EXPECT_EQ(d.height, v.height);
        // 15 and 16 bits both come out as 24-bit pixels, which have no indices; hence indices are
        // compared for the palette depths alone.
        EXPECT_EQ(d.bitCount, v.depth <= 8 ? int(v.depth) : 24);
        EXPECT_EQ(d.rgb, m.rgb);
        if (v.depth <= 8) {
            std::vector<uint8_t> indices(m.picture.pixels.begin(), m.picture.pixels.end());
            EXPECT_EQ(d.indices, indices);
        }
    }
}

// 4 x 2, 4 bits, built by hand (rows 1 1 2 2 / 1 2 2 2): length 1 (00), colour 1 (0001), no
// chain; length 2 (01), colour 2 (0010), chain (1) one left (01), end (000); length 2 (01),
// colour 1 (0001), no chain; length 4 (1001) across the chain's mark.
TEST_F(PicTest, HandBuiltPicture) {
    ASSERT_TRUE(spi.Loaded());
    // The 0 right after 0x1A closes the comment with no filler between them. Three more zero bytes
    // follow, then depth 4, width 4 and height 2, the sizes high byte first.
    Bytes file = {'P', 'I', 'C', 0x1A, 0, 0, 0, 0, 4, 0, 4, 0, 2};
    for (int i = 0; i < 16; ++i) file.insert(file.end(), {uint8_t(i * 8), uint8_t(i)});
    // The chain marks the second pixel of row 2, so no change is coded there. The last length
    // counts from that pixel to one past the end: 8 - 5 + 1 = 4.
    file.insert(file.end(), {0x04, 0x95, 0x08, 0xA4});
    const Decoded d = Decode(spi, file);
    ASSERT_EQ(d.result, 0);
    EXPECT_EQ(d.indices, (std::vector<uint8_t>{1, 1, 2, 2, 1, 2, 2, 2}));
    EXPECT_EQ(d.rgb[0], Rgb(0x0801));
}

TEST_F(PicTest, FileInputStartsAtTheGivenOffset) {
    ASSERT_TRUE(spi.Loaded());
    const Made m = Make(kVariants[2], 5);
    const Decoded d = DecodeFile(spi, WritePic(m.picture), 128);
    ASSERT_EQ(d.result, 0);
    EXPECT_EQ(d.rgb, m.rgb);
}

TEST_F(PicTest, RefusesWhatItCannotDecode) {
    ASSERT_TRUE(spi.Loaded());
    const Bytes good = WritePic(Make(kVariants[0], 3).picture);
    PicPicture big;
    big.width = 60000;
    big.height = 60000;
    big.depth = 16;
    big.pixels = {0};
    PicPicture otherModel = Make(kVariants[1], 4).picture;
    otherModel.model = 1;
    PicPicture twelveBits = Make(kVariants[5], 4).picture;
    twelveBits.depth = 12;
    // WritePic would need 3.6 billion pixels for the oversized case, so a one-pixel file is made
    // and its size bytes are overwritten.
    Bytes bigFile = WritePic(PicPicture{1, 1, 16, {0}, {}, "", 0});
    const std::size_t sizeAt = 10;  // "PIC", 0x1A, filler, 0, reserved, type, depth, then width and height
    bigFile[sizeAt] = 0xEA;         // 60000 = 0xEA60
    bigFile[sizeAt + 1] = 0x60;
    bigFile[sizeAt + 2] = 0xEA;
    bigFile[sizeAt + 3] = 0x60;
    // Fourteen bytes of the first variant, with its 6-byte comment, stop before the depth byte:
    // recognisable as PIC but short, hence 3. Another model or a depth of 12 leaves a file that is
    // merely unsupported, hence 2.
    struct Case {
        const char *name;
        Bytes data;
        int result;
    } cases[] = {
        {"truncated stream", Bytes(good.begin(), good.begin() + good.size() * 2 / 3), 3},
        {"60000 x 60000", bigFile, 4},
        {"model other than X68000", WritePic(otherModel), 2},
        {"12 bits", WritePic(twelveBits), 2},
        {"header cut short", Bytes(good.begin(), good.begin() + 14), 3},
        {"not a PIC picture", Bytes(200, 'P'), 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Decode(spi, c.data).result, c.result);
    }
    EXPECT_EQ(PictureInfo(spi, bigFile).result, 4);
    EXPECT_FALSE(spi.Supports(Bytes(200, 'P')));
    EXPECT_FALSE(spi.Supports(WritePic(otherModel)));
}

TEST_F(PicTest, ProgressCallbackStopsAndPreviewIsNotImplemented) {
    ASSERT_TRUE(spi.Loaded());
    const Bytes file = WritePic(Make(kVariants[1], 4).picture);
    CheckStopAndNoPreview(spi, file);
}

TEST_F(PicTest, MutatedPicturesAreRefusedOrDecodedSafely) {
    ASSERT_TRUE(spi.Loaded());
    std::vector<Bytes> seeds;
    uint32_t seed = 31;
    // The variants bring palette and direct colour, and files written with chains on and off, to
    // the mutations.
    for (const Variant &v : kVariants) seeds.push_back(WritePic(Make(v, seed++).picture));
    MutationLoop(spi, seeds, 3000, 2026);
}

}  // namespace
