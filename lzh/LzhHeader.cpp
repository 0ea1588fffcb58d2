#include "LzhHeader.h"

#include <cstring>
#include <utility>

#include "LzhCrc.h"
#include "LzhTime.h"

namespace {
uint16_t Get16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Get32(const uint8_t *p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
void Put16(uint8_t *p, unsigned v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Lead bytes as the header format reads them.
bool IsNameLeadByte(unsigned char c) { return (c >= 0x80 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFD); }

// Directory part followed by the file name, separators normalised.
std::string JoinName(std::string directory, const std::string &fileName) {
    NormaliseLzhName(directory);
    if (!directory.empty() && LzhFileNamePosition(directory) != directory.size()) directory += '/';
    directory += fileName;
    NormaliseLzhName(directory);
    return directory;
}

struct Names {
    std::string fileName, directory;
};

void WalkExtendedHeader(const uint8_t *b, int start, int size, LzhHeader &h, Names &names) {
    const uint8_t type = b[start];
    const uint8_t *data = b + start + 1;
    const int length = size - 3;
    switch (type) {
    case 0x00:
        if (length >= 2) {
            h.m_headerCrc = Get16(data);
            h.m_headerCrcOffset = start + 1;
            if (size > 5) h.m_info = data[2];
        }
        break;
    case 0x01: names.fileName.assign(reinterpret_cast<const char *>(data), static_cast<std::size_t>(length)); break;
    case 0x02: names.directory.assign(reinterpret_cast<const char *>(data), static_cast<std::size_t>(length)); break;
    case 0x40:
        if (length >= 2) {
            h.m_extendedAttribute = Get16(data);
            if (h.m_osId == 'M') h.m_attributeBits = Get16(data);
        }
        break;
    case 0x50:
        if (length >= 2) h.m_unixMode = Get16(data);
        break;
    case 0x54:
        if (length >= 4) h.m_unixTime = Get32(data);
        break;
    default: break;
    }
}

bool ReadBaseLevel01(LzhHeaderInput &input, uint8_t *b, LzhHeader &h, int &error) {
    const int H = b[0];
    h.m_dosStamp = Get32(b + 15);
    h.m_stamp = DosStampToCalendar(h.m_dosStamp);
    if (H + 2 < 22) return false;
    const std::size_t rest = static_cast<std::size_t>(H + 2 - 21);
    if (input.Read(b + 21, rest) < rest) {
        error = kLzhMalformed;
        return false;
    }
    if (LzhHeaderChecksum(b) != b[1]) {
        error = kLzhBadChecksum;
        return false;
    }
    const int N = b[21];
    const int room = H + 2 - N;
    if (room < 22 || (h.m_level == 1 && room < 27)) {
        error = kLzhMalformed;
        return false;
    }
    if (room >= 24)
        h.m_dataCrc = Get16(b + 22 + N);
    else
        h.m_level = -1;
    if (room >= 25) h.m_osId = b[24 + N];
    if (h.m_level == 0 && room >= 30 && h.m_osId == 'U') {
        // Unix extension of level 0 after the data CRC: 'U', minor version, time (4), mode (2),
        // user id (2), group id (2).
        const int u = 24 + N;
        h.m_unixTime = Get32(b + u + 2);
        if (room >= 32) h.m_unixMode = Get16(b + u + 6);
    }
    h.m_baseLength = h.m_headerLength = H + 2;

    std::string baseName(reinterpret_cast<const char *>(b + 22), static_cast<std::size_t>(N));
    if (h.m_level != 1) {
        NormaliseLzhName(baseName);
        h.m_name = std::move(baseName);
        return true;
    }

    Names names{baseName, {}};
    int end = H + 2;
    unsigned size = Get16(b + H);
    uint32_t extended = 0;
    while (size != 0) {
        if (size < 3 || end + static_cast<int>(size) > kLzhHeaderBufferSize) {
            error = kLzhMalformed;
            return false;
        }
        if (input.Read(b + end, size) < size) {
            error = kLzhMalformed;
            return false;
        }
        WalkExtendedHeader(b, end, static_cast<int>(size), h, names);
        end += static_cast<int>(size);
        extended += size;
        size = Get16(b + end - 2);
    }
    if (extended > h.m_packedSize) {
        error = kLzhMalformed;
        return false;
    }
    h.m_packedSize -= extended;
    h.m_headerLength = end;
    h.m_name = JoinName(std::move(names.directory), names.fileName);
    return true;
}

bool ReadLevel2(LzhHeaderInput &input, uint8_t *b, LzhHeader &h, int &error) {
    const int T = Get16(b);
    if (T < 26) {
        error = kLzhMalformed;
        return false;
    }
    const std::size_t rest = static_cast<std::size_t>(T - 21);
    if (input.Read(b + 21, rest) < rest) {
        error = kLzhMalformed;
        return false;
    }
    h.m_headerLength = T;
    h.m_baseLength = 26;
    h.m_stamp = Get32(b + 15);
    h.m_dataCrc = Get16(b + 21);
    h.m_osId = b[23];

    Names names;
    int start = 26;
    unsigned size = Get16(b + 24);
    while (size != 0) {
        if (size < 3 || start + static_cast<int>(size) > T) {
            error = kLzhMalformed;
            return false;
        }
        WalkExtendedHeader(b, start, static_cast<int>(size), h, names);
        start += static_cast<int>(size);
        size = Get16(b + start - 2);
    }
    h.m_name = JoinName(std::move(names.directory), names.fileName);
    return true;
}
}  // namespace

uint8_t LzhHeaderChecksum(const uint8_t *buffer) {
    unsigned sum = 0;
    for (unsigned i = 0; i < buffer[0]; ++i) sum += buffer[2 + i];
    return static_cast<uint8_t>(sum);
}

bool ReadLzhHeader(LzhHeaderInput &input, uint8_t *b, LzhHeader &h, int &error) {
    error = kLzhEnd;
    h = LzhHeader{};
    if (input.Read(b, 21) < 21 || b[0] == 0) return false;
    std::memcpy(h.m_methodId, b + 2, 5);
    h.m_methodId[5] = 0;
    h.m_packedSize = Get32(b + 7);
    h.m_unpackedSize = Get32(b + 11);
    h.m_attributeBits = h.m_baseAttribute = b[19];
    h.m_level = b[20];

    bool ok;
    if (h.m_level == 0 || h.m_level == 1) {
        ok = ReadBaseLevel01(input, b, h, error);
    } else if (h.m_level == 2) {
        ok = ReadLevel2(input, b, h, error);
    } else {
        error = kLzhBadLevel;
        ok = false;
    }
    if (ok && h.m_headerCrcOffset >= 0) {
        uint8_t *field = b + h.m_headerCrcOffset;
        const uint16_t stored = Get16(field);
        Put16(field, 0);
        const uint16_t crc = UpdateCrc16Fast(0, b, static_cast<std::size_t>(h.m_headerLength));
        Put16(field, stored);
        if (crc != stored) {
            error = kLzhBadHeaderCrc;
            ok = false;
        }
    }
    if (!ok) return false;
    h.m_fileName = LzhFileNamePosition(h.m_name);
    return true;
}

void SealLzhHeader(uint8_t *b, int level, int length, int crcOffset) {
    if (level <= 1) b[1] = LzhHeaderChecksum(b);
    if (crcOffset >= 0) {
        uint8_t *field = b + crcOffset;
        Put16(field, 0);
        Put16(field, UpdateCrc16Fast(0, b, static_cast<std::size_t>(length)));
    }
}

bool ComposeLzhHeader(const LzhHeaderLayout &layout, uint8_t *b, LzhComposedHeader &out) {
    const int level = layout.level;
    std::memset(b, 0, 32);
    std::memcpy(b + 2, layout.methodId, 5);
    Put32(b + 7, layout.packedSize);
    Put32(b + 11, layout.unpackedSize);
    Put32(b + 15, layout.timeField);
    b[19] = layout.attribute;
    b[20] = static_cast<uint8_t>(level < 0 ? 0 : level);
    int pos;
    if (level <= 1) {
        // The base header's size is one byte.
        const std::size_t fixed = level == 1 ? 25 : level == 0 ? 22 : 20;
        if (fixed + layout.baseName.size() > 255) return false;
        b[21] = static_cast<uint8_t>(layout.baseName.size());
        if (!layout.baseName.empty()) std::memcpy(b + 22, layout.baseName.data(), layout.baseName.size());
        pos = 22 + static_cast<int>(layout.baseName.size());
        if (level != -1) {
            Put16(b + pos, layout.dataCrc);
            pos += 2;
        }
    } else {
        Put16(b + 21, layout.dataCrc);
        pos = 23;
    }
    out.crcOffset = -1;
    if (level <= 0) {
        b[0] = static_cast<uint8_t>(pos - 2);
        out.length = out.baseLength = pos;
        return true;
    }

    b[pos++] = layout.osId;
    if (level == 1) {
        b[0] = static_cast<uint8_t>(pos);
        out.baseLength = pos + 2;
    } else {
        out.baseLength = 26;
    }
    const int limit = kLzhHeaderBufferSize - 1;  // room for the padding byte
    for (std::size_t i = 0; i < layout.extended.size(); ++i) {
        const auto &e = layout.extended[i];
        if (pos + 2 + 1 + static_cast<int>(e.data.size()) + 2 > limit || e.data.size() + 3 > 0xFFFF) return false;
        Put16(b + pos, static_cast<unsigned>(e.data.size() + 3));
        b[pos + 2] = e.type;
        if (!e.data.empty()) std::memcpy(b + pos + 3, e.data.data(), e.data.size());
        if (static_cast<int>(i) == layout.crcRecord) out.crcOffset = pos + 3;
        pos += 3 + static_cast<int>(e.data.size());
    }
    Put16(b + pos, 0);
    pos += 2;
    if (level == 1) {
        const uint64_t stored = uint64_t{layout.packedSize} + static_cast<uint64_t>(pos - out.baseLength);
        if (stored > 0xFFFFFFFFu) return false;
        Put32(b + 7, static_cast<uint32_t>(stored));
    } else {
        if ((pos & 0xFF) == 0) b[pos++] = 0;
        if (pos > 0xFFFF) return false;
        Put16(b, static_cast<unsigned>(pos));
    }
    out.length = pos;
    return true;
}

void NormaliseLzhName(std::string &name) {
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (IsNameLeadByte(c))
            ++i;
        else if (c == '\\' || c == '/' || c == 0xFF)
            name[i] = '/';
    }
}

std::size_t LzhFileNamePosition(std::string_view name) {
    std::size_t pos = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (IsNameLeadByte(c))
            ++i;
        else if (c == '/')
            pos = i + 1;
    }
    return pos;
}
