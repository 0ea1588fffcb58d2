// x, e and t with members decoded on worker threads: every situation gives the files, output and
// result of the one-thread loop.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "ArjTestKit.h"

using namespace testkit;
using namespace arjtest;

namespace {

using Outcome = RunOutcome;

Outcome RunOn(const char *threads, const std::string &command, const std::string &arj, const std::string &dest,
              const std::function<void(const std::string &)> &prepare) {
    std::error_code ec;
    fs::remove_all(dest, ec);
    fs::create_directories(dest);
    prepare(dest);
    ::setenv("TANSU_EXTRACT_THREADS", threads, 1);
    const bool test = command[0] == 't';
    auto r = Arj(command + " \"" + Dos(arj) + "\"" + (test ? "" : " \"" + DosFolder(dest) + "\""));
    ::unsetenv("TANSU_EXTRACT_THREADS");
    return {r.code, r.text, Snapshot(dest)};
}

std::string Member(int i) {
    std::string s;
    for (int k = 0; k < 40 + i * 37; ++k) s += "line " + std::to_string(i * 1000 + k) + "\n";
    return s;
}

// A member of pseudo-random bytes: its packed bytes are too many for the calling thread to read.
std::string Noise(std::size_t n) {
    std::string s(n, '\0');
    uint32_t x = 12345;
    for (char &c : s) c = char((x = x * 1103515245u + 12345u) >> 24);
    return s;
}

}  // namespace

TEST(Unarj32Pipeline, SameFilesOutputAndResultAsOneThread) {
    TempDir src, tmp;
    // a/ and b/ share names; one member read by its worker sits in the middle.
    for (int i = 0; i < 30; ++i) WriteBytes(src.Path() + "/a/f" + std::to_string(100 + i) + ".txt", Member(i));
    WriteBytes(src.Path() + "/a/noise.bin", Noise(400000));
    for (int i = 0; i < 30; ++i) WriteBytes(src.Path() + "/b/f" + std::to_string(100 + i) + ".txt", Member(i + 50));
    for (const char *method : {"-m1", "-m4"}) {
        const std::string good = tmp.Path() + "/good" + method + ".arj", bad = tmp.Path() + "/bad" + method + ".arj";
        Shell("cd " + Quote(src.Path()) + " && arj a -r " + method + " " + Quote(good));
        std::string bytes = ReadBytes(good);
        ASSERT_FALSE(bytes.empty()) << "arj a " << method;
        // Past the name, the empty comment, the header's CRC and the empty extended header: the data.
        bytes[bytes.find("a/f115.txt") + 10 + 2 + 4 + 2 + 20] ^= 0x10;
        WriteBytes(bad, bytes);
        const std::string dest = tmp.Path() + "/out", elsewhere = tmp.Sub(std::string("elsewhere") + method);
        auto nothing = [](const std::string &) {};
        auto existing = PlaceOlderFiles;
        const struct {
            const char *what, *command;
            std::string arj;
            std::function<void(const std::string &)> prepare;
        } cases[] = {
            {"many members", "x -c -y", good, nothing},
            {"a damaged member in the middle", "x -c -y", bad, nothing},
            {"tested", "t", good, nothing},
            {"a damaged member tested", "t", bad, nothing},
            {"existing files kept", "x -c -y -n", good, existing},
            {"existing files replaced", "x -c -y", good, existing},
            {"same names without paths, replaced", "e -c -y", good, nothing},
            {"same names without paths, kept", "e -c -y -n", good, nothing},
            {"a link on the way", "x -c -y", good,
             [&](const std::string &d) { fs::create_directory_symlink(elsewhere, d + "/b"); }},
        };
        for (const auto &c : cases) {
            ExpectSameOnWorkers(std::string(c.what) + " " + method,
                                [&](const char *threads) { return RunOn(threads, c.command, c.arj, dest, c.prepare); });
            EXPECT_TRUE(fs::is_empty(elsewhere)) << c.what;
        }
        const Outcome damaged = RunOn("2", "x -c -y", bad, dest, nothing);
        EXPECT_NE(damaged.rc, archivers::kOk) << damaged.text;
        EXPECT_NE(damaged.rc, TANSU_ARC_OK_WARNING) << damaged.text;
        EXPECT_FALSE(fs::exists(dest + "/a/f115.txt")) << method;
        EXPECT_EQ(ReadBytes(dest + "/a/noise.bin"), Noise(400000)) << method;
        EXPECT_EQ(ReadBytes(dest + "/b/f129.txt"), Member(79)) << method;
        EXPECT_EQ(RunOn("4", "t", bad, dest, nothing).rc, damaged.rc) << method;

        // Writes failing on a worker (a file size limit standing for a full disk).
        auto limited = [&](const char *threads) {
            return WithFileSizeLimit(20000, [&] { return RunOn(threads, "x -c -y", good, dest, nothing); });
        };
        const Outcome one = limited("0"), many = limited("2");
        EXPECT_EQ(one.rc, archivers::kErrCannotWrite) << one.text;
        EXPECT_EQ(many.rc, one.rc);
        EXPECT_EQ(many.text, one.text);
        EXPECT_EQ(many.tree, one.tree);
    }
}
