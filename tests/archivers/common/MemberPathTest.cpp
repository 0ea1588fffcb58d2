#include <gtest/gtest.h>

#include "common/MemberPath.h"

using namespace archivers;

TEST(ConfineMemberPath, Table) {
    struct Case {
        const char *name;
        const char *path;
        bool changed;
        bool folder;
    };
    const Case cases[] = {
        {"a.txt", "a.txt", false, false},
        {"dir/sub/a.txt", "dir\\sub\\a.txt", false, false},
        {"dir\\", "dir", false, true},
        {"../x", "x", true, false},
        {"/etc/x", "etc\\x", true, false},
        {"C:\\x", "x", true, false},
        {"c:x", "x", true, false},
        {"a/../../x", "a\\x", true, false},
        {"./a//b", "a\\b", false, false},
        {"\\\\server\\share\\f", "server\\share\\f", true, false},
        {"..\\..\\..\\windows\\win.ini", "windows\\win.ini", true, false},
        // 0x5C as a trail byte stays inside its character; ".." next to it is still removed.
        {"\x95\x5C/\x83\x5C.txt", "\x95\x5C\\\x83\x5C.txt", false, false},
        {"\x95\x5C..", "\x95\x5C..", false, false},
        {"../\x95\x5C", "\x95\x5C", true, false},
    };
    for (const auto &c : cases) {
        auto r = ConfineMemberPath(c.name);
        ASSERT_TRUE(r) << c.name;
        EXPECT_EQ(r->path, c.path) << c.name;
        EXPECT_EQ(r->changed, c.changed) << c.name;
        EXPECT_EQ(r->isFolder, c.folder) << c.name;
    }
    for (const char *empty : {"", "/", "..", "../..", "C:", "C:\\", "./"})
        EXPECT_FALSE(ConfineMemberPath(empty)) << empty;
}

TEST(ConfineMemberPath, NotesNameBoth) {
    auto r = ConfineMemberPath("../evil");
    ASSERT_TRUE(r);
    std::string note = ConfinementNote("../evil", *r);
    EXPECT_NE(note.find("../evil"), std::string::npos);
    EXPECT_NE(note.find("evil"), std::string::npos);
    EXPECT_EQ(note.substr(note.size() - 2), "\r\n");
}

TEST(DisplayName, ControlCharactersAndQuotes) {
    EXPECT_EQ(DisplayName("a\nb\"c\x7f"), "a_b_c_");
    EXPECT_EQ(DisplayName("\x95\x5C"), "\x95\x5C");
}
