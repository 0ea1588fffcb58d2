// IFMAG.SPI through its exported entries: pictures made by the test writer decode to their
// pixels across the variants; damaged and oversized input is refused.
#include "MagWriter.h"
#include "tests/plugins/PluginKit/SpiHarness.h"

using namespace spitest;

namespace {

// Each component has its own formula, so swapped channels show up as wrong colours. Values wrap at
// 8 bits: colour 2 is (34, 249, 142), and with 256 colours the green of colour 86 comes round to
// 253.
std::vector<std::array<uint8_t, 3>> Palette(unsigned colours) {
    std::vector<std::array<uint8_t, 3>> out;
    for (unsigned i = 0; i < colours; ++i)
        out.push_back({uint8_t(i * 17), uint8_t(255 - i * 3), uint8_t((i * 71) & 0xFF)});
    return out;
}

struct Variant {
    const char *name;
    int width, height;
    unsigned x0;
    bool colours256, lines200;
    const char *comment;
};

MagPicture Make(const Variant &v, uint32_t seed) {
    MagPicture p;
    p.width = v.width;
    p.height = v.height;
    p.x0 = v.x0;
    p.y0 = 5;
    p.colours256 = v.colours256;
    p.lines200 = v.lines200;
    p.palette = Palette(v.colours256 ? 256 : 16);
    p.pixels = TestPattern(v.width, v.height, v.colours256 ? 256 : 16, seed);
    p.comment = v.comment;
    return p;
}

// The unaligned edges worked out: 13 wide from column 3 is stored as columns 0 to 15, and 7 wide
// from column 2 as 0 to 11, with padding on both sides that must not show in the decoded pixels.
// One pixel still takes 8 stored columns. Other tests pick entry 0 by index, so keep it first.
const Variant kVariants[] = {
    {"16 colours, 400 lines", 64, 40, 0, false, false, ""},
    {"16 colours, 200 lines", 32, 20, 0, false, true, "\x83\x65\x83\x58\x83\x67"},  // katakana "tesuto"
    {"16 colours, unaligned left edge", 13, 9, 3, false, false, "edge"},
    {"256 colours", 40, 24, 0, true, false, "256"},
    {"256 colours, 200 lines, unaligned", 7, 30, 2, true, true, ""},
    {"one pixel", 1, 1, 0, false, false, ""},
};

class MagTest : public ::testing::Test {
protected:
    Spi spi{"IFMAG.SPI"};
};

TEST_F(MagTest, WrittenPicturesDecodeToTheirPixels) {
    ASSERT_TRUE(spi.Loaded());
    uint32_t seed = 1;
    for (const Variant &v : kVariants) {
        SCOPED_TRACE(v.name);
        const MagPicture p = Make(v, seed++);
        const Bytes file = WriteMag(p);
        EXPECT_TRUE(spi.Supports(file));

        const Info info = PictureInfo(spi, file);
        ASSERT_EQ(info.result, 0);
        EXPECT_EQ(info.info.width, v.width);
        EXPECT_EQ(info.info.height, v.height);
        EXPECT_EQ(info.info.color_depth, v.colours256 ? 8 : 4);
        EXPECT_EQ(info.info.x_density, v.lines200 ? 1 : 0);
        EXPECT_EQ(info.info.y_density, v.lines200 ? 2 : 0);
        // The file holds the name padded with spaces to 18 bytes; the padding has to go, leaving
        // one space before a comment and none when there is no comment.
        EXPECT_EQ(info.text, *v.comment ? std::string("TESTER ") + v.comment : std::string("TESTER"));

        const Decoded d = Decode(spi, file);
        ASSERT_EQ(d.result, 0);
        EXPECT_EQ(d.width, v.width);
        EXPECT_EQ(d.height, v.height);
        EXPECT_EQ(d.bitCount, v.colours256 ? 8 : 4);
        EXPECT_EQ(d.indices, p.pixels);
        ASSERT_EQ(d.palette.size(), p.palette.size());
        for (std::size_t i = 0; i < p.palette.size(); ++i) {
            EXPECT_EQ(d.palette[i].red, p.palette[i][0]);
            EXPECT_EQ(d.palette[i].green, p.palette[i][1]);
            EXPECT_EQ(d.palette[i].blue, p.palette[i][2]);
        }
        // 200-line pixels are twice as tall as wide: half the vertical resolution.
        if (v.lines200) {
            EXPECT_EQ(d.xPels, 2 * d.yPels);
        } else {
            EXPECT_EQ(d.xPels, 0);
        }
    }
}

// 8 x 2, 16 colours, built by hand: line 1 is a literal unit (1 2 3 4) and a copy of the
// unit to its left (flag 1); line 2 copies line 1 (flag 4 twice), its flag byte 0x44 XORed
// onto line 1's 0x01.
TEST_F(MagTest, HandBuiltPicture) {
    ASSERT_TRUE(spi.Loaded());
    Bytes file = {'M', 'A', 'K', 'I', '0', '2', ' ', ' ', 'H', 'A', 'N', 'D'};
    file.resize(12 + 18, ' ');
    file.push_back(0x1A);
    // Offsets count from the start of these 32 bytes: 48 bytes of palette end at 80, two of flag A
    // at 82 and two of flag B at 84, where the two pixel bytes begin.
    const Bytes header = {0,  0, 0, 0, 0,  0, 0, 0, 7, 0, 1, 0,  // mode 0, (0, 0) - (7, 1)
                          80, 0, 0, 0, 82, 0, 0, 0, 2, 0, 0, 0, 84, 0, 0, 0, 2, 0, 0, 0};
    file.insert(file.end(), header.begin(), header.end());
    for (int i = 0; i < 16; ++i) file.insert(file.end(), {uint8_t(i), uint8_t(i * 2), uint8_t(i * 3)});  // G R B
    file.insert(file.end(), {0xC0, 0x00, 0x01, 0x45, 0x12, 0x34});  // flag A, flag B, pixels
    const Decoded d = Decode(spi, file);
    ASSERT_EQ(d.result, 0);
    EXPECT_EQ(d.indices, (std::vector<uint8_t>{1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4}));
    EXPECT_EQ(d.rgb[0], 0x020103u);  // colour 1: green 1, red 2, blue 3
}

TEST_F(MagTest, FileInputStartsAtTheGivenOffset) {
    ASSERT_TRUE(spi.Loaded());
    const MagPicture p = Make(kVariants[0], 7);
    const Decoded d = DecodeFile(spi, WriteMag(p), 128);
    ASSERT_EQ(d.result, 0);
    EXPECT_EQ(d.indices, p.pixels);
}

TEST_F(MagTest, RefusesWhatItCannotDecode) {
    ASSERT_TRUE(spi.Loaded());
    const Bytes good = WriteMag(Make(kVariants[0], 3));
    // The header still declares the full data size, so the pixel data it describes now runs 40
    // bytes past the end.
    Bytes truncated(good.begin(), good.end() - 40);
    Bytes noEnd(good.begin(), good.begin() + 60);  // comment never ends
    // Any 0x1A would end the comment, even one that happened to sit among the header bytes, so all
    // of them are blanked.
    std::replace(noEnd.begin(), noEnd.end(), uint8_t(0x1A), uint8_t(' '));
    struct Case {
        const char *name;
        Bytes data;
        int result;
    } cases[] = {
        {"truncated pixel data", truncated, 3},
        {"comment without end", noEnd, 3},
        {"60000 x 60000", WriteMagHeader(0, 0, 59999, 59999), 4},
        {"right edge before left edge", WriteMagHeader(100, 0, 50, 10), 3},
        {"not a MAG picture", Bytes(200, 'P'), 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Decode(spi, c.data).result, c.result);
        // For result 3 nothing is asserted about the picture info: the truncated file, for one,
        // still has a whole header.
        if (c.result != 3) {
            EXPECT_EQ(PictureInfo(spi, c.data).result, c.result);
        }
    }
    EXPECT_FALSE(spi.Supports(Bytes(200, 'P')));
}

TEST_F(MagTest, ProgressCallbackStopsAndPreviewIsNotImplemented) {
    ASSERT_TRUE(spi.Loaded());
    const Bytes file = WriteMag(Make(kVariants[0], 4));
    CheckStopAndNoPreview(spi, file);
}

TEST_F(MagTest, MutatedPicturesAreRefusedOrDecodedSafely) {
    ASSERT_TRUE(spi.Loaded());
    std::vector<Bytes> seeds;
    uint32_t seed = 11;
    // One valid file per variant, so the mutations start from both depths, both line counts and
    // unaligned edges.
    for (const Variant &v : kVariants) seeds.push_back(WriteMag(Make(v, seed++)));
    MutationLoop(spi, seeds, 3000, 2024);
}

}  // namespace
