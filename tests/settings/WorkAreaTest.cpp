/*
 * Tests the temporary work folder from its creation under the root of the work drive, through the
 * copies written into it, to its removal, and then the free helpers for folders and disk space.
 * Drive T: stands for TMPDIR and C: for HOME, so a result can be checked both by its DOS path and
 * through std::filesystem. A work folder is made on the first request for its name and takes the
 * first free counter, so the expected names depend on what already lies in the root. The tests
 * delete their folders themselves, and a scripted answerer records the message boxes that would
 * have appeared.
 */
#include "settings/WorkArea.h"

#include "platform/Cp932.h"
#include "platform/DosPath.h"
#include "platform/Files.h"
#include "platform/MessageBox.h"
#include "settings/AppSettings.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

using namespace platform;
namespace fs = std::filesystem;

namespace {

// Removes work folders left in TMPDIR before each test, because names such as .000 and .001 are
// only predictable in a root without them. TMPDIR must be set, as its value goes straight into a
// path.
class WorkAreaTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::path tmp = std::getenv("TMPDIR");
        for (auto &e : fs::directory_iterator(tmp))
            if (e.path().filename().string().rfind("$TNS32$.", 0) == 0) {
                // Restores access to the top folder only. A test that takes rights away from a
                // deeper folder has to give them back itself, or remove_all throws here.
                fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add);
                fs::remove_all(e.path());
            }
        // The setting is global and outlives a test; the first test leaves it on an unmapped
        // drive. Zero selects T:.
        AppSettings::Global().m_workDrive = 0;
    }
    const std::string kText = "member text";
    const int64_t kTime = 1200000000;
};

}  // namespace

TEST_F(WorkAreaTest, FolderInDriveRootWithNextFreeCounter) {
    ScriptedAnswerer answers;
    EXPECT_EQ(WorkDriveRoot(), "T:\\");
    fs::create_directory(std::string(std::getenv("TMPDIR")) + "/$TNS32$.000");  // left from an earlier run
    WorkArea area;
    // Constructing the object touches no disk. The first GetWorkFolder call creates the folder,
    // and the second returns the same name without taking another counter.
    EXPECT_FALSE(area.IsCreated());
    EXPECT_EQ(area.GetWorkFolder(), "T:\\$TNS32$.001\\");
    EXPECT_EQ(area.GetWorkFolder(), "T:\\$TNS32$.001\\");
    auto perms = fs::status(*ToNativePath("T:\\$TNS32$.001")).permissions();
    EXPECT_EQ(perms & fs::perms::all, fs::perms::owner_all);
    area.DeleteWorkFolder();
    EXPECT_FALSE(area.IsCreated());
    EXPECT_FALSE(FileExists("T:\\$TNS32$.001"));
    EXPECT_EQ(area.GetWorkFolder(), "T:\\$TNS32$.001\\");  // a fresh counter value after removal
    area.DeleteWorkFolder();

    fs::create_directories(std::string(std::getenv("HOME")) + "/wd");
    // The folder left on T: does not matter here: the counter is looked up in the root of the
    // chosen drive, so D: starts at .000.
    InitDrives({{'D', std::string(std::getenv("HOME")) + "/wd"}});
    AppSettings::Global().m_workDrive = 'D';
    WorkArea onD;
    EXPECT_EQ(onD.GetWorkFolder(), "D:\\$TNS32$.000\\");
    onD.DeleteWorkFolder();
    AppSettings::Global().m_workDrive = 'Q';  // unmapped: no folder, callers stop silently
    WorkArea nowhere;
    EXPECT_EQ(nowhere.GetWorkFolder(), "");
    EXPECT_TRUE(answers.m_shown.empty());
}

TEST_F(WorkAreaTest, DanglingLinkInTheRootTakesTheNextCounter) {
    fs::path link = fs::path(std::getenv("TMPDIR")) / "$TNS32$.000";
    // An existence check that follows links would report this name as free, yet a folder cannot be
    // created there.
    fs::create_symlink("nowhere", link);
    WorkArea area;
    EXPECT_EQ(area.GetWorkFolder(), "T:\\$TNS32$.001\\");
    area.DeleteWorkFolder();
    fs::remove(link);
}

TEST_F(WorkAreaTest, MemoryCopiesWithFoldersAndChanges) {
    WorkArea area;
    // The member name uses forward slashes. The missing folders are created and the result is a
    // DOS path, while CurrentName keeps the name as it was given.
    std::string path = area.WriteMemoryCopy(kText.data(), "src/main/x.c", kText.size(), kTime, FILE_ATTRIBUTE_ARCHIVE);
    ASSERT_EQ(path, area.GetWorkFolder() + "src\\main\\x.c");
    EXPECT_TRUE(IsDirectory(area.GetWorkFolder() + "src\\main"));
    EXPECT_EQ(GetFileSize(path), kText.size());
    FileTimes times;
    ASSERT_TRUE(GetFileTimes(path, times));
    EXPECT_EQ(times.lastWrite, kTime);
    EXPECT_EQ(area.CurrentName(), "src/main/x.c");
    EXPECT_TRUE(area.RecordTempFile("\\SRC/MAIN/X.C", false));  // case-insensitive, leading '\' dropped
    EXPECT_TRUE(area.RecordTempFile(std::nullopt, false));

    // The same name again returns the copy written first.
    std::string other = "changed";
    // The new data is ignored: the file keeps the 11 bytes of "member text" and does not shrink to
    // the 7 of "changed".
    EXPECT_EQ(area.WriteMemoryCopy(other.data(), "src/main/x.c", other.size(), kTime, 0), path);
    EXPECT_EQ(GetFileSize(path), kText.size());

    // The result is 0 for unchanged, 1 for changed and -1 when the copy cannot be opened. A name
    // that was never recorded also gives 0.
    EXPECT_EQ(area.IsCopyChanged("src/main/x.c", kTime), 0);
    EXPECT_EQ(area.IsCopyChanged("not/held.c", kTime), 0);
    times.lastWrite = kTime + 10;
    ASSERT_TRUE(SetFileTimes(path, times));
    EXPECT_EQ(area.IsCopyChanged("src/main/x.c", kTime), 1);
    {
        // An editor holding the copy locked: it cannot be opened.
        int fd = open(ToNativePath(path)->c_str(), O_RDWR);
        ASSERT_GE(fd, 0);
        // An flock lock belongs to the open file description, so it conflicts with a second open
        // even within this process. Closing the descriptor releases it.
        ASSERT_EQ(flock(fd, LOCK_EX), 0);
        EXPECT_EQ(area.IsCopyChanged("src/main/x.c", kTime), -1);
        close(fd);
    }
    ASSERT_TRUE(DeleteFile(path));
    EXPECT_EQ(area.IsCopyChanged("src/main/x.c", kTime), 0);  // gone: forgotten
    // The query above dropped the record of the missing file, and it was the only one, so this
    // check has to come after it.
    EXPECT_FALSE(area.HasTempFiles());

    // Hostile names stay inside the work folder.
    EXPECT_EQ(area.WriteMemoryCopy(kText.data(), "../../escape.txt", kText.size(), kTime, 0),
              area.GetWorkFolder() + "escape.txt");
    // The drive and the leading separator are dropped. The byte 5C after 95 is the second half of
    // a character and must not be taken for a separator, or the name would be split into a folder
    // and a file.
    EXPECT_EQ(area.WriteMemoryCopy(kText.data(), "C:\\abs\\\x95\x5C.txt", kText.size(), kTime, 0),
              area.GetWorkFolder() + "abs\\\x95\x5C.txt");
    EXPECT_FALSE(FileExists("T:\\escape.txt"));
    area.DeleteWorkFolder();
}

TEST_F(WorkAreaTest, DeletionResetsReadOnlyCopiesSilentlyAndMovesCurrentFolder) {
    ScriptedAnswerer answers;
    WorkArea area;
    std::string ro = area.WriteMemoryCopy(kText.data(), "ro.txt", kText.size(), kTime, FILE_ATTRIBUTE_READONLY);
    ASSERT_FALSE(ro.empty());
    EXPECT_TRUE(GetFileAttributes(ro) & FILE_ATTRIBUTE_READONLY);
    std::string folder = area.GetWorkFolder();
    // Files the libraries extracted there without being recorded, also read-only and hidden ones.
    ASSERT_TRUE(CreateDirectory(folder + "sub"));
    // The temporary closes the file at once, which leaves an empty one behind.
    UniqueFile(OpenFile(folder + "sub\\.hidden", "wb"));
    ASSERT_TRUE(SetFileAttributes(folder + "sub\\.hidden", FILE_ATTRIBUTE_READONLY));
    UniqueFile(OpenFile(folder + "loose.bin", "wb"));

    // Puts the current folder inside a folder that is about to go. Deletion has to move it up
    // first, to the work folder here and to the drive root once the work folder goes as well.
    ASSERT_TRUE(SetCurrentDirectory(folder + "sub"));
    EXPECT_TRUE(area.DeleteTempFiles());
    EXPECT_FALSE(area.HasTempFiles());
    EXPECT_FALSE(FileExists(ro));
    EXPECT_FALSE(FileExists(folder + "sub"));
    EXPECT_TRUE(IsDirectory(folder));
    // The current directory is reported without a trailing backslash, so the last character of the
    // work folder is cut off before comparing.
    EXPECT_EQ(GetDriveCurrentDirectory('T'), folder.substr(0, folder.size() - 1));  // moved up out of sub

    area.DeleteWorkFolder();
    EXPECT_FALSE(FileExists(folder));
    EXPECT_EQ(GetDriveCurrentDirectory('T'), "T:\\");
    EXPECT_TRUE(answers.m_shown.empty());
}

TEST_F(WorkAreaTest, LinkedFoldersAreRemovedAsLinksNotEmptied) {
    // An extracted link member pointing at a folder outside the work folder.
    std::string keep = std::string(std::getenv("HOME")) + "/keep";
    fs::remove_all(keep);
    fs::create_directories(keep);
    std::ofstream(keep + "/data.txt") << kText;
    ScriptedAnswerer answers;
    WorkArea area;
    std::string folder = area.GetWorkFolder();
    fs::create_directory_symlink(keep, *ToNativePath(folder + "link"));
    // A recursive delete that followed the link would empty the outside folder. Only the link
    // itself may go.
    area.DeleteWorkFolder();
    EXPECT_TRUE(fs::exists(keep + "/data.txt"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(*ToNativePath(folder))));
    EXPECT_TRUE(answers.m_shown.empty());
}

TEST_F(WorkAreaTest, UndeletableCopiesWarnAndStayRecorded) {
    if (geteuid() == 0) GTEST_SKIP() << "root deletes from read-only folders";
    ScriptedAnswerer answers;
    WorkArea area;
    std::string path = area.WriteMemoryCopy(kText.data(), "d/x.txt", kText.size(), kTime, 0);
    ASSERT_FALSE(path.empty());
    std::string dir = *ToNativePath(area.GetWorkFolder() + "d");
    // Deleting a file needs write permission on its folder, not on the file, so this is what makes
    // x.txt undeletable.
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(area.DeleteTempFiles());
    // The copy stays on record after the failure, which is why the second attempt can succeed once
    // the permissions are back.
    EXPECT_TRUE(area.HasTempFiles());
    EXPECT_EQ(answers.Texts(), std::vector<std::string>{Sjis("ワークエリアの削除に失敗しました。")});
    EXPECT_EQ(answers.m_beeps, std::vector<unsigned>{MB_ICONEXCLAMATION});
    fs::permissions(dir, fs::perms::owner_all);
    EXPECT_TRUE(area.DeleteTempFiles());
    area.DeleteWorkFolder();
}

TEST(FolderHelpers, ExistingFoldersCreationAndFreeSpace) {
    std::string home = std::getenv("HOME");
    fs::remove_all(home + "/made");
    EXPECT_TRUE(IsExistingFolder("Q:\\"));  // any drive root of three characters
    EXPECT_TRUE(IsExistingFolder("C:/"));
    EXPECT_TRUE(IsExistingFolder("C:"));
    EXPECT_FALSE(IsExistingFolder("C:\\made"));
    EXPECT_TRUE(CreateFolderPath("C:/made/a/\x95\x5C/b"));
    // Repeated backslashes at the end do not matter.
    EXPECT_TRUE(IsExistingFolder("C:\\made\\a\\\x95\x5C\\b\\\\"));
    EXPECT_TRUE(fs::is_directory(home + "/made/a/表/b"));
    UniqueFile(OpenFile("C:\\made\\file", "wb"));
    EXPECT_FALSE(IsExistingFolder("C:\\made\\file"));
    // A regular file stands where a folder is needed, so the path cannot be made.
    EXPECT_FALSE(CreateFolderPath("C:\\made\\file\\x"));

    // The 32-bit product wraps; worked on fixed readings, as other processes change the live ones.
    struct Reading {
        platform::DiskFreeSpace space;
        uint32_t bytes;
    };
    // The product of the first three numbers is kept modulo 2^32. For example, 8 * 512 * 1000 =
    // 4096000 fits, while 8 * 512 * 2^20 is exactly 2^32 and becomes 0. Three clusters more leave
    // 3 * 4096 = 12288.
    const Reading readings[] = {
        {{8, 512, 1000, 5000}, 4096000u},
        {{8, 512, 1u << 20, 1u << 21}, 0u},                  // exactly 4 GiB
        {{8, 512, (1u << 20) + 3, 1u << 21}, 3u * 4096},     // just above
        {{1, 4096, 0xFFFFFFFFu, 0xFFFFFFFFu}, 0xFFFFF000u},  // as many clusters as the field holds
    };
    for (const Reading &r : readings) EXPECT_EQ(DriveFreeBytes(r.space), r.bytes) << r.space.freeClusters;
    platform::DiskFreeSpace live{};
    ASSERT_TRUE(platform::GetDiskFreeSpace("C:\\", live));
    EXPECT_TRUE(DriveFreeBytes64('C'));
    // In the 32-bit form 0 can mean either an unmapped drive or a product that wrapped. The 64-bit
    // form tells them apart by returning nullopt.
    EXPECT_EQ(DriveFreeBytes('Q'), 0u);
    EXPECT_EQ(DriveFreeBytes64('Q'), std::nullopt);
}
