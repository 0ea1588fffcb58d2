// Round trips with the other LZH tools: lhasa, lha (jlha-utils), 7zz and bsdtar.
#include <gtest/gtest.h>

#include "LhaTestUtil.h"

using namespace unlha_test;

namespace {

class PeersTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(lib.Loaded());
        src = s / "src";
        WriteFile(src / "text.txt", Text(60000, 4));
        WriteFile(src / "bin.dat", Binary(40000, 5));
        WriteFile(src / "empty.txt", "");
        WriteFile(src / "dir" / "inner.txt", Text(3000, 6));
        SetMTime(src / "text.txt", 1500000000);
        SetMTime(src / "bin.dat", 1500000002);
        SetMTime(src / "dir" / "inner.txt", 1500000004);
    }
    Scratch s;
    Library lib;
    fs::path src;
};

}  // namespace

TEST_F(PeersTest, OurArchivesAreReadByEveryPeer) {
    struct Case {
        const char *sw;
        bool sevenZip;
    };  // 7-Zip has no -lh1- decoder
    const Case methods[] = {{"-o0", true}, {"-o1", false}, {"-o2", true}, {"-o6", true}, {"-o7", true}, {"-z1", true}};
    bool any = false;
    for (const Case &m : methods) {
        for (const char *level : {"-h0", "-h1", "-h2"}) {
            std::string tag = std::string(m.sw) + level;
            fs::path arc = s / (tag + ".lzh");
            std::string out;
            ASSERT_EQ(lib.Run(std::string("a -r2 -x1 ") + m.sw + " " + level + " \"" + Dos(arc) + "\" \"" +
                                  DosFolder(src) + "\" \"*.*\"",
                              &out),
                      0)
                << out;
            if (HaveTool("lhasa")) {
                any = true;
                EXPECT_EQ(Shell("lhasa t '" + arc.string() + "'", &out), 0) << tag << out;
                fs::path d = s / ("lhasa" + tag);
                fs::create_directories(d);
                ASSERT_EQ(Shell("cd '" + d.string() + "' && lhasa xq '" + arc.string() + "'", &out), 0) << out;
                EXPECT_EQ(Tree(d), Tree(src)) << tag;
                EXPECT_EQ(MTime(d / "text.txt"), 1500000000) << tag;
                EXPECT_EQ(MTime(d / "dir" / "inner.txt"), 1500000004) << tag;
            }
            // lha starts slowly: every method at level 2, every level with -lh5-.
            if (HaveTool("lha") && std::string(level) != "-h2" && std::string(m.sw) == "-o2") {
                any = true;
                EXPECT_EQ(Shell("lha t '" + arc.string() + "'", &out), 0) << tag << out;
                EXPECT_EQ(out.find("rror"), std::string::npos) << tag << out;
            }
            if (HaveTool("lha") && std::string(level) == "-h2") {
                any = true;
                fs::path d = s / ("lha" + tag);
                fs::create_directories(d);
                ASSERT_EQ(Shell("cd '" + d.string() + "' && lha xq '" + arc.string() + "'", &out), 0) << out;
                EXPECT_EQ(Tree(d), Tree(src)) << tag;
            }
            // bsdtar stops at level-1 folder entries (their attribute byte is not 0x20).
            if (m.sevenZip && HaveTool("bsdtar") && std::string(level) != "-h1") {
                any = true;
                fs::path d = s / ("bsdtar" + tag);
                fs::create_directories(d);
                ASSERT_EQ(Shell("cd '" + d.string() + "' && bsdtar xf '" + arc.string() + "'", &out), 0) << tag << out;
                EXPECT_EQ(Tree(d), Tree(src)) << tag;
            }
            if (m.sevenZip && HaveTool("7zz")) {
                any = true;
                EXPECT_EQ(Shell("7zz t '" + arc.string() + "'", &out), 0) << tag << out;
                fs::path d = s / ("7z" + tag);
                ASSERT_EQ(Shell("7zz x -o'" + d.string() + "' '" + arc.string() + "'", &out), 0) << out;
                EXPECT_EQ(Tree(d), Tree(src)) << tag;
            }
        }
    }
    if (!any) GTEST_SKIP() << "no peer tools installed";
}

// Long runs of one byte make blocks of a single literal-or-length symbol and a single position:
// every peer reads how they are written, and so does bsdtar, which takes no zero-bit code.
TEST_F(PeersTest, LongRunsOfOneByteAreReadByEveryPeer) {
    const fs::path runs = s / "runs";
    WriteFile(runs / "run.bin", std::string(1300000, 'r'));
    WriteFile(runs / "text.txt", Text(1200000, 8));  // several pieces parsed apart
    struct Peer {
        const char *tool, *extract;
    };
    const Peer peers[] = {{"lhasa", "lhasa xq"}, {"lha", "lha xq"}, {"7zz", "7zz x -y"}, {"bsdtar", "bsdtar xf"}};
    bool any = false;
    for (const char *sw : {"-o5", "-o6", "-o7"}) {
        const fs::path arc = s / (std::string("runs") + sw + ".lzh");
        std::string out;
        ASSERT_EQ(
            lib.Run(std::string("a -h2 ") + sw + " \"" + Dos(arc) + "\" \"" + DosFolder(runs) + "\" \"*.*\"", &out), 0)
            << out;
        for (const Peer &p : peers) {
            if (!HaveTool(p.tool)) continue;
            any = true;
            const fs::path d = s / (std::string(p.tool) + sw);
            fs::create_directories(d);
            EXPECT_EQ(Shell("cd '" + d.string() + "' && " + p.extract + " '" + arc.string() + "'", &out), 0)
                << p.tool << sw << out;
            EXPECT_EQ(Tree(d), Tree(runs)) << p.tool << sw;
        }
    }
    if (!any) GTEST_SKIP() << "no peer tools installed";
}

TEST_F(PeersTest, PeerArchivesAreReadByUs) {
    if (!HaveTool("lha")) GTEST_SKIP() << "lha not installed";
    for (const char *sw : {"ao5", "ao6", "ao7", "a0", "a1"}) {
        fs::path arc = s / (std::string(sw) + ".lzh");
        std::string out;
        ASSERT_EQ(Shell("cd '" + src.string() + "' && lha " + sw + " '" + arc.string() +
                            "' text.txt bin.dat empty.txt dir/inner.txt",
                        &out),
                  0)
            << out;
        ASSERT_EQ(lib.Run("t \"" + Dos(arc) + "\"", &out), 0) << sw << out;
        fs::path d = s / (std::string("x") + sw);
        ASSERT_EQ(lib.Run("x -y1 \"" + Dos(arc) + "\" \"" + DosFolder(d) + "\"", &out), 0) << sw << out;
        EXPECT_EQ(Tree(d), Tree(src)) << sw;
        EXPECT_NEAR(static_cast<double>(MTime(d / "text.txt")), 1500000000.0, 1.0) << sw;
    }
}

// Methods we only read, in small archives written by the peer (jlha): -lh1- -lh3- -lh4- -lzs- -lz5-.
TEST_F(PeersTest, MethodsWeOnlyReadDecodeExactly) {
    const fs::path fixtures = TANSU_FIXTURE_DIR "/unlha32";
    for (const char *m : {"lh1", "lh3", "lh4", "lzs", "lz5"}) {
        fs::path arc = fixtures / (std::string("peer-") + m + ".lzh");
        std::string out;
        ASSERT_EQ(lib.Run("l \"" + Dos(arc) + "\"", &out), 0) << out;
        EXPECT_NE(out.find(std::string("-") + m + "-"), std::string::npos) << out;
        fs::path d = s / m;
        ASSERT_EQ(lib.Run("x -y1 \"" + Dos(arc) + "\" \"" + DosFolder(d) + "\"", &out), 0) << m << out;
        EXPECT_EQ(ReadFile(d / "sample.txt"), ReadFile(fixtures / "sample.txt")) << m;
        EXPECT_EQ(ReadFile(d / "sample.bin"), ReadFile(fixtures / "sample.bin")) << m;
    }
}

// -lh2- members (text, binary, empty, longer than the 8 KiB window) in an archive that unar extracts
// byte for byte; jlha's own -lh2- output is not read by unar either, so it is no oracle.
TEST_F(PeersTest, Lh2MembersDecodeExactly) {
    const fs::path fixtures = TANSU_FIXTURE_DIR "/unlha32";
    const fs::path arc = fixtures / "lh2-members.lzh";
    const std::string text = ReadFile(fixtures / "sample.txt"), bin = ReadFile(fixtures / "sample.bin");
    const std::pair<const char *, std::string> members[] = {
        {"sample.txt", text}, {"sample.bin", bin}, {"empty.txt", ""}, {"window.txt", text + text + bin}};
    std::string out;
    ASSERT_EQ(lib.Run("t \"" + Dos(arc) + "\"", &out), 0) << out;
    fs::path d = s / "lh2";
    ASSERT_EQ(lib.Run("x -y1 \"" + Dos(arc) + "\" \"" + DosFolder(d) + "\"", &out), 0) << out;
    for (const auto &[name, data] : members) EXPECT_EQ(ReadFile(d / name), data) << name;
    if (HaveTool("unar")) {
        fs::path u = s / "unar";
        ASSERT_EQ(Shell("unar -q -D -o '" + u.string() + "' '" + arc.string() + "'", &out), 0) << out;
        for (const auto &[name, data] : members) EXPECT_EQ(ReadFile(u / name), data) << name;
    }
}

// A self-extracting archive: the stub is small and holds nothing that reads as a member header
// ("-lh5-" and the like), so peers that look for an archive in a file's first 64 KiB find ours.
// bsdtar and unar look for LZH only behind a DOS stub, never behind an ELF one, so they are no
// readers of it.
TEST_F(PeersTest, SelfExtractingArchivesAreReadByPeers) {
    const std::string stub = ReadFile(TANSU_BIN_DIR "/tansu-sfx");
    ASSERT_FALSE(stub.empty());
    EXPECT_LT(stub.size() + 16, 65536u);
    for (std::size_t i = 0; i + 5 <= stub.size(); ++i)
        if (stub[i] == '-' && stub[i + 4] == '-' && (stub[i + 1] == 'l' || stub[i + 1] == 'p'))
            ADD_FAILURE() << "header-like text at " << i << ": " << stub.substr(i, 5);

    fs::path arc = s / "setup.lzh";
    std::string out;
    ASSERT_EQ(lib.Run("a -r2 -x1 \"" + Dos(arc) + "\" \"" + DosFolder(src) + "\" \"*.*\"", &out), 0) << out;
    fs::path exeDir = s / "exe";
    fs::create_directories(exeDir);
    ASSERT_EQ(lib.Run("s -x1 \"" + Dos(arc) + "\" \"" + DosFolder(exeDir) + "\"", &out), 0) << out;
    const std::string exe = (exeDir / "setup.exe").string();
    struct Peer {
        const char *tool;
        std::string extract;  // run in the destination folder
    };
    const Peer peers[] = {{"lhasa", "lhasa xq '" + exe + "'"},
                          {"lha", "lha xq '" + exe + "'"},
                          {"7zz", "7zz x -y '" + exe + "' >/dev/null"}};
    bool any = false;
    for (const Peer &p : peers) {
        if (!HaveTool(p.tool)) continue;
        any = true;
        fs::path d = s / (std::string("x-") + p.tool);
        fs::create_directories(d);
        EXPECT_EQ(Shell("cd '" + d.string() + "' && " + p.extract, &out), 0) << p.tool << out;
        EXPECT_EQ(Tree(d), Tree(src)) << p.tool;
    }
    if (HaveTool("lhasa")) {
        EXPECT_EQ(Shell("lhasa t '" + exe + "'", &out), 0) << out;
        EXPECT_EQ(out.find("rror"), std::string::npos) << out;
    }
    if (!any) GTEST_SKIP() << "no peer tools installed";
}

// Level 1 keeps 0x20 in the base header's attribute byte (bsdtar stops at any other value there)
// and the DOS attributes in an extended header: folders and read-only files survive both ways.
TEST_F(PeersTest, LevelOneAttributesKeepPeersReading) {
    WriteFile(src / "ro.txt", "read only");
    fs::permissions(src / "ro.txt", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::path arc = s / "l1.lzh";
    std::string out;
    ASSERT_EQ(lib.Run("a -h1 -r2 -x1 \"" + Dos(arc) + "\" \"" + DosFolder(src) + "\" \"*.*\"", &out), 0) << out;
    ASSERT_EQ(lib.Run("l \"" + Dos(arc) + "\"", &out), 0) << out;
    EXPECT_NE(out.find("a--r -lh0- BBD3 ro.txt"), std::string::npos) << out;
    EXPECT_NE(out.find(" dir\\"), std::string::npos) << out;
    fs::path d = s / "ours";
    ASSERT_EQ(lib.Run("x -y1 \"" + Dos(arc) + "\" \"" + DosFolder(d) + "\"", &out), 0) << out;
    EXPECT_EQ(Tree(d), Tree(src));
    EXPECT_EQ(fs::status(d / "ro.txt").permissions() & fs::perms::owner_write, fs::perms::none);
    const std::pair<const char *, std::string> peers[] = {{"bsdtar", "bsdtar xf '" + arc.string() + "'"},
                                                          {"lhasa", "lhasa xq '" + arc.string() + "'"},
                                                          {"lha", "lha xq '" + arc.string() + "'"}};
    bool any = false;
    for (const auto &[tool, command] : peers) {
        if (!HaveTool(tool)) continue;
        any = true;
        fs::path p = s / (std::string("l1-") + tool);
        fs::create_directories(p);
        EXPECT_EQ(Shell("cd '" + p.string() + "' && " + command, &out), 0) << tool << out;
        EXPECT_EQ(Tree(p), Tree(src)) << tool;
        EXPECT_TRUE(fs::is_directory(p / "dir")) << tool;
    }
    if (!any) GTEST_SKIP() << "no peer tools installed";
}
