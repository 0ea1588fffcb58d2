// A decoded picture as the plug-ins hand it over, the limits every decoder applies before it
// allocates, and the plug-in result codes.
#pragma once
#include "platform/ArchiverApi.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pluginkit {

// Results of the plug-in entries (0 success, 1 stopped by the progress callback, -1 entry
// not implemented; the others are failures).
enum Result : int {
    kOk = 0,
    kStopped = 1,
    kNotSupported = 2,  // not this format, or a variant the plug-in does not decode
    kBrokenData = 3,    // damaged or truncated data
    kNoMemory = 4,      // picture too large, or memory exhausted
    kReadError = 6,     // the file could not be read
    kNotImplemented = -1,
};

// Largest picture decoded (the host accepts no more): each side and the pixel count are
// bounded before any pixel memory is allocated.
constexpr int64_t kMaxSide = 65535;
constexpr int64_t kMaxPixels = int64_t(1) << 26;
bool SizeAllowed(int64_t width, int64_t height);

// What GetPictureInfo reports.
struct PictureHeader {
    int32_t width = 0, height = 0;
    uint16_t xDensity = 0, yDensity = 0;  // pixel aspect x:y, 0:0 = square
    int16_t depth = 0;                    // bits per pixel of the picture as stored
    std::string text;                     // comment or author, CP932
};

struct Picture {
    PictureHeader header;
    int bitCount = 8;                   // 4 or 8 (indices into palette) or 24 (blue, green, red)
    std::vector<TansuRgbQuad> palette;  // for 4 and 8 bits
    std::vector<uint8_t> pixels;        // top row first: one byte per pixel, or three for 24 bits

    // Sets the size and allocates the pixels (zero); false when the size is refused.
    bool Allocate(int64_t width, int64_t height, int bits);
};

// Calls the host's progress callback (which may be null); true when it asks to stop.
inline bool Stop(TansuProgress progress, int done, int total, int32_t user) {
    return progress && progress(done, total, user) != 0;
}

// Progress reports to the host's callback (which may be null).
class Progress {
public:
    Progress(TansuProgress callback, int32_t user) : m_callback(callback), m_user(user) {}
    // true = the host asked to stop.
    bool Report(int done, int total) { return m_callback && m_callback(done, total, m_user) != 0; }

private:
    TansuProgress m_callback;
    int32_t m_user;
};

// Builds the two malloc'd blocks of GetPicture: bitmap information header with colour table,
// and bottom-up rows padded to 4 bytes. false when memory is exhausted (nothing is kept).
bool MakeBitmapBlocks(const Picture &picture, void **info, void **bits);

// Text helpers for headers.
std::string TrimRight(std::string_view text);  // trailing blanks, tabs, NULs, CR/LF
std::size_t FindByte(std::span<const uint8_t> data, std::size_t from, uint8_t value);  // npos when absent
inline uint16_t Le16(const uint8_t *p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t Le32(const uint8_t *p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint16_t Be16(const uint8_t *p) { return uint16_t((p[0] << 8) | p[1]); }

}  // namespace pluginkit
