// Command lines composed for the libraries, character for character.
#include <gtest/gtest.h>

#include "archive/ArchiveCommands.h"

namespace {

using namespace archive_cmd;

const std::string kArc = "C:\\arc\\a.lzh";

ArchiveOptions Defaults() { return ArchiveOptions{}; }

// Answers every inquiry in advance and leaves the overwrite mode to the caller. In the tables
// below mode 0 goes with overwriting newer files and mode 2 with never overwriting.
ArchiveOptions AllQuiet(int overwrite) {
    ArchiveOptions o;
    o.NoInquiryMkDir = o.NoInquiryRemove = o.NoInquiryDiskSpace = o.NoInquiryNewName = 1;
    o.OverWriteMode = overwrite;
    return o;
}

// Applies a change on top of the defaults. The parameter is a plain function pointer, so only
// lambdas without captures can be passed.
ArchiveOptions With(void (*change)(ArchiveOptions &)) {
    ArchiveOptions o;
    change(o);
    return o;
}

// The command is composed while the table is being built; the loops afterwards only compare, with
// what naming the failing row.
struct Case {
    const char *what;
    std::string actual;
    std::string expected;
};

TEST(ArchiveCommands, Extraction) {
    // The first argument picks the library: 0 LZH, 1 ZIP, 2 ARJ. The three flags are no time
    // check, keep paths and suppress questions. For LZH, suppressing replaces the whole -jy group
    // with -y1, while mode 2 puts -jn in place of -jyo and keeps it beside -y1. ARJ follows the
    // same scheme with + and - in place of 1 and 0. The destination ends in exactly one backslash,
    // whether or not the caller supplied it.
    const Case cases[] = {
        {"lzh paths, time check, defaults", Extract(0, Defaults(), false, true, false, kArc, "D:\\out"),
         "x -jf0 -p2 -jyc1 -jyd1 -jyk0 -jyn0 -jyo0 -gf0 -gn0 \"C:\\arc\\a.lzh\" \"D:\\out\\\""},
        {"lzh flat, no time check, suppress", Extract(0, Defaults(), true, false, true, kArc, "D:\\out\\"),
         "e -p2 -c -y1 -gf0 -gn0 \"C:\\arc\\a.lzh\" \"D:\\out\\\""},
        {"lzh all quiet, overwrite newer", Extract(0, AllQuiet(0), false, true, false, kArc, "D:\\"),
         "x -jf0 -p2 -jyc1 -jyd1 -jyk1 -jyn1 -jyo1 -gf0 -gn0 \"C:\\arc\\a.lzh\" \"D:\\\""},
        {"lzh never overwrite", Extract(0, AllQuiet(2), false, true, false, kArc, "D:\\"),
         "x -jf0 -p2 -jyc1 -jyd1 -jyk1 -jyn1 -jn -gf0 -gn0 \"C:\\arc\\a.lzh\" \"D:\\\""},
        {"lzh never overwrite, suppress", Extract(0, AllQuiet(2), false, true, true, kArc, "D:\\"),
         "x -jf0 -p2 -y1 -jn -gf0 -gn0 \"C:\\arc\\a.lzh\" \"D:\\\""},
        {"lzh read-only kept, graph type",
         Extract(0, With([](ArchiveOptions &o) {
                     // Keeping read-only files adds -ga0 for LZH, whereas for ARJ the same option
                     // removes -ha. GraphType is passed through as the digit of -gn.
                     o.NoReplaceReadOnly = 1;
                     o.GraphType = 3;
                 }),
                 false, false, true, kArc, "D:\\x"),
         "e -p2 -y1 -ga0 -gf0 -gn3 \"C:\\arc\\a.lzh\" \"D:\\x\\\""},
        {"arj paths, defaults", Extract(2, Defaults(), false, true, false, "C:\\a.arj", "D:\\o"),
         "x -p -hk -jyc+ -jyd+ -jyk- -jyn- -jyo- -ha \"C:\\a.arj\" \"D:\\o\\\""},
        {"arj all quiet, overwrite newer", Extract(2, AllQuiet(0), true, false, false, "C:\\a.arj", "D:\\o"),
         "e -p -hk -c -jyc+ -jyd+ -jyk+ -jyn+ -jyo+ -ha \"C:\\a.arj\" \"D:\\o\\\""},
        {"arj suppress, read-only kept",
         Extract(2, With([](ArchiveOptions &o) { o.NoReplaceReadOnly = 1; }), false, true, true, "C:\\a.arj", "D:\\o"),
         "x -p -hk -y \"C:\\a.arj\" \"D:\\o\\\""},
        {"arj never overwrite, suppress", Extract(2, AllQuiet(2), false, true, true, "C:\\a.arj", "D:\\o"),
         "x -p -hk -y -n -ha \"C:\\a.arj\" \"D:\\o\\\""},
        {"arj never overwrite, ask otherwise", Extract(2, AllQuiet(2), false, true, false, "C:\\a.arj", "D:\\o"),
         "x -p -hk -jyc+ -jyd+ -jyk+ -jyn+ -n -ha \"C:\\a.arj\" \"D:\\o\\\""},
        {"zip time check, paths, ask", Extract(1, Defaults(), false, true, false, "C:\\a.zip", "D:\\o"),
         "-u -j \"C:\\a.zip\" \"D:\\o\\\""},
        {"zip no time check, overwrite", Extract(1, AllQuiet(0), true, false, true, "C:\\a.zip", "D:\\o"),
         "-x -o \"C:\\a.zip\" \"D:\\o\\\""},
        {"zip never overwrite", Extract(1, AllQuiet(2), false, false, false, "C:\\a.zip", "D:\\o"),
         "-u -n \"C:\\a.zip\" \"D:\\o\\\""},
    };
    for (const Case &c : cases) EXPECT_EQ(c.actual, c.expected) << c.what;
}

TEST(ArchiveCommands, ChangingCommands) {
    const std::string resp = "T:\\TNS1A.TMP";
    // PackArchive yields -gd, and UseTimeStump yields -t1 in delete, rename and update. Add takes
    // the time stamp from its own argument, so the row with method -1 has no -t1 although the
    // option is set here.
    auto packed = With([](ArchiveOptions &o) {
        o.PackArchive = 1;
        o.UseTimeStump = 1;
        o.ArchType = 0;
    });
    // Method numbers do not match the switch digits: 0 gives o0, 1 gives o2, 2 gives o1 and 3
    // gives z1. Method -1 falls back to ArchType. Quoting differs as well: LZH update quotes the
    // work folder, recompress leaves it bare, and the response file follows the @ unquoted. The
    // ZIP update is three lines, because cd alone does not change the current drive; its folder
    // drops the trailing backslash.
    const Case cases[] = {
        {"add defaults", Add(Defaults(), false, 1, false, false, kArc, resp),
         "u -r2a1o2 \"C:\\arc\\a.lzh\" @T:\\TNS1A.TMP"},
        {"move with paths, time, pack", Add(packed, true, 0, true, true, kArc, resp),
         "m -jyd1 -r2a1o0 -x1 -t1 -gd \"C:\\arc\\a.lzh\" @T:\\TNS1A.TMP"},
        {"add v1.13", Add(Defaults(), false, 2, false, false, kArc, resp),
         "u -r2a1o1 \"C:\\arc\\a.lzh\" @T:\\TNS1A.TMP"},
        {"add stored", Add(Defaults(), false, 3, false, false, kArc, resp),
         "u -r2a1z1 \"C:\\arc\\a.lzh\" @T:\\TNS1A.TMP"},
        {"add method from ArchType", Add(packed, false, -1, false, false, kArc, resp),
         "u -r2a1o0 -gd \"C:\\arc\\a.lzh\" @T:\\TNS1A.TMP"},
        {"delete", Delete(Defaults(), kArc, resp), "d -p \"C:\\arc\\a.lzh\" @T:\\TNS1A.TMP"},
        {"delete time, pack", Delete(packed, kArc, resp), "d -p -t1 -gd \"C:\\arc\\a.lzh\" @T:\\TNS1A.TMP"},
        {"rename", Rename(Defaults(), kArc, resp), "n -p \"C:\\arc\\a.lzh\" @T:\\TNS1A.TMP"},
        {"rename time, pack", Rename(packed, kArc, resp), "n -p -t1 -gd \"C:\\arc\\a.lzh\" @T:\\TNS1A.TMP"},
        {"sfx small", MakeSfx(Defaults(), 0, kArc, "D:\\o"), "s -x0 \"C:\\arc\\a.lzh\" \"D:\\o\\\""},
        {"sfx large, pack", MakeSfx(packed, 1, kArc, "D:\\o\\"), "s -x1 -gd \"C:\\arc\\a.lzh\" \"D:\\o\\\""},
        {"sfx windows", MakeSfx(Defaults(), 2, kArc, "D:\\o"), "s -jw \"C:\\arc\\a.lzh\" \"D:\\o\\\""},
        {"recompress", Recompress(1, false, false, Defaults(), kArc, "T:\\$TNS32$.000\\", resp),
         "m -jyd1 -a1x1o2 \"C:\\arc\\a.lzh\" T:\\$TNS32$.000\\ @T:\\TNS1A.TMP"},
        {"recompress no path, time", Recompress(1, true, true, Defaults(), kArc, "T:\\$TNS32$.000", resp),
         "m -jyd1 -a1x0o2t1 \"C:\\arc\\a.lzh\" T:\\$TNS32$.000\\ @T:\\TNS1A.TMP"},
        {"recompress stored", Recompress(3, false, true, Defaults(), kArc, "T:\\W\\", resp),
         "m -jyd1 -a1x1z1t1 \"C:\\arc\\a.lzh\" T:\\W\\ @T:\\TNS1A.TMP"},
        {"update lzh", Update(0, Defaults(), kArc, "T:\\$TNS32$.000\\", resp),
         "a -a1m1c1p1x1o2 \"C:\\arc\\a.lzh\" \"T:\\$TNS32$.000\\\" @T:\\TNS1A.TMP"},
        {"update lzh pack, time", Update(0, packed, kArc, "T:\\$TNS32$.000\\", resp),
         "a -a1m1c1p1x1o0gd -t1 \"C:\\arc\\a.lzh\" \"T:\\$TNS32$.000\\\" @T:\\TNS1A.TMP"},
        {"update zip", Update(1, Defaults(), "C:\\a.zip", "T:\\$TNS32$.000\\", resp),
         "T:\ncd T:\\$TNS32$.000\npkzip -u -P C:\\a.zip @T:\\TNS1A.TMP"},
    };
    for (const Case &c : cases) EXPECT_EQ(c.actual, c.expected) << c.what;
}

TEST(ArchiveCommands, TestAndList) {
    // The qualification is required: inside a TEST body the plain name Test finds the base class
    // of the generated fixture, not the command function.
    EXPECT_EQ(archive_cmd::Test(0, kArc), "t \"C:\\arc\\a.lzh\"");
    EXPECT_EQ(archive_cmd::Test(1, "C:\\a b.zip"), "-t \"C:\\a b.zip\"");
    EXPECT_EQ(archive_cmd::Test(2, "C:\\a.arj"), "t -hk \"C:\\a.arj\"");
    // Listing quotes the archive path only if it contains a space, unlike the test command above,
    // which quotes it in each case. The expectations must keep that difference.
    EXPECT_EQ(List(0, kArc), "l C:\\arc\\a.lzh");
    EXPECT_EQ(List(1, "C:\\a.zip"), "-l C:\\a.zip");
    EXPECT_EQ(List(1, "C:\\a b.zip"), "-l \"C:\\a b.zip\"");
    EXPECT_EQ(List(2, "C:\\a.arj"), "lv -hk C:\\a.arj");
}

// A check of the last byte alone would take the trail byte for a separator and return the first
// path unchanged, without the backslash that has to close the folder name.
TEST(ArchiveCommands, DestinationBackslashIsDoubleByteAware) {
    // 0x95 0x5C is one character whose trail byte is a backslash: a separator still follows it.
    EXPECT_EQ(WithBackslash("D:\\\x95\x5c"), "D:\\\x95\x5c\\");
    // A real closing separator is not doubled, so callers may pass a folder in either form.
    EXPECT_EQ(WithBackslash("D:\\x\\"), "D:\\x\\");
}

}  // namespace
