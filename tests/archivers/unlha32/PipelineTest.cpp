// x, e and t with many small members run on worker threads; every situation must give the same files,
// output and result as the one-thread loop.
#include <gtest/gtest.h>

#include <cstdlib>

#include "LhaSession.h"
#include "LhaTestUtil.h"
#include "common/ArchiverTestKit.h"
#include "common/OutputBuffer.h"

using namespace unlha_test;

namespace {

int RunLine(const std::string &utf8, std::string &output) {
    std::vector<char> buf(1 << 18, '\0');
    archivers::OutputBuffer text(buf.data(), static_cast<uint32_t>(buf.size()));
    int rc = unlha::RunCommand(nullptr, platform::Sjis(utf8), text);
    output = platform::Cp932ToUtf8(buf.data());
    return rc;
}

// The entries only one of two snapshots has, marked with the side that has them.
std::string Difference(const std::vector<std::string> &a, const std::vector<std::string> &b) {
    std::string d;
    for (const std::string &e : a)
        if (!std::binary_search(b.begin(), b.end(), e)) d += "< " + e + "\n";
    for (const std::string &e : b)
        if (!std::binary_search(a.begin(), a.end(), e)) d += "> " + e + "\n";
    return d;
}

struct Outcome {
    int rc;
    std::string output;
    std::vector<std::string> tree;
};

class Pipeline : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        scratch = new Scratch;
        const fs::path src = *scratch / "src";
        // Two folders of small members (some empty), b repeating some of a's names, a member too
        // large for a worker in the middle and a stored (incompressible) member to damage.
        for (int i = 0; i < 40; ++i)
            WriteFile(src / "a" / ("f" + std::to_string(100 + i) + ".txt"), Text(i % 7 == 0 ? 0 : 200 * i, i));
        WriteFile(src / "a" / "m_big.bin", Binary(1500000, 9));
        for (int i = 0; i < 20; ++i)
            WriteFile(src / "b" / ("f" + std::to_string(100 + i) + ".txt"), Text(900 + i, 50 + i));
        // One name in c and d, d's newer: the second meets the first still being written.
        WriteFile(src / "c" / "dup.txt", Text(900000, 11));
        WriteFile(src / "d" / "dup.txt", Text(1000, 12));
        // b's and d's members are newer than a's and c's of the same name.
        for (auto &e : fs::recursive_directory_iterator(src)) {
            const std::string folder = e.path().parent_path().filename();
            if (e.is_regular_file()) SetMTime(e.path(), folder == "a" || folder == "c" ? 1500000000 : 1600000000);
        }
        std::mt19937 rng(7);
        std::string raw = "MARKER-OF-THE-STORED-MEMBER";
        while (raw.size() < 3000) raw += char(rng());
        WriteFile(src / "b" / "g_raw.bin", raw);
        fs::permissions(src / "b" / "f105.txt",
                        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
        archive = *scratch / "t.lzh";
        std::string out;
        ASSERT_EQ(RunLine("a -r2a1 -x1 \"" + Dos(archive) + "\" \"" + DosFolder(src) +
                              "\" \"a\\*.*\" \"b\\*.*\" \"c\\*.*\" \"d\\*.*\"",
                          out),
                  0)
            << out;
        // The same archive with one byte of the stored member changed: a CRC error in the middle.
        std::string bytes = ReadFile(archive);
        const std::size_t at = bytes.find("MARKER-OF");
        ASSERT_NE(at, std::string::npos);
        bytes[at + 100] ^= 0x55;
        damaged = *scratch / "d.lzh";
        std::ofstream(damaged, std::ios::binary) << bytes;
    }
    static void TearDownTestSuite() { delete scratch; }

    // Runs line (with $A the archive, $D the destination) on `threads` workers after prepare made
    // the destination.
    template <typename Prepare>
    Outcome Extract(const char *threads, const std::string &line, const fs::path &arc, Prepare prepare) {
        const fs::path dest = *scratch / "out";
        std::error_code ec;
        fs::remove_all(dest, ec);
        fs::create_directories(dest);
        prepare(dest);
        std::string cmd = line;
        cmd.replace(cmd.find("$A"), 2, "\"" + Dos(arc) + "\"");
        if (cmd.find("$D") != std::string::npos) cmd.replace(cmd.find("$D"), 2, "\"" + DosFolder(dest) + "\"");
        ::setenv("TANSU_EXTRACT_THREADS", threads, 1);
        Outcome o;
        o.rc = RunLine(cmd, o.output);
        ::unsetenv("TANSU_EXTRACT_THREADS");
        o.tree = testkit::Snapshot(dest.string());
        return o;
    }

    static Scratch *scratch;
    static fs::path archive, damaged;
};
Scratch *Pipeline::scratch = nullptr;
fs::path Pipeline::archive, Pipeline::damaged;

void Nothing(const fs::path &) {}

}  // namespace

TEST_F(Pipeline, SameFilesOutputAndResultAsOneThread) {
    const fs::path elsewhere = *scratch / "elsewhere";
    fs::create_directories(elsewhere);
    auto existing = [](const fs::path &d) {
        WriteFile(d / "a" / "f103.txt", "mine");
        WriteFile(d / "b" / "f110.txt", "mine too");
        SetMTime(d / "a" / "f103.txt", 1400000000);
        SetMTime(d / "b" / "f110.txt", 1700000000);
    };
    const struct {
        const char *what;
        std::string line;
        fs::path arc;
        std::function<void(const fs::path &)> prepare;
        int rc;
    } cases[] = {
        {"many members", "x -gn1 $A $D", archive, Nothing, 0},
        {"damaged member in the middle", "x -gn1 $A $D", damaged, Nothing, archivers::kErrFileCrc},
        {"existing files kept", "x -gn1 -jn $A $D", archive, existing, TANSU_ARC_OK_WARNING},
        {"existing files replaced", "x -gn1 -c -jyo1 $A $D", archive, existing, 0},
        {"a link on the way", "x -gn1 $A $D \"a\\*.*\" \"b\\f1*.txt\"", archive,
         [&](const fs::path &d) { fs::create_directory_symlink(elsewhere, d / "b"); }, TANSU_ARC_OK_WARNING},
        {"a link in a member's place", "x -gn1 -c -jyo1 $A $D", archive,
         [&](const fs::path &d) {
             fs::create_directories(d / "a");
             fs::create_symlink(elsewhere / "x", d / "a" / "f107.txt");
         },
         0},
        {"test", "t -gn1 $A", archive, Nothing, 0},
        {"test of a damaged member in the middle", "t -gn1 $A", damaged, Nothing, archivers::kErrFileCrc},
        {"same names without paths, replaced", "e -gn1 -c -jyo1 $A $D", archive, Nothing, 0},
        {"same names without paths, the newer replaces", "e -gn1 -jyo1 $A $D", archive, Nothing, 0},
        {"same names without paths, kept", "e -gn1 -jn $A $D", archive, Nothing, TANSU_ARC_OK_WARNING},
    };
    for (const auto &c : cases) {
        const Outcome one = Extract("0", c.line, c.arc, c.prepare);
        EXPECT_EQ(one.rc, c.rc) << c.what << "\n" << one.output;
        for (const char *threads : {"2", "4"}) {
            const Outcome many = Extract(threads, c.line, c.arc, c.prepare);
            EXPECT_EQ(many.rc, one.rc) << c.what << " on " << threads;
            EXPECT_EQ(many.output, one.output) << c.what << " on " << threads;
            EXPECT_EQ(Difference(many.tree, one.tree), "") << c.what << " on " << threads;
        }
        EXPECT_TRUE(fs::is_empty(elsewhere)) << c.what;
    }
    const Outcome bad = Extract("2", "x -gn1 $A $D", damaged, Nothing);
    EXPECT_NE(bad.output.find("g_raw.bin : CRC"), std::string::npos) << bad.output;
    EXPECT_FALSE(fs::exists(*scratch / "out" / "b" / "g_raw.bin"));
    EXPECT_TRUE(fs::exists(*scratch / "out" / "b" / "f119.txt"));
}

// Writes that fail on a worker (a file size limit standing for a full disk) are told as the one
// thread tells them, and the cut files are removed.
TEST_F(Pipeline, WriteFailuresAsOneThread) {
    auto limited = [&](const char *threads) {
        return testkit::WithFileSizeLimit(5000, [&] { return Extract(threads, "x -gn1 $A $D", archive, Nothing); });
    };
    const Outcome one = limited("0"), many = limited("2");
    EXPECT_EQ(one.rc, archivers::kErrCannotWrite) << one.output;
    EXPECT_EQ(many.rc, one.rc);
    EXPECT_EQ(many.output, one.output);
    EXPECT_EQ(Difference(many.tree, one.tree), "");
    for (const std::string &entry : many.tree) EXPECT_EQ(entry.find("m_big.bin"), std::string::npos) << entry;
}

// A file member and, later, a member below a folder of the same name: the folder is refused as the
// one thread refuses it, though the file is still being written when the later member comes.
TEST_F(Pipeline, FolderNamedLikeAFileStillBeingWritten) {
    const fs::path one = *scratch / "one", two = *scratch / "two";
    std::string names;
    for (int i = 0; i < 6; ++i) {
        WriteFile(one / ("big" + std::to_string(i) + ".txt"), Text(900000, 60 + i));
        names += " big" + std::to_string(i) + ".txt";
    }
    WriteFile(one / "x", "a file named x");
    WriteFile(two / "x" / "y.txt", "below a folder named x");
    const fs::path first = *scratch / "first.lzh", second = *scratch / "second.lzh", both = *scratch / "both.lzh";
    std::string out;
    ASSERT_EQ(RunLine("a \"" + Dos(first) + "\" \"" + DosFolder(one) + "\"" + names + " x", out), 0) << out;
    ASSERT_EQ(RunLine("a -x1 \"" + Dos(second) + "\" \"" + DosFolder(two) + "\" x\\y.txt", out), 0) << out;
    // One archive of both member lists: the first without its end mark.
    std::string bytes = ReadFile(first);
    ASSERT_EQ(bytes.back(), '\0');
    bytes.pop_back();
    std::ofstream(both, std::ios::binary) << bytes + ReadFile(second);
    const Outcome single = Extract("0", "x -gn1 $A $D", both, Nothing);
    EXPECT_EQ(single.rc, archivers::kErrMakeDirectory) << single.output;
    const Outcome many = Extract("4", "x -gn1 $A $D", both, Nothing);
    EXPECT_EQ(many.rc, single.rc);
    EXPECT_EQ(many.output, single.output);
    EXPECT_EQ(Difference(many.tree, single.tree), "");
}
