// Exports of UNZIP32.so and its "-l" listing read by a parser that works like the program's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "ZipListing.h"
#include "ZipTestKit.h"
#include "common/MemberPath.h"
#include "platform/Cp932.h"

using namespace testkit;
using namespace ziptest;

namespace {

// One member line as the parser understood it. The numbers are unsigned long to fit %lu and %lX in
// sscanf; date and time are already packed as DOS words and compare directly with DosDate.
struct Listed {
    std::string name, attribute, method;
    unsigned long size = 0, packed = 0, crc = 0;
    uint16_t date = 0, time = 0;
};

// The program's reading of a "-l" listing in a zero-filled buffer of listSize bytes: the line
// of 14 hyphens, then member lines until one is shorter than 66 bytes or does not scan; two-digit
// years 80..99 are 19yy, 00..79 are 20yy.  tooLarge: no NUL inside the buffer.
std::vector<Listed> ParseLikeProgram(std::vector<char> &buf, uint32_t listSize, bool &tooLarge) {
    std::vector<Listed> out;
    tooLarge = false;
    char *start = nullptr;
    // The search ends at the first NUL, and i + 14 <= listSize keeps memcmp inside the stated
    // size.
    for (uint32_t i = 0; i + 14 <= listSize && buf[i]; ++i)
        if (std::memcmp(&buf[i], "--------------", 14) == 0) {
            start = &buf[i];
            break;
        }
    if (!start) return out;
    std::vector<char *> lines;
    char *line = start;
    bool nul = false;
    // Lines are cut in place, so buf is changed and cannot be parsed a second time. Empty lines
    // are left out, but the piece in front of the NUL is added even when empty, and the loop over
    // the lines counts on that last entry.
    for (char *p = start; p < buf.data() + listSize; ++p) {
        if (*p == '\n') {
            *p = '\0';
            if (*line) lines.push_back(line);
            line = p + 1;
        } else if (*p == '\0') {
            lines.push_back(line);
            nul = true;
            break;
        }
    }
    if (!nul) {
        tooLarge = true;
        return out;
    }
    // lines[0] is the hyphen line and the last entry is what followed the final newline, so both
    // are left out.
    for (std::size_t index = 1; index + 1 < lines.size(); ++index) {
        char *l = lines[index];
        std::size_t len = std::strlen(l);
        if (len < 66) break;
        // The columns fill the last 65 characters and the name takes whatever is before them, so
        // the position is counted from the end. The loop below turns the blanks in between into
        // NULs, which ends the name; without at least one blank it would run on into the columns.
        // A name such as "blank end " loses its own blank the same way.
        char *cols = l + len - 65;
        for (long k = long(len) - 66; k >= 0 && l[k] == ' '; --k) l[k] = '\0';
        std::size_t nameLen = std::strlen(l);
        // A folder line is passed over, while a line that is too short or does not scan ends the
        // list.
        if (nameLen && (l[nameLen - 1] == '\\' || l[nameLen - 1] == '/')) continue;
        Listed m;
        m.name = l;
        char ratio[16], date[16], time[16], attr[16], method[16];
        if (std::sscanf(cols, "%9lu%10lu%8s%8s  %8s %4s %7s %08lX", &m.size, &m.packed, ratio, date, time, attr, method,
                        &m.crc) != 8)
            break;
        auto two = [](const char *s) { return (s[0] - '0') * 10 + (s[1] - '0'); };
        int yy = two(date);
        // Year, month and day start at 0, 3 and 6. Year 24 gives 24 + 20 = 44 and year 99 gives 99
        // - 80 = 19, both counted from 1980.
        m.date = uint16_t(((yy >= 80 ? yy - 80 : yy + 20) << 9) | (two(date + 3) << 5) | two(date + 6));
        m.time = uint16_t((two(time) << 11) | (two(time + 3) << 5) | (two(time + 6) / 2));
        m.attribute = attr;
        m.method = method;
        out.push_back(m);
    }
    return out;
}

// Holds for 1980 to 2107, as the year has 7 bits. DosDate(1999, 12, 31) is 9728 + 384 + 31 =
// 10143.
uint16_t DosDate(int y, int m, int d) { return uint16_t(((y - 1980) << 9) | (m << 5) | d); }

// Reduces the peer's method text to the listing's short name by looking at how it starts.
// Deflate64 has to be tested before Deflate, which would match it as well. Other texts are
// returned unchanged.
std::string PeerMethod(const std::string &m) {
    if (m.rfind("Store", 0) == 0) return "Stored";
    if (m.rfind("Deflate64", 0) == 0) return "Defl64";
    if (m.rfind("Deflate", 0) == 0) return "Deflate";
    if (m.rfind("BZip2", 0) == 0) return "BZip2";
    return m;
}

}  // namespace

// Calls the library as a client does, by looking up its exported functions by name: version,
// archive check, command entry and member search.
TEST(Unzip32Exports, AllNamesResolveAndCheckArchive) {
    Library lib("UNZIP32.so");
    ASSERT_TRUE(lib.Loaded()) << dlerror();
    for (const std::string &name : ExportNames("UNZIP")) EXPECT_NE(lib.Get<void *>(name), nullptr) << name;
    EXPECT_EQ(lib.Get<TansuGetVersionFn>("UNZIPGetVersion")(), 101);
    EXPECT_EQ(lib.Get<TansuGetRunningFn>("UNZIPGetRunning")(), 0);

    auto check = lib.Get<TansuCheckArchiveFn>("UNZIPCheckArchive");
    TempDir tmp;
    std::string zip = ReadBytes(Fixture("mixed.zip"));
    // 5002 bytes stand in front, so the offsets stored in the archive are 5002 too small for this
    // file and the reader has to find the shift itself.
    WriteBytes(tmp.Path() + "/stub.exe", "MZ" + std::string(5000, '\x90') + zip);  // offsets not adjusted
    // The end record sits at the tail, so the first half of the file has none and must not count
    // as an archive.
    WriteBytes(tmp.Path() + "/cut.zip", zip.substr(0, zip.size() / 2));
    WriteBytes(tmp.Path() + "/text.txt", "not an archive\n");
    std::string adjusted = tmp.Path() + "/adjusted.exe";
    WriteBytes(adjusted, "MZ" + std::string(3000, 'x') + zip);
    // -A rewrites the offsets to count from the start of the file, so this one needs no shift.
    Shell("zip -q -A " + Quote(adjusted));
    EXPECT_EQ(check(Dos(Fixture("mixed.zip")).c_str(), 0), 1);
    EXPECT_EQ(check(Dos(tmp.Path() + "/stub.exe").c_str(), 0), 1);
    EXPECT_EQ(check(Dos(adjusted).c_str(), 0), 1);
    EXPECT_EQ(check(Dos(tmp.Path() + "/cut.zip").c_str(), 0), 0);
    EXPECT_EQ(check(Dos(tmp.Path() + "/text.txt").c_str(), 0), 0);
    EXPECT_EQ(check(Dos(std::string(TANSU_FIXTURE_DIR) + "/unarj32/m1.arj").c_str(), 0), 0);
    EXPECT_EQ(check("Z:\\no\\such.zip", 0), 0);

    // Both self-extracting forms list and test like the plain archive.
    auto entry = lib.Get<TansuCommandFn>("UNZIP");
    std::vector<char> buf(32768);
    for (const std::string &exe : {tmp.Path() + "/stub.exe", adjusted}) {
        EXPECT_EQ(entry(nullptr, ("-t \"" + Dos(exe) + "\"").c_str(), buf.data(), uint32_t(buf.size())), 0)
            << buf.data();
    }

    // Find-first/find-next fill MemberInfo.
    auto open = lib.Get<TansuOpenArchiveFn>("UNZIPOpenArchive");
    auto first = lib.Get<TansuFindFirstFn>("UNZIPFindFirst");
    auto next = lib.Get<TansuFindNextFn>("UNZIPFindNext");
    auto close = lib.Get<TansuCloseArchiveFn>("UNZIPCloseArchive");
    TansuArchive arc = open(nullptr, Dos(Fixture("mixed.zip")).c_str(), 0);
    ASSERT_NE(arc, nullptr);
    MemberInfo info;
    std::vector<std::string> names;
    for (int r = first(arc, "*.*", &info); r == 0; r = next(arc, &info)) {
        names.push_back(info.file_name);
        if (names.back() == "docs/seq.txt") {
            // The unary plus passes gtest a plain value in place of a reference to the field.
            EXPECT_EQ(+info.original_size, 13893u);
            EXPECT_EQ(std::string(info.mode), "Deflate");
            EXPECT_EQ(+info.date, DosDate(1999, 12, 31));
        }
    }
    // Ten names, where the listing parser returns seven: folders such as "docs/" are found here
    // and skipped there.
    EXPECT_EQ(names.size(), 10u);
    // The same handle can be searched again from the start. The backslash in the pattern matches
    // the slash in the stored names, and the folder entry itself comes first.
    EXPECT_EQ(first(arc, "docs\\*.*", &info), 0);
    EXPECT_EQ(std::string(info.file_name), "docs/");
    close(arc);
    EXPECT_EQ(open(nullptr, "Z:\\no\\such.zip", 0), nullptr);
}

// The peer tool's listing serves as the reference: both lists must have the same members in the
// same order, with equal sizes, CRCs, methods and times.
TEST(Unzip32Listing, ProgramParserReadsEveryMemberLikeThePeer) {
    Library lib("UNZIP32.so");
    ASSERT_TRUE(lib.Loaded());
    auto entry = lib.Get<TansuCommandFn>("UNZIP");
    for (const char *name :
         {"mixed.zip", "zip64.zip", "bzip2.zip", "deflate64.zip", "stream.zip", "stream64.zip", "utf8.zip"}) {
        SCOPED_TRACE(name);
        std::vector<char> buf(32768, '\0');
        // The program passes the archive path without quotes.
        ASSERT_EQ(entry(nullptr, ("-l " + Dos(Fixture(name))).c_str(), buf.data(), uint32_t(buf.size())), 0);
        bool tooLarge;
        std::vector<Listed> listed = ParseLikeProgram(buf, uint32_t(buf.size()), tooLarge);
        EXPECT_FALSE(tooLarge);
        std::vector<PeerMember> peer;
        // Folders are left out because the parser skips their lines too; otherwise the indexes
        // would not match.
        for (auto &m : PeerList(Fixture(name)))
            if (!m.folder) peer.push_back(m);
        ASSERT_EQ(listed.size(), peer.size());
        for (std::size_t i = 0; i < peer.size(); ++i) {
            bool lossy;
            // The peer gives UTF-8 and the listing is CP932, so the expected name takes the same
            // conversion, with characters that have no CP932 form replaced.
            std::string expected = archivers::NameFromUtf8(peer[i].path, lossy);
            while (!expected.empty() && expected.back() == ' ')
                expected.pop_back();  // the program drops trailing blanks
            EXPECT_EQ(listed[i].name, expected);
            EXPECT_EQ(listed[i].size, peer[i].size) << peer[i].path;
            EXPECT_EQ(listed[i].packed, peer[i].packed) << peer[i].path;
            EXPECT_EQ(listed[i].crc, std::stoul(peer[i].crc.empty() ? "0" : peer[i].crc, nullptr, 16)) << peer[i].path;
            EXPECT_EQ(listed[i].method, PeerMethod(peer[i].method)) << peer[i].path;
            const std::string &mod = peer[i].modified;  // yyyy-mm-dd hh:mm:ss
            uint16_t date =
                DosDate(std::stoi(mod.substr(0, 4)), std::stoi(mod.substr(5, 2)), std::stoi(mod.substr(8, 2)));
            // Halving rounds down, while a stamp may have been rounded up: 57 seconds give 28
            // here, but a stamp of 58 seconds holds 29. That is why one step more is accepted
            // below.
            uint16_t time = uint16_t((std::stoi(mod.substr(11, 2)) << 11) | (std::stoi(mod.substr(14, 2)) << 5) |
                                     (std::stoi(mod.substr(17, 2)) / 2));
            EXPECT_EQ(listed[i].date, date) << peer[i].path << " " << mod;
            // The peer may show a precise time from an extra field; the DOS stamp has 2-second steps.
            EXPECT_TRUE(listed[i].time == time || listed[i].time == time + 1) << peer[i].path << " " << mod;
        }
    }
}

TEST(Unzip32Listing, NamesWithBlanksFoldersAndYears) {
    std::vector<char> buf(32768, '\0');
    Library lib("UNZIP32.so");
    auto entry = lib.Get<TansuCommandFn>("UNZIP");
    ASSERT_EQ(entry(nullptr, ("-l " + Dos(Fixture("mixed.zip"))).c_str(), buf.data(), uint32_t(buf.size())), 0);
    bool tooLarge;
    auto listed = ParseLikeProgram(buf, uint32_t(buf.size()), tooLarge);
    std::vector<std::string> names;
    for (auto &m : listed) names.push_back(m.name);
    // The blank inside "trail .txt" survives, the one at the end of "blank end " does not, and no
    // folder appears.
    EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "docs/seq.txt", "docs/deep/bin.dat", "with space/trail .txt",
                                               platform::Sjis("日本語.txt"), "empty", "blank end"}));
    EXPECT_EQ(listed[0].date, DosDate(2024, 5, 6));
    EXPECT_EQ(listed[0].time, (12 << 11) | (34 << 5) | 28);
    EXPECT_EQ(listed[0].attribute, "---w");

    // Years 1980..2079 survive the two-digit year column.
    for (int year : {1980, 1999, 2000, 2024, 2079}) {
        uint16_t d = DosDate(year, 12, 31);
        std::string text = unzip32::ListingDate(d);
        ASSERT_EQ(text.size(), 8u);
        int yy = std::stoi(text.substr(0, 2));
        EXPECT_EQ(uint16_t(((yy >= 80 ? yy - 80 : yy + 20) << 9) | (12 << 5) | 31), d) << year << " " << text;
    }
}

TEST(Unzip32Listing, TooLargeForTheBufferIsNoticedAndStaysInside) {
    // The 16 bytes behind the stated size hold a pattern that any write past the end would
    // disturb. The first 1024 are zero, as the program's buffer is.
    std::vector<char> buf(1024 + 16, '\x7E');
    std::fill(buf.begin(), buf.begin() + 1024, '\0');
    Library lib("UNZIP32.so");
    auto entry = lib.Get<TansuCommandFn>("UNZIP");
    TempDir tmp;
    // Enough members that the listing exceeds 1024 bytes.
    std::string dir = tmp.Sub("many");
    for (int i = 0; i < 40; ++i) WriteBytes(dir + "/file" + std::to_string(i) + ".txt", "x");
    Shell("cd " + Quote(dir) + " && zip -q -X ../many.zip *.txt");
    // The call succeeds although the text does not fit: 40 lines of at least 66 characters are
    // more than 2640. A buffer filled without a NUL is the one sign of the cut, and the parser
    // relies on it.
    EXPECT_EQ(entry(nullptr, ("-l " + Dos(tmp.Path() + "/many.zip")).c_str(), buf.data(), 1024), 0);
    for (std::size_t i = 1024; i < buf.size(); ++i) ASSERT_EQ(buf[i], '\x7E') << "written past the size";
    bool tooLarge;
    ParseLikeProgram(buf, 1024, tooLarge);
    EXPECT_TRUE(tooLarge);
    // The clipboard form passes one byte less than the buffer: the text is cut and terminated.
    std::vector<char> clip(1024, '\0');
    EXPECT_EQ(entry(nullptr, ("-l " + Dos(tmp.Path() + "/many.zip")).c_str(), clip.data(), 1023), 0);
    // The last byte lies outside the size passed, so it must keep the zero it was created with.
    EXPECT_EQ(clip[1023], '\0');

    // The shell front writes the text as it is made: a listing longer than any buffer comes out
    // whole, footer and archive line included, and through a pipe.
    std::vector<ZipMember> members;
    // Each name has 6 + 230 = 236 characters. With at least 65 characters of columns and a
    // newline, 60000 lines give over 18 million bytes, more than the 17 << 20 checked below. The
    // count also stays under 65535, the limit of the 16-bit entry fields.
    for (int i = 0; i < 60000; ++i) members.push_back({std::to_string(100000 + i) + std::string(230, 'n'), ""});
    WriteBytes(tmp.Path() + "/huge.zip", StoredZip(members));
    int status = 0;
    std::string text = Shell(Quote(std::string(TANSU_BIN_DIR) + "/unzip32") + " -l " + Quote(tmp.Path() + "/huge.zip") +
                                 " 2>/dev/null | cat",
                             &status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_GT(text.size(), 17u << 20);
    EXPECT_NE(text.find("159999" + std::string(230, 'n') + " "), std::string::npos);
    EXPECT_NE(text.find("\n60000 file(s), 0 bytes, 0 packed\n"), std::string::npos);
    const std::string last = "書庫: " + Dos(tmp.Path() + "/huge.zip") + "\n";
    // min keeps the start position from wrapping when the text is shorter than the expected line;
    // the comparison then simply fails.
    EXPECT_EQ(text.substr(text.size() - std::min(text.size(), last.size())), last);
}

TEST(Unzip32Listing, ArchivePathWithBlanksWithoutQuotesAndBadArchives) {
    TempDir tmp;
    std::string spaced = tmp.Path() + "/my archive.zip";
    WriteBytes(spaced, ReadBytes(Fixture("mixed.zip")));
    // The blank in "my archive.zip" must not split the path, although no quotes surround it.
    auto r = Zip("-l " + Dos(spaced));
    EXPECT_EQ(r.code, 0) << r.text;
    EXPECT_NE(r.text.find("docs/seq.txt"), std::string::npos);
    r = Zip("-l " + Dos(tmp.Path() + "/missing.zip"));
    EXPECT_EQ(r.code, archivers::kErrArcFileOpen);
    EXPECT_FALSE(r.text.empty());
    // The archive exists and is good, so the unknown command alone causes this error.
    r = Zip("-q " + Dos(spaced));
    EXPECT_EQ(r.code, archivers::kErrCommandName);
}
