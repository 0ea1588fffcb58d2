#include <gtest/gtest.h>

#include "tests/image/PluginTestKit.h"

using namespace imagetest;

namespace {

const char *const kReadOptions = "-define jpeg:dct-method=islow";

TEST(IfJpeg, DecodesLikeImageMagick) {
    if (!HaveMagick()) GTEST_SKIP() << "ImageMagick not installed";
    PluginUnderTest plugin("IFJPEG.SPI");
    ASSERT_TRUE(plugin.Loaded());
    const FixtureCase cases[] = {
        {"baseline", "-quality 90", 0},
        {"444", "-quality 90 -sampling-factor 1x1", 0},
        {"422", "-quality 75 -sampling-factor 2x1", 0},
        {"progressive", "-quality 80 -interlace JPEG", 0},
        {"gray", "-colorspace Gray", 0},
        {"restarts", "-define jpeg:restart-interval=1", 0},
        {"cmyk", "-colorspace CMYK", 1},
    };
    for (const FixtureCase &c : cases) CheckFixture(plugin, "jpg", c, kReadOptions);
}

TEST(IfJpeg, GrayPicturesHaveAGrayTable) {
    if (!HaveMagick()) GTEST_SKIP() << "ImageMagick not installed";
    PluginUnderTest plugin("IFJPEG.SPI");
    const std::string native = TempDir() + "/gray.jpg";
    ASSERT_EQ(Shell("convert '" + SourcePicture() + "' -colorspace Gray '" + native + "'"), 0);
    const Decoded d = DecodeMemory(plugin, ReadNative(native));
    ASSERT_EQ(d.rc, 0);
    EXPECT_EQ(d.info.BitCount(), 8);
    ASSERT_EQ(d.info.colors.size(), 256u);
    EXPECT_EQ(d.info.colors[200].red, 200);
    EXPECT_EQ(d.info.colors[200].blue, 200);
    TansuPictureInfo info{};
    const std::vector<uint8_t> bytes = ReadNative(native);
    ASSERT_EQ(plugin.getPictureInfo(reinterpret_cast<const char *>(bytes.data()), int32_t(bytes.size()), 1, &info), 0);
    EXPECT_EQ(info.color_depth, 8);
}

TEST(IfJpeg, HostileInputFailsCleanly) {
    if (!HaveMagick()) GTEST_SKIP() << "ImageMagick not installed";
    PluginUnderTest plugin("IFJPEG.SPI");
    const std::string native = TempDir() + "/good.jpg";
    ASSERT_EQ(Shell("convert '" + SourcePicture() + "' -quality 80 -interlace JPEG '" + native + "'"), 0);
    const std::vector<uint8_t> good = ReadNative(native);
    CheckHostileCopies(plugin, good);
    CheckStop(plugin, good);
    // Frame header claiming 60000 x 60000 pixels.
    std::vector<uint8_t> huge = good;
    for (std::size_t i = 2; i + 9 < huge.size(); ++i)
        if (huge[i] == 0xFF && (huge[i + 1] == 0xC0 || huge[i + 1] == 0xC2)) {
            huge[i + 5] = 0xEA, huge[i + 6] = 0x60, huge[i + 7] = 0xEA, huge[i + 8] = 0x60;
            break;
        }
    EXPECT_NE(DecodeMemory(plugin, huge).rc, 0);
    const uint8_t head[4096] = {0xFF, 0xD8, 0xFF};
    EXPECT_TRUE(plugin.isSupported("x.jpg", head));
    const uint8_t other[4096] = {0xFF, 0xD8, 0x00};
    EXPECT_FALSE(plugin.isSupported("x.jpg", other));
}

}  // namespace
