// Seeded mutations of every method's archive: errors, never a crash or a write outside; decoding at
// the window's edges.
#include <gtest/gtest.h>

#include <bitset>
#include <cstring>

#include "ArjArchive.h"
#include "ArjTestKit.h"

using namespace testkit;
using namespace arjtest;

TEST(Unarj32Fuzz, MutatedArchivesNeverCrashOrEscape) {
    std::vector<std::string> sources;
    for (const char *n : {"m0.arj", "m1.arj", "m2.arj", "m3.arj", "m4.arj", "hostile.arj"})
        sources.push_back(ReadBytes(Fixture(n)));
    std::mt19937 rng(19991231);
    TempDir root;
    std::string dest = root.Sub("dest");
    std::string path = root.Path() + "/fuzz.arj";
    int runs = FuzzRuns(sources, rng, path, [&] {
        Arj("t -hk \"" + Dos(path) + "\"");
        Arj("lv -hk \"" + Dos(path) + "\"");
        Arj("x -p -hk -c -y \"" + Dos(path) + "\" \"" + DosFolder(dest) + "\"");
    });
    for (auto &e : fs::directory_iterator(root.Path()))
        EXPECT_TRUE(e.path().filename() == "dest" || e.path().filename() == "fuzz.arj") << e.path();
    EXPECT_GT(runs, 20);
}

// Method 4 streams whose first match reaches before the start of the output: those bytes are zeros,
// whether the copy stays inside the window's end (distance 5) or runs over it (distance 1).
TEST(Unarj32Decode, MatchesBeforeTheStartGiveZeros) {
    auto stream = [](unsigned distance) {
        std::string bits = "100" + std::string("0") + std::bitset<9>(distance).to_string();  // length 3 at distance
        bits += "0" + std::bitset<8>('A').to_string();                                       // literal 'A'
        bits += "100" + std::string("0") + std::bitset<9>(0).to_string();                    // length 3 at distance 0
        while (bits.size() % 8) bits += '0';
        std::string bytes;
        for (std::size_t i = 0; i < bits.size(); i += 8) bytes += char(std::stoi(bits.substr(i, 8), nullptr, 2));
        return bytes + std::string(8, '\0');
    };
    for (unsigned distance : {5u, 1u}) {
        SCOPED_TRACE(distance);
        std::string in = stream(distance), out;
        std::size_t at = 0;
        unarj32::ArjRead read = [&](unsigned char *buf, std::size_t cap) {
            std::size_t n = std::min(cap, in.size() - at);
            std::memcpy(buf, in.data() + at, n);
            at += n;
            return n;
        };
        ASSERT_TRUE(unarj32::DecodeArjFastest(read, 7, [&](const unsigned char *p, std::size_t n) {
            out.append(reinterpret_cast<const char *>(p), n);
            return true;
        }));
        EXPECT_EQ(out, std::string(3, '\0') + "AAAA");
    }
}
