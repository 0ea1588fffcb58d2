// Layout of a self-extracting archive: the stub executable, a 16-byte mark, then the archive.
#pragma once
#include <cstdint>
#include <cstring>

namespace unlha {

inline constexpr std::size_t kSfxMarkSize = 16;
enum class SfxVariant : char { Small = 'S', Large = 'L', Desktop = 'W' };

// The mark's first eight bytes; built at run time so that the stub's own image never contains them.
inline void SfxMagic(char out[8]) {
    const char scrambled[8] = {'T' ^ 0x55, 'N' ^ 0x55, 'S' ^ 0x55, 'S' ^ 0x55,
                               'F' ^ 0x55, 'X' ^ 0x55, '3' ^ 0x55, '2' ^ 0x55};
    for (int i = 0; i < 8; ++i) out[i] = static_cast<char>(scrambled[i] ^ 0x55);
}

inline void MakeSfxMark(SfxVariant v, uint8_t mark[kSfxMarkSize]) {
    std::memset(mark, 0, kSfxMarkSize);
    SfxMagic(reinterpret_cast<char *>(mark));
    mark[8] = static_cast<uint8_t>(v);
}

}  // namespace unlha
