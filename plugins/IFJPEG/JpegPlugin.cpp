// IFJPEG.SPI: JPEG pictures as 24-bit bitmaps (grayscale ones as 8-bit gray bitmaps).
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>

#include "PluginKit/DibBlocks.h"
#include "PluginKit/Picture.h"
#include "PluginKit/PictureInput.h"

using namespace pluginkit;

namespace {

// More scans than any encoder writes: a file with more is taken as hostile.
constexpr int kMaxScans = 1000;
// Memory the library may use for one picture (progressive pictures keep all coefficients).
constexpr long kMaxMemory = 512L << 20;

// base must stay the first member: the library only knows a jpeg_error_mgr pointer, and OnError
// casts it back to reach the jump buffer.
struct ErrorManager {
    jpeg_error_mgr base;
    jmp_buf jump;
};

// libjpeg requires that error_exit does not return to it, so control leaves through the jump
// buffer set in Run.
void OnError(j_common_ptr cinfo) { longjmp(reinterpret_cast<ErrorManager *>(cinfo->err)->jump, 1); }
void OnMessage(j_common_ptr, int) {}
void OnOutput(j_common_ptr) {}

// The library calls this repeatedly while it works, including while it absorbs the scans of a
// progressive file, so scan 1001 ends the decoding through the same jump as a library error.
void OnProgress(j_common_ptr cinfo) {
    if (cinfo->is_decompressor && reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxScans)
        OnError(cinfo);
}

bool HasSignature(const void *head) {
    const auto *p = static_cast<const uint8_t *>(head);
    return p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF;
}

// One decompression over the input bytes; the jump buffer must be set by the caller
// before any library call.
struct Decompressor {
    jpeg_decompress_struct cinfo{};
    ErrorManager error{};
    jpeg_progress_mgr monitor{};
    // Set once jpeg_create_decompress has returned, so the destructor leaves a structure alone
    // that was never fully created.
    bool created = false;
    ~Decompressor() {
        if (created) jpeg_destroy_decompress(&cinfo);
    }
};

// Colour of a CMYK sample (Adobe files store the inks inverted).
void CmykToBgr(const uint8_t *cmyk, uint8_t *bgr, bool inverted) {
    int c = cmyk[0], m = cmyk[1], y = cmyk[2], k = cmyk[3];
    // From here on the values mean absence of ink, 255 being none, so each colour is its ink value
    // scaled by black. Inverted samples 255, 0, 0, 255 (full magenta and yellow) give blue 0,
    // green 0, red 255.
    if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
    bgr[0] = uint8_t(y * k / 255);
    bgr[1] = uint8_t(m * k / 255);
    bgr[2] = uint8_t(c * k / 255);
}

// Runs the library; its errors jump back here. Everything that outlives a jump lives in the
// caller's frame.
int Run(Decompressor &d, DibBlocks &out, std::vector<uint8_t> &cmykRow, const std::vector<uint8_t> &data,
        bool headerOnly, TansuPictureInfo *picture, TansuProgress progress, int32_t user) {
    d.cinfo.err = jpeg_std_error(&d.error.base);
    d.error.base.error_exit = OnError;
    d.error.base.emit_message = OnMessage;
    d.error.base.output_message = OnOutput;
    // A library error arrives here a second time with a non-zero value. Only a constant is
    // returned, as locals changed since setjmp may be indeterminate. It has to come before
    // jpeg_create_decompress, which can raise an error itself.
    if (setjmp(d.error.jump)) return kBrokenData;
    jpeg_create_decompress(&d.cinfo);
    d.created = true;
    // The memory manager exists only after creation, and creation clears the structure except for
    // a few fields such as err, so this limit and the progress hook are set afterwards.
    d.cinfo.mem->max_memory_to_use = kMaxMemory;
    d.monitor.progress_monitor = OnProgress;
    d.cinfo.progress = &d.monitor;
    jpeg_mem_src(&d.cinfo, data.data(), static_cast<unsigned long>(data.size()));
    if (jpeg_read_header(&d.cinfo, TRUE) != JPEG_HEADER_OK) return kBrokenData;
    const int width = int(d.cinfo.image_width), height = int(d.cinfo.image_height);
    if (!SizeAllowed(width, height)) return kBrokenData;
    const bool gray = d.cinfo.jpeg_color_space == JCS_GRAYSCALE;
    const bool cmyk = d.cinfo.jpeg_color_space == JCS_CMYK || d.cinfo.jpeg_color_space == JCS_YCCK;
    if (headerOnly) {
        picture->width = width;
        picture->height = height;
        picture->color_depth = gray ? 8 : 24;
        // Density unit 0 means that the two values give only a pixel aspect ratio; real
        // resolutions per inch or centimetre are not reported, and the fields keep their zeros.
        if (d.cinfo.saw_JFIF_marker && d.cinfo.density_unit == 0) {
            picture->x_density = d.cinfo.X_density;
            picture->y_density = d.cinfo.Y_density;
        }
        return kOk;
    }
    // The library converts YCCK to CMYK but not CMYK to RGB, so four-ink pictures are fetched as
    // CMYK and converted row by row below. The rest arrive in the blue, green, red order of a
    // 24-bit bitmap. Must be set before jpeg_start_decompress.
    d.cinfo.out_color_space = gray ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_EXT_BGR;
    d.cinfo.dct_method = JDCT_ISLOW;
    if (!out.Allocate(width, height, gray ? 8 : 24, gray ? 256 : 0)) return kNoMemory;
    if (gray) {
        TansuRgbQuad *colours = out.Colours();
        for (int i = 0; i < 256; ++i) colours[i] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
    }
    jpeg_start_decompress(&d.cinfo);
    if (cmyk) cmykRow.resize(std::size_t(width) * 4);
    const bool inverted = d.cinfo.saw_Adobe_marker;
    while (d.cinfo.output_scanline < d.cinfo.output_height) {
        const int y = int(d.cinfo.output_scanline);
        if (y % 32 == 0 && Stop(progress, y, height, user)) return kStopped;
        // Gray and colour rows are decoded straight into the bitmap; CMYK rows need 4 bytes per
        // pixel and go through cmykRow.
        JSAMPROW row = cmyk ? cmykRow.data() : out.TopRow(y);
        if (jpeg_read_scanlines(&d.cinfo, &row, 1) != 1) return kBrokenData;
        if (cmyk)
            for (int x = 0; x < width; ++x) CmykToBgr(&cmykRow[std::size_t(x) * 4], out.TopRow(y) + 3 * x, inverted);
    }
    jpeg_finish_decompress(&d.cinfo);
    return Stop(progress, height, height, user) ? kStopped : kOk;
}

int Decode(const std::vector<uint8_t> &data, bool headerOnly, TansuPictureInfo *picture, void **info, void **bits,
           TansuProgress progress, int32_t user) {
    // These live outside Run because a longjmp does not run destructors for the frames it leaves;
    // here they are destroyed normally, whatever Run returns.
    Decompressor d;
    DibBlocks out;
    std::vector<uint8_t> cmykRow;
    const int rc = Run(d, out, cmykRow, data, headerOnly, picture, progress, user);
    // A stopped or failed decode hands nothing over, so the pointers that GetPicture cleared stay
    // null.
    if (rc == kOk && !headerOnly) out.Release(info, bits);
    return rc;
}

}  // namespace

extern "C" {

TANSU_EXPORT int IsSupported(const char *, const void *head4096) { return head4096 && HasSignature(head4096); }

TANSU_EXPORT int GetPictureInfo(const char *buf, int32_t len, uint32_t flag, void *info) {
    if (!info) return kBrokenData;
    std::vector<uint8_t> data;
    if (int rc = ReadInput(buf, len, flag, data); rc != kOk) return rc;
    // HasSignature reads three bytes without a length check, so the size test has to come first.
    if (data.size() < 3 || !HasSignature(data.data())) return kNotSupported;
    TansuPictureInfo picture{};
    const int rc = Decode(data, true, &picture, nullptr, nullptr, nullptr, 0);
    // The caller's block is written only on success, and through memcpy since it comes as an
    // untyped pointer.
    if (rc == kOk) std::memcpy(info, &picture, sizeof picture);
    return rc;
}

TANSU_EXPORT int GetPicture(const char *buf, int32_t len, uint32_t flag, void **info, void **bits,
                            TansuProgress progress, int32_t user) {
    if (!info || !bits) return kBrokenData;
    *info = *bits = nullptr;
    std::vector<uint8_t> data;
    if (int rc = ReadInput(buf, len, flag, data); rc != kOk) return rc;
    if (data.size() < 3 || !HasSignature(data.data())) return kNotSupported;
    return Decode(data, false, nullptr, info, bits, progress, user);
}

TANSU_EXPORT int GetPreview(const char *, int32_t, uint32_t, void **, void **, TansuProgress, int32_t) {
    return kNotImplemented;
}
}
