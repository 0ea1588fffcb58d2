/*
 * Loads the GIF plug-in and compares its decoded pixels with ImageMagick's result for pictures
 * generated on the spot. Further tests check frame placement, signature detection and damaged
 * input. Tests that need generated pictures are skipped when ImageMagick is absent.
 */
#include <gtest/gtest.h>

#include "tests/image/PluginTestKit.h"

using namespace imagetest;

namespace {

TEST(IfGif, DecodesLikeImageMagick) {
    if (!HaveMagick()) GTEST_SKIP() << "ImageMagick not installed";
    PluginUnderTest plugin("IFGIF.SPI");
    ASSERT_TRUE(plugin.Loaded());
    const FixtureCase cases[] = {
        {"plain", "-colors 64", 0},
        {"interlaced", "-colors 64 -interlace GIF", 0},
        {"two", "-colors 2", 0},
        {"gray", "-colorspace Gray -colors 16", 0},
        {"gif87", "-colors 100 -define gif:version=87a", 0},
    };
    for (const FixtureCase &c : cases) CheckFixture(plugin, "gif", c);
}

TEST(IfGif, PlacesTheFirstImageOnItsScreen) {
    if (!HaveMagick()) GTEST_SKIP() << "ImageMagick not installed";
    PluginUnderTest plugin("IFGIF.SPI");
    const std::string native = TempDir() + "/framed.gif";
    // The page option asks for a 50 x 40 screen with the picture placed at column 5, row 3.
    ASSERT_EQ(Shell("convert '" + SourcePicture() + "' -colors 32 -page 50x40+5+3 '" + native + "'"), 0);
    const std::vector<uint8_t> bytes = ReadNative(native);
    const Decoded d = DecodeMemory(plugin, bytes);
    ASSERT_EQ(d.rc, 0);
    EXPECT_EQ(d.bitmap.width, 50);
    EXPECT_EQ(d.bitmap.height, 40);
    const Rgba frame = MagickDecode(native);
    // Frame pixel (0,0) must appear at row 3, column 5 of the decoded bitmap. The mask leaves the
    // top byte out of the comparison.
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x)
            ASSERT_EQ(d.bitmap.Row(y + 3)[x + 5] & 0xFFFFFF, frame.Pixel(x, y) & 0xFFFFFF) << x << "," << y;
}

TEST(IfGif, RecognisesItsSignatureOnly) {
    PluginUnderTest plugin("IFGIF.SPI");
    ASSERT_TRUE(plugin.Loaded());
    const struct {
        const char *head;
        int supported;
    } cases[] = {{"GIF89a", 1}, {"GIF87a", 1}, {"GIF88a", 0}, {"\x89PNG\r\n", 0}};
    for (const auto &c : cases) {
        // The plug-in gets a zero-filled 4096-byte buffer in which only the first six bytes differ
        // between cases.
        std::vector<uint8_t> head(4096, 0);
        std::memcpy(head.data(), c.head, 6);
        EXPECT_EQ(plugin.isSupported("x.gif", head.data()) != 0, c.supported != 0) << c.head;
    }
}

TEST(IfGif, HostileInputFailsCleanly) {
    if (!HaveMagick()) GTEST_SKIP() << "ImageMagick not installed";
    PluginUnderTest plugin("IFGIF.SPI");
    const std::string native = TempDir() + "/good.gif";
    ASSERT_EQ(Shell("convert '" + SourcePicture() + "' -colors 64 '" + native + "'"), 0);
    const std::vector<uint8_t> good = ReadNative(native);
    CheckHostileCopies(plugin, good);
    CheckStop(plugin, good);
    std::vector<uint8_t> huge = good;
    // Offsets 6 and 8 hold the screen width and height in a GIF header. 65535 x 65535 is over four
    // thousand million pixels, so decoding must report an error.
    Put16(huge, 6, 0xFFFF);
    Put16(huge, 8, 0xFFFF);
    EXPECT_NE(DecodeMemory(plugin, huge).rc, 0);
}

}  // namespace
