// Damaged and malicious archives: never a crash, never a file outside the destination.
#include <gtest/gtest.h>

#include <random>

#include "LhaArchive.h"
#include "LhaHeader.h"
#include "LhaTestUtil.h"

using namespace unlha_test;

namespace {

// An archive of stored members with the given raw names.
std::string Archive(const std::vector<std::string> &names, int level, const std::string &method = "-lh0-") {
    std::string out;
    for (const std::string &n : names) {
        unlha::MemberHeader h;
        h.level = level;
        h.name = n;
        std::vector<uint8_t> data(100, 'x');
        std::vector<uint8_t> packed;
        unlha::PackMember(method == "-lh0-" ? lzh::Method::Lh0 : lzh::Method::Lh5, data, h, packed);
        std::vector<uint8_t> header;
        EXPECT_TRUE(unlha::BuildHeader(h, header));
        out.append(header.begin(), header.end());
        out.append(packed.begin(), packed.end());
    }
    out.push_back('\0');
    return out;
}

}  // namespace

TEST(Hostile, EscapingNamesStayInsideTheDestination) {
    Scratch s;
    Library lib;
    ASSERT_TRUE(lib.Loaded());
    const std::vector<std::string> names = {"..\\..\\escape1.txt", "\\etc\\escape2.txt", "C:\\escape3.txt",
                                            "a\\..\\..\\escape4.txt", "/abs/escape5.txt"};
    for (int level : {0, 1, 2}) {
        fs::path arc = s / ("evil" + std::to_string(level) + ".lzh");
        WriteFile(arc, Archive(names, level));
        fs::path d = s / ("deep" + std::to_string(level)) / "dest";
        fs::create_directories(d);
        std::string out;
        int rc = lib.Run("x -y1 \"" + Dos(arc) + "\" \"" + DosFolder(d) + "\"", &out);
        EXPECT_EQ(rc, TANSU_ARC_OK_WARNING) << out;  // done, with the changes reported
        for (auto &e : fs::recursive_directory_iterator(s.root)) {
            if (!e.is_regular_file() || e.path().filename().string().rfind("escape", 0) != 0) continue;
            EXPECT_NE(e.path().string().find("/dest/"), std::string::npos) << e.path();
        }
        EXPECT_TRUE(fs::exists(d / "escape1.txt"));
        EXPECT_TRUE(fs::exists(d / "etc" / "escape2.txt"));
        EXPECT_TRUE(fs::exists(d / "escape3.txt"));
        EXPECT_FALSE(out.empty());
    }
}

TEST(Hostile, LinksAreNotFollowedOutOfTheDestination) {
    Scratch s;
    Library lib;
    fs::path d = s / "dest", outside = s / "outside";
    fs::create_directories(d);
    fs::create_directories(outside);
    fs::create_directory_symlink(outside, d / "link");
    fs::path arc = s / "a.lzh";
    WriteFile(arc, Archive({"link\\planted.txt"}, 2));
    std::string out;
    lib.Run("x -y1 \"" + Dos(arc) + "\" \"" + DosFolder(d) + "\"", &out);
    EXPECT_FALSE(fs::exists(outside / "planted.txt")) << out;
}

TEST(Hostile, TruncatedAndBitFlippedArchivesFailCleanly) {
    Scratch s;
    Library lib;
    std::string lh5 = Archive({"one.txt", "dir\\two.txt"}, 2, "-lh5-");
    lh5 += std::string(Text(1, 1));
    const std::string lh2 = ReadFile(fs::path(TANSU_FIXTURE_DIR "/unlha32") / "lh2-members.lzh");
    for (const std::string &good : {lh5, lh2}) {
        std::mt19937 rng(11);
        for (int trial = 0; trial < 60; ++trial) {
            std::string bad = good;
            if (trial % 3 == 0) {
                bad.resize(rng() % bad.size());
            } else {
                for (int k = 0; k < 3; ++k) bad[rng() % bad.size()] ^= static_cast<char>(1 << (rng() % 8));
            }
            fs::path arc = s / "bad.lzh";
            WriteFile(arc, bad);
            fs::path d = s / "dest";
            std::string out;
            int rc = lib.Run("x -y1 \"" + Dos(arc) + "\" \"" + DosFolder(d) + "\"", &out);
            lib.Run("t \"" + Dos(arc) + "\"");
            lib.Run("l \"" + Dos(arc) + "\"");
            if (rc != 0 && rc != TANSU_ARC_OK_WARNING) {
                EXPECT_FALSE(out.empty()) << trial;
            }
            std::error_code ec;
            for (auto &e : fs::recursive_directory_iterator(s.root, ec)) {
                if (e.is_regular_file()) {
                    EXPECT_TRUE(e.path().parent_path() == s.root ||
                                e.path().string().find("/dest/") != std::string::npos)
                        << e.path();
                }
            }
            fs::remove_all(d, ec);
        }
    }
}

TEST(Hostile, FailedRewriteKeepsTheOldArchive) {
    Scratch s;
    Library lib;
    fs::path arc = s / "keep.lzh";
    std::string bytes = Archive({"a.txt", "b.txt"}, 2);
    bytes[bytes.size() / 2] ^= 0x55;  // the second header's damage stops the rewrite
    WriteFile(arc, bytes);
    std::string out;
    EXPECT_NE(lib.Run("d \"" + Dos(arc) + "\" a.txt", &out), 0);
    EXPECT_EQ(ReadFile(arc), bytes);
    WriteFile(s / "new.txt", "new");
    EXPECT_NE(lib.Run("a \"" + Dos(arc) + "\" \"" + Dos(s / "new.txt") + "\"", &out), 0);
    EXPECT_EQ(ReadFile(arc), bytes);
    EXPECT_EQ(std::distance(fs::directory_iterator(s.root), fs::directory_iterator{}), 2);  // no work files left
}

TEST(Hostile, DamagedFirstHeaderIsReportedNotPassedOver) {
    Scratch s;
    Library lib;
    for (int level : {0, 1, 2}) {
        std::string bytes = Archive({"first.txt", "second.txt"}, level);
        bytes[24] ^= 0x01;  // in the first name: checksum (levels 0, 1) or header CRC (level 2) fails
        fs::path arc = s / ("first" + std::to_string(level) + ".lzh");
        WriteFile(arc, bytes);
        std::string out;
        EXPECT_NE(lib.Run("t \"" + Dos(arc) + "\"", &out), 0) << level << out;
        EXPECT_NE(lib.Run("l \"" + Dos(arc) + "\"", &out), 0) << level << out;
    }
}

// Sizes in a header are 32 bits: a file of 4 GiB or more is refused by name before it is read
// (a sparse file, so that reading it would take its whole size in memory), and nothing is written.
TEST(Hostile, FilesTooLargeForTheFormatAreRefusedBeforeReading) {
    Scratch s;
    Library lib;
    WriteFile(s / "src" / "small.txt", "small");
    {
        std::ofstream(s / "src" / "huge.bin").put('x');
    }
    fs::resize_file(s / "src" / "huge.bin", (uint64_t{5} << 30));
    const fs::path arc = s / "big.lzh";
    std::string out;
    EXPECT_EQ(lib.Run("a \"" + Dos(arc) + "\" \"" + DosFolder(s / "src") + "\" \"*.*\"", &out), 0x8023) << out;
    EXPECT_NE(out.find("huge.bin"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(arc));
}
