/*
 * Checks the TIFF plugin with files ImageMagick converts and with small files built byte by byte.
 * The first test compares one picture across compressions, colour types and layouts; the second
 * feeds damaged copies, false sizes and bare file heads. Both skip without ImageMagick, which
 * means the hand-built cases do not run there either.
 */
#include <gtest/gtest.h>

#include "tests/image/PluginTestKit.h"

using namespace imagetest;

namespace {

TEST(IfTiff, DecodesLikeImageMagick) {
    if (!HaveMagick()) GTEST_SKIP() << "ImageMagick not installed";
    PluginUnderTest plugin("IFTIFF.SPI");
    ASSERT_TRUE(plugin.Loaded());
    const FixtureCase cases[] = {
        {"none", "-compress None", 0},
        {"lzw", "-compress LZW", 0},
        {"zip", "-compress Zip", 0},
        {"packbits", "-compress RLE", 0},
        {"jpeg", "-compress JPEG -quality 90", 0},
        {"group4", "-monochrome -compress Group4", 0},
        {"palette", "-type Palette -colors 50", 1},  // 16-bit colour map, rounded differently
        {"gray", "-colorspace Gray", 0},
        {"deep", "-depth 16", 1},
        {"tiled", "-define tiff:tile-geometry=16x16", 0},
        {"bigendian", "-endian MSB", 0},
        {"planar", "-interlace Plane", 0},
    };
    for (const FixtureCase &c : cases) CheckFixture(plugin, "tif", c);
}

// A directory with one strip of 8-bit gray pixels of the given size.
std::vector<uint8_t> TinyTiff(uint32_t width, uint32_t height) {
    // 8 bytes of header, a 2-byte entry count, nine entries of 12, a zero for no further
    // directory, and 16 pixels: 138 bytes with the strip at 122. The strip length stays 16
    // whatever size is claimed, so only 4 x 4 is truthful.
    std::vector<uint8_t> f(8 + 2 + 9 * 12 + 4 + 16, 0);
    f[0] = 'I', f[1] = 'I', f[2] = 42;
    Put32(f, 4, 8);
    Put16(f, 8, 9);
    const uint32_t strip = uint32_t(f.size() - 16);
    const uint32_t tags[9][3] = {{256, 4, width}, {257, 4, height}, {258, 3, 8},      {259, 3, 1}, {262, 3, 1},
                                 {273, 4, strip}, {277, 3, 1},      {278, 4, height}, {279, 4, 16}};
    for (int i = 0; i < 9; ++i) {
        const std::size_t at = 10 + std::size_t(i) * 12;
        Put16(f, at, tags[i][0]);
        Put16(f, at + 2, tags[i][1]);
        Put32(f, at + 4, 1);
        // 16-bit values are written as 32 bits too, which works because in little-endian order the
        // low half comes first.
        Put32(f, at + 8, tags[i][2]);
    }
    return f;
}

TEST(IfTiff, HostileInputFailsCleanly) {
    if (!HaveMagick()) GTEST_SKIP() << "ImageMagick not installed";
    PluginUnderTest plugin("IFTIFF.SPI");
    const std::string native = TempDir() + "/good.tif";
    ASSERT_EQ(Shell("convert '" + SourcePicture() + "' -compress LZW '" + native + "'"), 0);
    const std::vector<uint8_t> good = ReadNative(native);
    CheckHostileCopies(plugin, good);
    CheckStop(plugin, good);

    // The truthful size must decode, so the failures below come from the sizes and not from the
    // way the file is built.
    const Decoded small = DecodeMemory(plugin, TinyTiff(4, 4));
    ASSERT_EQ(small.rc, 0);
    EXPECT_EQ(small.bitmap.width, 4);
    EXPECT_NE(DecodeMemory(plugin, TinyTiff(100000, 100000)).rc, 0);
    EXPECT_NE(DecodeMemory(plugin, TinyTiff(0, 4)).rc, 0);
    EXPECT_NE(DecodeMemory(plugin, TinyTiff(1000, 1000)).rc, 0);  // the strip holds 16 bytes
    const char *const heads[] = {"II*", "MM\0*", "II+"};
    for (const char *h : heads) {
        uint8_t head[4096] = {};
        // Four bytes are copied, so the ending zero of "II*" and "II+" serves as the high byte of
        // the number.
        std::memcpy(head, h, 4);
        EXPECT_TRUE(plugin.isSupported("x.tif", head)) << h;
    }
    uint8_t other[4096] = {'I', 'M', 42, 0};
    EXPECT_FALSE(plugin.isSupported("x.tif", other));
}

}  // namespace
