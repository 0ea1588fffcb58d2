// Reading the central directory: records across the read window, records longer than it, damage.
#include <gtest/gtest.h>

#include "ZipArchive.h"
#include "ZipTestKit.h"
#include "platform/Cp932.h"

using namespace testkit;
using namespace ziptest;
using archivers::kOk;

namespace {

struct Record {
    std::string name, data, extra, comment;
};

// Appends the low n bytes of v, lowest first: 0x5821 with n = 2 gives 21 58. Higher bytes are
// dropped, so a value must fit its field.
void Le(std::string &s, uint64_t v, int n) {
    for (int i = 0; i < n; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
}

// A stored archive whose central records carry the given extra fields and comments.
std::string DirectoryZip(const std::vector<Record> &records) {
    std::string body, central;
    for (const Record &m : records) {
        uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef *>(m.data.data()), uInt(m.data.size())));
        // Taken before the local header is appended, so it is the place where this member's header
        // begins; the central record points back to it.
        uint32_t offset = uint32_t(body.size());
        body += "PK\x03\x04";
        Le(body, 20, 2), Le(body, 0, 2), Le(body, 0, 2), Le(body, 0x6000, 2), Le(body, 0x5821, 2);
        Le(body, crc, 4), Le(body, m.data.size(), 4), Le(body, m.data.size(), 4);
        // The local header gives an extra length of 0: extra fields and comments stand in the
        // central record alone, so a reader can get them only from there.
        Le(body, m.name.size(), 2), Le(body, 0, 2);
        body += m.name + m.data;
        central += "PK\x01\x02";
        Le(central, 0x031E, 2), Le(central, 20, 2), Le(central, 0, 2), Le(central, 0, 2);
        Le(central, 0x6000, 2), Le(central, 0x5821, 2), Le(central, crc, 4);
        Le(central, m.data.size(), 4), Le(central, m.data.size(), 4);
        Le(central, m.name.size(), 2), Le(central, m.extra.size(), 2), Le(central, m.comment.size(), 2);
        // The 1 is the internal attributes, which the update test reads back. The file mode goes
        // in the upper half of the external attributes, and the offset lands at byte 42 of the
        // record.
        Le(central, 0, 2), Le(central, 1, 2), Le(central, 0100644u << 16, 4), Le(central, offset, 4);
        central += m.name + m.extra + m.comment;
    }
    std::string end = "PK\x05\x06";
    // This end record is 22 bytes long with no comment, and its second count lies at byte 10. The
    // counts have 16 bits, which limits how many records can be passed in.
    Le(end, 0, 2), Le(end, 0, 2), Le(end, records.size(), 2), Le(end, records.size(), 2);
    Le(end, central.size(), 4), Le(end, body.size(), 4), Le(end, 0, 2);
    return body + central + end;
}

// An extra field is its id, the length of its data and the data: five bytes of data make a field
// of nine.
std::string Field(uint16_t id, const std::string &data) {
    std::string f;
    Le(f, id, 2), Le(f, data.size(), 2);
    return f + data;
}

}  // namespace

TEST(Unzip32Directory, RecordsAcrossAndLongerThanTheWindowAndDamage) {
    // Names of every length up to 200 put record boundaries at every offset of the window; one
    // record in the middle (comment and extra field near their limits) is longer than the window.
    std::vector<Record> records;
    // The conditions overlap, so records also carry mixed features; record 0 meets the four modulo
    // ones at once. Record 800 meets none of them and, with its 5-byte name, takes 46 + 5 + 65004
    // + 65535 = 130590 bytes in the directory.
    for (int i = 0; i < 1500; ++i) {
        Record m{"d/" + std::string(std::size_t(i % 200), 'n') + std::to_string(i), "x" + std::to_string(i), "", ""};
        // The byte 1 says that a modification time follows; 10 20 30 40, lowest byte first, is the
        // 0x40302010 expected of Mtime() below.
        if (i % 3 == 0) m.extra = Field(0x5455, std::string("\x01", 1) + std::string("\x10\x20\x30\x40", 4));
        if (i % 7 == 0) m.comment = "c" + std::to_string(i);
        if (i % 11 == 0) m.name.insert(2, "\x01");  // shown with '_': the stored name is kept apart
        // The trailing slash makes the record a folder, and its data is emptied to match the size
        // of 0 checked later.
        if (i % 13 == 0) m.name += "/", m.data.clear();
        if (i == 800) {
            m.extra = Field(0xCAFE, std::string(65000, 'e'));
            m.comment = std::string(65535, 'k');
        }
        records.push_back(m);
    }
    const std::string zip = DirectoryZip(records);
    TempDir tmp;
    const std::string path = tmp.Path() + "/dir.zip";
    WriteBytes(path, zip);
    unzip32::ZipArchive arc;
    ASSERT_EQ(arc.Open(Dos(path)), kOk);
    ASSERT_EQ(arc.Entries().size(), records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        const unzip32::ZipEntry &e = arc.Entries()[i];
        SCOPED_TRACE(i);
        std::string shown = records[i].name;
        if (i % 11 == 0) shown[2] = '_';
        EXPECT_EQ(e.Name(), shown);
        EXPECT_EQ(e.IsFolder(), i % 13 == 0);
        unzip32::ZipRecord record;  // read back from the directory
        ASSERT_EQ(arc.ReadRecord(e, record), kOk);
        EXPECT_EQ(record.storedName, records[i].name);
        EXPECT_EQ(record.extra, records[i].extra);
        EXPECT_EQ(record.comment, records[i].comment);
        // All the records hold a DOS date and time, but without the timestamp field Mtime() is
        // expected to be empty.
        EXPECT_EQ(e.Mtime(), i % 3 == 0 ? std::optional<int64_t>(0x40302010) : std::nullopt);
        EXPECT_EQ(e.size, records[i].data.size());
    }
    EXPECT_EQ(Zip("-t \"" + Dos(path) + "\"").code, kOk);

    // Each damage is refused as a broken header, wherever in the directory it lies.
    const std::size_t centralStart = zip.find("PK\x01\x02");
    // Finds record n by hopping from signature to signature, stepping over the 46 fixed bytes each
    // time. This works because no name, extra field, comment or member data here contains the
    // signature.
    auto recordAt = [&](std::size_t n) {
        std::size_t p = centralStart;
        for (std::size_t i = 0; i < n; ++i) p = zip.find("PK\x01\x02", p + 46);
        return p;
    };
    const std::size_t late = recordAt(1400), longOne = recordAt(800);
    // The place of the low byte of a 16-bit field, and what is added to that field.
    struct Damage {
        const char *what;
        std::size_t at;
        int delta;
    };
    // Byte 10 of the end record is the total count, 1500 made 1501. In a central record, byte 28
    // is the name length and byte 32 the comment length. The last name has 105 bytes, so 305
    // reaches beyond the directory's end.
    const Damage damages[] = {
        {"one record more counted than stored", zip.size() - 22 + 10, 1},
        {"signature of a record past the first window", late, 1},
        {"comment of the long record longer than stored", longOne + 32, 1},
        {"name of the last record running past the directory", recordAt(1499) + 28, 200},
    };
    for (const Damage &d : damages) {
        SCOPED_TRACE(d.what);
        // Starts from the intact archive each time, so one damage does not add to another.
        std::string bad = zip;
        // The two bytes are joined before adding so that a carry reaches the high one; the result
        // is kept to 16 bits.
        uint16_t v = uint16_t(uint8_t(bad[d.at]) | (uint8_t(bad[d.at + 1]) << 8)) + uint16_t(d.delta);
        bad[d.at] = char(v & 0xFF), bad[d.at + 1] = char(v >> 8);
        WriteBytes(path, bad);
        EXPECT_EQ(arc.Open(Dos(path)), archivers::kErrHeaderBroken);
    }
}

// Members copied by the update batch keep their central records byte for byte (stored name, extra
// fields, comment and the fields kept only in the directory), apart from the moved offset.
TEST(Unzip32Directory, UpdateCopiesStoredNamesExtraFieldsAndComments) {
    // The first two records must survive the update and the third is replaced. The explicit length
    // of 11 keeps the zero bytes in the first extra field, where the literal would otherwise end
    // early.
    const std::vector<Record> records = {
        {"kept\x01name.txt", "kept", Field(0x7875, std::string("\x01\x04\xe8\x03\0\0\x04\xe8\x03\0\0", 11)), "note"},
        {"\xe6\x97\xa5\xe6\x9c\xac.txt", "utf8", Field(0xCAFE, "abc"), ""},
        {"a.txt", "old", "", "replaced"},
    };
    TempDir tmp;
    const std::string path = tmp.Path() + "/u.zip", work = tmp.Sub("work"), resp = tmp.Path() + "/TNS1.TMP";
    const std::string before = DirectoryZip(records);
    WriteBytes(path, before);
    WriteBytes(work + "/a.txt", "new\n");
    // Only a.txt is listed, which leaves the other two members to be copied from the old archive.
    WriteBytes(resp, "\"a.txt\"\r\n");
    const std::string w = Dos(work);
    // The batch has three lines: the drive, the change to the work folder, where a.txt is found by
    // its bare name, and the pkzip command.
    auto r = Zip(w.substr(0, 2) + "\ncd " + w + "\npkzip -u -P " + Dos(path) + " @" + Dos(resp));
    ASSERT_EQ(r.code, kOk) << r.text;
    unzip32::ZipArchive arc;
    ASSERT_EQ(arc.Open(Dos(path)), kOk);
    ASSERT_EQ(arc.Entries().size(), 3u);
    const std::string after = ReadBytes(path);
    auto centralRecord = [](const std::string &zip, std::size_t n) {
        std::size_t p = zip.find("PK\x01\x02");
        for (std::size_t i = 0; i < n; ++i) p = zip.find("PK\x01\x02", p + 46);
        auto le16 = [&](std::size_t at) { return std::size_t(uint8_t(zip[at]) | (uint8_t(zip[at + 1]) << 8)); };
        // The whole record is 46 fixed bytes plus the name, extra field and comment, whose lengths
        // stand at 28, 30 and 32.
        std::string r = zip.substr(p, 46 + le16(p + 28) + le16(p + 30) + le16(p + 32));
        return r.replace(42, 4, "");  // the local header's offset moves
    };
    // The third record is left out, since its size and CRC change with the new data.
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(centralRecord(after, i), centralRecord(before, i));
        unzip32::ZipRecord record;
        ASSERT_EQ(arc.ReadRecord(arc.Entries()[i], record), kOk);
        EXPECT_EQ(record.storedName, records[i].name);
        EXPECT_EQ(record.extra, records[i].extra);
        EXPECT_EQ(record.comment, records[i].comment);
        EXPECT_EQ(record.internalAttributes, 1);
    }
    EXPECT_EQ(arc.Entries()[0].Name(), "kept_name.txt");
    // The stored name is UTF-8 though the header's flags are 0; it is still expected to be shown
    // in CP932.
    EXPECT_EQ(arc.Entries()[1].Name(), platform::Sjis("日本.txt"));
    EXPECT_EQ(arc.Entries()[2].Name(), "a.txt");
    // A separate unzip program reads the new contents, so the check does not rest on the library's
    // own reader.
    EXPECT_EQ(Shell("unzip -p " + Quote(path) + " a.txt"), "new\n");
}
