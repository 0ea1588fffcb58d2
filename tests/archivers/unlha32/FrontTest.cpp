// The unlha32 shell front: what becomes a path, what stays a name, and its exit status.
#include <gtest/gtest.h>

#include "LhaTestUtil.h"

using namespace unlha_test;

TEST(UnlhaFront, CommandsAndNamesAreNotTurnedIntoPaths) {
    Scratch s;
    const std::string front = std::string(TANSU_BIN_DIR) + "/unlha32";
    const std::string here = "cd '" + s.root.string() + "' && '" + front + "' ";
    WriteFile(s / "docs" / "a.txt", "a");
    WriteFile(s / "docs" / "sub" / "b.txt", "b");
    WriteFile(s / "name.txt", "name");
    fs::create_directories(s / "l");  // a folder named like the command word
    std::string out;
    ASSERT_EQ(Shell(here + "a -x1 -r2 t.lzh docs name.txt", &out), 0) << out;
    ASSERT_EQ(Shell(here + "l t.lzh", &out), 0) << out;
    EXPECT_NE(out.find("docs\\a.txt"), std::string::npos) << out;  // stored from where the shell is
    EXPECT_NE(out.find("docs\\sub\\b.txt"), std::string::npos) << out;
    EXPECT_EQ(out.find("tmp"), std::string::npos) << out;
    ASSERT_EQ(Shell(here + "x t.lzh out/ name.txt", &out), 0) << out;  // a member, though a file of that name is here
    EXPECT_EQ(ReadFile(s / "out" / "name.txt"), "name");
    EXPECT_FALSE(fs::exists(s / "out" / "docs"));
    EXPECT_EQ(Shell(here + "x t.lzh out2/ missing.txt", &out), 1) << out;
    WriteFile(s / "bad.lzh", "-lh5- not an archive");
    EXPECT_EQ(Shell(here + "t bad.lzh", &out), 2) << out;
}

// A name without a Shift-JIS form never selects another file: it is reported, and a named one fails.
TEST(UnlhaFront, NamesWithoutShiftJisAreReportedNotReplaced) {
    Scratch s;
    const std::string here = "cd '" + s.root.string() + "/src' && '" + TANSU_BIN_DIR + "/unlha32' ";
    WriteFile(s / "src" / "한글.txt", "hangul");
    WriteFile(s / "src" / "髙橋.txt", "takahashi");
    WriteFile(s / "src" / "sub" / "한.txt", "deep");
    std::string out;
    EXPECT_EQ(Shell(here + "a ../k.lzh 한글.txt", &out), 2) << out;
    EXPECT_NE(out.find("한글.txt"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(s / "k.lzh"));

    EXPECT_EQ(Shell(here + "a -r2 -x1 ../w.lzh '*.*'", &out), 1) << out;
    EXPECT_NE(out.find("<U+D55C><U+AE00>.txt"), std::string::npos) << out;
    EXPECT_NE(out.find("sub/<U+D55C>.txt"), std::string::npos) << out;
    ASSERT_EQ(Shell(here + "l ../w.lzh", &out), 0) << out;
    EXPECT_NE(out.find("髙橋.txt"), std::string::npos) << out;
    EXPECT_EQ(out.find("?"), std::string::npos) << out;  // no stand-in name was stored
}
