// The two malloc'd blocks a plug-in hands to the host (freed there): the bitmap information
// header with its colour table, and the pixel rows, bottom row first, padded to 4 bytes.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/ArchiverApi.h"

namespace pluginkit {

class DibBlocks {
public:
    DibBlocks() = default;
    ~DibBlocks();
    DibBlocks(const DibBlocks &) = delete;
    DibBlocks &operator=(const DibBlocks &) = delete;

    // bitCount 4 or 8 (with colours entries in the table) or 24 (colours 0); the size must have
    // passed SizeAllowed. False without memory.
    bool Allocate(int width, int height, int bitCount, int colours);
    TansuBitmapInfoHeader *Header() { return reinterpret_cast<TansuBitmapInfoHeader *>(m_info); }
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

}  // namespace pluginkit
