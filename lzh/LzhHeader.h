// LZH member headers: the record of one header, reading it from its bytes (levels 0, 1, 2) and
// composing and sealing header bytes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lzh/LzhMethod.h"

struct LzhHeader {
    int m_headerLength = 0;     // bytes of the whole header, base and extended
    int m_baseLength = 0;       // bytes of the base header (level 1: H + 2)
    char m_methodId[6] = {};    // five characters and a terminator
    uint32_t m_packedSize = 0;  // compressed data after the header
    uint32_t m_unpackedSize = 0;
    uint32_t m_dosStamp = 0;  // level 0/1 time field as stored (time word low, date word high)
    int64_t m_stamp = 0;      // calendar seconds
    int m_attributeBits = 0;  // the base header's attribute byte, or extended header 0x40 from MS-DOS
    int m_level = 0;          // 0, 1, 2, or -1 for a level-0 header without CRC
    uint16_t m_dataCrc = 0;
    uint16_t m_headerCrc = 0;    // stored header CRC (extended header 0x00)
    int m_headerCrcOffset = -1;  // offset of that CRC field in the header bytes, -1 when absent
    uint8_t m_osId = 0;
    std::string m_name;          // directory and file name, '/' separators
    std::size_t m_fileName = 0;  // where the file name starts in m_name
    uint8_t m_info = 0;          // information byte of extended header 0x00
    // Further fields as stored, whichever system wrote them.
    uint8_t m_baseAttribute = 0;                  // attribute byte of the base header
    std::optional<uint16_t> m_extendedAttribute;  // extended header 0x40
    std::optional<uint16_t> m_unixMode;           // extended header 0x50, or the level-0 Unix extension
    std::optional<uint32_t> m_unixTime;           // extended header 0x54, or the level-0 Unix extension

    std::string_view FileName() const { return std::string_view(m_name).substr(m_fileName); }
    std::string_view Directory() const { return std::string_view(m_name).substr(0, m_fileName); }
};

// Error codes of reading a header.
enum LzhHeaderError : int {
    kLzhEnd = 0,           // end of the member list
    kLzhBadChecksum = 1,   // level-0/1 header checksum mismatch
    kLzhNoHeaderCrc = 2,   // level-2 header without extended header 0x00
    kLzhBadLevel = 3,      // header level other than 0, 1, 2
    kLzhBadHeaderCrc = 4,  // header CRC mismatch
    kLzhMalformed = 5,     // sizes that run past the header, the buffer or the file
};

// Level-2 headers are at most 65,535 bytes; level-1 extended headers must fit as well.
inline constexpr int kLzhHeaderBufferSize = 65536;
// Bytes of a header buffer cleared before each read: a short read leaves none of the fixed fields stale.
inline constexpr std::size_t kLzhHeaderZeroed = 32;

// Reads the bytes of one header on demand; returns the count read.
class LzhHeaderInput {
public:
    virtual ~LzhHeaderInput() = default;
    virtual std::size_t Read(void *data, std::size_t length) = 0;
};

// Reads one header into h, its bytes into buffer (kLzhHeaderBufferSize bytes, the first
// kLzhHeaderZeroed of them zero; no byte past those read is looked at). false with
// error kLzhEnd at the end of the member list (a zero byte, a short read, a header too short to
// be one), otherwise with the error; a level-2 header without CRC is read (m_headerCrcOffset -1).
bool ReadLzhHeader(LzhHeaderInput &input, uint8_t *buffer, LzhHeader &h, int &error);

// Sum of a level-0/1 base header's bytes after its first two.
uint8_t LzhHeaderChecksum(const uint8_t *buffer);
// Checksum (levels 0, 1) and header CRC (when crcOffset >= 0) of a composed header.
void SealLzhHeader(uint8_t *buffer, int level, int length, int crcOffset);

// A header to compose: the base fields, the extended headers in the order given. The composed
// level-1 size field counts the extended headers; a level-2 header that would be a multiple of
// 256 bytes long gets a padding byte.
struct LzhHeaderLayout {
    struct Extended {
        uint8_t type;
        std::string data;
    };
    int level = 2;  // 0, 1, 2, or -1 for a level-0 header without CRC
    const char *methodId = lzh::MethodId(lzh::Method::Lh0);
    uint32_t packedSize = 0;  // the data only
    uint32_t unpackedSize = 0;
    uint32_t timeField = 0;    // DOS stamp (levels 0, 1) or calendar seconds (level 2)
    uint8_t attribute = 0x20;  // the base header's attribute byte
    uint16_t dataCrc = 0;
    uint8_t osId = 'M';         // levels 1, 2
    std::string_view baseName;  // the name field of a level-0/1 base header
    std::vector<Extended> extended;
    int crcRecord = -1;  // index of the extended header 0x00 whose first two bytes get the CRC
};
struct LzhComposedHeader {
    int length = 0;
    int baseLength = 0;
    int crcOffset = -1;  // offset of the header CRC field, -1 without one
};
// Composes the header into buffer (kLzhHeaderBufferSize bytes); false when it cannot be
// represented (a name too long for the base header, a header over the size limit). Not sealed.
bool ComposeLzhHeader(const LzhHeaderLayout &layout, uint8_t *buffer, LzhComposedHeader &out);

// Turns every '\', '/' and 0xFF into '/', leaving the byte after a Shift-JIS lead byte alone.
void NormaliseLzhName(std::string &name);
// Position after the last '/' of a normalised name (Shift-JIS aware).
std::size_t LzhFileNamePosition(std::string_view name);
