// The confinement rule for links below the destination, and the modes of extracted files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "common/ArchiverTestKit.h"
#include "common/MemberFile.h"
#include "common/MemberPlace.h"

using namespace archivers;
using namespace testkit;

TEST(MemberPlace, NeverThroughALinkAndALinkInPlaceIsReplacedNotItsTarget) {
    TempDir root;
    std::string dest = root.Sub("dest"), outside = root.Sub("outside");
    WriteBytes(outside + "/keep.txt", "keep");
    WriteBytes(dest + "/file", "a file");
    fs::create_directory_symlink("../outside", dest + "/plink");
    fs::create_directory_symlink("../outside", dest + "/flink");
    fs::create_symlink("nowhere", dest + "/dangling");
    fs::create_directories(dest + "/real");
    fs::create_directory_symlink("../../outside", dest + "/real/deep");
    using R = MemberPlace::Result;
    struct Case {
        const char *rel;
        bool folder;
        R result;
        const char *reported;
    };
    const Case cases[] = {
        {"plink\\x", false, R::ThroughLink, "plink"},
        {"plink\\sub\\x", false, R::ThroughLink, "plink"},
        {"real\\deep\\x", false, R::ThroughLink, "real\\deep"},
        {"dangling\\x", false, R::ThroughLink, "dangling"},
        {"plink", false, R::Ready, "plink"},  // the member file's rename replaces the link
        {"flink", true, R::Ready, "flink"},   // a folder member: a real folder instead of the link
        {"file\\x", false, R::NoFolder, "file"},
        {"new\\deeper\\x", false, R::Ready, "new\\deeper\\x"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rel);
        MemberPlace place = PrepareMemberPlace(Dos(dest), c.rel, c.folder);
        EXPECT_EQ(place.result, c.result);
        EXPECT_EQ(place.path, Dos(dest) + "\\" + c.reported);
    }
    EXPECT_TRUE(fs::is_symlink(dest + "/plink"));
    EXPECT_FALSE(fs::is_symlink(dest + "/flink"));
    EXPECT_TRUE(fs::is_directory(dest + "/flink"));
    EXPECT_TRUE(fs::is_directory(dest + "/new/deeper"));
    EXPECT_EQ(Tree(outside), (std::map<std::string, std::string>{{"keep.txt", "keep"}}));
    EXPECT_FALSE(fs::exists(root.Path() + "/nowhere"));
}

TEST(MemberPlace, MemberFileReplacesALinkStandingInItsPlace) {
    TempDir root;
    std::string dest = root.Sub("dest"), outside = root.Sub("outside");
    WriteBytes(outside + "/victim.txt", "victim");
    fs::create_symlink("../outside/victim.txt", dest + "/m.txt");
    MemberPlace place = PrepareMemberPlace(Dos(dest), "m.txt", false);
    ASSERT_EQ(place.result, MemberPlace::Result::Ready);
    MemberFile file;
    ASSERT_TRUE(file.Open(place.path));
    ASSERT_TRUE(file.Write("member", 6));
    ASSERT_TRUE(file.Commit(0, 0, 0, true));
    EXPECT_FALSE(fs::is_symlink(dest + "/m.txt"));
    EXPECT_EQ(ReadBytes(dest + "/m.txt"), "member");
    EXPECT_EQ(ReadBytes(outside + "/victim.txt"), "victim");
}

TEST(MemberFileMode, StoredBitsOrDefaultThroughTheUmaskReadOnlyClearsWrite) {
    TempDir root;
    std::string dest = root.Sub("dest");
    struct Case {
        mode_t umask;
        uint32_t unixMode;
        bool readOnly;
        uint32_t mode;
    };
    const Case cases[] = {
        {022, 0, false, 0644},    {077, 0, false, 0600},    {002, 0, false, 0664},       {022, 0, true, 0444},
        {022, 0755, false, 0755}, {077, 0755, false, 0700}, {022, 0100775, false, 0755}, {002, 04777, true, 0555},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.umask) + " " + std::to_string(c.unixMode));
        mode_t before = ::umask(c.umask);
        EXPECT_EQ(CurrentUmask(), c.umask);
        EXPECT_EQ(ExtractedFileMode(c.unixMode, c.readOnly), c.mode);
        std::string native = dest + "/f" + std::to_string(n++);
        std::string target = Dos(native);
        MemberFile file;
        ASSERT_TRUE(file.Open(target));
        ASSERT_TRUE(file.Commit(0, 0, c.readOnly ? 0x01u : 0u, true, c.unixMode));
        ::umask(before);
        struct stat st {};
        ASSERT_EQ(::stat(native.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.mode);
    }
}
