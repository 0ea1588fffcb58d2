#include "PluginKit.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "platform/Files.h"

namespace pluginkit {

int ReadInput(const char *buf, int32_t len, uint32_t flag, std::vector<uint8_t> &out) {
    out.clear();
    if (!buf) return kReadError;
    try {
        if ((flag & 7) == 1) {
            if (len <= 0) return kBroken;
            out.assign(reinterpret_cast<const uint8_t *>(buf), reinterpret_cast<const uint8_t *>(buf) + len);
            return kOk;
        }
        if ((flag & 7) != 0 || len < 0) return kReadError;
        platform::UniqueFile file(platform::OpenFile(std::string(buf), "rb"));
        if (!file || std::fseek(file.get(), 0, SEEK_END) != 0) return kReadError;
        const long size = std::ftell(file.get());
        if (size < 0 || size < len || std::size_t(size - len) > kMaxInput) return kReadError;
        if (std::fseek(file.get(), len, SEEK_SET) != 0) return kReadError;
        out.resize(std::size_t(size - len));
        if (std::fread(out.data(), 1, out.size(), file.get()) != out.size()) return kReadError;
    } catch (const std::bad_alloc &) {
        return kNoMemory;
    }
    return out.empty() ? kBroken : kOk;
}

DibBlocks::~DibBlocks() {
    std::free(m_info);
    std::free(m_bits);
}

bool DibBlocks::Allocate(int width, int height, int bitCount, int colours) {
    m_stride = (std::size_t(bitCount) * std::size_t(width) + 31) / 32 * 4;
    m_height = height;
    const std::size_t infoSize = sizeof(TansuBitmapInfoHeader) + std::size_t(colours) * sizeof(TansuRgbQuad);
    m_info = static_cast<uint8_t *>(std::calloc(1, infoSize));
    m_bits = static_cast<uint8_t *>(std::calloc(m_stride * std::size_t(height), 1));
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
    std::memcpy(m_info, &h, sizeof h);
    return true;
}

TansuRgbQuad *DibBlocks::Colours() { return reinterpret_cast<TansuRgbQuad *>(m_info + sizeof(TansuBitmapInfoHeader)); }

void DibBlocks::Release(void **info, void **bits) {
    *info = m_info;
    *bits = m_bits;
    m_info = m_bits = nullptr;
}

}  // namespace pluginkit
