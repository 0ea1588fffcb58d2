#include <gtest/gtest.h>

#include <cstring>

#include "LzhTestSupport.h"
#include "lzh/LzhArchive.h"
#include "lzh/LzhTime.h"

using namespace lzhtest;

namespace {

struct Walk {
    std::vector<LzhHeader> headers;
    int error = -1;
    uint64_t firstHeader = 0;
};

Walk WalkArchive(const std::string &nativePath) {
    Walk w;
    LzhArchive a;
    if (!a.Open(Dos(nativePath), false)) return w;
    w.firstHeader = a.m_firstHeader;
    while (a.ReadHeader(w.error, false)) w.headers.push_back(a.m_header);
    return w;
}

std::vector<std::string> Names(const Walk &w) {
    std::vector<std::string> names;
    for (const auto &h : w.headers) names.push_back(h.m_name);
    return names;
}

// Level-0 header with a name (and CRC field unless crc is false), followed by data.
Bytes Level0(const std::string &name, const Bytes &data, bool crc = true) {
    Bytes h(22, 0);
    std::memcpy(&h[2], "-lh0-", 5);
    for (int i = 0; i < 4; ++i) {
        h[7 + i] = static_cast<uint8_t>(data.size() >> (8 * i));
        h[11 + i] = static_cast<uint8_t>(data.size() >> (8 * i));
    }
    h[15] = 0x00;
    h[16] = 0x60;
    h[17] = 0x21;
    h[18] = 0x52;  // 2021-01-01 12:00:00
    h[19] = 0x20;
    h[21] = static_cast<uint8_t>(name.size());
    h.insert(h.end(), name.begin(), name.end());
    if (crc) {
        const uint16_t c = Crc16(data.data(), data.size());
        h.push_back(static_cast<uint8_t>(c));
        h.push_back(static_cast<uint8_t>(c >> 8));
    }
    h[0] = static_cast<uint8_t>(h.size() - 2);
    unsigned sum = 0;
    for (std::size_t i = 2; i < h.size(); ++i) sum += h[i];
    h[1] = static_cast<uint8_t>(sum);
    h.insert(h.end(), data.begin(), data.end());
    return h;
}

}  // namespace

TEST(LzhWalker, ReadsEveryLevelOfPeerArchives) {
    const SampleTree &t = Samples();
    for (int level = 0; level <= 2; ++level) {
        SCOPED_TRACE(level);
        const Walk w = WalkArchive(PeerArchive(level, "o5"));
        EXPECT_EQ(w.error, 0);
        ASSERT_EQ(Names(w), PeerNames(level));
        for (const auto &h : w.headers) {
            EXPECT_EQ(h.m_level, level);
            EXPECT_EQ(h.m_unpackedSize, ReadFile(t.folder + "/" + h.m_name).size());
        }
        const LzhHeader &sub = w.headers[3];
        EXPECT_EQ(sub.FileName(), "small.txt");
        EXPECT_EQ(sub.Directory(), "dir/sub/");
    }
    // The peer stores long names in an extended header at level 1 (and not at all at level 0).
    const Walk w1 = WalkArchive(PeerArchive(1, "o5"));
    ASSERT_EQ(w1.headers.size(), 5u);
    EXPECT_EQ(w1.headers[4].m_name.size(), 114u);
}

TEST(LzhWalker, LevelOnePackedSizeExcludesExtendedHeaders) {
    const std::string path = PeerArchive(1, "o5");
    const Bytes raw = ReadFile(path);
    const Walk w = WalkArchive(path);
    ASSERT_GE(w.headers.size(), 4u);
    // Member 3 has a directory, so it carries extended headers.
    uint64_t at = 0;
    for (int i = 0; i < 3; ++i) at += w.headers[i].m_headerLength + w.headers[i].m_packedSize;
    const LzhHeader &h = w.headers[3];
    EXPECT_GT(h.m_headerLength, h.m_baseLength);
    EXPECT_EQ(Get32(raw, at + 7), h.m_packedSize + uint32_t(h.m_headerLength - h.m_baseLength));
}

TEST(LzhWalker, FindsFirstHeaderBehindStubWithStrayDashes) {
    const std::string folder = FreshFolder("stub");
    Bytes stub(5000, 0x90);
    const char stray[] = "MZ..-lh5-....-ab-.-lh0-";  // dash pairs four bytes apart that are no header
    std::memcpy(stub.data() + 100, stray, sizeof stray - 1);
    std::memcpy(stub.data() + 4000, "x-lh5-", 6);
    Bytes file = stub;
    const Bytes archive = ReadFile(PeerArchive(2, "o6"));
    file.insert(file.end(), archive.begin(), archive.end());
    WriteFile(folder + "/sfx.exe", file);
    const Walk w = WalkArchive(folder + "/sfx.exe");
    EXPECT_EQ(w.firstHeader, stub.size());
    EXPECT_EQ(Names(w), PeerNames(2));
    EXPECT_EQ(w.error, 0);
}

TEST(LzhWalker, EndOfArchiveRules) {
    const std::string folder = FreshFolder("ends");
    const Bytes one = Level0("a.txt", Bytes{'a', 'b'});
    struct Case {
        const char *what;
        Bytes file;
        std::size_t members;
        int error;
    };
    Bytes eofMark = one;
    eofMark.push_back(0x1A);
    eofMark.insert(eofMark.end(), 30, 'x');
    Bytes zeroByte = one;
    zeroByte.push_back(0);
    zeroByte.insert(zeroByte.end(), one.begin(), one.end());
    Bytes shortTail = one;
    shortTail.insert(shortTail.end(), 20, 'q');
    Bytes only1A(100, 0x1A);
    const Case cases[] = {
        {"text end-of-file mark", eofMark, 1, 0},
        {"zero byte ends the list", zeroByte, 1, 0},
        {"fewer than 21 bytes", shortTail, 1, 0},
        {"file of 0x1A only", only1A, 0, 0},
        {"empty file", Bytes{}, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(folder + "/a.lzh", c.file);
        const Walk w = WalkArchive(folder + "/a.lzh");
        EXPECT_EQ(w.headers.size(), c.members);
        EXPECT_EQ(w.error, c.error);
    }
}

TEST(LzhWalker, ReportsDamagedHeadersByCode) {
    const std::string folder = FreshFolder("damaged");
    const Bytes level0 = Level0("a.txt", Bytes{'a'});
    const Bytes level2 = ReadFile(PeerArchive(2, "z"));
    struct Case {
        const char *what;
        Bytes file;
        int error;
    };
    Bytes badSum = level0;
    badSum[1] ^= 1;
    Bytes badLevel = level0;
    badLevel[20] = 3;
    badLevel[1] = static_cast<uint8_t>(badLevel[1] + 3);
    Bytes badCrc = level2;
    badCrc[14] ^= 0x40;  // unpacked size
    Bytes noCrc = level2;
    {
        // Turn the 0x00 extended header of the first member into an unknown type 0x7E.
        const int T = Get16(noCrc, 0);
        int at = 26;
        unsigned size = Get16(noCrc, 24);
        while (size && noCrc[at] != 0x00) {
            at += size;
            size = Get16(noCrc, at - 2);
        }
        ASSERT_LT(at, T);
        noCrc[at] = 0x7E;
    }
    Bytes runsPast = level2;
    runsPast[24] = 0xF0;
    runsPast[25] = 0x7F;  // extended header past T
    Bytes truncated(level2.begin(), level2.begin() + 30);
    const Case cases[] = {
        {"checksum", badSum, 1},
        {"no header CRC", noCrc, 2},
        {"level 3", badLevel, 3},
        {"header CRC", badCrc, 4},
        {"extended header past the header", runsPast, 5},
        {"header cut short", truncated, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(folder + "/a.lzh", c.file);
        LzhArchive a;
        ASSERT_TRUE(a.Open(Dos(folder + "/a.lzh"), false));
        a.m_nextHeader = 0;
        int error = -1;
        EXPECT_FALSE(a.ReadHeader(error, false));
        EXPECT_EQ(error, c.error);
    }
}

TEST(LzhWalker, NormalisesNamesWithShiftJisAwareness) {
    // 0x95 0x5C is one double-byte character whose second byte looks like a backslash.
    const std::string folder = FreshFolder("names");
    const std::string name0 = "dir\\\x95\x5C.txt";
    const std::string name1 = "d\x81\xFF\\x\xFF"
                              "f";  // 0xFF after a lead byte stays
    Bytes file = Level0(name0, Bytes{'1'});
    const Bytes second = Level0(name1, Bytes{'2'});
    file.insert(file.end(), second.begin(), second.end());
    const Bytes noCrc = Level0("c.txt", Bytes{'3'}, false);
    file.insert(file.end(), noCrc.begin(), noCrc.end());
    const Bytes longName = Level0(std::string(110, 'L'), Bytes{'4'});  // H = 132
    file.insert(file.end(), longName.begin(), longName.end());
    WriteFile(folder + "/a.lzh", file);
    const Walk w = WalkArchive(folder + "/a.lzh");
    ASSERT_EQ(w.headers.size(), 4u);
    EXPECT_EQ(w.headers[0].m_name, "dir/\x95\x5C.txt");
    EXPECT_EQ(w.headers[0].FileName(), "\x95\x5C.txt");
    EXPECT_EQ(w.headers[1].m_name, "d\x81\xFF/x/f");
    EXPECT_EQ(w.headers[2].m_level, -1);
    EXPECT_EQ(w.headers[3].m_name, std::string(110, 'L'));
}

TEST(LzhWalker, LevelTwoDirectoryAndLevelZeroPathGiveTheSameName) {
    const Walk w0 = WalkArchive(PeerArchive(0, "z"));
    const Walk w2 = WalkArchive(PeerArchive(2, "z"));
    ASSERT_GE(w0.headers.size(), 4u);
    ASSERT_GE(w2.headers.size(), 4u);
    EXPECT_EQ(w0.headers[3].m_name, "dir/sub/small.txt");
    EXPECT_EQ(w2.headers[3].m_name, "dir/sub/small.txt");
    // Level 2 keeps seconds; level 0 the local MS-DOS stamp of the same moment.
    EXPECT_LE(std::llabs(w0.headers[0].m_stamp - w2.headers[0].m_stamp), 1);
}

TEST(LzhWalker, AttributeExtendedHeaderOnlyFromMsDos) {
    LzhArchive a;
    const std::string folder = FreshFolder("attr");
    WriteFile(folder + "/x", Bytes{});
    ASSERT_TRUE(a.Open(Dos(folder + "/x"), false));
    for (uint8_t os : {uint8_t('M'), uint8_t('U')}) {
        a.m_header = LzhHeader{};
        std::memcpy(a.m_header.m_methodId, "-lh0-", 5);
        a.m_header.m_level = 2;
        a.m_header.m_name = "f.txt";
        a.m_header.m_attributeBits = 0x21;
        ASSERT_TRUE(a.BuildHeader());
        a.m_headerBuffer[23] = os;
        a.SealHeader();
        Bytes file(a.m_headerBuffer.begin(), a.m_headerBuffer.begin() + a.m_headerBytes);
        WriteFile(folder + "/a.lzh", file);
        const Walk w = WalkArchive(folder + "/a.lzh");
        ASSERT_EQ(w.headers.size(), 1u);
        EXPECT_EQ(w.headers[0].m_attributeBits, os == 'M' ? 0x21 : 0x20);
    }
}

TEST(LzhWalker, BuildsLevelTwoHeaderWithPadding) {
    const std::string folder = FreshFolder("pad");
    WriteFile(folder + "/x", Bytes{});
    LzhArchive a;
    ASSERT_TRUE(a.Open(Dos(folder + "/x"), false));
    // 26 base + 3 + name (file name header) + 5 (CRC header) = 256 for a name of 222 bytes.
    a.m_header = LzhHeader{};
    std::memcpy(a.m_header.m_methodId, "-lh5-", 5);
    a.m_header.m_level = 2;
    a.m_header.m_name = std::string(222, 'p');
    a.m_header.m_attributeBits = 0x20;
    ASSERT_TRUE(a.BuildHeader());
    EXPECT_EQ(a.m_headerBytes, 257);
    EXPECT_EQ(a.m_headerBuffer[0], 1);
    EXPECT_EQ(a.m_headerBuffer[1], 1);
    EXPECT_EQ(a.m_headerBuffer[256], 0);
}

TEST(LzhWalker, HandlesLevelTwoHeadersUpToTheirLimit) {
    const std::string folder = FreshFolder("long");
    WriteFile(folder + "/x", Bytes{});
    LzhArchive a;
    ASSERT_TRUE(a.Open(Dos(folder + "/x"), false));
    a.m_header = LzhHeader{};
    std::memcpy(a.m_header.m_methodId, "-lh0-", 5);
    a.m_header.m_level = 2;
    a.m_header.m_name = std::string(60000, 'd') + "/f.txt";
    a.m_header.m_fileName = 60001;
    a.m_header.m_attributeBits = 0x20;
    a.m_header.m_packedSize = a.m_header.m_unpackedSize = 1;
    a.m_header.m_dataCrc = Crc16(reinterpret_cast<const uint8_t *>("z"), 1);
    ASSERT_TRUE(a.BuildHeader());
    a.SealHeader();
    Bytes file(a.m_headerBuffer.begin(), a.m_headerBuffer.begin() + a.m_headerBytes);
    file.push_back('z');
    file.push_back(0);
    WriteFile(folder + "/a.lzh", file);
    const Walk w = WalkArchive(folder + "/a.lzh");
    ASSERT_EQ(w.headers.size(), 1u);
    EXPECT_EQ(w.headers[0].m_name.size(), 60006u);
    EXPECT_GT(w.headers[0].m_headerLength, 60000);

    a.m_header.m_name = std::string(65600, 'd') + "/f.txt";
    a.m_header.m_fileName = 65601;
    EXPECT_FALSE(a.BuildHeader());  // more than a level-2 header can hold
}

TEST(LzhTime, ConvertsMsDosStampsBothWays) {
    const uint32_t stamp = (uint32_t{(41u << 9) | (7u << 5) | 15u} << 16) | ((13u << 11) | (45u << 5) | 29u);
    const int64_t t = DosStampToCalendar(stamp);  // 2021-07-15 13:45:58 local
    EXPECT_EQ(CalendarToDosStamp(t), stamp);
    EXPECT_EQ(CalendarToDosStamp(t + 1), stamp);             // seconds are halved
    EXPECT_EQ(CalendarToDosStamp(0) >> 16, (1u << 5) | 1u);  // before 1980: the first stamp
}

TEST(LzhWalker, ComposedHeadersReadBackAndPassThePeers) {
    const std::string folder = FreshFolder("compose");
    WriteFile(folder + "/x", Bytes{});
    struct Case {
        int level;
        std::string name;
        int attribute;
    };
    const Case cases[] = {
        {0, "dir/short.txt", 0x21},
        {-1, "nocrc.txt", 0x20},
        {1, "dir/sub/one.txt", 0x20},
        {1, "d/" + std::string(240, 'q') + ".txt", 0x01},
        {2, "dir/two.txt", 0x21},
        // Shift-JIS with 0x5C as second byte, in the directory and in the file name.
        {1, "\x95\x5C/\x83\x5C.txt", 0x20},
        {2, "\x95\x5C/\x83\x5C.txt", 0x20},
    };
    const std::string content = "composed member\n";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LzhArchive a;
        ASSERT_TRUE(a.Open(Dos(folder + "/x"), false));
        auto &h = a.m_header;
        std::memcpy(h.m_methodId, "-lh0-", 5);
        h.m_level = c.level;
        h.m_name = c.name;
        h.m_fileName = LzhFileNamePosition(c.name);
        h.m_attributeBits = c.attribute;
        h.m_stamp = 1600000000;
        h.m_packedSize = h.m_unpackedSize = static_cast<uint32_t>(content.size());
        h.m_dataCrc = Crc16(reinterpret_cast<const uint8_t *>(content.data()), content.size());
        ASSERT_TRUE(a.BuildHeader());
        if (c.level == 1) {  // the size field counts the extended headers at level 1
            const uint32_t size = h.m_packedSize + uint32_t(h.m_headerLength - h.m_baseLength);
            for (int i = 0; i < 4; ++i) a.m_headerBuffer[7 + i] = static_cast<uint8_t>(size >> (8 * i));
        }
        a.SealHeader();
        Bytes file(a.m_headerBuffer.begin(), a.m_headerBuffer.begin() + a.m_headerBytes);
        file.insert(file.end(), content.begin(), content.end());
        file.push_back(0);
        WriteFile(folder + "/a.lzh", file);
        const Walk w = WalkArchive(folder + "/a.lzh");
        ASSERT_EQ(w.headers.size(), 1u);
        EXPECT_EQ(w.error, 0);
        EXPECT_EQ(w.headers[0].m_level, c.level);
        EXPECT_EQ(w.headers[0].m_name, c.name);
        EXPECT_EQ(w.headers[0].m_attributeBits, c.attribute);
        EXPECT_EQ(w.headers[0].m_packedSize, content.size());
        if (c.level >= 0) {
            EXPECT_TRUE(PeersAccept(folder + "/a.lzh"));
        }
    }
}
