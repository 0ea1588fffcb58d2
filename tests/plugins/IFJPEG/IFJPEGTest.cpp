/*
 * Compares the JPEG plug-in's output with ImageMagick's for several encodings, then checks gray
 * tables, damaged input and loading through the host's DibImage. Source pictures are generated at
 * run time, and the tests are skipped without ImageMagick. The host test goes through the
 * settings, type detection and plug-in search instead of calling the plug-in directly.
 */
#include <gtest/gtest.h>

#include "image/DibImage.h"
#include "image/PictureTypes.h"
#include "tests/image/PluginTestKit.h"

using namespace imagetest;

namespace {

// Inverse DCT methods round differently, so the reference decoder is fixed to the accurate integer
// one; otherwise pixels could differ by small amounts.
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
    // Entry i of the gray table holds the level i in each colour, so a pixel's index is also its
    // brightness.
    EXPECT_EQ(d.info.colors[200].red, 200);
    EXPECT_EQ(d.info.colors[200].blue, 200);
    TansuPictureInfo info{};
    const std::vector<uint8_t> bytes = ReadNative(native);
    // With 1 as the third argument the call reads the picture from memory: the first argument is
    // the data itself and the second its length.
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
    // The search starts behind the two-byte start marker and looks for a baseline (C0) or
    // progressive (C2) frame header. From the marker at i, the height lies at i + 5 and the width
    // at i + 7, high byte first; 0xEA60 is 60000. The loop bound keeps i + 8 inside the data.
    for (std::size_t i = 2; i + 9 < huge.size(); ++i)
        if (huge[i] == 0xFF && (huge[i + 1] == 0xC0 || huge[i + 1] == 0xC2)) {
            huge[i + 5] = 0xEA, huge[i + 6] = 0x60, huge[i + 7] = 0xEA, huge[i + 8] = 0x60;
            break;
        }
    EXPECT_NE(DecodeMemory(plugin, huge).rc, 0);
    // Three bytes decide: FF D8 must be followed by another FF, the start of the next marker. The
    // rest of the buffer is zero.
    const uint8_t head[4096] = {0xFF, 0xD8, 0xFF};
    EXPECT_TRUE(plugin.isSupported("x.jpg", head));
    const uint8_t other[4096] = {0xFF, 0xD8, 0x00};
    EXPECT_FALSE(plugin.isSupported("x.jpg", other));
}

}  // namespace

namespace {

// Installed beside the program, the plug-in is found by the default JPEG record and the
// picture loads through the host; on a 256-colour screen with DecreaseColor 3 it is refused
// before decoding, with DecreaseColor 2 it is dithered.
TEST(IfJpeg, LoadsThroughTheHost) {
    if (!HaveMagick()) GTEST_SKIP() << "ImageMagick not installed";
    // The program folder goes to the front of PATH so that the plug-in search finds it there. This
    // lasts for the rest of the process.
    setenv("PATH", (std::string(TANSU_BIN_DIR) + ":" + std::getenv("PATH")).c_str(), 1);
    const std::string native = TempDir() + "/host.jpg";
    ASSERT_EQ(Shell("convert '" + SourcePicture() + "' -quality 90 '" + native + "'"), 0);
    const std::string dos = DosOf(native);
    AppSettings settings;
    settings.LockPictureTypes() = kDefaultPictureTypes;
    DibImage image(settings);
    ASSERT_EQ(image.DetectType("jpg"), kTypeJpeg);
    // Detection itself fills in the type's record, marking it confirmed. The braces hand EXPECT_EQ
    // a copy of the field, as it takes its arguments by reference.
    EXPECT_EQ(int32_t{settings.LockPictureTypes()[kTypeJpeg].PictureHandling}, 0);
    EXPECT_EQ(int32_t{settings.LockPictureTypes()[kTypeJpeg].confirmed}, 1);
    ASSERT_TRUE(image.IsLoadable(dos, "jpg", nullptr, 0));
    ASSERT_TRUE(image.Load(dos, "jpg", nullptr, 0));
    EXPECT_STREQ(image.KindName(), "JPEG");
    EXPECT_EQ(image.BitsPerPixel(), 24);
    EXPECT_TRUE(SamePixels(image.Bitmap(), MagickDecode(native, kReadOptions)));

    settings.ScreenBits = 8;
    settings.DecreaseColor = 3;
    // Each combination of settings gets a new DibImage, so nothing loaded earlier can affect the
    // result.
    DibImage refused(settings);
    EXPECT_FALSE(refused.Load(dos, "jpg", nullptr, 0));
    settings.DecreaseColor = 2;
    DibImage dithered(settings);
    ASSERT_TRUE(dithered.Load(dos, "jpg", nullptr, 0));
    EXPECT_TRUE(dithered.IsFromTrueColour());
    // The bitmap in memory now has 8 bits per pixel, while BitsPerPixel still reports the 24 of
    // the picture before dithering.
    EXPECT_EQ(dithered.Info().BitCount(), 8);
    EXPECT_EQ(dithered.BitsPerPixel(), 24);
}

}  // namespace
