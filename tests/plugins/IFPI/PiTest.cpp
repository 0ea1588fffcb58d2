// IFPI.SPI through its exported entries: pictures made by the test writer decode to their
// pixels across the variants; damaged and oversized input is refused.
#include "PiWriter.h"
#include "tests/plugins/PluginKit/SpiHarness.h"

using namespace spitest;

namespace {

// n and m are the aspect pair stored in the header, 0 and 0 when none is given; machineData is a
// byte count, not content.
struct Variant {
    const char *name;
    int width, height;
    unsigned bits;
    bool storePalette;
    unsigned n, m;
    const char *comment;
    std::size_t machineData;
};

// An odd width makes pixel pairs straddle line ends and can leave half a pair at the end (31 x 7 =
// 217 pixels). In one column, the place up and to the right falls on the pixel itself; one pixel
// has no second colour of its own. Other tests use entries 0 and 2 by index.
const Variant kVariants[] = {
    {"16 colours", 64, 40, 4, true, 0, 0, "", 0},
    {"16 colours, default palette, odd width", 31, 7, 4, false, 0, 0, "odd", 0},
    {"256 colours, aspect 1:2, Shift-JIS comment", 48, 20, 8, true, 1, 2, "\x83\x65\x83\x58\x83\x67", 0},
    {"256 colours, default palette", 16, 16, 8, false, 0, 0, "", 0},
    {"one column", 1, 9, 4, true, 0, 0, "", 0},
    {"one pixel, machine data", 1, 1, 4, true, 0, 0, "", 5},
};

// The palette is filled even when storePalette is false; the writer then leaves it out of the
// file, so it must not be expected back.
PiPicture Make(const Variant &v, uint32_t seed) {
    PiPicture p;
    p.width = v.width;
    p.height = v.height;
    p.bits = v.bits;
    p.storePalette = v.storePalette;
    p.aspectN = v.n;
    p.aspectM = v.m;
    p.comment = v.comment;
    p.machineData.assign(v.machineData, 0x5A);
    p.pixels = TestPattern(v.width, v.height, 1u << v.bits, seed);
    for (unsigned i = 0; i < (1u << v.bits); ++i)
        p.palette.push_back({uint8_t(i * 7), uint8_t(i ^ 0x5A), uint8_t(255 - i)});
    return p;
}

class PiTest : public ::testing::Test {
protected:
    Spi spi{"IFPI.SPI"};
};

TEST_F(PiTest, WrittenPicturesDecodeToTheirPixels) {
    ASSERT_TRUE(spi.Loaded());
    uint32_t seed = 1;
    for (const Variant &v : kVariants) {
        SCOPED_TRACE(v.name);
        const PiPicture p = Make(v, seed++);
        const Bytes file = WritePi(p);
        EXPECT_TRUE(spi.Supports(file));

        const Info info = PictureInfo(spi, file);
        ASSERT_EQ(info.result, 0);
        EXPECT_EQ(info.info.width, v.width);
        EXPECT_EQ(info.info.height, v.height);
        EXPECT_EQ(info.info.color_depth, int(v.bits));
        EXPECT_EQ(info.info.x_density, v.n);
        EXPECT_EQ(info.info.y_density, v.m);
        EXPECT_EQ(info.text, v.comment);

        const Decoded d = Decode(spi, file);
        ASSERT_EQ(d.result, 0);
        EXPECT_EQ(d.width, v.width);
        EXPECT_EQ(d.height, v.height);
        EXPECT_EQ(d.bitCount, int(v.bits));
        EXPECT_EQ(d.indices, p.pixels);
        // A full palette is expected even when the file stores none; the default colours
        // themselves are checked in DefaultPalettes.
        ASSERT_EQ(d.palette.size(), std::size_t(1) << v.bits);
        if (v.storePalette) {
            for (std::size_t i = 0; i < p.palette.size(); ++i) {
                EXPECT_EQ(d.palette[i].red, p.palette[i][0]);
                EXPECT_EQ(d.palette[i].green, p.palette[i][1]);
                EXPECT_EQ(d.palette[i].blue, p.palette[i][2]);
            }
        }
    }
}

// 4 x 1, 16 colours, built by hand: first colours 3 (rank 13 after 0: 011 101) and 3
// (rank 0: 10); copy one line up, one pair (01 0); literal (place 01 again): 5 (rank 14
// after 3: 011 110), 5 (rank 0: 10), no more (0).
TEST_F(PiTest, HandBuiltPicture) {
    ASSERT_TRUE(spi.Loaded());
    // After the comment and its closing 0 come the mode, the aspect pair, 4 bits, the machine
    // name, no machine data, then width 4 and height 1, high byte first.
    Bytes file = {'P', 'i', 'h', 'a', 'n', 'd', 0x1A, 0, 0, 0, 0, 4, 'H', 'A', 'N', 'D', 0, 0, 0, 4, 0, 1};
    for (int i = 0; i < 16; ++i) file.insert(file.end(), {uint8_t(i * 16), uint8_t(i), uint8_t(255 - i)});
    // The copy finds 3 3 because the picture starts below two imagined lines filled with the first
    // two colours. The stream is 01110110 01001011 11010000, of which the last two zeros are
    // padding, as is the final byte.
    file.insert(file.end(), {0x76, 0x4B, 0xD0, 0x00});
    const Decoded d = Decode(spi, file);
    ASSERT_EQ(d.result, 0);
    EXPECT_EQ(d.indices, (std::vector<uint8_t>{3, 3, 5, 5}));
    EXPECT_EQ(d.rgb[2], 0x5005FAu);
    EXPECT_EQ(PictureInfo(spi, file).text, "hand");
}

TEST_F(PiTest, DefaultPalettes) {
    ASSERT_TRUE(spi.Loaded());
    // In 16 colours bit 0 is blue, bit 1 red and bit 2 green, and colour 9 is blue at 0x77. In 256
    // colours blue has the low two bits, red the next three and green the top three.
    struct Case {
        unsigned bits, index;
        uint32_t rgb;
    } cases[] = {
        {4, 0, 0x000000},    {4, 1, 0x0000FF},    {4, 2, 0xFF0000},    {4, 4, 0x00FF00},
        {4, 7, 0xFFFFFF},    {4, 9, 0x000077},    {8, 0, 0x000000},    {8, 0x03, 0x0000FF},
        {8, 0x1C, 0xFF0000}, {8, 0xE0, 0x00FF00}, {8, 0xFF, 0xFFFFFF},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, colour " << c.index);
        PiPicture p;
        p.width = 2;
        p.height = 1;
        p.bits = c.bits;
        p.storePalette = false;
        // Both pixels have the colour under test, and the file carries no palette, so the result
        // can come from the decoder's own table alone.
        p.pixels = {uint8_t(c.index), uint8_t(c.index)};
        const Decoded d = Decode(spi, WritePi(p));
        ASSERT_EQ(d.result, 0);
        EXPECT_EQ(d.rgb, std::vector<uint32_t>(2, c.rgb));
    }
}

TEST_F(PiTest, FileInputStartsAtTheGivenOffset) {
    ASSERT_TRUE(spi.Loaded());
    const PiPicture p = Make(kVariants[2], 9);
    const Decoded d = DecodeFile(spi, WritePi(p), 128);
    ASSERT_EQ(d.result, 0);
    EXPECT_EQ(d.indices, p.pixels);
}

TEST_F(PiTest, RefusesWhatItCannotDecode) {
    ASSERT_TRUE(spi.Loaded());
    const Bytes good = WritePi(Make(kVariants[0], 3));
    Bytes truncated(good.begin(), good.begin() + good.size() / 2);
    // Well formed apart from its depth, so it has to be reported as unsupported (2) and not as
    // damaged (3).
    Bytes threeBits = WritePiHeader(8, 8, 3);
    // Twelve bytes end inside the machine name, after the depth byte, so the file can be
    // recognised as Pi and then found short. A zero width counts as damage, while an oversized
    // picture gets its own result, 4.
    struct Case {
        const char *name;
        Bytes data;
        int result;
    } cases[] = {
        {"truncated stream", truncated, 3},
        {"60000 x 60000", WritePiHeader(60000, 60000, 4), 4},
        {"zero width", WritePiHeader(0, 10, 4), 3},
        {"3 bits per pixel", threeBits, 2},
        {"header cut short", Bytes(good.begin(), good.begin() + 12), 3},
        {"not a Pi picture", Bytes(200, 'Q'), 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Decode(spi, c.data).result, c.result);
    }
    EXPECT_EQ(PictureInfo(spi, WritePiHeader(60000, 60000, 4)).result, 4);
    EXPECT_FALSE(spi.Supports(Bytes(200, 'Q')));
    EXPECT_FALSE(spi.Supports(threeBits));
}

TEST_F(PiTest, ProgressCallbackStopsAndPreviewIsNotImplemented) {
    ASSERT_TRUE(spi.Loaded());
    const Bytes file = WritePi(Make(kVariants[0], 4));
    CheckStopAndNoPreview(spi, file);
}

TEST_F(PiTest, MutatedPicturesAreRefusedOrDecodedSafely) {
    ASSERT_TRUE(spi.Loaded());
    std::vector<Bytes> seeds;
    uint32_t seed = 21;
    for (const Variant &v : kVariants) seeds.push_back(WritePi(Make(v, seed++)));
    MutationLoop(spi, seeds, 3000, 2025);
}

}  // namespace
