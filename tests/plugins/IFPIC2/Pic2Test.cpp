// IFPIC2.SPI through its exported entries: pictures made by the test writer decode to their
// pixels across block kinds and colour depths, blocks compose on one canvas, and damaged,
// unknown and oversized input is refused.
#include "Pic2Writer.h"
#include "tests/plugins/PluginKit/SpiHarness.h"

using namespace spitest;

namespace {

// A component of `bits` bits as 8 bits: its bit pattern repeated.
unsigned Eight(unsigned c, unsigned bits) {
    // Output bit k is bit k % bits of the component, counted from its top, so the 5-bit value
    // 10110 becomes 10110101 (0xB5). Zero stays 0, a full component becomes 255 at any width, and
    // 8 bits pass through unchanged.
    unsigned out = 0;
    for (unsigned k = 0; k < 8; ++k) out = out << 1 | (c >> (bits - 1 - k % bits) & 1);
    return out;
}

// Unpacks a value with red highest into three components of depth / 3 bits and joins the widened
// ones as 0xRRGGBB, the form in which the tests compare pixels. At 15 bits 0x7C00 gives 0xFF0000.
uint32_t Rgb(uint32_t value, unsigned depth) {
    const unsigned bits = depth / 3, m = (1u << bits) - 1;
    return Eight(value >> 2 * bits & m, bits) << 16 | Eight(value >> bits & m, bits) << 8 | Eight(value & m, bits);
}

// StripesThenFlat has vertical stripes two pixels wide in the upper half and value 0 below. The
// stripes give chains that run from line to line, the flat half gives one very long run.
enum class Pattern { Mixed, StripesThenFlat };

struct Variant {
    const char *name;
    const char *kind;
    unsigned depth;
    int width, height;
    // Number of pattern indices. After masking to a low depth two of them may share a value. It
    // must stay within 256, since an index is held in a uint8_t, and StripesThenFlat needs at
    // least 3.
    unsigned distinct;  // colours in the picture
    Pattern pattern = Pattern::Mixed;
    bool evenOdds = false;
};

// Other tests pick rows by position: 0 and 3 (P2SS), 9 (P2SF) and 15 (P2BM). A row inserted before
// those changes what they test, and it also shifts the seeds of the rows behind it.
const Variant kVariants[] = {
    {"P2SS 24 bits", "P2SS", 24, 40, 30, 60},
    {"P2SS 21 bits, caches overflow, even odds", "P2SS", 21, 33, 17, 250, Pattern::Mixed, true},
    {"P2SS 18 bits", "P2SS", 18, 24, 20, 40},
    {"P2SS 15 bits", "P2SS", 15, 40, 24, 100},
    {"P2SS 12 bits", "P2SS", 12, 30, 20, 80},
    {"P2SS 9 bits", "P2SS", 9, 30, 20, 50},
    {"P2SS 6 bits, one cache", "P2SS", 6, 30, 20, 64},
    {"P2SS 3 bits", "P2SS", 3, 30, 20, 8},
    {"P2SS long chains", "P2SS", 24, 128, 40, 3, Pattern::StripesThenFlat},
    {"P2SF 24 bits", "P2SF", 24, 40, 30, 200},
    {"P2SF 15 bits", "P2SF", 15, 33, 17, 90},
    {"P2SF 12 bits", "P2SF", 12, 30, 20, 70},
    {"P2SF 6 bits", "P2SF", 6, 30, 20, 64},
    {"P2SF 3 bits", "P2SF", 3, 30, 20, 8},
    {"P2SF 1023 chain pixels, lengths past 1023", "P2SF", 24, 128, 40, 3, Pattern::StripesThenFlat},
    {"P2BM 24 bits", "P2BM", 24, 20, 12, 100},
    {"P2BM 15 bits, spare bit set", "P2BM", 15, 20, 12, 100},
    {"P2BM 9 bits", "P2BM", 9, 20, 12, 100},
    {"P2BM 6 bits, one byte", "P2BM", 6, 20, 12, 64},
    {"P2BI 15 bits", "P2BI", 15, 20, 12, 100},
    {"P2BI 12 bits", "P2BI", 12, 20, 12, 100},
    {"P2SS narrow", "P2SS", 24, 1, 9, 5},
    {"P2SF one pixel", "P2SF", 24, 1, 1, 1},
};

// A picture for the writer together with the 24-bit pixels that decoding it must give.
struct Made {
    Pic2Picture picture;
    std::vector<uint32_t> rgb;
};

// Builds one block from a table row; the same row and seed give the same pixels. Position and
// transparency keep their defaults, so a caller that composes blocks sets them afterwards.
Pic2Block MakeBlock(const Variant &v, uint32_t seed) {
    Pic2Block b;
    b.kind = v.kind;
    b.width = v.width;
    b.height = v.height;
    b.evenOdds = v.evenOdds;
    const uint32_t mask = v.depth == 24 ? 0xFFFFFFu : (1u << v.depth) - 1;
    std::vector<uint32_t> values;  // colour value of each pattern index; the first is 0
    // The product wraps at 32 bits by intent: the multiplier scatters neighbouring indices, and
    // the shift takes bits from above the lowest ones before the mask cuts them to the depth.
    for (unsigned i = 0; i < v.distinct; ++i) values.push_back(i * 2654435761u * seed >> 7 & mask);
    if (v.pattern == Pattern::Mixed) {
        for (uint8_t index : TestPattern(v.width, v.height, v.distinct, seed)) b.pixels.push_back(values[index]);
    } else {
        for (int y = 0; y < v.height; ++y)
            for (int x = 0; x < v.width; ++x) b.pixels.push_back(y < v.height / 2 ? values[1 + x / 2 % 2] : values[0]);
        // At 128 x 40 the flat half has 2560 pixels. The change at its start and this one, third
        // from the end, enclose 2556 unchanged pixels, which takes the run-length writer past its
        // reserved number 1023.
        b.pixels[b.pixels.size() - 3] = values[1];  // ends a run of more than 1023
    }
    return b;
}

// The single block lies at 0, 0 and is as large as the canvas, so the expected pixels are its own
// values widened, with no composing.
Made Make(const Variant &v, uint32_t seed) {
    Made m;
    m.picture.depth = v.depth;
    m.picture.width = v.width;
    m.picture.height = v.height;
    m.picture.author = "\x83\x65\x83\x58\x83\x67";
    m.picture.blocks.push_back(MakeBlock(v, seed));
    for (uint32_t value : m.picture.blocks[0].pixels) m.rgb.push_back(Rgb(value, v.depth));
    return m;
}

class Pic2Test : public ::testing::Test {
protected:
    // googletest builds a new fixture object for each test, so no test sees plugin state held in
    // another's object. The tests assert Loaded() before anything else.
    Spi spi{"IFPIC2.SPI"};
};

TEST_F(Pic2Test, WrittenPicturesDecodeToTheirPixels) {
    ASSERT_TRUE(spi.Loaded());
    uint32_t seed = 1;
    for (const Variant &v : kVariants) {
        SCOPED_TRACE(v.name);
        // The seed moves on with each row, so rows of the same size and depth still get different
        // colours. A failed ASSERT ends the whole loop, and the trace names the row it stopped at.
        const Made m = Make(v, seed++);
        const Bytes file = WritePic2(m.picture);
        EXPECT_TRUE(spi.Supports(file));

        const Info info = PictureInfo(spi, file);
        ASSERT_EQ(info.result, 0);
        EXPECT_EQ(info.info.width, v.width);
        EXPECT_EQ(info.info.height, v.height);
        // The information reports the depth stored in the file, 15 for example, while the decoded
        // bitmap below has 24 bits whatever that depth was.
        EXPECT_EQ(info.info.color_depth, int(v.depth));
        // The file holds the author padded with spaces to 18 bytes, and title and comment are
        // empty. The text must come back as the six author bytes, without padding or separators.
        EXPECT_EQ(info.text, m.picture.author);

        const Decoded d = Decode(spi, file);
        ASSERT_EQ(d.result, 0);
        EXPECT_EQ(d.width, v.width);
        EXPECT_EQ(d.height, v.height);
        EXPECT_EQ(d.bitCount, 24);
        EXPECT_EQ(d.rgb, m.rgb);
    }
}

// Blocks of every kind drawn in order at their places, the canvas grown past the header's
// size to hold them, a transparent value left out, a block of an unknown kind passed over;
// author, title and comment as the text, the pixel aspect reported.
TEST_F(Pic2Test, BlocksComposeOnOneCanvas) {
    ASSERT_TRUE(spi.Loaded());
    Pic2Picture p;
    p.depth = 15;
    p.width = 40;
    p.height = 20;
    p.aspectX = 3;
    p.aspectY = 2;
    p.author = "\x83\x65\x83\x58\x83\x67";
    p.title = "Title";
    p.comment = "line 1\r\nline 2";
    // A palette has no use at 15 bits but takes 51 bytes ahead of the comment, so the comment and
    // the first block are found only if the reader steps over it.
    p.palette = true;
    const Variant base{"", "P2SF", 15, 30, 20, 50};
    Pic2Block a = MakeBlock(base, 3);
    Pic2Block b = MakeBlock({"", "P2BM", 15, 20, 10, 30}, 4);
    b.left = 25;
    b.top = 15;
    Pic2Block c = MakeBlock({"", "P2SS", 15, 10, 10, 6}, 5);
    c.left = 5;
    c.top = 5;
    c.transparent = true;
    // Taking the value from one of the block's own pixels makes certain that at least one pixel is
    // left out.
    c.transparentValue = c.pixels[3];
    // Its width and height stay 0 and the writer gives it filler bytes. Standing second, it has to
    // be passed over by its size field for b and c to be found.
    Pic2Block unknown;
    unknown.kind = "P2ZZ";
    p.blocks = {a, unknown, b, c};
    const int width = 45, height = 25;

    // Parts of the canvas that no block covers are expected to be 0, for instance the corner right
    // of a and above b.
    std::vector<uint32_t> expected(std::size_t(width) * height, 0);
    // The loop draws in file order, so a later block replaces what lies under it: b covers a
    // corner of a, and c lies wholly inside a, whose pixels stay where c is transparent.
    for (const Pic2Block *block : {&a, &b, &c})
        for (int y = 0; y < block->height; ++y)
            for (int x = 0; x < block->width; ++x) {
                const uint32_t value = block->pixels[std::size_t(y * block->width + x)];
                if (block->transparent && value == block->transparentValue) continue;
                expected[std::size_t((block->top + y) * width + block->left + x)] = Rgb(value, 15);
            }

    const Bytes file = WritePic2(p);
    const Info info = PictureInfo(spi, file);
    ASSERT_EQ(info.result, 0);
    EXPECT_EQ(info.info.width, width);
    EXPECT_EQ(info.info.height, height);
    EXPECT_EQ(info.info.x_density, 3);
    EXPECT_EQ(info.info.y_density, 2);
    EXPECT_EQ(info.text, "\x83\x65\x83\x58\x83\x67 Title line 1\r\nline 2");
    const Decoded d = Decode(spi, file);
    ASSERT_EQ(d.result, 0);
    EXPECT_EQ(d.rgb, expected);
}

// 3 x 2 at 3 bits, run lengths, built by hand (rows 5 5 2 / 5 2 2; 5 = red and blue, 2 =
// green): length 0 (0); colour, not cached (0), green-red-blue 011; chain down (11); length
// 1 (100); colour not cached (0) 100; chain one left (1011); length 1 (100); on the last
// line the two chain pixels end their chains (0, 0).
TEST_F(Pic2Test, HandBuiltPicture) {
    ASSERT_TRUE(spi.Loaded());
    // Fits a text to a fixed field by padding it with spaces, so the fields behind it keep their
    // offsets.
    const auto text = [](std::string s, std::size_t size) {
        s.resize(size, ' ');
        return Bytes(s.begin(), s.end());
    };
    Bytes file = {'P', '2', 'D', 'T'};
    for (const Bytes &part : {text("\x83\x65\x83\x58\x83\x67", 18), text("HAND", 8), Bytes{'\r', '\n'}, text("", 30),
                              Bytes{'\r', '\n'}, text("", 30), Bytes{'\r', '\n'}})
        file.insert(file.end(), part.begin(), part.end());
    // The texts above take 96 bytes. That puts the first block's position at offset 106, the depth
    // at 110, the size at 116 and the comment at 124, the offsets the damaged files below are
    // patched at. The block size 29 is its 26-byte header and 3 bytes of data.
    file.insert(file.end(), {0x1A, 0,                            // end of text, reserved
                             0,    0,    0,    0,   0, 0, 0, 0,  // flags, number, time
                             0,    0,    0,    125,              // first block
                             0,    3,    0,    1,   0, 1,        // depth, aspect
                             0,    3,    0,    2,   0, 0, 0, 0,  // size, reserved
                             0,                                  // empty comment
                             'P',  '2',  'S',  'F', 0, 0, 0, 29, 0, 0, 0, 3, 0,
                             2,    0,    0,    0,   0, 0, 0, 0,  0, 0, 0, 0, 0,  // transparent value, reserved
                             0x1F, 0x12, 0xE0,                                   // 0 0011 11 100 0100 1011 100 0 0
                             0,    0,    0,    0,   0, 0, 0, 0});                // end
    ASSERT_EQ(file.size(), 125u + 29 + 8);
    EXPECT_TRUE(spi.Supports(file));
    EXPECT_EQ(PictureInfo(spi, file).text, "\x83\x65\x83\x58\x83\x67");
    const Decoded d = Decode(spi, file);
    ASSERT_EQ(d.result, 0);
    EXPECT_EQ(d.rgb, (std::vector<uint32_t>{0xFF00FF, 0xFF00FF, 0x00FF00, 0xFF00FF, 0x00FF00, 0x00FF00}));
}

TEST_F(Pic2Test, FileInputStartsAtTheGivenOffset) {
    ASSERT_TRUE(spi.Loaded());
    // Positions inside a picture count from the picture's own start, so with a start of 128 the
    // reader has to add that offset to reach the first block.
    const Made m = Make(kVariants[3], 5);
    const Decoded d = DecodeFile(spi, WritePic2(m.picture), 128);
    ASSERT_EQ(d.result, 0);
    EXPECT_EQ(d.rgb, m.rgb);
}

// The first block's data cut to `keep` bytes, its size field to match.
Bytes CutFirstBlock(Bytes file, std::size_t keep) {
    // Reads the block's position from the header and its size from the block, both high byte
    // first. `keep` may not exceed the data the block has, or the range to erase would run
    // backwards.
    const std::size_t at =
        std::size_t(file[106]) << 24 | std::size_t(file[107]) << 16 | std::size_t(file[108]) << 8 | file[109];
    const std::size_t size = std::size_t(file[at + 4]) << 24 | std::size_t(file[at + 5]) << 16 |
                             std::size_t(file[at + 6]) << 8 | file[at + 7];
    // Erasing moves the following bytes up, so the end mark still follows the block. The file
    // stays well formed around it and just the coded data runs out early.
    file.erase(file.begin() + std::ptrdiff_t(at + 26 + keep), file.begin() + std::ptrdiff_t(at + size));
    const std::size_t cut = 26 + keep;
    for (int i = 0; i < 4; ++i) file[at + 4 + i] = uint8_t(cut >> (24 - 8 * i));
    return file;
}

TEST_F(Pic2Test, RefusesWhatItCannotDecode) {
    ASSERT_TRUE(spi.Loaded());
    const Bytes arithmetic = WritePic2(Make(kVariants[0], 3).picture);
    const Bytes runLength = WritePic2(Make(kVariants[9], 3).picture);
    const Bytes raw = WritePic2(Make(kVariants[15], 3).picture);
    // Overwrites bytes in a copy, so the base pictures can be used again. The length stays the
    // same, and the patch has to fit inside the file.
    const auto with = [](Bytes file, std::size_t at, std::initializer_list<uint8_t> bytes) {
        std::copy(bytes.begin(), bytes.end(), file.begin() + std::ptrdiff_t(at));
        return file;
    };
    const std::size_t block = 124 + 1;  // no palette, empty comment
    Pic2Picture unknownOnly = Make(kVariants[0], 3).picture;
    unknownOnly.blocks[0].kind = "P2XX";
    Pic2Picture palette = Make(kVariants[0], 3).picture;
    palette.depth = 8;
    palette.palette = true;
    palette.blocks[0].kind = "P2BM";
    const Bytes big = with(arithmetic, 116, {0xEA, 0x60, 0xEA, 0x60});  // 60000 x 60000

    // In this table 2 stands for a format or depth that is not handled, 3 for damaged data and 4
    // for a picture too large. Offsets from `block`: size at 4, width at 10, left edge at 14, data
    // at 26. In P2SS data the first 256 bytes are the odds, so 0xFFFF behind them is a starting
    // code not below the coder's first range of 0xFFFF. A left edge of 0xFFF0 puts the right edge
    // at 65520 + 40 = 65560.
    struct Case {
        const char *name;
        Bytes data;
        int result;
    } cases[] = {
        {"file cut inside a block",
         Bytes(arithmetic.begin(), arithmetic.begin() + std::ptrdiff_t(arithmetic.size() / 2)), 3},
        {"arithmetic stream cut", CutFirstBlock(arithmetic, 300), 3},
        {"arithmetic code above its range", with(arithmetic, block + 26 + 256, {0xFF, 0xFF}), 3},
        {"run-length stream cut", CutFirstBlock(runLength, 100), 3},
        {"raw pixels cut", CutFirstBlock(raw, 200), 3},
        {"block size below its header", with(arithmetic, block + 4, {0, 0, 0, 20}), 3},
        {"block size past the file", with(arithmetic, block + 4, {0, 1, 0, 0}), 3},
        {"empty block", with(arithmetic, block + 10, {0, 0}), 3},
        {"first block inside the header", with(arithmetic, 106, {0, 0, 0, 100}), 3},
        {"60000 x 60000", big, 4},
        {"block placed past the largest canvas", with(arithmetic, block + 14, {0xFF, 0xF0}), 4},
        {"8 bits with a palette", WritePic2(palette), 2},
        {"16 bits", with(arithmetic, 110, {0, 16}), 2},
        {"only blocks of unknown kinds", WritePic2(unknownOnly), 2},
        {"header cut short", Bytes(arithmetic.begin(), arithmetic.begin() + 100), 3},
        {"not a PIC2 picture", Bytes(300, 'P'), 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Decode(spi, c.data).result, c.result);
    }
    // The size has to be refused when only the information is asked for too, not just when pixels
    // are decoded.
    EXPECT_EQ(PictureInfo(spi, big).result, 4);
    EXPECT_FALSE(spi.Supports(Bytes(300, 'P')));
    // This file begins with the same mark as a good one, so Supports must look at the depth as
    // well as the mark.
    EXPECT_FALSE(spi.Supports(WritePic2(palette)));
}

TEST_F(Pic2Test, ProgressCallbackStopsAndPreviewIsNotImplemented) {
    ASSERT_TRUE(spi.Loaded());
    CheckStopAndNoPreview(spi, WritePic2(Make(kVariants[0], 4).picture));
}

TEST_F(Pic2Test, MutatedPicturesAreRefusedOrDecodedSafely) {
    ASSERT_TRUE(spi.Loaded());
    std::vector<Bytes> seeds;
    uint32_t seed = 31;
    // One picture per row, so the mutations start from every block kind and depth in the table.
    // Seeds from 31 on keep these pictures apart from those of the first test, which uses 1 to 23.
    for (const Variant &v : kVariants) seeds.push_back(WritePic2(Make(v, seed++).picture));
    MutationLoop(spi, seeds, 3000, 2026);
}

}  // namespace
