/*
 * Checks three ways of reducing a 24-bit picture to at most 256 palette entries: grayscale, median
 * cut and dithering. Most tests build the pixels with a small helper, reduce header and bits in
 * place, and read the result back through the index and its palette entry, so a wrong stride,
 * index or colour table shows up. The last test goes through DibImage's Load instead, where the
 * settings choose the reduction, and it also cancels a dither through the progress hook.
 */
#include <gtest/gtest.h>

#include <set>

#include "image/ColourReduction.h"
#include "image/DibImage.h"
#include "image/ImageUi.h"
#include "image/PictureProgress.h"
#include "platform/MessageBox.h"
#include "tests/image/ImageTestKit.h"

using namespace imagetest;

namespace {

struct Rgb {
    uint8_t r, g, b;
};

// A 24-bit picture in the reduction's input layout (rows padded to 4 bytes).
DibInfo TrueColour(int width, int height, std::vector<uint8_t> &bits, const std::vector<Rgb> &pixels) {
    // Row 0 of pixels is stored first, without a flip. Index counts rows the same way, so tests
    // can compare by x and y although a positive biHeight means bottom-up in Windows. A width of 3
    // gives 9 bytes, padded to 12.
    DibInfo info;
    info.header.biSize = 40;
    info.header.biWidth = width;
    info.header.biHeight = height;
    info.header.biPlanes = 1;
    info.header.biBitCount = 24;
    const std::size_t stride = std::size_t(DibStride(24, width));
    bits.assign(stride * std::size_t(height), 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Rgb &p = pixels[std::size_t(y * width + x)];
            uint8_t *q = &bits[stride * std::size_t(y) + 3 * std::size_t(x)];
            // Windows keeps a 24-bit pixel as blue, green, red.
            q[0] = p.b, q[1] = p.g, q[2] = p.r;
        }
    return info;
}

// Needs a picture already reduced to 8 bits, because the stride is worked out for that depth: a
// width of 6 steps 8 bytes per row.
uint8_t Index(const DibInfo &info, const std::vector<uint8_t> &bits, int x, int y) {
    return bits[std::size_t(DibStride(8, info.Width())) * std::size_t(y) + std::size_t(x)];
}

Rgb Colour(const DibInfo &info, const std::vector<uint8_t> &bits, int x, int y) {
    const RgbQuad &q = info.colors[Index(info, bits, x, y)];
    return {q.red, q.green, q.blue};
}

bool operator==(const Rgb &a, const Rgb &b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

TEST(Reduction, GrayscaleFormula) {
    const std::vector<Rgb> pixels = {{255, 255, 255}, {0, 0, 0}, {255, 0, 0}, {0, 0, 255}, {10, 20, 30}, {7, 0, 0}};
    std::vector<uint8_t> bits;
    DibInfo info = TrueColour(6, 1, bits, pixels);
    ReduceGrayscale(info, bits);
    EXPECT_EQ(info.BitCount(), 8);
    EXPECT_EQ(info.header.biClrUsed, 256u);
    EXPECT_EQ(info.header.biSizeImage, 8u);
    // Red and green weigh 3 and blue 2, over 8, and the quotient is cut, not rounded: pure red
    // gives 765 / 8 = 95, pure blue 510 / 8 = 63, and (10, 20, 30) gives 150 / 8 = 18.
    const int expect[] = {255, 0, 95, 63, (3 * 30 + 2 * 30) / 8, 21 / 8};
    for (int x = 0; x < 6; ++x) {
        EXPECT_EQ(Index(info, bits, x, 0), expect[x]) << x;
        // The palette entry must be the gray of its own index, or the right index would still show
        // a wrong colour.
        EXPECT_EQ(Colour(info, bits, x, 0), (Rgb{uint8_t(expect[x]), uint8_t(expect[x]), uint8_t(expect[x])}));
    }
}

TEST(Reduction, WhiteUnderEachMethod) {
    // Median cut keeps the top five bits of a channel, so its white is 255 & 0xF8 = 248; the other
    // two palettes contain a full 255.
    const struct {
        int method;
        Rgb white;
    } cases[] = {{0, {255, 255, 255}}, {1, {248, 248, 248}}, {2, {255, 255, 255}}};
    for (const auto &c : cases) {
        std::vector<uint8_t> bits;
        DibInfo info = TrueColour(3, 2, bits, std::vector<Rgb>(6, {255, 255, 255}));
        bool ok = true;
        if (c.method == 0) ReduceGrayscale(info, bits);
        if (c.method == 1) ok = ReduceMedianCut(info, bits, nullptr);
        if (c.method == 2) ok = ReduceDither(info, bits, nullptr);
        ASSERT_TRUE(ok);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) EXPECT_EQ(Colour(info, bits, x, y), c.white) << c.method;
        EXPECT_EQ(info.colors.size(), c.method == 1 ? 1u : 256u);  // one colour, one entry
    }
}

// With at most 256 occupied 15-bit cells every cell gets its own box, coloured by the cell.
TEST(Reduction, MedianCutGivesEachCellItsBox) {
    // This makes 8 red, 5 green and 5 blue steps, 200 colours that stay distinct once the low
    // three bits are dropped: green 47 becomes 40 and 87 becomes 80.
    std::vector<Rgb> pixels;
    for (int i = 0; i < 200; ++i)
        pixels.push_back({uint8_t(i % 8 * 32 + 3), uint8_t(i / 8 % 5 * 40 + 7), uint8_t(i / 40 * 48 + 1)});
    // The repeats fill the 20 x 15 picture without adding a cell, so pixel counts differ while the
    // table must stay at 200.
    for (int i = 0; i < 100; ++i) pixels.push_back(pixels[std::size_t(i * 3 % 200)]);
    std::vector<uint8_t> bits;
    DibInfo info = TrueColour(20, 15, bits, pixels);
    ASSERT_TRUE(ReduceMedianCut(info, bits, nullptr));
    EXPECT_EQ(info.header.biClrUsed, 200u);
    std::set<int> used;
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 20; ++x) {
            const Rgb &p = pixels[std::size_t(y * 20 + x)];
            EXPECT_EQ(Colour(info, bits, x, y), (Rgb{uint8_t(p.r & 0xF8), uint8_t(p.g & 0xF8), uint8_t(p.b & 0xF8)}));
            used.insert(Index(info, bits, x, y));
        }
    // Together with biClrUsed this shows that no table entry is left unused.
    EXPECT_EQ(used.size(), 200u);
}

// Axis and median rules, on cells whose order shows them.
TEST(Reduction, MedianCutAxisAndSplitRules) {
    const struct {
        const char *name;
        std::vector<Rgb> pixels;
        std::vector<Rgb> table;
    } cases[] = {
        // Equal red and blue ranges split on blue: the blue cell comes first.
        {"ties favour blue", {{248, 0, 0}, {0, 0, 248}, {0, 0, 0}}, {{0, 0, 248}, {248, 0, 0}, {0, 0, 0}}},
        // Green range above red: green axis.
        {"green axis", {{8, 0, 0}, {0, 248, 0}, {0, 0, 0}}, {{0, 248, 0}, {8, 0, 0}, {0, 0, 0}}},
        // The heavy cell that passes half goes to the upper box; the light first cell stays.
        {"median by count", {{248, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {{248, 0, 0}, {0, 0, 0}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bits;
        DibInfo info = TrueColour(int(c.pixels.size()), 1, bits, c.pixels);
        ASSERT_TRUE(ReduceMedianCut(info, bits, nullptr));
        // Must stop the test on a mismatch, since the loop below indexes info.colors by the
        // expected size.
        ASSERT_EQ(info.colors.size(), c.table.size());
        for (std::size_t i = 0; i < c.table.size(); ++i) {
            const RgbQuad &q = info.colors[i];
            EXPECT_EQ((Rgb{q.red, q.green, q.blue}), c.table[i]) << i;
        }
    }
}

TEST(Reduction, DitherPaletteAndDiffusion) {
    // The levels are k * 255 / 7 and, for blue, k * 255 / 3, rounded to the nearest: 2 * 255 / 7 =
    // 72.86 gives 73.
    const uint8_t rg[8] = {0, 36, 73, 109, 146, 182, 219, 255}, b[4] = {0, 85, 170, 255};
    for (int k = 0; k < 8; ++k) EXPECT_EQ(DitherLevel332(0, k), rg[k]);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(DitherLevel332(2, k), b[k]);

    // One pixel wide: the error goes only downwards (5/16 of it).
    std::vector<uint8_t> bits;
    DibInfo info = TrueColour(1, 3, bits, std::vector<Rgb>(3, {30, 30, 30}));
    ASSERT_TRUE(ReduceDither(info, bits, nullptr));
    EXPECT_EQ(Index(info, bits, 0, 0), 0);
    // 30 takes level 0, so all of it is error and 30 * 5 / 16 = 9 moves down. At 39 red and green
    // reach level 1, while blue with its four levels stays at 0.
    EXPECT_EQ(Index(info, bits, 0, 1), (1 << 5) | (1 << 2));
    // Level 1 is 36, which leaves an error of 3, and 3 * 5 / 16 = 0, so red and green are back at
    // 30 and level 0.
    EXPECT_EQ(Index(info, bits, 0, 2), 0);

    // One row: the error goes only to the right (7/16): 100, 100 + 4 * 7 / 16 ...
    DibInfo row = TrueColour(2, 1, bits, std::vector<Rgb>(2, {120, 0, 0}));
    ASSERT_TRUE(ReduceDither(row, bits, nullptr));
    EXPECT_EQ(Index(row, bits, 0, 0), 3 << 5);  // 120 -> level 3 (109), error 11
    // 11 * 7 / 16 = 4 makes 124, whose top three bits are still level 3, so the index is 96 again.
    EXPECT_EQ(Index(row, bits, 1, 0), (120 + 11 * 7 / 16) & 0xE0);
    EXPECT_EQ(row.colors.size(), 256u);
}

// Turns cancelled at the second PumpMessages, so a load that did not pump would run to its end and
// fail the test.
class CancellingProgress : public ImageProgress {
public:
    void SetText(std::string_view) override {}
    void SetRange(int) override {}
    void SetPosition(int) override {}
    void PumpMessages() override { ++pumps; }
    bool IsCancelled() const override { return pumps >= 2; }
    // Static, so the count is shared by all instances and is not reset; a further instance would
    // start out cancelled.
    static inline int pumps = 0;
};

// On a 256-colour screen DecreaseColor 0-2 reduce a 24-bit bitmap; a cancelled dither loads
// nothing, shows nothing and counts as cancelled.
TEST(Reduction, BitmapOnAPaletteScreen) {
    const std::vector<uint8_t> file = WriteBmp(Pattern(24, 40, 50));
    AppSettings settings;
    settings.ScreenBits = 8;
    const struct {
        int mode;
        uint32_t colours;
    } cases[] = {{0, 256}, {2, 256}};
    for (const auto &c : cases) {
        settings.DecreaseColor = c.mode;
        DibImage image(settings);
        ASSERT_TRUE(image.Load("C:\\true.bmp", "bmp", file.data(), file.size()));
        // Info describes the reduced bits in memory, while BitsPerPixel still gives the depth of
        // the file.
        EXPECT_EQ(image.Info().BitCount(), 8);
        EXPECT_EQ(image.BitsPerPixel(), 24);
        EXPECT_TRUE(image.IsFromTrueColour());
        EXPECT_EQ(image.Palette().size(), c.colours);
    }
    settings.DecreaseColor = 1;
    DibImage median(settings);
    ASSERT_TRUE(median.Load("C:\\true.bmp", "bmp", file.data(), file.size()));
    // Median cut makes one entry per box, so the size is only bounded here, not fixed as in the
    // other two modes.
    EXPECT_LE(median.Palette().size(), 256u);
    EXPECT_GT(median.Palette().size(), 16u);

    ImageUiHooks hooks;
    hooks.createProgress = [](void *) -> std::unique_ptr<ImageProgress> {
        return std::make_unique<CancellingProgress>();
    };
    // Only EXPECT checks follow until the default hooks are back, so a failed check cannot return
    // early and leave the cancelling progress to later tests.
    SetImageUiHooks(hooks);
    platform::ScriptedAnswerer answers;
    settings.DecreaseColor = 2;
    DibImage cancelled(settings);
    EXPECT_FALSE(cancelled.Load("C:\\true.bmp", "bmp", file.data(), file.size()));
    EXPECT_EQ(cancelled.LastPluginResult(), 1);
    EXPECT_TRUE(answers.Texts().empty());
    SetImageUiHooks(ImageUiHooks());
}

}  // namespace
