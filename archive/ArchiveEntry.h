// One member of the open archive: names, sizes, DOS stamp, check value,
// attribute and method texts, tag; and its display lines.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/ArchiverApi.h"

// Library / line-format index of an archive (the archive kind minus one).
enum : int { kFormatLzh = 0, kFormatZip = 1, kFormatArj = 2 };

class ArchiveEntry {
public:
    // Size of a line buffer that holds the longest line of either layout.
    static constexpr std::size_t kLineBufferSize = 96;

    ArchiveEntry(const MemberInfo &info, int order, int formatIndex);

    // One-column line (layout by format index); returns buffer.
    char *FormatEntryLine(char *buffer) const;
    // Two-column line, 36 cells; returns buffer.
    char *FormatEntryLineShort(char *buffer) const;

    bool ToggleTag() {
        m_tagged = !m_tagged;
        return m_tagged;
    }
    void SetLongNameFlag(bool on) { m_longNameFlag = on; }

    // DOS date/time (local time) as seconds since 1970 UTC, and back.
    int64_t CalendarTime() const;
    void SetDateTime(int64_t seconds);

    // Attribute bits (0x20 archive, 0x04 system, 0x02 hidden, 0x01 read-only) of m_attribute.
    int AttributeBits() const;
    void SetAttributeBits(int bits);

    // "yyyy-mm-dd" and "hh:mm:ss" of the DOS stamp.
    std::string DateText() const;
    std::string TimeText() const;

    // The part of the full name after its last '/' or '\' (raw bytes).
    std::string BaseName() const;

    int m_formatIndex;
    int m_pathKind;          // 0 no folder, 1 relative folder, 2 leading separator
    int m_order;             // position in the archive as listed
    std::string m_fullName;  // as the library reported it
    char m_shortName[13];    // 12 cells
    char m_longName[19];     // 18 cells
    int32_t m_unpackedSize;
    int32_t m_packedSize;
    uint16_t m_ratio;
    uint16_t m_date;
    uint16_t m_time;
    uint32_t m_crc;
    char m_attribute[8];  // lower case
    char m_method[8];
    uint32_t m_osType;
    bool m_tagged = false;
    bool m_longNameFlag = false;

private:
    void MakeDisplayNames();
};
