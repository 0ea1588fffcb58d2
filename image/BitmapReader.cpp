/*
 * Turns a bitmap file held in memory into a 40-byte information header, a colour table and a block
 * of stored rows. ReadBitmap finds the information header first, either right after the file
 * header or through ChooseArrayImage, which builds its list with ListArrayImages and may ask the
 * user through a hook. It then reads header, masks, colour table and pixels in that order, because
 * each part's position depends on the sizes found before it. Bounds are tested before the bytes
 * are read, and a failure returns a status with, for malformed data, a reason.
 */
#include "image/BitmapReader.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "image/ImageUi.h"
#include "platform/Cp932.h"
#include "platform/Files.h"

namespace {

// An array entry's "BA" header has this size too, so the same constant steps over both kinds.
constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kMaxArrayImages = 1024;

// The bounds test comes first, so empty or one-byte data gives false without a read.
bool Signature(const uint8_t *data, std::size_t size, std::size_t at, const char *sig) {
    return at + 2 <= size && data[at] == uint8_t(sig[0]) && data[at + 1] == uint8_t(sig[1]);
}

ReadStatus Malformed(std::string &error, const char *why) {
    error = why;
    return ReadStatus::kMalformed;
}

// Header sizes of the Windows variants whose bytes 40-51 are the bit masks.
bool HasMaskFields(uint32_t headerSize) {
    return headerSize == 52 || headerSize == 56 || headerSize == 108 || headerSize == 124;
}

// Decides how compression values from 3 up are understood: other accepted sizes between 16 and 64
// follow the OS/2 numbering.
bool IsWindowsHeaderSize(uint32_t headerSize) { return headerSize == 40 || HasMaskFields(headerSize); }

}  // namespace

// Measures the file by seeking to its end, then reads it in one call. The output is cleared first,
// so a failure leaves it empty.
bool ReadWholeFile(const std::string &dosPath, std::vector<uint8_t> &out) {
    out.clear();
    platform::UniqueFile file(platform::OpenFile(dosPath, "rb"));
    if (!file) return false;
    if (std::fseek(file.get(), 0, SEEK_END) != 0) return false;
    const long length = std::ftell(file.get());
    // ftell reports failure as -1. The size limit is tested before the buffer is allocated; a file
    // of exactly the limit is accepted.
    if (length < 0 || std::size_t(length) > kMaxPictureFileSize || std::fseek(file.get(), 0, SEEK_SET) != 0)
        return false;
    try {
        out.resize(std::size_t(length));
    } catch (const std::bad_alloc &) {
        return false;
    }
    // An empty file passes: 0 bytes are asked for and 0 read, so the result is true with an empty
    // buffer.
    if (std::fread(out.data(), 1, out.size(), file.get()) != out.size()) {
        out.clear();
        return false;
    }
    return true;
}

std::vector<ArrayImage> ListArrayImages(const uint8_t *data, std::size_t size) {
    std::vector<ArrayImage> images;
    std::size_t offset = 0;
    const std::string forSize = platform::Sjis("用"), unspecified = platform::Sjis("指定なし");
    while (images.size() < kMaxArrayImages && offset + kFileHeaderSize <= size && Signature(data, size, offset, "BA")) {
        // An entry is a "BA" header, a file header, then the information header. For an entry at 0
        // the file header is at 14 and the information header at 28.
        const std::size_t info = offset + 2 * kFileHeaderSize;
        // Sixteen bytes reach the end of the furthest field read below, the bit count at 14 and
        // 15.
        if (info + 16 > size) break;
        int width, height, bits;
        // The 12-byte header packs its sizes as 16-bit values, so the fields sit closer together.
        // The numbers serve only the list line; ReadBitmap reads the chosen header again.
        if (ReadLe32(data + info) == 12) {
            width = ReadLe16(data + info + 4);
            height = ReadLe16(data + info + 6);
            bits = ReadLe16(data + info + 10);
        } else {
            width = ReadLe16(data + info + 4);
            height = ReadLe16(data + info + 8);
            bits = ReadLe16(data + info + 14);
        }
        const int shownWidth = ReadLe16(data + offset + 10), shownHeight = ReadLe16(data + offset + 12);
        const char *unit = bits <= 1 ? "Bit" : "Bits";
        char line[96];
        // One non-zero value is enough to print the size. A 32x32 picture of 4 bits with 640 and
        // 480 here gives "  32x  32x 4Bits  ( 640x 480" and the suffix.
        if (shownWidth || shownHeight)
            std::snprintf(line, sizeof line, "%4dx%4dx%2d%-4s  (%4dx%4d%s)", width, height, bits, unit, shownWidth,
                          shownHeight, forSize.c_str());
        else
            std::snprintf(line, sizeof line, "%4dx%4dx%2d%-4s  (%s)", width, height, bits, unit, unspecified.c_str());
        images.push_back({offset + kFileHeaderSize, line});
        const uint32_t next = ReadLe32(data + offset + 6);
        // The next offset counts from the start of the data. Requiring it to grow means that a
        // chain pointing back at itself cannot loop.
        if (next == 0 || next <= offset) break;
        offset = next;
    }
    return images;
}

std::optional<std::size_t> ChooseArrayImage(const uint8_t *data, std::size_t size, void *owner) {
    const std::vector<ArrayImage> images = ListArrayImages(data, size);
    if (images.empty()) return std::nullopt;
    int chosen = 0;
    // A single image needs no hook; with several, a missing hook counts as a cancelled choice.
    if (images.size() > 1) {
        const ImageUiHooks &hooks = GetImageUiHooks();
        if (!hooks.chooseImage) return std::nullopt;
        std::vector<std::string> lines;
        for (const ArrayImage &image : images) lines.push_back(image.line);
        chosen = hooks.chooseImage(owner, lines);
        if (chosen < 0 || std::size_t(chosen) >= images.size()) return std::nullopt;
    }
    const std::size_t header = images[std::size_t(chosen)].fileHeaderOffset;
    // The list is built without looking at the inner signature, so an entry that holds something
    // other than a bitmap is turned away only here.
    if (!Signature(data, size, header, "BM")) return std::nullopt;
    return header + kFileHeaderSize;
}

ReadStatus ReadBitmap(const uint8_t *data, std::size_t size, void *owner, BitmapData &out, std::string &error) {
    out = BitmapData();
    std::size_t infoOffset;
    if (Signature(data, size, 0, "BM")) {
        infoOffset = kFileHeaderSize;
    } else if (Signature(data, size, 0, "BA")) {
        auto chosen = ChooseArrayImage(data, size, owner);
        if (!chosen) return ReadStatus::kNotBitmap;
        infoOffset = *chosen;
    } else {
        return ReadStatus::kNotBitmap;
    }
    const std::size_t fileHeader = infoOffset - kFileHeaderSize;
    // This test also covers the pixel offset read next, since the file header lies directly before
    // the information header.
    if (infoOffset + 4 > size) return Malformed(error, "file header ends early");
    const uint32_t pixelOffset = ReadLe32(data + fileHeader + 10);
    const uint32_t headerSize = ReadLe32(data + infoOffset);
    const uint8_t *h = data + infoOffset;
    BitmapInfoHeader &bi = out.info.header;
    // The result is described as a 40-byte header whatever size the source had.
    bi.biSize = 40;
    bi.biPlanes = 1;

    std::size_t tableOffset, quadSize;
    int tableCount;
    if (headerSize == 12) {
        if (infoOffset + 12 > size) return Malformed(error, "information header ends early");
        bi.biWidth = ReadLe16(h + 4);
        bi.biHeight = ReadLe16(h + 6);
        bi.biPlanes = ReadLe16(h + 8);
        bi.biBitCount = ReadLe16(h + 10);
        bi.biCompression = kBiRgb;
        // The 12-byte header has no field for the number of colours used, so the table has its
        // full length for the depth, with 3-byte entries.
        tableCount = bi.biBitCount == 1 ? 2 : bi.biBitCount == 4 ? 16 : bi.biBitCount == 8 ? 256 : 0;
        bi.biClrUsed = bi.biClrImportant = uint32_t(tableCount);
        tableOffset = infoOffset + 12;
        quadSize = 3;
    } else if ((headerSize >= 16 && headerSize <= 64) || IsWindowsHeaderSize(headerSize)) {
        if (infoOffset + headerSize > size) return Malformed(error, "information header ends early");
        // Fields the header is too short for read as 0 (short OS/2 2.x headers).
        uint8_t full[40] = {};
        std::memcpy(full, h, std::min<std::size_t>(headerSize, 40));
        bi.biWidth = int32_t(ReadLe32(full + 4));
        bi.biHeight = int32_t(ReadLe32(full + 8));
        bi.biPlanes = ReadLe16(full + 12);
        bi.biBitCount = ReadLe16(full + 14);
        bi.biCompression = ReadLe32(full + 16);
        bi.biSizeImage = ReadLe32(full + 20);
        bi.biXPelsPerMeter = int32_t(ReadLe32(full + 24));
        bi.biYPelsPerMeter = int32_t(ReadLe32(full + 28));
        bi.biClrUsed = ReadLe32(full + 32);
        bi.biClrImportant = ReadLe32(full + 36);
        tableOffset = infoOffset + headerSize;
        // OS/2 2.x numbers its Huffman and 24-bit run-length methods 3 and 4.
        if (!IsWindowsHeaderSize(headerSize) && bi.biCompression >= kBiBitfields) return ReadStatus::kUnsupported;
        if (bi.biCompression == kBiBitfields) {
            const uint8_t *m = h + 40;
            // A 40-byte header is followed by the masks, which push the colour table back by 12
            // bytes: with the header at 14, masks start at 54 and the table at 66. Longer headers
            // hold them at the same offset inside themselves, already covered by the size test
            // above.
            if (headerSize == 40) {
                if (infoOffset + 52 > size) return Malformed(error, "bit masks end early");
                tableOffset += 12;
            }
            for (int i = 0; i < 3; ++i) out.info.masks[i] = ReadLe32(m + 4 * i);
        }
        tableCount = bi.biBitCount <= 8 ? out.info.TableSize() : int(std::min<uint32_t>(bi.biClrUsed, 256));
        quadSize = 4;
    } else {
        return Malformed(error, "unknown information header size");
    }

    // Tested before ValidateDibHeader, which would also refuse these depths, so that they are
    // reported as unsupported and not as malformed.
    switch (bi.biBitCount) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32: break;
    default: return ReadStatus::kUnsupported;
    }
    if (bi.biCompression > kBiBitfields) return ReadStatus::kUnsupported;
    // The colour table is not read yet and the validator refuses an indexed picture without one,
    // so a copy with one placeholder colour is checked.
    if (!ValidateDibHeader(DibInfo{bi, {out.info.masks[0], out.info.masks[1], out.info.masks[2]}, {RgbQuad{}}}, error))
        return ReadStatus::kMalformed;

    // Colour table: required for indexed pictures, optional (dropped when cut short) otherwise.
    if (tableOffset + std::size_t(tableCount) * quadSize > size) {
        if (bi.biBitCount <= 8) return Malformed(error, "colour table ends early");
        tableCount = 0;
    }
    out.info.colors.resize(std::size_t(tableCount));
    for (int i = 0; i < tableCount; ++i) {
        const uint8_t *q = data + tableOffset + std::size_t(i) * quadSize;
        out.info.colors[std::size_t(i)] = {q[0], q[1], q[2], 0};
    }
    // Keeps the header in step with the table actually stored, which may have been capped at 256
    // or dropped.
    if (bi.biBitCount > 8) bi.biClrUsed = uint32_t(tableCount);

    // The offset counts from the start of the data even for an image inside an array, hence the
    // comparison with infoOffset.
    if (pixelOffset > size || pixelOffset < infoOffset + std::min<uint32_t>(headerSize, 40))
        return Malformed(error, "pixel data offset outside the file");
    const std::size_t available = size - pixelOffset;
    if (bi.biCompression == kBiRle8 || bi.biCompression == kBiRle4) {
        // The encoded length is not known before decoding, so everything up to the end of the data
        // is kept. Both branches add one zero byte, so bits.size() is not the exact picture size.
        out.bits.assign(data + pixelOffset, data + size);
        out.bits.push_back(0);
    } else {
        const int64_t needed = DibRequiredBytes(out.info);
        // The last row may lack its padding. A 24-bit picture 3 wide and 2 high has a stride of 12
        // and needs 12 + 9 = 21 bytes, while the block holds 24 plus 1; the missing bytes stay 0.
        if (int64_t(available) < needed) return Malformed(error, "pixel data ends early");
        const std::size_t whole = std::size_t(out.info.Stride() * out.info.Height());
        try {
            out.bits.assign(whole + 1, 0);
        } catch (const std::bad_alloc &) {
            return Malformed(error, kNoMemoryError);
        }
        std::memcpy(out.bits.data(), data + pixelOffset, std::min(available, whole));
    }
    return ReadStatus::kOk;
}
