// Seeded mutations of every method's archive: errors, never a crash or a write outside.
#include <gtest/gtest.h>

#include "ArjTestKit.h"

using namespace testkit;
using namespace arjtest;

TEST(Unarj32Fuzz, MutatedArchivesNeverCrashOrEscape) {
    std::vector<std::string> sources;
    for (const char *n : {"m0.arj", "m1.arj", "m2.arj", "m3.arj", "m4.arj", "hostile.arj"}) sources.push_back(ReadBytes(Fixture(n)));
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
