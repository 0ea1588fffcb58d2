// Input and output of a picture plug-in: the picture's bytes as the host describes them, and
// the bitmap information block and pixel rows handed back (malloc'd, freed by the host).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/ArchiverApi.h"

namespace pluginkit {

// Results of the plug-in entries.
enum : int {
    kOk = 0,
    kNotImplemented = -1,
    kStopped = 1,
    kUnknownFormat = 2,
    kBroken = 3,
    kNoMemory = 4,
    kReadError = 6,
};

// Largest picture a plug-in decodes, in pixels and per side (the host accepts no more).
inline constexpr int64_t kMaxPixels = int64_t(1) << 26;
inline constexpr int64_t kMaxSide = 65535;
inline constexpr std::size_t kMaxInput = std::size_t(1) << 30;

inline bool SizeAccepted(int64_t width, int64_t height) {
    return width >= 1 && height >= 1 && width <= kMaxSide && height <= kMaxSide && width * height <= kMaxPixels;
}

// flag 0: buf is a DOS path and len the offset of the picture in the file; flag 1: buf holds
// len bytes. Returns kOk or an error result.
int ReadInput(const char *buf, int32_t len, uint32_t flag, std::vector<uint8_t> &out);

// A bottom-up bitmap under construction: header, colour table and rows in malloc'd blocks.
class DibBlocks {
public:
    DibBlocks() = default;
    ~DibBlocks();
    DibBlocks(const DibBlocks &) = delete;
    DibBlocks &operator=(const DibBlocks &) = delete;

    // bitCount 8 (with colours entries in the table) or 24 (colours 0). False without memory.
    bool Allocate(int width, int height, int bitCount, int colours);
    TansuRgbQuad *Colours();
    // Row y counted from the top of the picture.
    uint8_t *TopRow(int y) { return m_bits + m_stride * std::size_t(m_height - 1 - y); }
    std::size_t Stride() const { return m_stride; }
    // Hands both blocks to the host.
    void Release(void **info, void **bits);

private:
    uint8_t *m_info = nullptr, *m_bits = nullptr;
    std::size_t m_stride = 0;
    int m_height = 0;
};

// Calls the host's progress callback; true when it asks to stop.
inline bool Stop(TansuProgress progress, int done, int total, int32_t user) {
    return progress && progress(done, total, user) != 0;
}

}  // namespace pluginkit
