// Test side of the picture plug-ins: loads a real .SPI from the program's folder, decodes
// bytes through its entries into plain top-down pixels, and runs the hostile-input loop.
#pragma once
#include "platform/ArchiverApi.h"
#include "platform/DosPath.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace spitest {

using Bytes = std::vector<uint8_t>;

// Owns the library handle. The entry pointers lead into the loaded library, so they must not be
// called once this object is gone.
class Spi {
public:
    explicit Spi(const std::string &file) {
        // RTLD_NOW resolves the library's undefined functions at load, so a missing one fails here
        // and not in the middle of a decode. RTLD_LOCAL keeps the entry names, which are the same
        // for the plug-ins, out of the global symbol scope.
        m_handle = dlopen((std::string(TANSU_BIN_DIR) + "/" + file).c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!m_handle) return;
        isSupported = reinterpret_cast<TansuIsSupportedFn>(dlsym(m_handle, "IsSupported"));
        getPictureInfo = reinterpret_cast<TansuGetPictureInfoFn>(dlsym(m_handle, "GetPictureInfo"));
        getPicture = reinterpret_cast<TansuGetPictureFn>(dlsym(m_handle, "GetPicture"));
        getPreview = reinterpret_cast<TansuGetPictureFn>(dlsym(m_handle, "GetPreview"));
    }
    ~Spi() {
        if (m_handle) dlclose(m_handle);
    }
    // A copy would close the same handle a second time.
    Spi(const Spi &) = delete;
    Spi &operator=(const Spi &) = delete;
    bool Loaded() const { return m_handle && isSupported && getPictureInfo && getPicture && getPreview; }

    // IsSupported on a 4,096-byte zero-filled head, as the host calls it.
    bool Supports(const Bytes &data) const {
        // A 300-byte input is followed by 3,796 zeros and a long one is cut at 4,096, so the entry
        // cannot tell the real size of the data.
        std::vector<uint8_t> head(4096, 0);
        std::memcpy(head.data(), data.data(), std::min<std::size_t>(data.size(), head.size()));
        return isSupported("PICTURE", head.data()) != 0;
    }

    TansuIsSupportedFn isSupported = nullptr;
    TansuGetPictureInfoFn getPictureInfo = nullptr;
    TansuGetPictureFn getPicture = nullptr;
    TansuGetPictureFn getPreview = nullptr;

private:
    void *m_handle = nullptr;
};

struct Info {
    // Outside the results the tests accept, so an object that was never filled by a call cannot
    // pass for an answer.
    int result = -2;
    TansuPictureInfo info{};
    std::string text;
};

inline Info PictureInfo(const Spi &spi, const Bytes &data) {
    Info out;
    // The 1 says that the first argument is the data itself and the second its size. DecodeFile
    // passes 0, a path and an offset instead.
    out.result = spi.getPictureInfo(reinterpret_cast<const char *>(data.data()), int32_t(data.size()), 1, &out.info);
    if (out.result == 0 && out.info.text) {
        out.text = out.info.text;
        // The text block belongs to the caller after a success. It is copied first, then freed,
        // and the pointer is cleared so that the returned Info carries no dangling address.
        std::free(out.info.text);
        out.info.text = nullptr;
    }
    return out;
}

struct Decoded {
    int result = -2;
    bool blocksNull = true;  // both blocks were left null
    int width = 0, height = 0, bitCount = 0;
    int32_t xPels = 0, yPels = 0;
    std::vector<TansuRgbQuad> palette;
    std::vector<uint8_t> indices;  // top-down, for 4 and 8 bits
    std::vector<uint32_t> rgb;     // top-down 0xRRGGBB, for every depth
};

// Reads the blocks as the host does and frees them.
inline Decoded TakeBlocks(int result, void *info, void *bits) {
    Decoded out;
    out.result = result;
    // Noted before anything is freed, so tests can check that a refused or stopped decode handed
    // out no block at all.
    out.blocksNull = !info && !bits;
    // Also taken when a call reports success but leaves a block null. The result stays 0 while
    // width and height stay 0, which the size checks in MutationLoop then catch. Freeing a null
    // pointer does nothing.
    if (result != 0 || !info || !bits) {
        std::free(info);
        std::free(bits);
        return out;
    }
    const auto *header = static_cast<const TansuBitmapInfoHeader *>(info);
    // EXPECT and not ASSERT, since ASSERT returns without a value and cannot be used in a function
    // that returns one.
    EXPECT_EQ(header->biSize, 40u);
    EXPECT_EQ(header->biPlanes, 1);
    EXPECT_EQ(header->biCompression, 0u);
    EXPECT_GT(header->biHeight, 0);  // bottom-up
    out.width = header->biWidth;
    out.height = header->biHeight;
    out.bitCount = header->biBitCount;
    out.xPels = header->biXPelsPerMeter;
    out.yPels = header->biYPelsPerMeter;
    if (out.bitCount <= 8) {
        // A biClrUsed of 0 means the full table for the depth, 16 entries at 4 bits. The table
        // follows directly after the header.
        const uint32_t colours = header->biClrUsed ? header->biClrUsed : 1u << out.bitCount;
        const auto *quads = reinterpret_cast<const TansuRgbQuad *>(header + 1);
        out.palette.assign(quads, quads + colours);
    }
    // Rows are padded to whole 32-bit words: 640 pixels at 4 bits take 320 bytes, while 5 pixels
    // at 24 bits take 16 bytes for 15 used.
    const std::size_t stride = ((std::size_t(out.width) * out.bitCount + 31) / 32) * 4;
    const auto *rows = static_cast<const uint8_t *>(bits);
    for (int y = 0; y < out.height; ++y) {
        // The last stored row is the top of the picture: with 400 rows, y = 0 reads stored row
        // 399.
        const uint8_t *row = rows + std::size_t(out.height - 1 - y) * stride;
        for (int x = 0; x < out.width; ++x) {
            if (out.bitCount == 24) {
                out.rgb.push_back(uint32_t(row[x * 3 + 2]) << 16 | uint32_t(row[x * 3 + 1]) << 8 | row[x * 3]);
                continue;
            }
            // At 4 bits the left pixel of a pair is in the high half of the byte: x = 4 is the
            // high half of byte 2 and x = 5 its low half.
            const unsigned index = out.bitCount == 8 ? row[x] : (x % 2 ? row[x / 2] & 15 : row[x / 2] >> 4);
            out.indices.push_back(uint8_t(index));
            // An index beyond the palette turns black in rgb instead of reading past the table;
            // indices still keeps the number as it was found.
            const TansuRgbQuad q = index < out.palette.size() ? out.palette[index] : TansuRgbQuad{};
            out.rgb.push_back(uint32_t(q.red) << 16 | uint32_t(q.green) << 8 | q.blue);
        }
    }
    std::free(info);
    std::free(bits);
    return out;
}

inline Decoded Decode(const Spi &spi, const Bytes &data, TansuProgress progress = nullptr) {
    void *info = nullptr, *bits = nullptr;
    int result =
        spi.getPicture(reinterpret_cast<const char *>(data.data()), int32_t(data.size()), 1, &info, &bits, progress, 0);
    return TakeBlocks(result, info, bits);
}

// Decodes from a file: the picture after a prefix of the given size, named by its DOS path.
inline Decoded DecodeFile(const Spi &spi, const Bytes &data, std::size_t prefix) {
    const char *tmp = std::getenv("TMPDIR");
    const std::string native = std::string(tmp && *tmp ? tmp : "/tmp") + "/spi-picture.bin";
    std::FILE *file = std::fopen(native.c_str(), "wb");
    EXPECT_TRUE(file);
    if (!file) return {};
    // The filler stands before the picture, and its size goes to the entry as the offset. A
    // decoder that starts at the beginning of the file meets 0x55 bytes and fails.
    Bytes withPrefix(prefix, 0x55);
    withPrefix.insert(withPrefix.end(), data.begin(), data.end());
    std::fwrite(withPrefix.data(), 1, withPrefix.size(), file);
    // Closing flushes the buffered bytes, so it has to come before the plug-in opens the file by
    // name.
    std::fclose(file);
    const auto dos = platform::ToDosPath(native);
    EXPECT_TRUE(dos);
    void *info = nullptr, *bits = nullptr;
    // Without a DOS path an empty name is passed, so the test fails on the result and the empty
    // optional is not dereferenced.
    int result = spi.getPicture(dos ? dos->c_str() : "", int32_t(prefix), 0, &info, &bits, nullptr, 0);
    std::remove(native.c_str());
    return TakeBlocks(result, info, bits);
}

inline int StopAtOnce(int, int, int32_t) { return 1; }

// A progress callback that asks to stop ends the decode with 1 and no blocks; GetPreview is not
// implemented (-1), so the host decodes the whole picture.
inline void CheckStopAndNoPreview(const Spi &spi, const Bytes &file) {
    const Decoded stopped = Decode(spi, file, StopAtOnce);
    EXPECT_EQ(stopped.result, 1);
    EXPECT_TRUE(stopped.blocksNull);
    void *info = nullptr, *bits = nullptr;
    EXPECT_EQ(
        spi.getPreview(reinterpret_cast<const char *>(file.data()), int32_t(file.size()), 1, &info, &bits, nullptr, 0),
        -1);
}

// Feeds mutated copies of the seeds (deterministic) through every entry; each call must
// answer a plug-in result and a success must carry sound blocks.
inline void MutationLoop(const Spi &spi, const std::vector<Bytes> &seeds, int rounds, uint32_t seed) {
    std::mt19937 random(seed);
    for (int round = 0; round < rounds; ++round) {
        Bytes data = seeds[random() % seeds.size()];
        const int edits = 1 + int(random() % 4);
        // A cut at position 0 can empty the data, and the next random position would then be a
        // remainder by zero.
        for (int e = 0; e < edits && !data.empty(); ++e) {
            const std::size_t at = random() % data.size();
            switch (random() % 6) {
            case 0: data[at] = uint8_t(random()); break;
            case 1: data[at] ^= uint8_t(1u << (random() % 8)); break;
            case 2: data.resize(at); break;
            case 3: data.insert(data.begin() + at, data.begin() + at / 2, data.begin() + at); break;
            case 4: data[at] = (random() % 2) ? 0xFF : 0x00; break;
            default: data.erase(data.begin() + at, data.begin() + std::min(data.size(), at + 1 + random() % 16));
            }
        }
        // The answer is ignored, as a mutated header may rightly go either way; the call only has
        // to return.
        spi.Supports(data);
        const Info info = PictureInfo(spi, data);
        // Result 1 is not accepted here or below, because no callback is passed that could ask to
        // stop.
        ASSERT_TRUE(info.result == 0 || info.result == 2 || info.result == 3 || info.result == 4)
            << "round " << round << " info " << info.result;
        const Decoded picture = Decode(spi, data);
        ASSERT_TRUE(picture.result == 0 || picture.result == 2 || picture.result == 3 || picture.result == 4)
            << "round " << round << " picture " << picture.result;
        if (picture.result == 0) {
            ASSERT_GT(picture.width, 0);
            ASSERT_GT(picture.height, 0);
            // Fails when the blocks did not yield one colour for each pixel of the stated size.
            ASSERT_EQ(picture.rgb.size(), std::size_t(picture.width) * picture.height);
        } else {
            ASSERT_TRUE(picture.blocksNull) << "round " << round;
        }
    }
}

// A picture of runs, repeated blocks and noise, so that every coding path is taken.
inline std::vector<uint8_t> TestPattern(int width, int height, unsigned colours, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> out(std::size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // One line in five is noise. On the others, each third has its own pattern: at width
            // 640 the bands end before x = 213 and the runs before x = 426. The colour count must
            // be 1 to 256, since it is a divisor and the numbers are stored as bytes.
            unsigned v;
            if (y % 5 == 4)
                v = random() % colours;  // noise line
            else if (x < width / 3)
                v = (x / 4 + y / 2) % colours;  // bands
            else if (x < 2 * width / 3)
                v = (y * 3) % colours;  // runs
            else
                v = (random() % 3 == 0) ? random() % colours : (x + y) % colours;
            out[std::size_t(y) * width + x] = uint8_t(v);
        }
    return out;
}

}  // namespace spitest
