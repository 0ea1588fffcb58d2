/*
 * Checks how an archive entry built from a member record shows its name, list lines, time and
 * attributes. Each test packs a record with Member(), hands it to an ArchiveEntry with a format
 * number, and compares the resulting fields or text byte for byte, so column widths are part of
 * what is tested. The line formatters write into a buffer supplied by the caller and return it.
 * The calendar tests also depend on the time zone of the process, which a fixture switches and
 * puts back to UTC after each test.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "EntryTestUtil.h"
#include "archive/ArchiveEntry.h"

namespace {

// One name with its expected display forms. The short form has 12 columns, 8 for the stem and 4
// for the dot and extension; the long form has 18, with 14 for the stem. In these rows pathKind is
// 0 without a separator, 1 with a folder before the name and 2 with a leading separator.
struct NameCase {
    const char *name;
    const char *shortName;
    const char *longName;
    bool longFlag;
    int pathKind;
};

// A stem that overflows its field ends in a tilde: "longfilename.txt" has 12 stem bytes, so the
// short form keeps 7 and adds "~", while the long form shows all 12 and pads with 2 blanks. The
// flag is set once the stem exceeds 8 bytes, even where the short text still shows everything, as
// with "ABCDEFGHI". The last dot splits stem from extension, and extensions are cut to three
// characters without a tilde.
TEST(ArchiveEntryNames, ShortAndLongForms) {
    const NameCase cases[] = {
        {"README", "README      ", "README            ", false, 0},
        {"longfilename.txt", "longfil~.txt", "longfilename  .txt", true, 0},
        {".profile", "        .pro", "              .pro", false, 0},
        {"archive.tar.gz", "archive~.gz ", "archive.tar   .gz ", true, 0},
        {"index.html", "index   .htm", "index         .htm", false, 0},
        {"ABCDEFGH", "ABCDEFGH    ", "ABCDEFGH          ", false, 0},
        {"ABCDEFGHI", "ABCDEFGHI   ", "ABCDEFGHI         ", true, 0},
        {"abcdefghijklmnopqrstu", "abcdefghijk~", "abcdefghijklmnopq~", true, 0},
        {"abcdefghijklmnop.txt", "abcdefg~.txt", "abcdefghijklm~.txt", true, 0},
        // A double-byte character at bytes 6-7 of a 9-byte stem is replaced whole.
        {"abcdef\x82\xa0g.txt", "abcdef~~.txt", "abcdef\x82\xa0g     .txt", true, 0},
        // The same without a dot, at the short (bytes 10-11) and long (bytes 16-17) cuts.
        {"abcdefghij\x82\xa0xyz", "abcdefghij~~", "abcdefghij\x82\xa0xyz   ", true, 0},
        {"abcdefghijklmnop\x82\xa0xyz", "abcdefghijk~", "abcdefghijklmnop~~", true, 0},
        {"docs/", "            ", "                  ", false, 1},
        {"docs/a/b.txt", "b       .txt", "b             .txt", false, 1},
        {"\\readme.txt", "readme  .txt", "readme        .txt", false, 2},
        // The trail byte 0x5C of a double-byte character is no separator.
        {"\x95\x5c\x8e\xa6.txt", "\x95\x5c\x8e\xa6    .txt", "\x95\x5c\x8e\xa6          .txt", false, 0},
        {"\x95\xb6\x8f\x91\\\x95\x5c\x8e\xa6.txt", "\x95\x5c\x8e\xa6    .txt", "\x95\x5c\x8e\xa6          .txt", false,
         1},
    };
    for (const NameCase &c : cases) {
        // Member() keeps the raw bytes, so the double-byte rows reach the entry unconverted.
        ArchiveEntry e(Member(c.name), 0, kFormatLzh);
        EXPECT_STREQ(e.m_shortName, c.shortName) << c.name;
        EXPECT_STREQ(e.m_longName, c.longName) << c.name;
        EXPECT_EQ(e.m_longNameFlag, c.longFlag) << c.name;
        EXPECT_EQ(e.m_pathKind, c.pathKind) << c.name;
        // The display forms are shortened copies; the full name must stay exactly as stored,
        // folders and separators included.
        EXPECT_EQ(e.m_fullName, c.name);
    }
}

// The format chooses the columns. LZH lines show the attribute and a four-digit CRC, ZIP lines
// leave out the attribute and show eight CRC digits, and ARJ lines put the CRC before the
// attribute with single blanks between the fields.
TEST(ArchiveEntryLines, OneColumnLayoutsByFormat) {
    char buffer[ArchiveEntry::kLineBufferSize];
    ArchiveEntry lzh(Member("README"), 0, kFormatLzh);
    EXPECT_STREQ(lzh.FormatEntryLine(buffer),
                 "README             1234       567  2024-05-06  12:34:58  a---w  -lh5-  BEEF");
    // The record holds "A---W"; the entry stores it in lower case.
    EXPECT_STREQ(lzh.m_attribute, "a---w");

    ArchiveEntry lzhLong(Member("longfilename.txt"), 1, kFormatLzh);
    EXPECT_STREQ(lzhLong.FormatEntryLine(buffer),
                 "longfilename  .txt       1234       567  2024-05-06  12:34:58  a---w  -lh5-");
    // The long layout spends 6 more columns on the name and drops the two blanks and four digits
    // of the CRC, so both layouts have the same width. Both calls write to the same buffer, hence
    // the copies into strings before the sizes are compared.
    EXPECT_EQ(std::string(lzh.FormatEntryLine(buffer)).size(), std::string(lzhLong.FormatEntryLine(buffer)).size());

    // A short name in an archive that has a long one switches to the long layout.
    ArchiveEntry shortInLong(Member("a.c", 1, 1, "", "-lh0-", 0x12), 2, kFormatLzh);
    // The name alone would not set the flag, since its stem has one byte. Setting it from outside
    // selects the 18-column name and drops the CRC. The empty attribute takes no columns, which
    // leaves four blanks before the method.
    shortInLong.SetLongNameFlag(true);
    EXPECT_STREQ(shortInLong.FormatEntryLine(buffer),
                 "a             .c            1         1  2024-05-06  12:34:58    -lh0-");

    ArchiveEntry zip(Member("dir/index.html", 10, 5, "", "deflate", 0x1234ABCD), 0, kFormatZip);
    EXPECT_STREQ(zip.FormatEntryLine(buffer),
                 "index   .htm         10         5  2024-05-06  12:34:58  deflate  1234ABCD");

    ArchiveEntry arj(Member("A.TXT", 10, 5, "-A--W", "M1", 0xCAFE), 0, kFormatArj);
    EXPECT_STREQ(arj.FormatEntryLine(buffer),
                 "A       .TXT         10         5 2024-05-06 12:34:58 0000CAFE -a--wM1     ");

    // A format number without a layout must leave the buffer as it was, so known text is put there
    // first.
    std::strcpy(buffer, "unchanged");
    ArchiveEntry other(Member("x"), 0, 7);
    EXPECT_STREQ(other.FormatEntryLine(buffer), "unchanged");
}

TEST(ArchiveEntryLines, TwoColumnLineAndFieldEdges) {
    char buffer[ArchiveEntry::kLineBufferSize];
    ArchiveEntry e(Member("README"), 0, kFormatLzh);
    // The 36 columns are 12 for the name, 9 for the size, 9 for a blank and the date with a
    // two-digit year, and 6 for a blank and the time without seconds.
    EXPECT_STREQ(e.FormatEntryLineShort(buffer), "README           1234 24-05-06 12:34");
    EXPECT_EQ(std::string(buffer).size(), 36u);

    // Sizes of 2 GiB and more are sizes, not negative numbers (a ten-digit compressed size keeps a
    // blank before it); month 0 shows as 00; seconds field 29 is second 58.
    ArchiveEntry big(Member("big.bin", 0x80000000u, 0xFFFFFFFFu, "-", "-lh5-", 0, DosDate(1999, 0, 31),
                            static_cast<uint16_t>((23 << 11) | (59 << 5) | 29)),
                     0, kFormatLzh);
    EXPECT_STREQ(big.FormatEntryLine(buffer),
                 "big     .bin 2147483648 4294967295  1999-00-31  23:59:58  -  -lh5-  0000");
    // A ten-digit size does not fit the usual field and widens the line to 38 columns instead of
    // losing digits or the blank before it.
    EXPECT_STREQ(big.FormatEntryLineShort(buffer), "big     .bin 2147483648 99-00-31 23:59");
    ArchiveEntry huge(Member("huge.bin", 0xFFFFFFFFu, 4000000u, "-", "-lh5-", 0, DosDate(2024, 5, 6), 0), 0,
                      kFormatZip);
    EXPECT_STREQ(huge.FormatEntryLine(buffer),
                 "huge    .bin 4294967295   4000000  2024-05-06  00:00:00  -lh5-    00000000");

    // Hours below ten keep their leading zero, as in the one-column time text.
    ArchiveEntry early(Member("a.txt", 1, 1, "", "", 0, DosDate(2024, 5, 6), DosTime(9, 5, 0)), 0, kFormatLzh);
    EXPECT_STREQ(early.FormatEntryLineShort(buffer), "a       .txt        1 24-05-06 09:05");
    EXPECT_EQ(early.TimeText(), "09:05:00");
}

// Changes the time zone of the whole process. tzset() makes the C library take up the new TZ
// value, and TearDown goes back to UTC so that a zone does not leak into later tests.
class LocalZone : public ::testing::Test {
protected:
    void Use(const char *tz) {
        setenv("TZ", tz, 1);
        tzset();
    }
    void TearDown() override { Use("UTC"); }
};

TEST_F(LocalZone, CalendarTimeIsLocalDosTimeInUtc) {
    Use("UTC");
    ArchiveEntry e(Member("a", 1, 1, "", "", 0, DosDate(1980, 1, 1), 0), 0, kFormatLzh);
    // 1980-01-01 is 3652 days after 1970-01-01, ten years with two leap days, and 3652 * 86400 =
    // 315532800.
    EXPECT_EQ(e.CalendarTime(), 315532800);
    Use("JST-9");
    // In POSIX notation "JST-9" lies nine hours east of Greenwich, so local midnight comes 32400
    // seconds earlier in UTC. The same entry gives the new value, so the zone is applied at the
    // call and not at construction.
    EXPECT_EQ(e.CalendarTime(), 315532800 - 9 * 3600);

    ArchiveEntry feb29(Member("a", 1, 1, "", "", 0, DosDate(2000, 2, 29), DosTime(10, 0, 0)), 0, kFormatLzh);
    ArchiveEntry mar1(Member("a", 1, 1, "", "", 0, DosDate(2000, 3, 1), DosTime(10, 0, 0)), 0, kFormatLzh);
    // 2000 is a leap year because it divides by 400, so February 29 and March 1 are one day apart.
    // The zone has no daylight saving that could change the length of the day.
    EXPECT_EQ(mar1.CalendarTime() - feb29.CalendarTime(), 86400);
    ArchiveEntry feb28(Member("a", 1, 1, "", "", 0, DosDate(2100, 2, 28), 0), 0, kFormatLzh);
    ArchiveEntry mar1c(Member("a", 1, 1, "", "", 0, DosDate(2100, 3, 1), 0), 0, kFormatLzh);
    EXPECT_EQ(mar1c.CalendarTime() - feb28.CalendarTime(), 86400);  // 2100 is no leap year
}

TEST_F(LocalZone, CalendarTimeRoundTripsThroughDaylightSaving) {
    Use("CET-1CEST,M3.5.0,M10.5.0/3");
    ArchiveEntry e(Member("a", 1, 1, "", "", 0, DosDate(2023, 7, 15), DosTime(13, 45, 30)), 0, kFormatLzh);
    // mktime() serves as the reference: years count from 1900 and months from 0, and tm_isdst = -1
    // lets it decide from the zone rules that July has summer time.
    struct tm tm {};
    tm.tm_year = 123;
    tm.tm_mon = 6;
    tm.tm_mday = 15;
    tm.tm_hour = 13;
    tm.tm_min = 45;
    tm.tm_sec = 30;
    tm.tm_isdst = -1;
    EXPECT_EQ(e.CalendarTime(), static_cast<int64_t>(mktime(&tm)));
    // Saved first, because SetDateTime() overwrites both fields.
    const uint16_t date = e.m_date, time = e.m_time;
    e.SetDateTime(e.CalendarTime());
    EXPECT_EQ(e.m_date, date);
    EXPECT_EQ(e.m_time, time);
    // 13:45:30 plus 3 seconds is 13:45:33, which is stored as 13:45:32.
    e.SetDateTime(e.CalendarTime() + 3);  // odd seconds round down to the 2-second grid
    EXPECT_EQ(e.m_time, DosTime(13, 45, 32));
}

TEST(ArchiveEntryAttributes, TextAndBits) {
    ArchiveEntry e(Member("a", 1, 1, "ASHR+x"), 0, kFormatLzh);
    // 0x27 is archive 0x20, system 0x04, hidden 0x02 and read-only 0x01. The "+x" after the four
    // letters adds no bit.
    EXPECT_EQ(e.AttributeBits(), 0x27);
    // Only the first four characters are rewritten; the tail "+x" stays. A clear read-only bit
    // shows as "w" and not as "-", as the 0x06 case below shows.
    e.SetAttributeBits(0x21);
    EXPECT_STREQ(e.m_attribute, "a--r+x");
    EXPECT_EQ(e.AttributeBits(), 0x21);
    e.SetAttributeBits(0x06);
    EXPECT_STREQ(e.m_attribute, "-shw+x");
    ArchiveEntry none(Member("b", 1, 1, ""), 0, kFormatLzh);
    EXPECT_EQ(none.AttributeBits(), 0);
    // An empty text grows to the four standard characters.
    none.SetAttributeBits(0x20);
    EXPECT_STREQ(none.m_attribute, "a--w");
    EXPECT_TRUE(none.ToggleTag());
    EXPECT_FALSE(none.ToggleTag());
}

}  // namespace
