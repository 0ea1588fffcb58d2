// Test helpers for the picture plug-ins: loading one from the program folder, decoding
// through its entries, and the checks every plug-in must pass.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <dlfcn.h>
#include <malloc.h>

#include "image/Dib.h"
#include "tests/image/ImageTestKit.h"
#include "tests/plugins/PluginKit/SpiHarness.h"

namespace imagetest {

// One loaded plug-in with its four entries.
using PluginUnderTest = spitest::Spi;

struct Decoded {
    int rc = -100;
    DibInfo info;
    DisplayBitmap bitmap;
    std::string error;
};

// Turns the two blocks into a display bitmap, reading no byte outside them.
inline void TakeBlocks(void *infoBlock, void *bitsBlock, Decoded &out) {
    if (!infoBlock || !bitsBlock) {
        out.error = "missing block";
        return;
    }
    const std::size_t infoSize = malloc_usable_size(infoBlock), bitsSize = malloc_usable_size(bitsBlock);
    if (infoSize >= sizeof(BitmapInfoHeader)) {
        std::memcpy(&out.info.header, infoBlock, sizeof(BitmapInfoHeader));
        const int count = out.info.header.biBitCount <= 8 ? out.info.TableSize() : 0;
        if (sizeof(BitmapInfoHeader) + std::size_t(count) * 4 <= infoSize) {
            const auto *q = reinterpret_cast<const RgbQuad *>(static_cast<const uint8_t *>(infoBlock) + 40);
            out.info.colors.assign(q, q + count);
            MakeDisplayBitmap(out.info, static_cast<const uint8_t *>(bitsBlock), bitsSize, out.bitmap, out.error);
        }
    }
    std::free(infoBlock);
    std::free(bitsBlock);
}

inline Decoded DecodeMemory(PluginUnderTest &plugin, const std::vector<uint8_t> &bytes,
                            TansuProgress progress = nullptr) {
    Decoded out;
    void *info = nullptr, *bits = nullptr;
    out.rc = plugin.getPicture(reinterpret_cast<const char *>(bytes.data()), int32_t(bytes.size()), 1, &info, &bits,
                               progress, 0);
    if (out.rc == 0)
        TakeBlocks(info, bits, out);
    else
        EXPECT_TRUE(!info && !bits) << "blocks returned with result " << out.rc;
    return out;
}

inline Decoded DecodeFile(PluginUnderTest &plugin, const std::string &dosPath, int32_t offset) {
    Decoded out;
    void *info = nullptr, *bits = nullptr;
    out.rc = plugin.getPicture(dosPath.c_str(), offset, 0, &info, &bits, nullptr, 0);
    if (out.rc == 0) TakeBlocks(info, bits, out);
    return out;
}

// The source picture of the fixtures: gradients, flat areas and sharp edges, 37 x 23.
inline std::string SourcePicture() {
    BmpPicture bmp = Pattern(24, 37, 23);
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x)
            if (x > 25) bmp.pixels[std::size_t(y * 37 + x)] = y < 10 ? 0xFFFFFF : 0x2060A0;
    return WriteTemp("plugin-source.bmp", WriteBmp(bmp));
}

struct FixtureCase {
    const char *name;
    const char *options;  // ImageMagick options that make the fixture
    int tolerance;
};

// Makes the fixture with ImageMagick and checks that the plug-in decodes ImageMagick's pixels,
// from memory and from a file at an offset.
inline void CheckFixture(PluginUnderTest &plugin, const std::string &format, const FixtureCase &c,
                         const std::string &readOptions = "") {
    SCOPED_TRACE(c.name);
    const std::string native = TempDir() + "/" + c.name + "." + format;
    ASSERT_EQ(Shell("convert '" + SourcePicture() + "' " + c.options + " " + format + ":'" + native + "'"), 0);
    const std::vector<uint8_t> bytes = ReadNative(native);
    ASSERT_TRUE(plugin.isSupported(native.c_str(), bytes.data()));
    const Rgba oracle = MagickDecode(native, readOptions);
    ASSERT_GT(oracle.width, 0);
    const Decoded memory = DecodeMemory(plugin, bytes);
    ASSERT_EQ(memory.rc, 0);
    ASSERT_TRUE(memory.error.empty()) << memory.error;
    EXPECT_TRUE(SamePixels(memory.bitmap, oracle, false, c.tolerance));

    std::vector<uint8_t> prefixed(50, 'j');
    prefixed.insert(prefixed.end(), bytes.begin(), bytes.end());
    const Decoded file = DecodeFile(plugin, DosOf(WriteTemp(std::string("prefixed-") + c.name, prefixed)), 50);
    ASSERT_EQ(file.rc, 0);
    EXPECT_TRUE(SamePixels(file.bitmap, oracle, false, c.tolerance));

    TansuPictureInfo info{};
    ASSERT_EQ(plugin.getPictureInfo(reinterpret_cast<const char *>(bytes.data()), int32_t(bytes.size()), 1, &info), 0);
    EXPECT_EQ(info.width, oracle.width);
    EXPECT_EQ(info.height, oracle.height);
}

// Cut and corrupted copies of a good file: every answer is an error or a picture whose blocks
// hold what their header says.
inline void CheckHostileCopies(PluginUnderTest &plugin, const std::vector<uint8_t> &good) {
    std::vector<std::vector<uint8_t>> copies;
    for (int part = 1; part < 12; ++part)
        copies.emplace_back(good.begin(), good.begin() + long(good.size() * part / 12));
    uint32_t seed = 12345;
    for (int round = 0; round < 40; ++round) {
        std::vector<uint8_t> copy = good;
        for (int flips = 0; flips < 1 + round % 5; ++flips) {
            seed = seed * 1103515245u + 12345u;
            const std::size_t at = 8 + (seed >> 8) % (copy.size() - 8);
            copy[at] = uint8_t(seed >> 3);
        }
        copies.push_back(copy);
    }
    for (std::size_t i = 0; i < copies.size(); ++i) {
        const Decoded d = DecodeMemory(plugin, copies[i]);
        EXPECT_TRUE(d.rc != 0 || d.error.empty()) << "copy " << i << ": " << d.error;
    }
    const std::vector<uint8_t> empty;
    void *info = nullptr, *bits = nullptr;
    EXPECT_NE(plugin.getPicture("", 0, 1, &info, &bits, nullptr, 0), 0);
    EXPECT_NE(plugin.getPicture("C:\\no such file", 0, 0, &info, &bits, nullptr, 0), 0);
}

// A progress callback that stops at once: the plug-in reports 1 and returns no blocks.
inline void CheckStop(PluginUnderTest &plugin, const std::vector<uint8_t> &good) {
    const Decoded d = DecodeMemory(plugin, good, [](int, int, int32_t) { return 1; });
    EXPECT_EQ(d.rc, 1);
    void *info = nullptr, *bits = nullptr;
    EXPECT_EQ(plugin.getPreview(reinterpret_cast<const char *>(good.data()), int32_t(good.size()), 1, &info, &bits,
                                nullptr, 0),
              -1);
}

}  // namespace imagetest
