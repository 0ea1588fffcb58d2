#include <gtest/gtest.h>

#include <cstdio>

#include "LhaHeader.h"
#include "LhaTestUtil.h"
#include "SfxFormat.h"
#include "lzh/LzhCrc.h"

using namespace unlha;

namespace {

archivers::TextPool g_texts;  // the names of the headers built here

std::FILE *MemFile(const std::vector<uint8_t> &bytes) {
    std::FILE *f = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::rewind(f);
    return f;
}

}  // namespace

TEST(Header, EveryLevelRoundTripsNameTimeAttributeAndCrc) {
    // "表" is 0x95 0x5C: its trail byte must not be read as a folder separator.
    const std::string name = "docs\\\x95\x5C\\read me.txt";
    for (int level : {0, 1, 2}) {
        MemberHeader h;
        h.level = level;
        h.methodId = "-lh5-";
        h.SetTexts(g_texts, name);
        h.packedSize = 3;
        h.originalSize = 10;
        h.mtime = 1600000000;  // even seconds: level 0/1 keep two-second steps
        h.attribute = 0x21;
        h.crc = 0xBEEF;
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(BuildHeader(h, bytes)) << level;
        bytes.insert(bytes.end(), {1, 2, 3, 0});
        std::FILE *f = MemFile(bytes);
        MemberHeader r;
        std::string err;
        ASSERT_EQ(ReadHeader(f, r, g_texts, err), HeaderStatus::Ok) << level << " " << err;
        EXPECT_EQ(r.level, level);
        EXPECT_EQ(r.Name(), name) << level;
        EXPECT_EQ(r.mtime, h.mtime) << level;
        EXPECT_EQ(r.attribute, 0x21) << level;
        EXPECT_EQ(r.crc, 0xBEEF);
        EXPECT_EQ(r.packedSize, 3u) << level;
        EXPECT_EQ(r.originalSize, 10u);
        EXPECT_EQ(r.DataOffset() + 3 + 1, bytes.size());
        uint16_t d, t;
        UnixToDos(h.mtime, d, t);
        EXPECT_EQ(r.DosDate(), d);
        EXPECT_EQ(r.DosTime(), t);
        std::fclose(f);
    }
}

// A symbolic link's target is written after its name (as a rename rewrites it) and read back apart.
TEST(Header, LinkTargetsRoundTripAtLevelsOneAndTwo) {
    for (int level : {1, 2}) {
        MemberHeader h;
        h.level = level;
        h.methodId = "-lh0-";
        h.os = kOsUnix;
        h.SetUnixMode(0120777);
        h.SetTexts(g_texts, "dir\\ln", "..\\\x95\x5C\\t.txt");
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(BuildHeader(h, bytes)) << level;
        bytes.push_back(0);
        std::FILE *f = MemFile(bytes);
        MemberHeader r;
        std::string err;
        ASSERT_EQ(ReadHeader(f, r, g_texts, err), HeaderStatus::Ok) << level << " " << err;
        EXPECT_TRUE(r.IsSymlink()) << level;
        EXPECT_EQ(r.Name(), "dir\\ln") << level;
        EXPECT_EQ(r.LinkTarget(), "..\\\x95\x5C\\t.txt") << level;
        std::fclose(f);
    }
}

TEST(Header, DamagedHeadersAreRefused) {
    MemberHeader h;
    h.SetTexts(g_texts, "a.txt");
    for (int level : {0, 2}) {
        h.level = level;
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(BuildHeader(h, bytes));
        bytes[10] ^= 0x40;  // inside the size fields: checksum / header CRC no longer match
        std::FILE *f = MemFile(bytes);
        MemberHeader r;
        std::string err;
        EXPECT_EQ(ReadHeader(f, r, g_texts, err), HeaderStatus::Bad) << level;
        std::fclose(f);
    }
}

TEST(Header, LongNamesDoNotFitLevelZero) {
    MemberHeader h;
    h.level = 0;
    h.SetTexts(g_texts, std::string(240, 'n'));
    std::vector<uint8_t> bytes;
    EXPECT_FALSE(BuildHeader(h, bytes));
    h.level = 2;
    EXPECT_TRUE(BuildHeader(h, bytes));
}

TEST(Header, FirstHeaderIsFoundBehindAStub) {
    MemberHeader h;
    h.SetTexts(g_texts, "x.txt");
    h.methodId = "-lh0-";
    h.packedSize = h.originalSize = 2;
    std::vector<uint8_t> member;
    ASSERT_TRUE(BuildHeader(h, member));
    member.insert(member.end(), {'h', 'i', 0});

    // A foreign stub: junk with a look-alike method text, then the archive.
    std::vector<uint8_t> junk(5000, 0x90);
    const char fake[] = "xx-lh5-";
    std::copy(fake, fake + 7, junk.begin() + 100);
    std::vector<uint8_t> file = junk;
    file.insert(file.end(), member.begin(), member.end());
    std::FILE *f = MemFile(file);
    EXPECT_EQ(FindFirstHeader(f), std::optional<uint64_t>(5000));
    std::fclose(f);

    // Our own stub: an executable with the mark in front of the archive.
    std::vector<uint8_t> exe = {0x7F, 'E', 'L', 'F'};
    exe.resize(3000, 0);
    uint8_t mark[kSfxMarkSize];
    MakeSfxMark(SfxVariant::Large, mark);
    exe.insert(exe.end(), mark, mark + kSfxMarkSize);
    exe.insert(exe.end(), member.begin(), member.end());
    f = MemFile(exe);
    EXPECT_EQ(FindFirstHeader(f), std::optional<uint64_t>(3000 + kSfxMarkSize));
    std::fclose(f);

    std::vector<uint8_t> none(3000, 'z');
    f = MemFile(none);
    EXPECT_FALSE(FindFirstHeader(f));
    std::fclose(f);
}

// Level-0 headers with the Unix extension some peers add after the data CRC: 'U', a minor
// version, the exact time, the mode, user and group ids.
TEST(Header, LevelZeroUnixExtensionGivesModeAndTime) {
    const std::string name = "ro.txt", data = "data";
    const uint32_t mtime = 1500000001;  // odd: only the extension holds it exactly
    std::vector<uint8_t> b = {0, 0, '-', 'l', 'h', '0', '-'};
    auto put = [&b](uint32_t v, int n) {
        for (int i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    put(4, 4);
    put(4, 4);
    uint16_t dd, dt;
    UnixToDos(mtime, dd, dt);
    put(dt, 2);
    put(dd, 2);
    b.push_back(0x20);
    b.push_back(0);
    b.push_back(static_cast<uint8_t>(name.size()));
    b.insert(b.end(), name.begin(), name.end());
    put(UpdateCrc16Fast(0, data.data(), data.size()), 2);
    b.push_back('U');
    b.push_back(0);
    put(mtime, 4);
    put(0100444, 2);
    put(1000, 2);
    put(1000, 2);
    b[0] = static_cast<uint8_t>(b.size() - 2);
    uint8_t sum = 0;
    for (std::size_t i = 2; i < b.size(); ++i) sum = static_cast<uint8_t>(sum + b[i]);
    b[1] = sum;
    b.insert(b.end(), data.begin(), data.end());
    b.push_back(0);

    std::FILE *f = MemFile(b);
    MemberHeader r;
    std::string err;
    ASSERT_EQ(ReadHeader(f, r, g_texts, err), HeaderStatus::Ok) << err;
    std::fclose(f);
    EXPECT_EQ(r.os, kOsUnix);
    EXPECT_EQ(r.UnixMode(), std::optional<uint32_t>(0100444));
    EXPECT_EQ(r.mtime, mtime);
    EXPECT_EQ(r.Name(), name);

    using namespace unlha_test;
    Scratch s;
    Library lib;
    WriteFile(s / "u0.lzh", std::string(b.begin(), b.end()));
    std::string out;
    mode_t old = ::umask(022);
    int rc = lib.Run("x \"" + Dos(s / "u0.lzh") + "\" \"" + DosFolder(s / "out") + "\"", &out);
    ::umask(old);
    ASSERT_EQ(rc, 0) << out;
    struct stat st {};
    ASSERT_EQ(::stat((s / "out" / name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
    EXPECT_EQ(st.st_mtime, mtime);
    EXPECT_EQ(ReadFile(s / "out" / name), data);
}
