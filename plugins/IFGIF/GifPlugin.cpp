// IFGIF.SPI: GIF pictures (the first image of the file, on its logical screen) as 8-bit
// bitmaps.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "PluginKit/DibBlocks.h"
#include "PluginKit/Picture.h"
#include "PluginKit/PictureInput.h"

using namespace pluginkit;

namespace {

// Decodes the first image of a GIF with giflib into an 8-bit bitmap the size of the logical
// screen. Open loads the input into a vector, checks signature and size, and lets giflib pull
// bytes from that vector through ReadGif and a MemoryReader. GetPictureInfo stops there and
// reports the screen size, while Decode goes on through the records, the palette and the rows. The
// vector, reader and closer belong to the calling function, because giflib keeps using them after
// Open returns.
struct MemoryReader {
    const std::vector<uint8_t> *data;
    std::size_t pos = 0;
};

int ReadGif(GifFileType *gif, GifByteType *out, int length) {
    auto *reader = static_cast<MemoryReader *>(gif->UserData);
    // Clamps the request to the bytes left, so with 10 left and 255 asked it copies 10; at the end
    // it returns 0, which giflib takes as a failed read. A negative length counts as 0 instead of
    // turning into a huge size.
    const std::size_t n = std::min<std::size_t>(std::size_t(std::max(length, 0)), reader->data->size() - reader->pos);
    std::memcpy(out, reader->data->data() + reader->pos, n);
    reader->pos += n;
    return int(n);
}

struct GifCloser {
    GifFileType *gif = nullptr;
    ~GifCloser() {
        int error;
        if (gif) DGifCloseFile(gif, &error);
    }
};

bool HasSignature(const void *head) {
    return std::memcmp(head, "GIF87a", 6) == 0 || std::memcmp(head, "GIF89a", 6) == 0;
}

// Opens the GIF and reads its screen descriptor.
int Open(const char *buf, int32_t len, uint32_t flag, std::vector<uint8_t> &data, MemoryReader &reader,
         GifCloser &closer) {
    if (int rc = ReadInput(buf, len, flag, data); rc != kOk) return rc;
    // 13 bytes are the 6-byte signature plus the 7-byte logical screen descriptor, the least that
    // giflib needs to open the file.
    if (data.size() < 13 || !HasSignature(data.data())) return kNotSupported;
    reader.data = &data;
    int error = 0;
    closer.gif = DGifOpen(&reader, ReadGif, &error);
    if (!closer.gif) return kBrokenData;
    if (!SizeAllowed(closer.gif->SWidth, closer.gif->SHeight)) return kBrokenData;
    return kOk;
}

// Skips an extension block, keeping the transparent colour of a graphic control extension.
bool SkipExtension(GifFileType *gif) {
    int code;
    GifByteType *ext = nullptr;
    if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) return false;
    // The data sub-blocks must be read up to the terminator, where ext becomes null; otherwise the
    // next record type would be read from the middle of the extension.
    while (ext) {
        if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) return false;
    }
    return true;
}

int Decode(const char *buf, int32_t len, uint32_t flag, void **info, void **bits, TansuProgress progress,
           int32_t user) {
    if (!info || !bits) return kBrokenData;
    *info = *bits = nullptr;
    std::vector<uint8_t> data;
    MemoryReader reader;
    // Declared last so that it is destroyed first: giflib closes while the reader and the data it
    // points to still exist.
    GifCloser closer;
    if (int rc = Open(buf, len, flag, data, reader, closer); rc != kOk) return rc;
    GifFileType *gif = closer.gif;
    const int width = gif->SWidth, height = gif->SHeight;

    GifRecordType record;
    do {
        if (DGifGetRecordType(gif, &record) == GIF_ERROR) return kBrokenData;
        if (record == EXTENSION_RECORD_TYPE && !SkipExtension(gif)) return kBrokenData;
        if (record == TERMINATE_RECORD_TYPE) return kBrokenData;  // no image
    } while (record != IMAGE_DESC_RECORD_TYPE);
    if (DGifGetImageDesc(gif) == GIF_ERROR) return kBrokenData;
    const GifImageDesc &desc = gif->Image;
    if (desc.Width <= 0 || desc.Height <= 0 || !SizeAllowed(desc.Width, desc.Height)) return kBrokenData;
    // An image's own colour map takes precedence over the global one; with neither, the indices
    // are shown as a gray ramp.
    const ColorMapObject *map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;

    DibBlocks out;
    if (!out.Allocate(width, height, 8, 256)) return kNoMemory;
    TansuRgbQuad *colours = out.Colours();
    if (map) {
        for (int i = 0; i < std::min(map->ColorCount, 256); ++i)
            colours[i] = {map->Colors[i].Blue, map->Colors[i].Green, map->Colors[i].Red, 0};
    } else {
        for (int i = 0; i < 256; ++i) colours[i] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
    }
    const uint8_t background = uint8_t(gif->SBackGroundColor);
    // The image may cover only part of the screen, so every pixel first gets the background index.
    for (int y = 0; y < height; ++y) std::memset(out.TopRow(y), background, std::size_t(width));

    // Rows in file order; an interlaced image sends every 8th row from 0, from 4, every 4th
    // from 2, every 2nd from 1.
    std::vector<int> order;
    order.reserve(std::size_t(desc.Height));
    // For 10 rows the order becomes 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
    if (desc.Interlace) {
        const int starts[4] = {0, 4, 2, 1}, steps[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (int y = starts[pass]; y < desc.Height; y += steps[pass]) order.push_back(y);
    } else {
        for (int y = 0; y < desc.Height; ++y) order.push_back(y);
    }
    std::vector<GifPixelType> line(std::size_t(desc.Width));
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (i % 32 == 0 && Stop(progress, int(i), desc.Height, user)) return kStopped;
        // Each row is decoded even when it lies below the screen, since the compressed stream can
        // only be read in sequence.
        if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR) return kBrokenData;
        const int y = desc.Top + order[i];
        if (y < 0 || y >= height || desc.Left >= width) continue;
        // Cuts the row at the right edge: an image 50 wide at Left 300 on a 320-pixel screen
        // copies 20 pixels.
        const int visible = std::min(desc.Width, width - desc.Left);
        if (visible > 0) std::memcpy(out.TopRow(y) + desc.Left, line.data(), std::size_t(visible));
    }
    if (Stop(progress, desc.Height, desc.Height, user)) return kStopped;
    // Ownership passes to the caller only here, after the last chance to stop, so on other results
    // both output pointers stay null.
    out.Release(info, bits);
    return kOk;
}

}  // namespace

extern "C" {

TANSU_EXPORT int IsSupported(const char *, const void *head4096) { return head4096 && HasSignature(head4096); }

TANSU_EXPORT int GetPictureInfo(const char *buf, int32_t len, uint32_t flag, void *info) {
    if (!info) return kBrokenData;
    std::vector<uint8_t> data;
    MemoryReader reader;
    GifCloser closer;
    if (int rc = Open(buf, len, flag, data, reader, closer); rc != kOk) return rc;
    TansuPictureInfo picture{};
    picture.width = closer.gif->SWidth;
    picture.height = closer.gif->SHeight;
    picture.color_depth = 8;
    std::memcpy(info, &picture, sizeof picture);
    return kOk;
}

TANSU_EXPORT int GetPicture(const char *buf, int32_t len, uint32_t flag, void **info, void **bits,
                            TansuProgress progress, int32_t user) {
    return Decode(buf, len, flag, info, bits, progress, user);
}

TANSU_EXPORT int GetPreview(const char *, int32_t, uint32_t, void **, void **, TansuProgress, int32_t) {
    return kNotImplemented;
}
}
