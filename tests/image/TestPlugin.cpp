// A picture plug-in for the host's tests. Data starting with "TST" and a mode letter:
//   P  GetPreview is not implemented; GetPicture gives an 8 x 8 24-bit picture
//   S  GetPicture asks the progress callback until it says stop, then reports stopped
//   B  GetPicture returns an information block too small for a header
//   R  GetPicture claims 200 x 200 pixels in a 16-byte pixel block
//   D  as P, and GetPictureInfo reports 24 bits per pixel
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/ArchiverApi.h"
#include "platform/DosPath.h"

namespace {

bool Head(const char *buf, int32_t len, uint32_t flag, char &mode) {
    char head[4] = {};
    if (flag == 1) {
        if (len < 4) return false;
        std::memcpy(head, buf, 4);
    } else {
        auto native = platform::ToNativePath(buf);
        if (!native) return false;
        std::FILE *f = std::fopen(native->c_str(), "rb");
        if (!f) return false;
        const bool ok = std::fseek(f, len, SEEK_SET) == 0 && std::fread(head, 1, 4, f) == 4;
        std::fclose(f);
        if (!ok) return false;
    }
    if (std::memcmp(head, "TST", 3) != 0) return false;
    mode = head[3];
    return true;
}

// Colour of pixel (x, y) from the top: red = 30 x, green = 30 y, blue = 7.
void Picture(void **info, void **bits) {
    TansuBitmapInfoHeader h{};
    h.biSize = 40;
    h.biWidth = 8;
    h.biHeight = 8;
    h.biPlanes = 1;
    h.biBitCount = 24;
    *info = std::malloc(sizeof h);
    std::memcpy(*info, &h, sizeof h);
    auto *rows = static_cast<uint8_t *>(std::malloc(24 * 8));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            uint8_t *p = rows + 24 * (7 - y) + 3 * x;
            p[0] = 7, p[1] = uint8_t(30 * y), p[2] = uint8_t(30 * x);
        }
    *bits = rows;
}

}  // namespace

extern "C" {

TANSU_EXPORT int IsSupported(const char *, const void *head) { return std::memcmp(head, "TST", 3) == 0; }

TANSU_EXPORT int GetPictureInfo(const char *buf, int32_t len, uint32_t flag, void *out) {
    char mode;
    if (!Head(buf, len, flag, mode)) return 2;
    TansuPictureInfo info{};
    info.width = info.height = 8;
    info.color_depth = mode == 'D' ? 24 : 8;
    std::memcpy(out, &info, sizeof info);
    return 0;
}

TANSU_EXPORT int GetPicture(const char *buf, int32_t len, uint32_t flag, void **info, void **bits,
                            TansuProgress progress, int32_t user) {
    char mode;
    if (!Head(buf, len, flag, mode)) return 2;
    switch (mode) {
    case 'S':
        for (int i = 0; i < 100000; ++i)
            if (progress(i % 100, 100, user)) return 1;
        return 3;
    case 'B':
        *info = std::malloc(8);
        *bits = std::malloc(8);
        return 0;
    case 'R': {
        TansuBitmapInfoHeader h{};
        h.biSize = 40;
        h.biWidth = h.biHeight = 200;
        h.biPlanes = 1;
        h.biBitCount = 24;
        *info = std::malloc(sizeof h);
        std::memcpy(*info, &h, sizeof h);
        *bits = std::calloc(16, 1);
        return 0;
    }
    default: Picture(info, bits); return 0;
    }
}

TANSU_EXPORT int GetPreview(const char *, int32_t, uint32_t, void **, void **, TansuProgress, int32_t) { return -1; }
}
