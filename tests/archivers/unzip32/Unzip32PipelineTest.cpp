// -x and -t with members decoded on worker threads: every situation gives the files, output and
// result of the one-thread loop.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "ZipTestKit.h"
#include "platform/MessageBox.h"

using namespace testkit;
using namespace ziptest;

namespace {

using Outcome = RunOutcome;

// Starts from an emptied dest so that no run sees what an earlier one left, then lets prepare
// place files or links there. The thread count is in the environment only around the command
// itself, and the returned tree is the state of dest after it.
Outcome ExtractOn(const char *threads, const std::string &switches, const std::string &zip, const std::string &dest,
                  const std::function<void(const std::string &)> &prepare) {
    std::error_code ec;
    // A link left in dest by an earlier case is removed as a link, so the folder it points to
    // keeps its contents.
    fs::remove_all(dest, ec);
    fs::create_directories(dest);
    prepare(dest);
    ::setenv("TANSU_EXTRACT_THREADS", threads, 1);
    auto r = Zip(switches + " \"" + Dos(zip) + "\" \"" + DosFolder(dest) + "\"");
    ::unsetenv("TANSU_EXTRACT_THREADS");
    return {r.code, r.text, Snapshot(dest)};
}

std::string Member(int i) {
    std::string s;
    for (int k = 0; k < 40 + i * 37; ++k) s += "line " + std::to_string(i * 1000 + k) + "\n";
    return s;
}

}  // namespace

TEST(Unzip32Pipeline, SameFilesOutputAndResultAsOneThread) {
    TempDir tmp;
    // a/ and b/ share names; one member whose packed bytes its worker reads itself sits in the middle.
    std::vector<ZipMember> members;
    for (int i = 0; i < 30; ++i) members.push_back({"a/f" + std::to_string(100 + i) + ".txt", Member(i)});
    members.push_back({"a/large.bin", std::string(1200000, 'L')});
    // The same thirty file names as under a/, but with the contents of Member(50) to Member(79),
    // so when paths are dropped the bytes tell which of two members won.
    for (int i = 0; i < 30; ++i) members.push_back({"b/f" + std::to_string(100 + i) + ".txt", Member(i + 50)});
    const std::string good = tmp.Path() + "/good.zip", bad = tmp.Path() + "/bad.zip";
    std::string bytes = StoredZip(members);
    WriteBytes(good, bytes);
    bytes[bytes.find("a/f115.txt") + 10 + 30] ^= 0x01;  // a stored byte: only the CRC shows it
    WriteBytes(bad, bytes);
    const std::string dest = tmp.Path() + "/out", elsewhere = tmp.Sub("elsewhere");
    auto nothing = [](const std::string &) {};
    auto existing = PlaceOlderFiles;
    const struct {
        const char *what, *switches;
        std::string zip;
        std::function<void(const std::string &)> prepare;
    } cases[] = {
        {"many members", "-x -j -o", good, nothing},
        {"a damaged member in the middle", "-x -j -o", bad, nothing},
        {"existing files kept", "-x -j -n", good, existing},
        {"existing files replaced", "-x -j -o", good, existing},
        {"same names without paths, replaced", "-x -o", good, nothing},
        {"same names without paths, kept", "-x -n", good, nothing},
        {"a link on the way", "-x -j -o", good,
         [&](const std::string &d) { fs::create_directory_symlink(elsewhere, d + "/b"); }},
    };
    for (const auto &c : cases) {
        ExpectSameOnWorkers(
            c.what, [&](const char *threads) { return ExtractOn(threads, c.switches, c.zip, dest, c.prepare); });
        // The link case points b at this folder; a file in here would mean that extraction had
        // followed the link out of dest.
        EXPECT_TRUE(fs::is_empty(elsewhere)) << c.what;
    }
    // Cancelled at the question about a file standing in the way: the members before it are whole.
    {
        platform::ScriptedAnswerer answers;
        auto cancelled = [&](const char *threads) {
            // Queued inside the lambda because the lambda runs once for each thread setting, and
            // each run meets the question anew.
            answers.Answer(platform::IDCANCEL);
            return ExtractOn(threads, "-x -j", good, dest, existing);
        };
        const Outcome one = ExpectSameOnWorkers("cancelled", cancelled);
        EXPECT_EQ(one.rc, archivers::kErrUserCancel) << one.text;
        EXPECT_EQ(ReadBytes(dest + "/a/f102.txt"), Member(2));  // left by the last run, as by every run
    }
    for (const std::string &zip : {good, bad}) {
        auto test = [&](const char *threads) {
            ::setenv("TANSU_EXTRACT_THREADS", threads, 1);
            auto r = Zip("-t \"" + Dos(zip) + "\"");
            ::unsetenv("TANSU_EXTRACT_THREADS");
            return r;
        };
        // The run on "0" is the reference for both other settings. Testing writes no members, so
        // only the code and the text are compared.
        const auto one = test("0");
        for (const char *threads : {"2", "4"}) {
            const auto many = test(threads);
            EXPECT_EQ(many.code, one.code) << zip << " tested on " << threads;
            EXPECT_EQ(many.text, one.text) << zip << " tested on " << threads;
        }
        EXPECT_EQ(one.code, zip == good ? archivers::kOk : archivers::kErrFileCrc) << one.text;
    }
    // The damaged member leaves no file behind, yet the members after it are still extracted, down
    // to the very last one, b/f129.txt, which is Member(29 + 50).
    const Outcome damaged = ExtractOn("2", "-x -j -o", bad, dest, nothing);
    EXPECT_EQ(damaged.rc, archivers::kErrFileCrc) << damaged.text;
    EXPECT_FALSE(fs::exists(dest + "/a/f115.txt"));
    EXPECT_EQ(ReadBytes(dest + "/b/f129.txt"), Member(79));
    // Index 6 is the link case, so this line depends on the order of the table above.
    EXPECT_EQ(ExtractOn("2", "-x -j -o", good, dest, cases[6].prepare).rc, TANSU_ARC_OK_WARNING);

    // Writes failing on a worker (a file size limit standing for a full disk).
    auto limited = [&](const char *threads) {
        // With 20000 bytes the whole of a/f100 to a/f129 fits, the longest being 1113 lines of 11
        // bytes, or 12243. The first member to hit the limit is a/large.bin with 1200000.
        return WithFileSizeLimit(20000, [&] { return ExtractOn(threads, "-x -j -o", good, dest, nothing); });
    };
    const Outcome one = limited("0"), many = limited("2");
    EXPECT_EQ(one.rc, archivers::kErrCannotWrite) << one.text;
    EXPECT_EQ(many.rc, one.rc);
    EXPECT_EQ(many.text, one.text);
    EXPECT_EQ(many.tree, one.tree);
}
