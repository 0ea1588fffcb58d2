// IFTIFF.SPI: TIFF pictures (the first page) as 24-bit bitmaps.
#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <vector>

#include <tiffio.h>

#include "PluginKit/DibBlocks.h"
#include "PluginKit/Picture.h"
#include "PluginKit/PictureInput.h"

using namespace pluginkit;

namespace {

// Largest single allocation the library may make for one file.
constexpr tmsize_t kMaxAllocation = tmsize_t(512) << 20;
// Rows are converted in steps, so the raster holds at most 64 rows and a stop request is noticed
// between steps. A height of 150 gives steps of 64, 64 and 22 rows.
constexpr int kRowsPerStep = 64;

// The thandle_t behind the library's callbacks. It only points at the bytes, so the vector must
// outlive the open TIFF handle.
struct MemoryFile {
    const std::vector<uint8_t> *data;
    toff_t pos = 0;
};

// Copies no more than what is left: with 100 bytes, position 90 and a request for 20, it returns
// 10. A position at or past the end, or a negative size, gives 0.
tmsize_t ReadProc(thandle_t h, void *buf, tmsize_t size) {
    auto *f = static_cast<MemoryFile *>(h);
    const toff_t left = f->pos < f->data->size() ? f->data->size() - f->pos : 0;
    const tmsize_t n = tmsize_t(std::min<toff_t>(toff_t(std::max<tmsize_t>(size, 0)), left));
    if (n > 0) std::memcpy(buf, f->data->data() + f->pos, std::size_t(n));
    f->pos += toff_t(n);
    return n;
}
tmsize_t WriteProc(thandle_t, void *, tmsize_t) { return 0; }
// The position is not held to the data's size; ReadProc treats one past the end as having nothing
// left. Offsets are unsigned, so a negative one works by wrapping: 100 plus the wrapped -10 is 90.
toff_t SeekProc(thandle_t h, toff_t off, int whence) {
    auto *f = static_cast<MemoryFile *>(h);
    toff_t base = whence == SEEK_CUR ? f->pos : whence == SEEK_END ? f->data->size() : 0;
    f->pos = base + off;
    return f->pos;
}
int CloseProc(thandle_t) { return 0; }
toff_t SizeProc(thandle_t h) { return static_cast<MemoryFile *>(h)->data->size(); }
// The bytes are in memory already: the library reads them in place (read-only).
int MapProc(thandle_t h, void **base, toff_t *size) {
    // The library keeps this pointer while the file is open, so the vector must not be resized
    // before TIFFClose.
    auto *f = static_cast<MemoryFile *>(h);
    *base = const_cast<uint8_t *>(f->data->data());
    *size = f->data->size();
    return 1;
}
void UnmapProc(thandle_t, void *, toff_t) {}
// A non-zero result tells the library that the message is dealt with, which keeps its global
// handler from printing it.
int Quiet(TIFF *, void *, const char *, const char *, va_list) { return 1; }

// Reads four bytes, so callers need at least that many. "II" files store the number 42 (classic)
// or 43 (BigTIFF) low byte first, "MM" files high byte first.
bool HasSignature(const void *head) {
    const auto *p = static_cast<const uint8_t *>(head);
    return (p[0] == 'I' && p[1] == 'I' && (p[2] == 42 || p[2] == 43) && p[3] == 0) ||
           (p[0] == 'M' && p[1] == 'M' && p[2] == 0 && (p[3] == 42 || p[3] == 43));
}

struct TiffFile {
    TIFF *tif = nullptr;
    ~TiffFile() {
        if (tif) TIFFClose(tif);
    }
};

// On success `out` owns the handle, which goes on using `file` and `data`; both must outlive it.
int Open(const std::vector<uint8_t> &data, MemoryFile &file, TiffFile &out) {
    if (data.size() < 8 || !HasSignature(data.data())) return kNotSupported;
    file.data = &data;
    TIFFOpenOptions *options = TIFFOpenOptionsAlloc();
    if (!options) return kNoMemory;
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxAllocation);
    TIFFOpenOptionsSetErrorHandlerExtR(options, Quiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, Quiet, nullptr);
    out.tif = TIFFClientOpenExt("picture", "r", &file, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc, MapProc,
                                UnmapProc, options);
    // The open call has copied the settings, so the options can go whether or not it succeeded.
    TIFFOpenOptionsFree(options);
    return out.tif ? kOk : kBrokenData;
}

// Serves both entries: with `picture` set it fills in the sizes and returns before any pixel work,
// leaving `info` and `bits` untouched.
int Decode(const char *buf, int32_t len, uint32_t flag, TansuPictureInfo *picture, void **info, void **bits,
           TansuProgress progress, int32_t user) {
    std::vector<uint8_t> data;
    if (int rc = ReadInput(buf, len, flag, data); rc != kOk) return rc;
    // Declaration order matters: `tiff` is destroyed before `file` and `data`, which the library
    // may still use while closing.
    MemoryFile file;
    TiffFile tiff;
    if (int rc = Open(data, file, tiff); rc != kOk) return rc;
    uint32_t width = 0, height = 0;
    uint16_t samples = 1, bitsPerSample = 1;
    TIFFGetField(tiff.tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff.tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tiff.tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff.tif, TIFFTAG_BITSPERSAMPLE, &bitsPerSample);
    // A missing size tag leaves its 0, which is refused here. The check also has to come before
    // the narrowing casts and the allocations below.
    if (!SizeAllowed(width, height)) return kBrokenData;
    if (picture) {
        picture->width = int32_t(width);
        picture->height = int32_t(height);
        // Three samples of 8 bits give 24; four of 16 would give 64 and are reported as 32.
        picture->color_depth = int16_t(std::min(32, samples * bitsPerSample));
        return kOk;
    }
    char message[1024];
    if (!TIFFRGBAImageOK(tiff.tif, message)) return kNotSupported;
    TIFFRGBAImage image{};
    // The 1 makes a read error fail the conversion instead of leaving gaps in the picture.
    if (!TIFFRGBAImageBegin(&image, tiff.tif, 1, message)) return kBrokenData;
    // Declared only once Begin has succeeded, so each later return ends the image, and does so
    // before the TIFF is closed.
    struct End {
        TIFFRGBAImage *image;
        ~End() { TIFFRGBAImageEnd(image); }
    } end{&image};
    // The library's default puts the bottom row first; the copy loop below takes raster row 0 as
    // the upper one.
    image.req_orientation = ORIENTATION_TOPLEFT;

    DibBlocks out;
    std::vector<uint32_t> raster;
    try {
        raster.resize(std::size_t(width) * kRowsPerStep);
    } catch (const std::bad_alloc &) {
        return kNoMemory;
    }
    if (!out.Allocate(int(width), int(height), 24, 0)) return kNoMemory;
    for (uint32_t row = 0; row < height; row += kRowsPerStep) {
        if (Stop(progress, int(row), int(height), user)) return kStopped;
        const uint32_t rows = std::min<uint32_t>(kRowsPerStep, height - row);
        image.row_offset = int(row);
        image.col_offset = 0;
        if (!TIFFRGBAImageGet(&image, raster.data(), width, rows)) return kBrokenData;
        for (uint32_t i = 0; i < rows; ++i) {
            uint8_t *dst = out.TopRow(int(row + i));
            const uint32_t *src = &raster[std::size_t(i) * width];
            for (uint32_t x = 0; x < width; ++x) {
                // The library packs red in the lowest byte of each value, while bitmap rows want
                // blue, green, red.
                dst[3 * x] = uint8_t(TIFFGetB(src[x]));
                dst[3 * x + 1] = uint8_t(TIFFGetG(src[x]));
                dst[3 * x + 2] = uint8_t(TIFFGetR(src[x]));
            }
        }
    }
    if (Stop(progress, int(height), int(height), user)) return kStopped;
    // Ownership passes to the host only here; on earlier returns the destructor of `out` frees the
    // blocks.
    out.Release(info, bits);
    return kOk;
}

}  // namespace

extern "C" {

TANSU_EXPORT int IsSupported(const char *, const void *head4096) { return head4096 && HasSignature(head4096); }

TANSU_EXPORT int GetPictureInfo(const char *buf, int32_t len, uint32_t flag, void *info) {
    if (!info) return kBrokenData;
    TansuPictureInfo picture{};
    // Decoding into a local structure leaves the caller's memory unchanged on failure.
    const int rc = Decode(buf, len, flag, &picture, nullptr, nullptr, nullptr, 0);
    if (rc == kOk) std::memcpy(info, &picture, sizeof picture);
    return rc;
}

TANSU_EXPORT int GetPicture(const char *buf, int32_t len, uint32_t flag, void **info, void **bits,
                            TansuProgress progress, int32_t user) {
    if (!info || !bits) return kBrokenData;
    *info = *bits = nullptr;
    return Decode(buf, len, flag, nullptr, info, bits, progress, user);
}

TANSU_EXPORT int GetPreview(const char *, int32_t, uint32_t, void **, void **, TansuProgress, int32_t) {
    return kNotImplemented;
}
}
