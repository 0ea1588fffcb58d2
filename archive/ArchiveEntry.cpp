/*
 * Turns one member record of an archive into the fixed-width lines of a file list, and converts
 * its date and attributes both ways. The constructor copies the raw fields within their bounds,
 * classifies the path and then builds the padded names, which the line formatters reuse. Date and
 * time stay in packed DOS form and are unpacked at each request, so a change by SetDateTime shows
 * in the next line formatted. Names are bytes in which a character may take two, so scans and cuts
 * go by whole characters.
 */
#include "archive/ArchiveEntry.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/Cp932.h"
#include "platform/DosPath.h"

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// True when a separator follows byte 0; a trail byte 0x5C of a double-byte character is none.
bool HasSeparatorAfterFirst(const std::string &name) {
    for (std::size_t i = platform::CharLengthAt(name, 0); i < name.size(); i += platform::CharLengthAt(name, i))
        if (IsSeparator(name[i])) return true;
    return false;
}

// Copies a NUL-terminated field of at most n bytes, lower-casing ASCII letters when asked.
void CopyField(char *to, std::size_t toSize, const char *from, std::size_t fromSize, bool lower) {
    std::memset(to, 0, toSize);
    // The source may fill its field without a NUL, hence the bounded length. The copy stops one
    // byte short of the target, so the zero fill above always leaves a terminator.
    std::size_t n = strnlen(from, fromSize);
    if (n > toSize - 1) n = toSize - 1;
    for (std::size_t i = 0; i < n; ++i) {
        char c = from[i];
        if (lower && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        to[i] = c;
    }
}

// Marks a cut at byte 'at' with '~'; when a double-byte character occupies bytes at-1..at,
// its lead byte becomes '~' too, so that no half character shows.
void MarkCut(std::string &s, std::size_t at) {
    // The walk shows whether a character straddles the cut. With at = 17 and a double-byte
    // character in bytes 16 and 17, pos jumps from 16 to 18, so both bytes become '~'. The string
    // must be longer than 'at'.
    std::size_t pos = 0;
    while (pos < at) pos += platform::IsLeadByte(static_cast<unsigned char>(s[pos])) ? 2 : 1;
    if (pos == at + 1) s[at - 1] = '~';
    s[at] = '~';
}

// Cut of an extension to 4 bytes without splitting a double-byte character.
std::string CutExtension(const std::string &ext) { return ext.substr(0, platform::SafeCut(ext, 4)); }

const int kDaysBeforeMonth[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Leap days in the years 1970 .. year-1.
int LeapDaysSince1970(int year) {
    auto count = [](int y) { return y / 4 - y / 100 + y / 400; };  // leap years in 1 .. y
    // For 2000 this is 484 - 477 = 7: the leap years 1972 to 1996. The year itself is not counted;
    // CalendarTime adds its leap day from March on.
    return count(year - 1) - count(1969);
}

}  // namespace

ArchiveEntry::ArchiveEntry(const MemberInfo &info, int order, int formatIndex)
    : m_formatIndex(formatIndex), m_pathKind(0), m_order(order),
      m_unpackedSize(static_cast<int32_t>(info.original_size)),
      m_packedSize(static_cast<int32_t>(info.compressed_size)), m_ratio(info.ratio), m_date(info.date),
      m_time(info.time), m_crc(info.crc), m_osType(info.os_type) {
    m_fullName.assign(info.file_name, strnlen(info.file_name, sizeof info.file_name));
    CopyField(m_attribute, sizeof m_attribute, info.attribute, sizeof info.attribute, true);
    CopyField(m_method, sizeof m_method, info.mode, sizeof info.mode, false);
    // Path kind 0 is a bare name, 1 has a separator further on ("dir/a.txt"), 2 starts with one
    // ("/a.txt").
    if (!m_fullName.empty()) {
        if (IsSeparator(m_fullName[0])) {
            m_pathKind = 2;
        } else if (HasSeparatorAfterFirst(m_fullName)) {
            m_pathKind = 1;
        }
    }
    // Has to come after m_fullName is filled, since the display names are cut from it.
    MakeDisplayNames();
}

std::string ArchiveEntry::BaseName() const {
    std::size_t sep = platform::LastSeparator(m_fullName);
    return sep == std::string::npos ? m_fullName : m_fullName.substr(sep + 1);
}

void ArchiveEntry::MakeDisplayNames() {
    const std::string base = BaseName();
    std::size_t dot = std::string::npos;
    // The last dot wins, so "a.tar.gz" splits into "a.tar" and ".gz".
    for (std::size_t i = 0; i < base.size();) {
        if (base[i] == '.') dot = i;
        i += platform::CharLengthAt(base, i);
    }
    if (dot == std::string::npos) {
        // The flag is set above 8 bytes, but cuts start later: a ten-byte name without a dot is
        // flagged and still shown whole in both forms.
        if (base.size() > 8) m_longNameFlag = true;
        std::string longForm = base, shortForm = base;
        if (longForm.size() > 18) MarkCut(longForm, 17);
        if (shortForm.size() > 12) MarkCut(shortForm, 11);
        std::snprintf(m_longName, sizeof m_longName, "%-18.18s", longForm.c_str());
        std::snprintf(m_shortName, sizeof m_shortName, "%-12.12s", shortForm.c_str());
        return;
    }
    std::string stem = base.substr(0, dot);
    const std::string ext = CutExtension(base.substr(dot));
    std::string shortStem = stem, longStem = stem;
    // "documentation.html" becomes "documen~.htm" in the short form; the long form keeps all 13
    // bytes of the stem, pads it to 14 and adds ".htm".
    if (stem.size() > 8) {
        m_longNameFlag = true;
        MarkCut(shortStem, 7);
        if (stem.size() > 13) MarkCut(longStem, 13);
    }
    std::snprintf(m_shortName, sizeof m_shortName, "%-8.8s%-4.4s", shortStem.c_str(), ext.c_str());
    std::snprintf(m_longName, sizeof m_longName, "%-14.14s%-4.4s", longStem.c_str(), ext.c_str());
}

std::string ArchiveEntry::DateText() const {
    char text[16];
    // The day is in bits 0-4, the month in bits 5-8 and the years since 1980 in bits 9-15: 0x5A21
    // gives 45, 1 and 1, so "2025-01-01".
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", (m_date >> 9) + 1980, (m_date >> 5) & 15, m_date & 31);
    return text;
}

std::string ArchiveEntry::TimeText() const {
    char text[16];
    // Seconds are stored halved, so the text shows even values only.
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", m_time >> 11, (m_time >> 5) & 63, (m_time & 31) * 2);
    return text;
}

// The buffer must hold kLineBufferSize bytes. An unknown format index leaves it untouched, so the
// caller then gets back whatever it held.
char *ArchiveEntry::FormatEntryLine(char *buffer) const {
    // The record's fields are signed, the sizes are not: 0xFFFFFFFF is 4294967295 bytes, never -1.
    // A compressed size of ten digits fills its column, so one blank keeps it apart.
    const unsigned long unpacked = static_cast<uint32_t>(m_unpackedSize), packed = static_cast<uint32_t>(m_packedSize);
    char sizes[32];
    std::snprintf(sizes, sizeof sizes, packed >= 1000000000ul ? "%10lu %10lu" : "%10lu%10lu", unpacked, packed);
    const unsigned long crc = m_crc;
    const std::string date = DateText(), time = TimeText();
    switch (m_formatIndex) {
    case kFormatLzh:
        if (!m_longNameFlag) {
            std::snprintf(buffer, kLineBufferSize, "%-12.12s %s  %s  %s  %s  %-5s  %04lX", m_shortName, sizes,
                          date.c_str(), time.c_str(), m_attribute, m_method, crc);
        } else {
            // The name column is six characters wider here, and the CRC with its two blanks is
            // dropped, which keeps the line as long as the one for short names.
            std::snprintf(buffer, kLineBufferSize, "%-18.18s %s  %s  %s  %s  %-5s", m_longName, sizes, date.c_str(),
                          time.c_str(), m_attribute, m_method);
        }
        break;
    case kFormatZip:
        std::snprintf(buffer, kLineBufferSize, "%-12.12s %s  %s  %s  %-7s  %08lX", m_shortName, sizes, date.c_str(),
                      time.c_str(), m_method, crc);
        break;
    case kFormatArj:
        std::snprintf(buffer, kLineBufferSize, "%-12.12s %s %s %s %08lX %s%-7.7s", m_shortName, sizes, date.c_str(),
                      time.c_str(), crc, m_attribute, m_method);
        break;
    default: break;
    }
    return buffer;
}

char *ArchiveEntry::FormatEntryLineShort(char *buffer) const {
    char year[16];
    std::snprintf(year, sizeof year, "%04d", (m_date >> 9) + 1980);
    // Years run from 1980 to 2107, always four digits, so year + 2 points at the last two.
    std::snprintf(buffer, kLineBufferSize, "%-12.12s %8lu %-2.2s-%02d-%02d %02d:%02d", m_shortName,
                  static_cast<unsigned long>(static_cast<uint32_t>(m_unpackedSize)), year + 2, (m_date >> 5) & 15,
                  m_date & 31, m_time >> 11, (m_time >> 5) & 63);
    return buffer;
}

int64_t ArchiveEntry::CalendarTime() const {
    const int year = (m_date >> 9) + 1980;
    // The field has four bits and can hold 0 or 13 to 15, which would index outside the month
    // table.
    int month = (m_date >> 5) & 15;
    const int day = m_date & 31;
    // Month fields outside 1..12 count as the nearest valid month.
    if (month < 1) month = 1;
    if (month > 12) month = 12;
    // For 2024-03-01 this is 59 + 0 + 19710 + 13 = 19782, and the leap day below makes it 19783. A
    // day field of 0 counts as the day before the first.
    int64_t days = kDaysBeforeMonth[month - 1] + (day - 1) + 365LL * (year - 1970) + LeapDaysSince1970(year);
    if (IsLeapYear(year) && month >= 3) ++days;
    const int64_t local = ((days * 24 + (m_time >> 11)) * 60 + ((m_time >> 5) & 63)) * 60 + (m_time & 31) * 2;
    // Local time -> UTC with the zone offset in force at that moment.
    time_t t = static_cast<time_t>(local);
    // The first pass looks up the offset as if the local value were UTC; the second repeats it at
    // the corrected moment, which matters near a clock change. Each pass subtracts from 'local',
    // so the offsets do not add up.
    for (int pass = 0; pass < 2; ++pass) {
        struct tm tm {};
        time_t probe = t;
        if (!localtime_r(&probe, &tm)) break;
        t = static_cast<time_t>(local - tm.tm_gmtoff);
    }
    return static_cast<int64_t>(t);
}

void ArchiveEntry::SetDateTime(int64_t seconds) {
    time_t t = static_cast<time_t>(seconds);
    struct tm tm {};
    // A time that cannot be converted leaves the old date and time in place.
    if (!localtime_r(&t, &tm)) return;
    int year = tm.tm_year + 1900;
    if (year < 1980) {
        m_date = (1 << 5) | 1;
        m_time = 0;
        return;
    }
    // Seven bits hold the year, so 127 above 1980 is the limit. Only the year is capped; month,
    // day and time are kept.
    if (year > 2107) year = 2107;
    m_date = static_cast<uint16_t>(((year - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
    m_time = static_cast<uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec >> 1));
}

// Letters count only in their own position and in lower case, which the constructor ensures:
// "a-hr" gives 0x23. Testing the earlier positions for NUL ends the reading where a short string
// ends.
int ArchiveEntry::AttributeBits() const {
    int bits = 0;
    if (m_attribute[0] == 'a') bits |= 0x20;
    if (m_attribute[0] != 0 && m_attribute[1] == 's') bits |= 0x04;
    if (m_attribute[0] != 0 && m_attribute[1] != 0 && m_attribute[2] == 'h') bits |= 0x02;
    if (m_attribute[0] != 0 && m_attribute[1] != 0 && m_attribute[2] != 0 && m_attribute[3] == 'r') bits |= 0x01;
    return bits;
}

// Writes the layout AttributeBits reads: 0x21 becomes "a--r". The last position shows 'w' rather
// than '-' when the read-only bit is clear, and other bits are dropped.
void ArchiveEntry::SetAttributeBits(int bits) {
    m_attribute[0] = (bits & 0x20) ? 'a' : '-';
    m_attribute[1] = (bits & 0x04) ? 's' : '-';
    m_attribute[2] = (bits & 0x02) ? 'h' : '-';
    m_attribute[3] = (bits & 0x01) ? 'r' : 'w';
    m_attribute[sizeof m_attribute - 1] = 0;
}
