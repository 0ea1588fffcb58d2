/*
 * Checks the bitmap, bitmap array and icon readers on files built for the purpose, and the type
 * detection and name shortening around them. Most tests take one of two routes: the local helper
 * Decode, which joins reading and conversion, or DibImage::Load, which also covers messages,
 * palettes and the image chooser. Results are compared with the pattern the file was written from
 * or, where ImageMagick is installed, with its decoding of the same file. The chooser hook is
 * shared state, so a test that installs one puts the default back at its end. Damage is made by
 * cutting files or patching their bytes.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "image/BitmapReader.h"
#include "image/DibImage.h"
#include "image/IconReader.h"
#include "image/ImageUi.h"
#include "image/PictureTypes.h"
#include "platform/Cp932.h"
#include "platform/MessageBox.h"
#include "tests/image/ImageTestKit.h"

using namespace imagetest;

namespace {

// Reading and conversion report through one status: if the pixels cannot be converted, a
// successful read becomes kMalformed. The returned bitmap is meaningful only when status is kOk,
// so a caller checks that first.
DisplayBitmap Decode(const std::vector<uint8_t> &file, ReadStatus &status, std::string &error) {
    BitmapData data;
    DisplayBitmap out;
    status = ReadBitmap(file.data(), file.size(), nullptr, data, error);
    if (status == ReadStatus::kOk && !MakeDisplayBitmap(data.info, data.bits.data(), data.bits.size(), out, error))
        status = ReadStatus::kMalformed;
    return out;
}

// One bitmap flavour to write. The masks are red, green and blue and matter only with
// kBiBitfields; the other variants leave them zero. The test also uses the red mask to decide how
// exact the comparison can be.
struct Variant {
    const char *name;
    int headerSize, bitCount;
    uint32_t compression;
    bool topDown;
    uint32_t masks[3];
    bool magick;  // ImageMagick reads this variant
};

class BitmapVariants : public ::testing::TestWithParam<Variant> {};

// Every header size, depth and compression decodes to the written pixels and to what
// ImageMagick decodes from the same file.
TEST_P(BitmapVariants, DecodesLikeTheSourceAndImageMagick) {
    const Variant &v = GetParam();
    // An odd width of 13 gives rows that need padding: 13 pixels of 4 bits, for instance, are 6.5
    // bytes in an 8-byte row. Run-length variants get 29 pixels, room for runs as well as unequal
    // neighbours.
    BmpPicture bmp = Pattern(v.bitCount, v.compression == kBiRle4 || v.compression == kBiRle8 ? 29 : 13, 7);
    bmp.headerSize = v.headerSize;
    bmp.compression = v.compression;
    bmp.topDown = v.topDown;
    std::memcpy(bmp.masks, v.masks, sizeof bmp.masks);
    // Writes repeated values over the pattern. Row 4, for example, gets 4 % 3 + 1 = 2 in its first
    // nine pixels; odd rows also repeat their value from column 21 to the end. The rest keeps the
    // pattern.
    if (v.compression == kBiRle8 || v.compression == kBiRle4)  // long runs, literals and pairs
        for (int y = 0; y < bmp.height; ++y)
            for (int x = 0; x < bmp.width; ++x)
                if (x < 9 || (x > 20 && y % 2)) bmp.pixels[std::size_t(y * bmp.width + x)] = uint32_t(y % 3 + 1);
    const std::vector<uint8_t> file = WriteBmp(bmp);
    ReadStatus status;
    std::string error;
    const DisplayBitmap ours = Decode(file, status, error);
    ASSERT_EQ(status, ReadStatus::kOk) << error;
    // 16-bit pixels and the 10-bit masks hold colours at another precision than 8 bits per
    // channel, so the comparison with the source is skipped for them. v2mask555 has no ImageMagick
    // comparison either and is checked for a successful decode only.
    const bool exact = v.bitCount != 16 && !(v.masks[0] && v.masks[0] != 0xFF0000);
    if (exact) {
        for (int y = 0; y < bmp.height; ++y)
            for (int x = 0; x < bmp.width; ++x) ASSERT_EQ(ours.Row(y)[x], SourceColour(bmp, x, y)) << x << "," << y;
    }
    if (v.magick && HaveMagick()) {
        const std::string path = WriteTemp(std::string(v.name) + ".bmp", file);
        const Rgba oracle = MagickDecode(path);
        // An empty oracle means the tool failed, which must not be mistaken for a pixel difference
        // in the reader.
        ASSERT_GT(oracle.width, 0) << "ImageMagick cannot read " << v.name;
        // Channels wider than 8 bits are rounded to 8 bits in slightly different ways.
        EXPECT_TRUE(SamePixels(ours, oracle, false, v.masks[0] == 0x3FF00000 ? 1 : 0));
    }
}

// The name is used both as the test's suffix, where gtest demands unique letters, digits or
// underscores, and as the temporary file's name.
INSTANTIATE_TEST_SUITE_P(
    Bitmaps, BitmapVariants,
    ::testing::Values(
        Variant{"core1", 12, 1, kBiRgb, false, {}, true}, Variant{"core4", 12, 4, kBiRgb, false, {}, true},
        Variant{"core8", 12, 8, kBiRgb, false, {}, true}, Variant{"core24", 12, 24, kBiRgb, false, {}, true},
        Variant{"os2short8", 16, 8, kBiRgb, false, {}, false}, Variant{"os2long4", 64, 4, kBiRgb, false, {}, false},
        Variant{"win1", 40, 1, kBiRgb, false, {}, true}, Variant{"win4", 40, 4, kBiRgb, false, {}, true},
        Variant{"win8", 40, 8, kBiRgb, false, {}, true}, Variant{"win24", 40, 24, kBiRgb, false, {}, true},
        Variant{"win32", 40, 32, kBiRgb, false, {}, true}, Variant{"win16", 40, 16, kBiRgb, false, {}, true},
        Variant{"topdown8", 40, 8, kBiRgb, true, {}, true}, Variant{"topdown24", 40, 24, kBiRgb, true, {}, true},
        Variant{"rle8", 40, 8, kBiRle8, false, {}, true}, Variant{"rle4", 40, 4, kBiRle4, false, {}, true},
        Variant{"mask565", 40, 16, kBiBitfields, false, {0xF800, 0x07E0, 0x001F}, true},
        Variant{"mask32", 40, 32, kBiBitfields, false, {0xFF0000, 0xFF00, 0xFF}, true},
        Variant{"mask1010", 40, 32, kBiBitfields, false, {0x3FF00000, 0xFFC00, 0x3FF}, true},
        Variant{"v2mask555", 52, 16, kBiBitfields, false, {0x7C00, 0x03E0, 0x001F}, false},
        Variant{"v3mask565", 56, 16, kBiBitfields, false, {0xF800, 0x07E0, 0x001F}, true},
        Variant{"v4pal8", 108, 8, kBiRgb, false, {}, true}, Variant{"v4rgb24", 108, 24, kBiRgb, false, {}, true},
        Variant{"v5pal4", 124, 4, kBiRgb, false, {}, true},
        Variant{"v5mask32", 124, 32, kBiBitfields, false, {0xFF0000, 0xFF00, 0xFF}, true},
        Variant{"v5rle8", 124, 8, kBiRle8, false, {}, true}),
    [](const auto &info) { return std::string(info.param.name); });

// Bitmaps ImageMagick writes (core header, palette, run-length, 5-6-5) decode to its pixels.
TEST(BitmapReader, ReadsWhatImageMagickWrites) {
    if (!HaveMagick()) GTEST_SKIP() << "ImageMagick not installed";
    const std::string source = WriteTemp("source.bmp", WriteBmp(Pattern(24, 31, 17)));
    const struct {
        const char *format, *file, *options;
    } cases[] = {
        {"BMP2", "im-core.bmp", "-type palette"},
        {"BMP3", "im-pal8.bmp", "-type palette"},
        {"BMP3", "im-rle8.bmp", "-type palette -compress RLE"},
        {"BMP3", "im-mono.bmp", "-monochrome"},
        {"BMP3", "im-24.bmp", "-type truecolor"},
        {"BMP", "im-565.bmp", "-define bmp:subtype=RGB565"},
        {"BMP", "im-v5.bmp", "-type truecolor"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const std::string native = TempDir() + "/" + c.file;
        // The options stay outside the quotes for the shell to split into words, while a prefix
        // such as BMP3: picks the output format regardless of the .bmp extension.
        ASSERT_EQ(Shell("convert '" + source + "' " + c.options + " " + c.format + ":'" + native + "'"), 0);
        ReadStatus status;
        std::string error;
        const DisplayBitmap ours = Decode(ReadNative(native), status, error);
        ASSERT_EQ(status, ReadStatus::kOk) << error;
        EXPECT_TRUE(SamePixels(ours, MagickDecode(native)));
    }
}

// Run-length moves (delta) and skipped pixels: skipped pixels take colour 0.
TEST(BitmapReader, RunLengthDeltaLeavesSkippedPixelsAtColourZero) {
    BmpPicture bmp = Pattern(8, 8, 3);
    bmp.compression = kBiRle8;
    std::vector<uint8_t> file = WriteBmp(bmp);
    const uint32_t pixelAt = ReadLe32(&file[10]);
    file.resize(pixelAt);
    const uint8_t rle[] = {2, 5, 0, 2, 3, 1, 2, 7, 0, 0, 0, 3, 1, 2, 3, 0, 0, 1, 0, 0};
    file.insert(file.end(), std::begin(rle), std::end(rle));
    // The file size at offset 2 and the image size at offset 34 have to follow the new stream's
    // length.
    Put32(file, 2, uint32_t(file.size()));
    Put32(file, 34, uint32_t(sizeof rle));
    ReadStatus status;
    std::string error;
    const DisplayBitmap ours = Decode(file, status, error);
    ASSERT_EQ(status, ReadStatus::kOk) << error;
    // Rows are listed from the top, while the file stores the bottom row first, so the 5 5 that
    // opens the stream is expected in the last row.
    const int expect[3][8] = {{1, 2, 3, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 7, 7, 0}, {5, 5, 0, 0, 0, 0, 0, 0}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(ours.Row(y)[x], 0xFF000000u | bmp.palette[std::size_t(expect[y][x])]) << x << "," << y;
    if (HaveMagick()) {
        EXPECT_TRUE(SamePixels(ours, MagickDecode(WriteTemp("delta.bmp", file))));
    }
}

struct Damage {
    const char *name;
    void (*apply)(std::vector<uint8_t> &file);
};

// Damaged files fail with a reason, never read or write outside their data.
TEST(BitmapReader, DamagedFilesFail) {
    const auto pixelOffset = [](std::vector<uint8_t> &f) { return ReadLe32(&f[10]); };
    // Damage holds a plain function pointer, which only a lambda without captures converts to. A
    // static variable can be used without a capture, and that is how the entries below reach this
    // helper.
    static auto offsetOf = pixelOffset;
    // Offsets count from the start of the file: after the 14-byte file header come width at 18,
    // height at 22, bit count at 28, compression at 30 and colours used at 46. Each entry changes
    // a fresh copy of the same 8-bit picture of 13 x 7 pixels.
    const Damage damages[] = {
        {"header cut", [](std::vector<uint8_t> &f) { f.resize(30); }},
        {"table cut", [](std::vector<uint8_t> &f) { f.resize(14 + 40 + 100); }},
        {"rows cut", [](std::vector<uint8_t> &f) { f.resize(f.size() - 20); }},
        {"offset past end", [](std::vector<uint8_t> &f) { Put32(f, 10, uint32_t(f.size() + 100)); }},
        {"offset inside header", [](std::vector<uint8_t> &f) { Put32(f, 10, 20); }},
        {"huge width", [](std::vector<uint8_t> &f) { Put32(f, 18, 0x7FFFFFFF); }},
        {"huge area", [](std::vector<uint8_t> &f) { Put32(f, 18, 40000), Put32(f, 22, 40000); }},
        {"negative width", [](std::vector<uint8_t> &f) { Put32(f, 18, uint32_t(-5)); }},
        {"zero height", [](std::vector<uint8_t> &f) { Put32(f, 22, 0); }},
        {"most negative height", [](std::vector<uint8_t> &f) { Put32(f, 22, 0x80000000u); }},
        {"header size", [](std::vector<uint8_t> &f) { Put32(f, 14, 200); }},
        {"header size past end", [](std::vector<uint8_t> &f) { Put32(f, 14, 124), f.resize(100); }},
        {"colours used", [](std::vector<uint8_t> &f) { Put32(f, 46, 0xFFFFFFFFu), f.resize(14 + 40 + 512); }},
        {"rle overrun",
         [](std::vector<uint8_t> &f) {
             Put32(f, 30, kBiRle8);
             const uint32_t at = offsetOf(f);
             f.resize(at);
             for (int i = 0; i < 10; ++i) f.insert(f.end(), {4, 1, 0, 0});  // more rows than the picture
         }},
        {"rle delta overrun",
         [](std::vector<uint8_t> &f) {
             Put32(f, 30, kBiRle8);
             f.resize(offsetOf(f));
             // The move of 200 columns leaves a picture that is 13 wide.
             f.insert(f.end(), {0, 2, 200, 0, 1, 1, 0, 1});
         }},
        {"rle literal cut",
         [](std::vector<uint8_t> &f) {
             Put32(f, 30, kBiRle8);
             f.resize(offsetOf(f));
             // Announces 200 literal pixels but supplies three.
             f.insert(f.end(), {0, 200, 1, 2, 3});
         }},
        {"rle without end",
         [](std::vector<uint8_t> &f) {
             Put32(f, 30, kBiRle8);
             f.resize(offsetOf(f));
             // One row and its line end, then the data stops without the end-of-bitmap code.
             f.insert(f.end(), {3, 1, 0, 0});
         }},
        {"rle on 24 bits", [](std::vector<uint8_t> &f) { Put32(f, 30, kBiRle8), Put16(f, 28, 24); }},
        {"bitfields without masks", [](std::vector<uint8_t> &f) { Put32(f, 30, kBiBitfields), Put16(f, 28, 16); }},
    };
    const std::vector<uint8_t> good = WriteBmp(Pattern(8, 13, 7));
    platform::ScriptedAnswerer answers;
    for (const Damage &d : damages) {
        SCOPED_TRACE(d.name);
        std::vector<uint8_t> file = good;
        d.apply(file);
        ReadStatus status;
        std::string error;
        // The bitmap is discarded; only the status counts here. The same bytes then go through
        // Load, which must fail with a reason, exactly one message and no leftover picture.
        Decode(file, status, error);
        EXPECT_NE(status, ReadStatus::kOk);
        AppSettings settings;
        DibImage image(settings);
        const std::size_t shown = answers.Texts().size();
        EXPECT_FALSE(image.Load("C:\\damaged.bmp", "bmp", file.data(), file.size()));
        EXPECT_FALSE(image.LastError().empty());
        EXPECT_EQ(answers.Texts().size(), shown + 1);
        EXPECT_FALSE(image.IsLoaded());
        EXPECT_TRUE(image.Bitmap().IsEmpty());
    }
    for (const std::string &text : answers.Texts()) EXPECT_EQ(text, platform::Sjis("画像データが壊れています。"));
}

// An OS/2 bitmap array: one "BA" entry per image, each with its own bitmap file header.
std::vector<uint8_t> WriteArray(const std::vector<BmpPicture> &images, const std::vector<std::pair<int, int>> &shown) {
    std::vector<uint8_t> out;
    for (std::size_t i = 0; i < images.size(); ++i) {
        std::vector<uint8_t> bmp = WriteBmp(images[i]);
        // Position of this entry in the whole file. Both offsets written below are absolute, so
        // they are built from it.
        const std::size_t start = out.size();
        std::vector<uint8_t> entry(14, 0);
        entry[0] = 'B', entry[1] = 'A';
        Put32(entry, 2, 14);
        Put16(entry, 10, uint32_t(shown[i].first));
        Put16(entry, 12, uint32_t(shown[i].second));
        // The next entry begins after this 14-byte entry and its bitmap; 0 marks the last one. The
        // first entry, at 0, therefore gets 14 plus the bitmap's size.
        Put32(entry, 10 - 4, i + 1 < images.size() ? uint32_t(start + 14 + bmp.size()) : 0);
        Put32(bmp, 10, uint32_t(ReadLe32(&bmp[10]) + start + 14));  // pixel offset from the file's start
        out.insert(out.end(), entry.begin(), entry.end());
        out.insert(out.end(), bmp.begin(), bmp.end());
    }
    return out;
}

int g_chooserCalls = 0;
int g_choice = 0;
std::vector<std::string> g_lines;

TEST(BitmapArray, ListsImagesAndLoadsTheChosenOne) {
    ImageUiHooks hooks;
    hooks.chooseImage = [](void *, const std::vector<std::string> &lines) {
        ++g_chooserCalls;
        g_lines = lines;
        return g_choice;
    };
    SetImageUiHooks(hooks);
    BmpPicture a = Pattern(4, 16, 8), b = Pattern(8, 5, 3), c = Pattern(1, 9, 9);
    a.headerSize = 12;
    const std::vector<uint8_t> file = WriteArray({a, b, c}, {{0, 0}, {1024, 768}, {0, 0}});
    g_choice = 1;
    AppSettings settings;
    DibImage image(settings);
    ASSERT_TRUE(image.Load("C:\\array.bmp", "BMP", file.data(), file.size()));
    EXPECT_EQ(g_chooserCalls, 1);
    // An entry whose screen size is stored as 0 x 0 is shown as unspecified; the second names its
    // 1024 x 768 screen. The padding spaces are part of the expected text.
    const std::vector<std::string> expected = {"  16x   8x 4Bits  (" + platform::Sjis("指定なし") + ")",
                                               "   5x   3x 8Bits  (1024x 768" + platform::Sjis("用") + ")",
                                               "   9x   9x 1Bit   (" + platform::Sjis("指定なし") + ")"};
    EXPECT_EQ(g_lines, expected);
    EXPECT_EQ(image.Width(), 5);
    EXPECT_EQ(image.Bitmap().Row(0)[0], SourceColour(b, 0, 0));

    // Cancelled: no picture, no message.
    platform::ScriptedAnswerer answers;
    g_choice = -1;
    DibImage cancelled(settings);
    EXPECT_FALSE(cancelled.Load("C:\\array.bmp", "BMP", file.data(), file.size()));
    EXPECT_TRUE(answers.Texts().empty());

    // One image: loaded without the chooser.
    g_chooserCalls = 0;
    const std::vector<uint8_t> single = WriteArray({c}, {{0, 0}});
    DibImage one(settings);
    ASSERT_TRUE(one.Load("C:\\one.bmp", "BMP", single.data(), single.size()));
    EXPECT_EQ(g_chooserCalls, 0);
    EXPECT_EQ(one.Width(), 9);
    SetImageUiHooks(ImageUiHooks());
}

TEST(BitmapArray, WalkStopsAtLoopsAndEntriesPastTheEnd) {
    std::vector<uint8_t> file = WriteArray({Pattern(8, 4, 4), Pattern(8, 4, 4)}, {{0, 0}, {0, 0}});
    Put32(file, 6, 0);  // first entry points to itself
    EXPECT_EQ(ListArrayImages(file.data(), file.size()).size(), 1u);
    Put32(file, 6, uint32_t(file.size() + 1000));
    EXPECT_EQ(ListArrayImages(file.data(), file.size()).size(), 1u);
    // Twenty bytes hold the 14-byte entry and just 6 bytes of its bitmap header, so no image can
    // be listed.
    file.resize(20);
    EXPECT_TRUE(ListArrayImages(file.data(), file.size()).empty());
}

// Palettes by depth: a core header's 4 bits get 16 quads and 16 palette entries; 16 and 32
// bits get no palette; a 24-bit picture on a palette screen with DecreaseColor 3 is refused.
TEST(DibImageLoad, PaletteByDepthAndScreen) {
    AppSettings settings;
    BmpPicture core = Pattern(4);
    core.headerSize = 12;
    std::vector<uint8_t> file = WriteBmp(core);
    DibImage image(settings);
    ASSERT_TRUE(image.Load("C:\\core.bmp", "bmp", file.data(), file.size()));
    EXPECT_EQ(image.Info().colors.size(), 16u);
    EXPECT_EQ(image.Info().header.biClrUsed, 16u);
    EXPECT_TRUE(image.HasPalette());
    EXPECT_EQ(image.Palette().size(), 16u);
    // A core header has no image size field, so the value is computed: 13 pixels of 4 bits are 52
    // bits, rounded up to an 8-byte row, and 7 rows give 56.
    EXPECT_EQ(image.Info().header.biSizeImage, uint32_t(DibStride(4, 13) * 7));
    EXPECT_STREQ(image.KindName(), "RGB");
    image.Clear();
    EXPECT_FALSE(image.IsLoaded());
    EXPECT_FALSE(image.HasPalette());

    for (int bits : {16, 32}) {
        file = WriteBmp(Pattern(bits));
        DibImage deep(settings);
        ASSERT_TRUE(deep.Load("C:\\deep.bmp", "bmp", file.data(), file.size()));
        EXPECT_FALSE(deep.HasPalette());
        EXPECT_EQ(deep.BitsPerPixel(), bits);
    }

    BmpPicture rle = Pattern(8, 29, 3);
    rle.compression = kBiRle8;
    file = WriteBmp(rle);
    DibImage encoded(settings);
    ASSERT_TRUE(encoded.Load("C:\\run.rle", "RLE", file.data(), file.size()));
    EXPECT_STREQ(encoded.KindName(), "RLE8");

    file = WriteBmp(Pattern(24));
    settings.DecreaseColor = 3;
    // An 8-bit screen makes DecreaseColor 3 refuse the picture. With ScreenBits back at 0 the same
    // file loads in all four modes, still at 24 bits and without a palette.
    settings.ScreenBits = 8;
    DibImage refused(settings);
    EXPECT_FALSE(refused.Load("C:\\true.bmp", "bmp", file.data(), file.size()));
    settings.ScreenBits = 0;
    for (int mode : {0, 1, 2, 3}) {
        settings.DecreaseColor = mode;
        DibImage trueColour(settings);
        ASSERT_TRUE(trueColour.Load("C:\\true.bmp", "bmp", file.data(), file.size()));
        EXPECT_EQ(trueColour.Info().BitCount(), 24);
        EXPECT_FALSE(trueColour.IsFromTrueColour());
        EXPECT_FALSE(trueColour.HasPalette());
    }
}

TEST(DibImageLoad, ReadsFromTheFileWhenNoBlockIsGiven) {
    const std::string native = WriteTemp("file.bmp", WriteBmp(Pattern(8)));
    AppSettings settings;
    DibImage image(settings);
    EXPECT_FALSE(image.Load("", "bmp", nullptr, 0));
    ASSERT_TRUE(image.Load(DosOf(native), "bmp", nullptr, 0));
    EXPECT_EQ(image.Name(), "file.bmp");
    EXPECT_EQ(image.Width(), 13);
    DibImage missing(settings);
    EXPECT_FALSE(missing.Load("C:\\no-such.bmp", "bmp", nullptr, 0));
}

TEST(PictureTypes, DetectTypeFoldsCaseAndConfirmsBuiltInTypes) {
    AppSettings settings;
    PictureTypeTable &table = settings.LockPictureTypes();
    // Both fields start at values opposite to the expected ones, so the checks after the loop show
    // that DetectType itself changed them. The table is a reference into the settings that the
    // image also uses.
    table[kTypeBmp].confirmed = 0;
    table[kTypeBmp].PictureHandling = 1;
    DibImage image(settings);
    const struct {
        const char *extension;
        int type;
    } cases[] = {{"jpg", kTypeJpeg}, {"JPG", kTypeJpeg}, {"Tif", kTypeTiff}, {"q4", kTypeXld4}, {"ras", kTypeRas},
                 {"", -1},           {"jpeg", -1},       {"bmpx", -1},       {"bmp", kTypeBmp}};
    // Case is folded but the whole extension has to match: JPG is found as JPEG, while jpeg and
    // bmpx match no type and give -1.
    for (const auto &c : cases) EXPECT_EQ(image.DetectType(c.extension), c.type) << c.extension;
    EXPECT_EQ(int32_t{table[kTypeBmp].confirmed}, 1);
    EXPECT_EQ(int32_t{table[kTypeBmp].PictureHandling}, 0);
    // A plug-in type whose file is nowhere stays for the external viewer.
    std::memcpy(table[kTypeMag].pluginFile, "NOSUCH.SPI", 11);
    table[kTypeMag].confirmed = 0;
    table[kTypeMag].PictureHandling = 1;
    EXPECT_EQ(image.DetectType("mag"), kTypeMag);
    EXPECT_EQ(int32_t{table[kTypeMag].confirmed}, 0);
    EXPECT_EQ(int32_t{table[kTypeMag].PictureHandling}, 1);
    // The last dot counts, and only after the last separator: the dot in dir.x belongs to a folder
    // and yields no extension.
    EXPECT_EQ(ExtensionOf("C:\\dir.x\\name.tar.gz"), "gz");
    EXPECT_EQ(ExtensionOf("dir.x/name"), "");
}

// Names of up to 17 bytes stay whole; longer ones keep at most 15 bytes and get two dots. The
// kanji takes two bytes: after 14 letters it would fill bytes 15 and 16, so it is dropped
// entirely, while after 13 letters it ends at byte 15 and stays.
TEST(DibImageName, LongNamesAreShortenedWithoutSplittingACharacter) {
    const std::string kanji = platform::Sjis("漢");
    const struct {
        std::string path, name;
    } cases[] = {
        {"C:\\work\\abcdefghijklmnopqrst", "abcdefghijklmno.."},
        {"C:\\work\\abcdefghijklmnopq", "abcdefghijklmnopq"},
        {"C:\\work\\abcdefghijklmnopqr", "abcdefghijklmno.."},
        {"a/b\\c/short.bmp", "short.bmp"},
        {"C:\\abcdefghijklmn" + kanji + "xyz", "abcdefghijklmn.."},
        {"C:\\abcdefghijklm" + kanji + "xyzw", "abcdefghijklm" + kanji + ".."},
    };
    for (const auto &c : cases) EXPECT_EQ(DibImage::DisplayName(c.path), c.name) << c.path;
}

// Icons: each image decodes like ImageMagick, transparency included; the picture is the
// icon at the system icon size.
TEST(IconReader, DecodesLikeImageMagickAndShowsOneIcon) {
    if (!HaveMagick()) GTEST_SKIP() << "ImageMagick not installed";
    const std::string source = WriteTemp("icon-source.bmp", WriteBmp(Pattern(24, 32, 32)));
    const std::string ico = TempDir() + "/test.ico";
    // Makes a two-image icon: the 32 x 32 source with its top left 10 x 10 corner cleared, and a
    // 16 x 16 palette copy of it.
    ASSERT_EQ(Shell("convert '" + source +
                    "' -alpha set -region 10x10+0+0 -alpha transparent +region "
                    "\\( -clone 0 -resize 16x16 -type palette \\) ICO:'" +
                    ico + "'"),
              0);
    const std::vector<uint8_t> file = ReadNative(ico);
    std::vector<IconImage> images;
    std::string error;
    ASSERT_TRUE(ListIconImages(file.data(), file.size(), images, error)) << error;
    ASSERT_EQ(images.size(), 2u);
    for (std::size_t i = 0; i < images.size(); ++i) {
        SCOPED_TRACE(i);
        DisplayBitmap ours;
        ASSERT_TRUE(DecodeIconImage(file.data(), file.size(), images[i], ours, error)) << error;
        EXPECT_TRUE(SamePixels(ours, MagickDecode(ico, "", int(i)), true));
    }
    AppSettings settings;
    DibImage image(settings);
    ASSERT_TRUE(image.Load("C:\\test.ico", "ico", file.data(), file.size()));
    EXPECT_TRUE(image.IsIcon());
    EXPECT_EQ(image.Width(), kSystemIconSize);
    EXPECT_EQ(image.Height(), kSystemIconSize);
    EXPECT_STREQ(image.KindName(), "ICO");
    EXPECT_EQ(image.Bitmap().Row(0)[0] >> 24, 0u);  // the cleared corner is transparent

    platform::ScriptedAnswerer answers;
    std::vector<uint8_t> broken = file;
    // 6 is the size of the icon file header and 12 the place of the image offset in the first
    // 16-byte entry. No bytes remain for the image at that offset.
    Put32(broken, 6 + 12, uint32_t(file.size()));  // first image starts at the end
    DibImage bad(settings);
    EXPECT_FALSE(bad.Load("C:\\bad.ico", "ico", broken.data(), broken.size()));
    EXPECT_EQ(answers.Texts(), std::vector<std::string>{platform::Sjis("ICONの取得に失敗しました")});
}

}  // namespace

namespace {

// An icon file with one 16 x 16 image of 8 bits per pixel and its mask (left half clear).
std::vector<uint8_t> WriteIcon() {
    const std::vector<uint8_t> bmp = WriteBmp(Pattern(8, 16, 16));
    // Images inside an icon have no 14-byte bitmap file header, so it is cut off and offsets now
    // start at the info header.
    std::vector<uint8_t> image(bmp.begin() + 14, bmp.end());
    Put32(image, 8, 32);  // colour rows and mask rows
    // One mask row is 16 bits padded to 4 bytes. 0xFF sets the bits of the first eight pixels,
    // which makes them transparent.
    for (int y = 0; y < 16; ++y) image.insert(image.end(), {0xFF, 0x00, 0x00, 0x00});
    std::vector<uint8_t> file(6 + 16, 0);
    Put16(file, 2, 1);
    Put16(file, 4, 1);
    file[6] = 16, file[7] = 16;
    Put16(file, 6 + 6, 8);
    Put32(file, 6 + 8, uint32_t(image.size()));
    // Taken while the file still holds just the header and one entry, this gives 6 + 16 = 22, the
    // place where the image is appended next.
    Put32(file, 6 + 12, uint32_t(file.size()));
    file.insert(file.end(), image.begin(), image.end());
    return file;
}

// Randomly corrupted copies of files of every kind the built-in readers take either load a
// picture of the size their header states or fail; none reads outside its data.
TEST(BitmapReader, CorruptedCopiesLoadConsistentlyOrFail) {
    BmpPicture rle8 = Pattern(8, 29, 9), rle4 = Pattern(4, 29, 9), masks = Pattern(16), core = Pattern(8);
    rle8.compression = kBiRle8;
    rle4.compression = kBiRle4;
    masks.compression = kBiBitfields;
    masks.masks[0] = 0xF800, masks.masks[1] = 0x07E0, masks.masks[2] = 0x001F;
    core.headerSize = 12;
    const std::vector<std::vector<uint8_t>> goods = {WriteBmp(rle8),
                                                     WriteBmp(rle4),
                                                     WriteBmp(masks),
                                                     WriteBmp(core),
                                                     WriteArray({Pattern(4, 6, 6), Pattern(1, 9, 3)}, {{0, 0}, {0, 0}}),
                                                     WriteIcon()};
    ImageUiHooks hooks;
    hooks.chooseImage = [](void *, const std::vector<std::string> &lines) { return int(lines.size()) - 1; };
    SetImageUiHooks(hooks);
    platform::ScriptedAnswerer answers;
    AppSettings settings;
    // A fixed seed repeats the same damage on every run, so a failure can be reproduced. The
    // generator's arithmetic wraps at 32 bits, which is defined for unsigned values.
    uint32_t seed = 99;
    for (std::size_t g = 0; g < goods.size(); ++g) {
        for (int round = 0; round < 150; ++round) {
            std::vector<uint8_t> copy = goods[g];
            for (int flips = 0; flips < 1 + round % 4; ++flips) {
                seed = seed * 1103515245u + 12345u;
                copy[(seed >> 8) % copy.size()] = uint8_t(seed >> 4);
            }
            // Every tenth copy is also cut, to between 1/8 and 7/8 of its size. Round 9 keeps 9 %
            // 7 + 1 = 3 eighths, round 49 one eighth.
            if (round % 10 == 9) copy.resize(copy.size() * std::size_t(round % 7 + 1) / 8);
            DibImage image(settings);
            // Relies on the icon being the last item in goods; it is the one loaded with the ico
            // extension.
            const bool icon = g + 1 == goods.size();
            if (image.Load("C:\\fuzz.bmp", icon ? "ico" : "bmp", copy.data(), copy.size())) {
                EXPECT_EQ(image.IsIcon(), icon);
                EXPECT_EQ(image.Bitmap().width, image.Width());
                EXPECT_EQ(image.Bitmap().height, image.Height());
                EXPECT_EQ(image.Bitmap().pixels.size(), std::size_t(image.Width()) * std::size_t(image.Height()));
            } else {
                EXPECT_TRUE(image.Bitmap().IsEmpty());
            }
        }
    }
    SetImageUiHooks(ImageUiHooks());
}

}  // namespace

namespace {

TEST(IconReader, MaskMakesPixelsTransparentAndTheIconIsStretched) {
    const std::vector<uint8_t> file = WriteIcon();
    AppSettings settings;
    DibImage image(settings);
    ASSERT_TRUE(image.Load("C:\\small.ico", "ICO", file.data(), file.size()));
    ASSERT_EQ(image.Bitmap().width, kSystemIconSize);
    const BmpPicture bmp = Pattern(8, 16, 16);
    for (int y = 0; y < kSystemIconSize; ++y)
        for (int x = 0; x < kSystemIconSize; ++x) {
            const uint32_t p = image.Bitmap().Row(y)[x];
            // The mask clears the left 8 of 16 columns, which become 16 columns at twice the size.
            // Elsewhere each source pixel covers 2 x 2 pixels, so column 20, row 6 shows source
            // column 10, row 3. These numbers assume a system icon size of 32.
            if (x < 16)
                EXPECT_EQ(p >> 24, 0u) << x << "," << y;
            else
                EXPECT_EQ(p, SourceColour(bmp, x / 2, y / 2)) << x << "," << y;
        }
}

}  // namespace

namespace {

// Masks are taken by their lowest run of ones, up to the whole pixel.
TEST(BitmapReader, BitMasksOfAnyWidth) {
    const struct {
        uint32_t masks[3];
        uint32_t pixel, colour;
    } cases[] = {
        {{0xFFFFFFFF, 0, 0}, 0xAB123456, 0xFFAB0000},
        {{0xF0F00000, 0x0000FF00, 0x000000FF}, 0xA0B01234, 0xFFBB1234},  // red from its lowest run, 0x00F00000
        {{0x00000C00, 0x00000300, 0x000000C0}, 0x00000840, 0xFFAA0055},
    };
    // In the third case each channel has two bits: red holds 2 of 3, giving 170 or 0xAA, green 0,
    // and blue 1 of 3, giving 85 or 0x55. In the second, red is the single digit 0xB, widened to
    // 0xBB. A zero mask gives 0.
    for (const auto &c : cases) {
        DibInfo info;
        info.header.biWidth = 1;
        info.header.biHeight = 1;
        info.header.biBitCount = 32;
        info.header.biCompression = kBiBitfields;
        std::memcpy(info.masks, c.masks, sizeof info.masks);
        uint8_t bits[4];
        // The pixel is copied in the machine's byte order, which matches the file's order on
        // little-endian hosts. A 32-bit row needs no padding, so these 4 bytes are the whole
        // picture.
        std::memcpy(bits, &c.pixel, 4);
        DisplayBitmap out;
        std::string error;
        ASSERT_TRUE(MakeDisplayBitmap(info, bits, sizeof bits, out, error)) << error;
        EXPECT_EQ(out.Row(0)[0], c.colour) << std::hex << c.pixel;
    }
}

}  // namespace
