/*
 * Allocates the zeroed header and pixel blocks of a bitmap and owns them until Release passes them
 * to the caller.
 */
#include "PluginKit/DibBlocks.h"

#include <cstdlib>
#include <cstring>

namespace pluginkit {

DibBlocks::~DibBlocks() {
    std::free(m_info);
    std::free(m_bits);
}

bool DibBlocks::Allocate(int width, int height, int bitCount, int colours) {
    // Rounds up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, giving 16 bytes.
    m_stride = (std::size_t(bitCount) * std::size_t(width) + 31) / 32 * 4;
    m_height = height;
    const std::size_t infoSize = sizeof(TansuBitmapInfoHeader) + std::size_t(colours) * sizeof(TansuRgbQuad);
    m_info = static_cast<uint8_t *>(std::calloc(1, infoSize));
    m_bits = static_cast<uint8_t *>(std::calloc(m_stride * std::size_t(height) + 1, 1));
    // If just one allocation succeeded, the destructor frees it.
    if (!m_info || !m_bits) return false;
    TansuBitmapInfoHeader h{};
    h.biSize = sizeof h;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = uint16_t(bitCount);
    h.biCompression = 0;
    h.biSizeImage = uint32_t(m_stride * std::size_t(height));
    h.biClrUsed = uint32_t(colours);
    h.biClrImportant = uint32_t(colours);
    std::memcpy(m_info, &h, sizeof h);
    return true;
}

TansuRgbQuad *DibBlocks::Colours() { return reinterpret_cast<TansuRgbQuad *>(m_info + sizeof(TansuBitmapInfoHeader)); }

void DibBlocks::Release(void **info, void **bits) {
    *info = m_info;
    *bits = m_bits;
    // Without this the destructor would free blocks the caller now owns.
    m_info = m_bits = nullptr;
}

}  // namespace pluginkit
