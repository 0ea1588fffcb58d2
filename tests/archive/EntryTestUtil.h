// Member records for tests.
#pragma once
#include <cstring>
#include <string>

#include "platform/ArchiverApi.h"

// The year must lie between 1980 and 2107 to fit seven bits. 2024-05-06 packs as 44 * 512 + 5 * 32
// + 6 = 22694.
inline uint16_t DosDate(int y, int m, int d) { return static_cast<uint16_t>(((y - 1980) << 9) | (m << 5) | d); }
// Seconds are halved to fit five bits, so 58 is stored as 29 and an odd second is lost.
inline uint16_t DosTime(int h, int mi, int s) { return static_cast<uint16_t>((h << 11) | (mi << 5) | (s / 2)); }

inline MemberInfo Member(const std::string &name, uint32_t size = 1234, uint32_t packed = 567,
                         const char *attribute = "A---W", const char *method = "-lh5-", uint32_t crc = 0xBEEF,
                         uint16_t date = DosDate(2024, 5, 6), uint16_t time = DosTime(12, 34, 58)) {
    // Zeroed first: strncpy() copies at most one byte less than each field holds, so the last byte
    // stays 0 and longer texts are cut but still terminated.
    MemberInfo m{};
    m.original_size = size;
    m.compressed_size = packed;
    m.crc = crc;
    m.date = date;
    m.time = time;
    std::strncpy(m.file_name, name.c_str(), sizeof m.file_name - 1);
    std::strncpy(m.attribute, attribute, sizeof m.attribute - 1);
    std::strncpy(m.mode, method, sizeof m.mode - 1);
    return m;
}
