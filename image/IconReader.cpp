/*
 * Renders an icon file held in memory as one square bitmap of the requested size. RenderIcons
 * lists the directory, has the images ranked by fit and decoded in that order until one succeeds,
 * then stretches the result if its size differs. Decoding relies on offsets that the listing has
 * already checked against the data size. Nothing is kept between calls, and an empty bitmap
 * signals failure.
 */
#include "image/IconReader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// A directory can list up to 65535 images, so this bounds the work spent on a file whose images
// all fail to decode.
constexpr std::size_t kMaxDecodeAttempts = 64;

// Images by fit to an iconSize square (closest size, then the deepest, then file order); the
// first that decodes is used.
DisplayBitmap BestImage(const uint8_t *data, std::size_t size, const std::vector<IconImage> &images, int iconSize) {
    // Holds indexes into images, so sorting leaves the list itself in file order. PNG images are
    // left out because DecodeIconImage rejects them.
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < images.size(); ++i)
        if (!images[i].png) order.push_back(i);
    auto distance = [&](std::size_t i) {
        return std::abs(images[i].width - iconSize) + std::abs(images[i].height - iconSize);
    };
    // For a wanted size of 32, images of 16 by 16 and 48 by 48 both have distance 32, so the
    // deeper one comes first. The stable sort keeps file order when the depth is equal too.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (distance(a) != distance(b)) return distance(a) < distance(b);
        return images[a].bitCount > images[b].bitCount;
    });
    DisplayBitmap icon;
    std::string error;
    for (std::size_t k = 0; k < order.size() && k < kMaxDecodeAttempts; ++k)
        if (DecodeIconImage(data, size, images[order[k]], icon, error)) return icon;
    return DisplayBitmap();
}

}  // namespace

bool ListIconImages(const uint8_t *data, std::size_t size, std::vector<IconImage> &images, std::string &error) {
    images.clear();
    // The size test comes first because the two reads after it need those bytes.
    if (size < 6 || ReadLe16(data) != 0 || ReadLe16(data + 2) != 1) {
        error = "not an icon file";
        return false;
    }
    const std::size_t count = ReadLe16(data + 4);
    // The directory takes 6 bytes plus 16 per image, so three images need at least 54 bytes.
    if (count == 0 || 6 + count * 16 > size) {
        error = "icon directory does not fit the file";
        return false;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const uint8_t *e = data + 6 + i * 16;
        IconImage im;
        // A side is stored in one byte, and zero stands for 256.
        im.width = e[0] ? e[0] : 256;
        im.height = e[1] ? e[1] : 256;
        im.bitCount = ReadLe16(e + 6);
        im.size = ReadLe32(e + 8);
        im.offset = ReadLe32(e + 12);
        // Testing the offset first keeps the subtraction from wrapping around. The minimum of 8
        // bytes lets the signature comparison below stay inside the image. One bad entry rejects
        // the whole file.
        if (im.offset > size || im.size > size - im.offset || im.size < 8) {
            error = "icon image outside the file";
            return false;
        }
        im.png = std::memcmp(data + im.offset, kPngSignature, 8) == 0;
        images.push_back(im);
    }
    return true;
}

// Expects an offset no greater than size, as ListIconImages ensures. It accepts only uncompressed
// images with a 40-byte header, and takes the size and depth from that header instead of the
// directory entry.
bool DecodeIconImage(const uint8_t *data, std::size_t size, const IconImage &image, DisplayBitmap &out,
                     std::string &error) {
    out = DisplayBitmap();
    if (image.png) {
        error = "PNG icon images are not decoded";
        return false;
    }
    const uint8_t *p = data + image.offset;
    const std::size_t length = std::min(image.size, size - image.offset);
    if (length < 40 || ReadLe32(p) != 40) {
        error = "icon image header";
        return false;
    }
    DibInfo info;
    BitmapInfoHeader &bi = info.header;
    bi.biSize = 40;
    bi.biWidth = int32_t(ReadLe32(p + 4));
    const int32_t doubled = int32_t(ReadLe32(p + 8));
    // The stored height counts the colour rows and the mask rows together, so 64 means a picture
    // 32 high. Odd, zero and negative values are refused below.
    bi.biHeight = doubled / 2;
    bi.biPlanes = 1;
    bi.biBitCount = ReadLe16(p + 14);
    bi.biCompression = ReadLe32(p + 16);
    bi.biClrUsed = ReadLe32(p + 32);
    if (bi.biCompression != kBiRgb || doubled <= 0 || doubled % 2) {
        error = "icon image layout";
        return false;
    }
    const std::size_t tableBytes = bi.biBitCount <= 8 ? std::size_t(info.TableSize()) * 4 : 0;
    if (40 + tableBytes > length) {
        error = "icon colour table ends early";
        return false;
    }
    for (std::size_t i = 0; i < tableBytes / 4; ++i) {
        const uint8_t *q = p + 40 + i * 4;
        info.colors.push_back({q[0], q[1], q[2], 0});
    }
    if (!ValidateDibHeader(info, error)) return false;
    const uint8_t *bits = p + 40 + tableBytes;
    const std::size_t bitsLength = length - 40 - tableBytes;
    if (!MakeDisplayBitmap(info, bits, bitsLength, out, error)) return false;

    const int w = info.Width(), h = info.Height();
    const std::size_t xorBytes = std::size_t(info.Stride()) * std::size_t(h);
    const std::size_t maskStride = std::size_t(DibStride(1, w));
    // The one-bit mask follows the colour rows. At 32 by 32 with 4 bits these take 16 * 32 = 512
    // bytes and the mask 4 * 32 = 128, so it is used from 640 bytes on. With a shorter block the
    // mask is ignored.
    const uint8_t *mask = bitsLength >= xorBytes + maskStride * std::size_t(h) ? bits + xorBytes : nullptr;
    // A 32-bit image may leave its fourth byte zero throughout, which would make it fully
    // invisible. The alpha bytes are therefore used only if at least one is nonzero, otherwise the
    // mask decides.
    bool alpha = false;
    if (bi.biBitCount == 32)
        for (int y = 0; y < h && !alpha; ++y)
            for (int x = 0; x < w && !alpha; ++x)
                alpha = bits[std::size_t(info.Stride()) * std::size_t(y) + 4 * std::size_t(x) + 3] != 0;
    for (int y = 0; y < h; ++y) {
        uint32_t *row = out.Row(y);
        // Rows are stored bottom up, so with a height of 32 the top output row 0 reads stored row
        // 31.
        const int stored = h - 1 - y;
        for (int x = 0; x < w; ++x) {
            uint32_t a = 0xFF;
            if (alpha)
                a = bits[std::size_t(info.Stride()) * std::size_t(stored) + 4 * std::size_t(x) + 3];
            else if (mask && (mask[maskStride * std::size_t(stored) + std::size_t(x >> 3)] >> (7 - (x & 7)) & 1))
                a = 0;
            // Replaces only the top byte and keeps the colour. Mask bits run from the high end, so
            // x = 10 reads bit 5 of byte 1, and a set bit makes the pixel transparent.
            row[x] = (row[x] & 0x00FFFFFFu) | a << 24;
        }
    }
    out.hasAlpha = true;
    return true;
}

// Decodes the icon in full to find out whether it can be shown. The answer is 0 or 1, however many
// images the directory lists.
int CountIcons(const uint8_t *data, std::size_t size) {
    return RenderIcons(data, size, kSystemIconSize).IsEmpty() ? 0 : 1;
}

DisplayBitmap RenderIcons(const uint8_t *data, std::size_t size, int iconSize) {
    std::vector<IconImage> images;
    std::string error;
    if (!ListIconImages(data, size, images, error)) return DisplayBitmap();
    DisplayBitmap icon = BestImage(data, size, images, iconSize);
    // An empty bitmap is returned before the stretch, and an exact match skips the needless
    // resampling.
    if (icon.IsEmpty() || (icon.width == iconSize && icon.height == iconSize)) return icon;
    return StretchDisplayBitmap(icon, iconSize, iconSize);
}
