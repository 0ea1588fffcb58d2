// The confinement rule for links below the destination, and the modes of extracted files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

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
        MemberPlace place = MemberPlaces(Dos(dest)).Prepare(c.rel, c.folder);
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
    MemberPlaces places(Dos(dest));
    MemberPlace place = places.Prepare("m.txt", false);
    ASSERT_EQ(place.result, MemberPlace::Result::Ready);
    MemberFile file;
    ASSERT_TRUE(file.Open(place.folder, place.name));
    ASSERT_TRUE(file.Write("member", 6));
    ASSERT_TRUE(file.Commit(0, 0, 0, true));
    EXPECT_FALSE(fs::is_symlink(dest + "/m.txt"));
    EXPECT_EQ(ReadBytes(dest + "/m.txt"), "member");
    EXPECT_EQ(ReadBytes(outside + "/victim.txt"), "victim");
}

// The folders checked for one member are kept open for the next: a link planted since in the
// place of a kept folder is refused, and one planted further out is never followed.
TEST(MemberPlace, LinkPlantedBetweenMembersOfOneRunIsNotFollowed) {
    TempDir root;
    std::string dest = root.Sub("dest"), outside = root.Sub("outside");
    auto write = [](const MemberPlace &place, const char *text) {
        MemberFile file;
        return file.Open(place.folder, place.name) && file.Write(text, std::strlen(text)) && file.Commit(0, 0, 0, true);
    };
    MemberPlaces places(Dos(dest));
    MemberPlace first = places.Prepare("a\\b\\one.txt", false);
    ASSERT_EQ(first.result, MemberPlace::Result::Ready);
    ASSERT_TRUE(write(first, "one"));

    // The member's own folder replaced by a link: refused, and reported as the link.
    fs::rename(dest + "/a/b", dest + "/a/b-moved");
    fs::create_directory_symlink(outside, dest + "/a/b");
    MemberPlace second = places.Prepare("a\\b\\two.txt", false);
    EXPECT_EQ(second.result, MemberPlace::Result::ThroughLink);
    EXPECT_EQ(second.path, Dos(dest) + "\\a\\b");

    // An outer folder replaced by a link while an inner one stays open: the member goes into the
    // folder that was checked, wherever it is now, never through the link.
    fs::remove(dest + "/a/b");
    fs::rename(dest + "/a/b-moved", dest + "/a/b");
    MemberPlace third = places.Prepare("a\\b\\three.txt", false);
    ASSERT_EQ(third.result, MemberPlace::Result::Ready);
    fs::rename(dest + "/a", root.Path() + "/a-moved");
    fs::create_directory_symlink(outside, dest + "/a");
    MemberPlace fourth = places.Prepare("a\\b\\four.txt", false);
    if (fourth.result == MemberPlace::Result::Ready) {
        ASSERT_TRUE(write(fourth, "four"));
    }
    EXPECT_EQ(Tree(outside), (std::map<std::string, std::string>{}));
    EXPECT_EQ(ReadBytes(root.Path() + "/a-moved/b/one.txt"), "one");

    // A later member walks again from the destination and meets the link.
    MemberPlace fifth = places.Prepare("a\\c.txt", false);
    EXPECT_EQ(fifth.result, MemberPlace::Result::ThroughLink);
    EXPECT_EQ(Tree(outside), (std::map<std::string, std::string>{}));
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

// After a stop: the folders made for the places from the stop on go where they stayed empty; a
// folder that stood before, one that holds anything, one made earlier, and what a link planted in
// place of a made folder points at, all stay.
TEST(MemberPlace, EmptyFoldersMadeSinceAStopAreRemoved) {
    TempDir root;
    std::string dest = root.Sub("dest"), outside = root.Sub("outside");
    fs::create_directories(dest + "/pre");
    fs::create_directories(outside + "/empty");
    MemberPlaces places(Dos(dest));
    const char *rels[] = {"a\\b\\1.txt", "a\\d\\2.txt", "x\\3.txt", "pre\\new\\4.txt",
                          "q\\5.txt",    "f\\g\\h",     "a\\i\\7"};
    std::vector<std::size_t> orders;
    for (const char *rel : rels) {
        MemberPlace place = places.Prepare(rel, rel[0] == 'f');
        ASSERT_EQ(place.result, MemberPlace::Result::Ready) << rel;
        orders.push_back(place.order);
    }
    EXPECT_EQ(orders, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6}));
    WriteBytes(dest + "/x/kept.txt", "kept");
    fs::remove(dest + "/q");
    fs::create_directory_symlink("../outside/empty", dest + "/q");
    places.RemoveEmptyMadeSince(1);
    std::vector<std::string> left;
    for (auto &e : fs::recursive_directory_iterator(dest)) left.push_back(e.path().lexically_relative(dest).string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"a", "a/b", "pre", "q", "x", "x/kept.txt"}));
    EXPECT_TRUE(fs::is_directory(outside + "/empty"));
}
