// LZH member headers: reading levels 0, 1 and 2, writing levels 0, 1 and 2.
#pragma once
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "lzh/LzhMethod.h"

namespace unlha {

inline constexpr uint8_t kOsMsDos = 'M';
inline constexpr uint8_t kOsUnix = 'U';

struct MemberHeader {
    std::string methodId = lzh::MethodId(lzh::Method::Lh5);
    uint64_t packedSize = 0;  // compressed data only
    uint64_t originalSize = 0;
    int64_t mtime = 0;  // seconds since 1970 UTC
    uint16_t dosDate = 0, dosTime = 0;
    uint8_t attribute = 0x20;  // MS-DOS attribute bits
    int level = 2;
    bool hasCrc = true;
    uint16_t crc = 0;
    uint8_t os = kOsMsDos;
    std::string name;  // CP932, '\' between folders; directories without a final '\'
    std::optional<uint32_t> unixMode;
    std::string linkTarget;  // for symbolic-link members (Unix mode S_IFLNK)

    uint64_t headerOffset = 0;  // file position of the header
    uint64_t dataOffset = 0;    // file position of the compressed data
    std::vector<uint8_t> raw;   // header bytes as stored

    lzh::Method method() const { return lzh::MethodFromId(methodId); }
    bool IsDirectory() const { return method() == lzh::Method::Lhd || (attribute & 0x10); }
    bool IsSymlink() const { return unixMode && ((*unixMode & 0170000) == 0120000); }
};

enum class HeaderStatus { Ok, End, Bad };

// Reads the header at the file's current position. End: no further member.
HeaderStatus ReadHeader(std::FILE *f, MemberHeader &h, std::string &error);

// Serialises a header at h.level; false when the name does not fit that level.
bool BuildHeader(const MemberHeader &h, std::vector<uint8_t> &out);

// Offset of the first member header in a file (0 for a plain archive; past a stub for a
// self-extracting one); nullopt when none is found in the first bytes.
std::optional<uint64_t> FindFirstHeader(std::FILE *f);

// DOS local date/time words <-> seconds since 1970 UTC.
int64_t DosToUnix(uint16_t date, uint16_t time);
void UnixToDos(int64_t t, uint16_t &date, uint16_t &time);

}  // namespace unlha
