// The ZIP library's text listing read into member records.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "archive/ArchiverLibrary.h"
#include "platform/Cp932.h"
#include "platform/MessageBox.h"

namespace {

// name, one blank, then the 65 fixed columns (CR included).
std::string Row(const std::string &name, unsigned long size, unsigned long packed, const char *date, const char *time,
                const char *attr, const char *method, unsigned long crc) {
    char columns[128];
    // The widths add up to 64 columns and the CR makes 65. A value too wide for its field would
    // shift the columns after it, which the length check below catches. The percent sign in "50%"
    // is an argument, not part of the format, so it prints as it is.
    std::snprintf(columns, sizeof columns, "%9lu%10lu %3s %8s  %8s %4s %7s %08lX\r", size, packed, "50%", date, time,
                  attr, method, crc);
    EXPECT_EQ(std::string(columns).size(), 65u);
    return name + " " + columns + "\n";
}

// The same line opens and closes the member rows. Text before the first one is skipped.
const char *kHyphens = "-------------- ------------------------------------------------------------\r\n";

struct Listed {
    std::string name;
    uint32_t size, packed, crc;
    uint16_t date, time;
    std::string attribute, method;
};

// Collects members until a call returns nonzero, so the normal end and a malformed line look alike
// here. The one MemberInfo is filled again by each call, which is why its fields are copied out.
std::vector<Listed> ListAll(ZipLibrary &zip) {
    std::vector<Listed> out;
    MemberInfo info{};
    for (int r = zip.ParseListing(&info); r == 0; r = zip.FindNext(&info))
        out.push_back({info.file_name, info.original_size, info.compressed_size, info.crc, info.date, info.time,
                       info.attribute, info.mode});
    return out;
}

TEST(ZipListing, ReadsMembersSkipsFoldersAndEndsAtClosingLine) {
    std::string text = "Archive: C:\\a.zip\r\n  Length    Packed Ratio ...\r\n";
    text += kHyphens;
    text += Row("docs/", 0, 0, "95-12-31", "23:59:59", "----", "Stored", 0);
    // The name holds a blank, so it cannot be taken to end at the first one; the fixed width of
    // the columns after it tells where it stops.
    text += Row("docs/read me.txt", 1234, 567, "24-05-06", "12:34:58", "--a-", "Deflate", 0x1234ABCD);
    // The blanks at the end of this name are expected to be dropped.
    text += Row("trailing   ", 1, 1, "95-12-31", "23:59:59", "----", "Stored", 0xFF);
    text += Row("\x95\x5c", 2, 2, "80-01-01", "00:00:00", "----", "Stored", 1);  // trail byte 0x5C, not a folder
    text += kHyphens;
    text += "     1236       570  54%                            3 files\r\n";
    ZipLibrary zip;
    ASSERT_TRUE(zip.SetListingForTest(text, 32768));
    const std::vector<Listed> got = ListAll(zip);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].name, "docs/read me.txt");
    EXPECT_EQ(got[0].size, 1234u);
    EXPECT_EQ(got[0].packed, 567u);
    EXPECT_EQ(got[0].crc, 0x1234ABCDu);
    // DOS date: years since 1980 from bit 9, month from bit 5, then the day. The two-digit year 24
    // means 2024, so the year field is 44, while 95 below means 1995 and gives 15.
    EXPECT_EQ(got[0].date, ((2024 - 1980) << 9) | (5 << 5) | 6);
    // DOS time counts seconds in steps of two, so 58 is stored as 29.
    EXPECT_EQ(got[0].time, (12 << 11) | (34 << 5) | 29);
    EXPECT_EQ(got[0].attribute, "--a-");
    EXPECT_EQ(got[0].method, "Deflate");
    EXPECT_EQ(got[1].name, "trailing");
    EXPECT_EQ(got[1].date, ((1995 - 1980) << 9) | (12 << 5) | 31);
    EXPECT_EQ(got[2].name, "\x95\x5c");
    EXPECT_EQ(got[2].date, (1 << 5) | 1);
}

TEST(ZipListing, ShortOrMalformedLineEndsTheListing) {
    // Cutting "x " leaves a line with all its columns but no name. It ends the listing, so the
    // valid row b after it must not appear.
    const std::string columnsOnly = Row("x", 1, 1, "95-01-01", "00:00:00", "----", "Stored", 1).substr(2);
    ASSERT_EQ(columnsOnly.size(), 66u);  // 65 columns and the line feed
    std::string text = std::string(kHyphens) + Row("a", 1, 1, "95-01-01", "00:00:00", "----", "Stored", 1) +
                       columnsOnly + Row("b", 1, 1, "95-01-01", "00:00:00", "----", "Stored", 1);
    ZipLibrary zip;
    ASSERT_TRUE(zip.SetListingForTest(text, 4096));
    EXPECT_EQ(ListAll(zip).size(), 1u);

    // This line has the right length, 64 letters and the CR making 65 columns, but its fields
    // cannot be read. Again the valid row after it is not reached.
    std::string garbled = std::string(kHyphens) + "name " + std::string(64, 'x') + "\r\n" +
                          Row("b", 1, 1, "95-01-01", "00:00:00", "----", "Stored", 1);
    ASSERT_TRUE(zip.SetListingForTest(garbled, 4096));
    EXPECT_EQ(ListAll(zip).size(), 0u);

    // Without a hyphen line no member rows ever start, and the first call already returns -1.
    ASSERT_TRUE(zip.SetListingForTest("no members here\r\n", 1024));
    MemberInfo info{};
    EXPECT_EQ(zip.ParseListing(&info), -1);
}

TEST(ZipListing, ListingThatFillsTheBufferIsRefused) {
    // Stands ready before the listing is set, since the refusal shows its message box during that
    // call.
    platform::ScriptedAnswerer answers;
    std::string text = kHyphens;
    while (text.size() < 1024) text += Row("f", 1, 1, "95-01-01", "00:00:00", "----", "Stored", 1);
    ZipLibrary zip;
    EXPECT_FALSE(zip.SetListingForTest(text, 1024));
    MemberInfo info{};
    EXPECT_EQ(zip.ParseListing(&info), -1);
    ASSERT_EQ(answers.m_shown.size(), 1u);
    EXPECT_EQ(answers.m_shown[0].text, platform::Sjis("書庫内のデータが大きすぎて扱えません。"));
    EXPECT_EQ(answers.m_shown[0].flags & platform::MB_ICONMASK, platform::MB_ICONEXCLAMATION);
    EXPECT_TRUE(zip.ListingFailureReported());  // the catalogue adds no message of its own
}

TEST(ZipListing, OverlongNameIsCutToTheRecord) {
    // The name is longer than the record's 512 bytes. The member is still listed, with its columns
    // read from behind the full 700 bytes.
    const std::string longName(700, 'n');
    const std::string text = std::string(kHyphens) + Row(longName, 1, 1, "95-01-01", "00:00:00", "----", "Stored", 1);
    ZipLibrary zip;
    ASSERT_TRUE(zip.SetListingForTest(text, 4096));
    const std::vector<Listed> got = ListAll(zip);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].name, std::string(512, 'n'));
}

}  // namespace
