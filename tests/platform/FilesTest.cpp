#include "platform/Files.h"

#include "platform/DosPath.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <vector>

using namespace platform;
namespace fs = std::filesystem;

namespace {

std::string Home() { return std::getenv("HOME"); }

// A fresh folder C:\<name>\ for one test.
std::string FreshFolder(const std::string &name) {
    // Leftovers of an earlier run go first, since they would change search results and make
    // exclusive creation fail. The returned path ends in a backslash so that callers can append a
    // name directly.
    fs::remove_all(Home() + "/" + name);
    fs::create_directories(Home() + "/" + name);
    return "C:\\" + name + "\\";
}

// The path must have a native form, because the result is dereferenced unchecked. An existing file
// is truncated, and the stream is closed before the function returns.
void Touch(const std::string &dos, const std::string &text = "x") { std::ofstream(*ToNativePath(dos)) << text; }

}  // namespace

TEST(Files, WildcardMatching) {
    struct Case {
        const char *pattern, *name;
        bool match;
    };
    // DOS rules differ from a shell's: "*.*" also takes names without a dot, "name.*" takes
    // "name", and "*." takes just names without an extension. A double-byte character counts as
    // one, so "?" matches the two bytes 0x95 0x5C, and the backslash in "*\\*" must not match the
    // second of them.
    const Case cases[] = {
        {"*.*", "README", true},
        {"*.*", "a.b.c", true},
        {"*", ".hidden", true},
        {"*.TXT", "note.txt", true},
        {"*.txt", "note.txt.bak", false},
        {"?.c", "a.c", true},
        {"?.c", "ab.c", false},
        {"a*b*c", "axxbyyc", true},
        {"a*b*c", "axxbyy", false},
        {"name.*", "name", true},
        {"*.", "noext", true},
        {"*.", "has.ext", false},
        {"?", "\x95\x5C", true},
        {"\x95\x5C*", "\x95\x5C\x8E\xA6.lzh", true},
        {"*\\*", "\x95\x5C", false},
        {"UNLHA32.DLL", "Unlha32.dll", true},
        {"", "x", false},
    };
    for (const Case &c : cases) EXPECT_EQ(MatchWildcard(c.pattern, c.name), c.match) << c.pattern << " ~ " << c.name;
}

TEST(Files, FindFirstNext) {
    std::string dir = FreshFolder("find");
    Touch(dir + "a.txt");
    Touch(dir + "B.TXT");
    Touch(dir + "c.doc");
    Touch(dir + "\x95\x5C.txt");
    ASSERT_TRUE(CreateDirectory(dir + "sub.txt"));
    FileFinder finder;
    FindData data;
    std::vector<std::string> found;
    // First starts a search and delivers its first hit, and Next delivers the following ones until
    // it returns false. The same finder is reused below for new searches.
    for (bool ok = finder.First(dir + "*.txt", data); ok; ok = finder.Next(data)) {
        found.push_back(data.name);
        EXPECT_EQ((data.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0, data.name == "sub.txt");
    }
    // In name order, ASCII letters without case, whatever order the folder keeps.
    EXPECT_EQ(found, (std::vector<std::string>{"a.txt", "B.TXT", "sub.txt", "\x95\x5C.txt"}));
    std::set<std::string> names;
    for (bool ok = finder.First(dir + "*.*", data); ok; ok = finder.Next(data)) names.insert(data.name);
    // The five names are a.txt, B.TXT, c.doc, sub.txt and the double-byte one.
    EXPECT_EQ(names.size(), 5u);  // no "." or ".."
    EXPECT_FALSE(finder.First(dir + "*.zip", data));
    EXPECT_FALSE(finder.First("C:\\nowhere\\*.*", data));
}

TEST(Files, AttributesReadOnlyHiddenArchive) {
    std::string dir = FreshFolder("attr");
    Touch(dir + "f.txt");
    Touch(dir + ".dot");
    EXPECT_EQ(GetFileAttributes(dir + "f.txt"), FILE_ATTRIBUTE_ARCHIVE);
    // The leading dot alone makes the file hidden; no attribute was set on it.
    EXPECT_EQ(GetFileAttributes(dir + ".dot") & FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(GetFileAttributes(dir), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(GetFileAttributes(dir + "missing"), INVALID_FILE_ATTRIBUTES);

    ASSERT_TRUE(SetFileAttributes(dir + "f.txt", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE));
    struct stat st {};
    ASSERT_EQ(stat(ToNativePath(dir + "f.txt")->c_str(), &st), 0);
    // 0222 covers the write bits of owner, group and others; read-only clears all three.
    EXPECT_EQ(st.st_mode & 0222, 0u);
    EXPECT_TRUE(GetFileAttributes(dir + "f.txt") & FILE_ATTRIBUTE_READONLY);
    EXPECT_FALSE(DeleteFile(dir + "f.txt"));  // read-only files are kept
    EXPECT_TRUE(FileExists(dir + "f.txt"));
    // Setting the normal attribute lifts read-only again, which the following delete depends on.
    ASSERT_TRUE(SetFileAttributes(dir + "f.txt", FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(GetFileAttributes(dir + "f.txt") & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_TRUE(DeleteFile(dir + "f.txt"));
    EXPECT_FALSE(DeleteFile(dir + "f.txt"));

    // Archive and system bits live in user.DOSATTRIB when the file system has user xattrs.
    Touch(dir + "s.sys");
    std::string native = *ToNativePath(dir + "s.sys");
    // The probe tells whether the file system takes user attributes. Without them the rest of the
    // test is skipped, while the checks above have already run.
    if (setxattr(native.c_str(), "user.probe", "1", 1, 0) != 0) GTEST_SKIP() << "no user xattrs here";
    ASSERT_TRUE(SetFileAttributes(dir + "s.sys", FILE_ATTRIBUTE_SYSTEM));
    EXPECT_EQ(GetFileAttributes(dir + "s.sys"), FILE_ATTRIBUTE_SYSTEM);
    ASSERT_TRUE(SetFileAttributes(dir + "s.sys", FILE_ATTRIBUTE_NORMAL));
    // A stored "normal" is reported as such, whereas a newly written file shows the archive bit.
    EXPECT_EQ(GetFileAttributes(dir + "s.sys"), FILE_ATTRIBUTE_NORMAL);
}

TEST(Files, TimesCopyMoveAndPrivateFolders) {
    std::string dir = FreshFolder("ops");
    Touch(dir + "a", "hello");
    FileTimes t;
    // The two times differ, so swapping them in either direction of the conversion would show up.
    t.lastAccess = 1000000000;
    t.lastWrite = 1200000000;
    ASSERT_TRUE(SetFileTimes(dir + "a", t));
    FileTimes got;
    ASSERT_TRUE(GetFileTimes(dir + "a", got));
    EXPECT_EQ(got.lastWrite, 1200000000);
    EXPECT_EQ(got.lastAccess, 1000000000);

    ASSERT_TRUE(CopyFile(dir + "a", dir + "b", true));
    // With true as the last argument an existing target makes the copy fail.
    EXPECT_FALSE(CopyFile(dir + "a", dir + "b", true));
    ASSERT_TRUE(GetFileTimes(dir + "b", got));
    // The copy carries over the source's write time instead of the time of copying.
    EXPECT_EQ(got.lastWrite, 1200000000);
    EXPECT_EQ(GetFileSize(dir + "b"), 5u);
    EXPECT_FALSE(MoveFile(dir + "a", dir + "b"));  // target exists
    ASSERT_TRUE(MoveFile(dir + "a", dir + "c"));
    EXPECT_FALSE(FileExists(dir + "a"));
    // Unlike MoveFile, this call replaces an existing target, so b now holds what was moved from a
    // to c.
    ASSERT_TRUE(ReplaceFileByRename(dir + "c", dir + "b"));
    EXPECT_FALSE(FileExists(dir + "c"));

    ASSERT_TRUE(CreatePrivateDirectory(dir + "private"));
    struct stat st {};
    ASSERT_EQ(stat(ToNativePath(dir + "private")->c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: full access for the owner,
    // none for others.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // An existing folder counts as failure, so success means that the call itself made the folder.
    EXPECT_FALSE(CreatePrivateDirectory(dir + "private"));
    EXPECT_TRUE(IsDirectory(dir + "private\\"));
    EXPECT_TRUE(RemoveDirectory(dir + "private"));
    EXPECT_FALSE(IsDirectory(dir + "private"));

    UniqueFile f(OpenFile(dir + "b", "rb"));
    ASSERT_TRUE(f);
    char buffer[8] = {};
    // Eight bytes are asked for, but "hello" has five, so a short count is the right result.
    EXPECT_EQ(std::fread(buffer, 1, sizeof buffer, f.get()), 5u);
}

TEST(Files, EmptyPathNamesNothing) {
    // "" is not the current folder: every operation on it fails.
    ASSERT_TRUE(SetCurrentDirectory("T:\\"));
    EXPECT_FALSE(FileExists(""));
    EXPECT_FALSE(IsDirectory(""));
    EXPECT_EQ(GetFileAttributes(""), INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(SetFileAttributes("", FILE_ATTRIBUTE_NORMAL));
    FileTimes times;
    EXPECT_FALSE(GetFileTimes("", times));
    EXPECT_EQ(GetFileSize(""), std::nullopt);
    EXPECT_FALSE(UniqueFile(OpenFile("", "rb")));
    EXPECT_FALSE(RemoveDirectory(""));
}

TEST(Files, ProgramSearchFallsBackToCaseInsensitiveName) {
    std::string dir = FreshFolder("progs");
    Touch(dir + "unlha32.so");
    ASSERT_TRUE(SetCurrentDirectory(dir));
    // The result carries the spelling found on disk, not the one asked for.
    EXPECT_EQ(SearchProgramPath("Unlha32.so"), dir + "unlha32.so");
    EXPECT_EQ(SearchProgramPath("sh"), ToDosPath("/usr/bin/sh"));
    EXPECT_EQ(SearchProgramPath("notepad.exe"), std::nullopt);
    EXPECT_EQ(SearchProgramPath(""), std::nullopt);
    EXPECT_EQ(SearchProgramPath(dir + "UNLHA32.SO"), dir + "unlha32.so");
    EXPECT_EQ(FolderPart(ProgramFile()), ProgramFolder());
    // This ties the test to the name of its executable; renaming the build target breaks it.
    EXPECT_EQ(FileNamePart(ProgramFile()), "test_platform_core");
}

TEST(Files, DosDateTime) {
    uint16_t date = 0, time = 0;
    // The date word holds 7 bits of years since 1980, 4 of month and 5 of day: 0x5A21 is 45, 1, 1.
    // The time word holds 5 bits of hours, 6 of minutes and 5 of two-second units: 0x6C3D is 13,
    // 33, 29, hence 58 seconds.
    int64_t t = DosDateTimeToUnix(0x5A21, 0x6C3D);  // 2025-01-01 13:33:58
    UnixToDosDateTime(t, date, time);
    EXPECT_EQ(date, 0x5A21);
    EXPECT_EQ(time, 0x6C3D);
    UnixToDosDateTime(0, date, time);  // before 1980: the DOS epoch
    // 0x21 is year 0, month 1, day 1, the earliest valid date.
    EXPECT_EQ(date, 0x21);
    EXPECT_EQ(time, 0);
}
