/*
 * Converts paths between native UTF-8 names and CP932 DOS names, in which a drive letter stands
 * for a native folder: C: for the home folder, Z: for the native root and T: for temporary files.
 * The drive table and the current folders outlive a test, so tests that add drives load the stock
 * table again at their end. The later tests cover current folders, temporary names and free space.
 */
#include "platform/DosPath.h"

#include "platform/Cp932.h"
#include "platform/Files.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using namespace platform;
namespace fs = std::filesystem;

namespace {
std::string Home() { return std::getenv("HOME"); }
}  // namespace

TEST(DosPath, StockDrivesAndLongestRoot) {
    fs::create_directories(Home() + "/usb");
    InitDrives({{'d', Home() + "/usb/"}});
    EXPECT_EQ(ToDosPath(Home() + "/a.lzh"), "C:\\a.lzh");
    EXPECT_EQ(ToDosPath(Home() + "/usb/x/y.zip"), "D:\\x\\y.zip");
    EXPECT_EQ(ToDosPath("/srv/x.zip"), "Z:\\srv\\x.zip");
    EXPECT_EQ(ToDosPath(Home()), "C:\\");
    EXPECT_EQ(ToDosPath(Home() + "usb"), "Z:" + ToBackslashes(Home() + "usb"));  // not below the root
    EXPECT_EQ(ToDosPath(Home() + "/sub/../b/"), "C:\\b\\");
    EXPECT_EQ(ToNativePath("d:\\x\\y.zip"), Home() + "/usb/x/y.zip");
    EXPECT_EQ(ToNativePath("Z:\\"), "/");
    EXPECT_EQ(ToNativePath("C:\\..\\..\\etc"), Home() + "/etc");  // ".." stops at the drive root
    EXPECT_EQ(ToNativePath("Q:\\x"), std::nullopt);
    EXPECT_EQ(GetDriveType("T:\\") == DriveType::RamDisk || GetDriveType("T:\\") == DriveType::Fixed, true);
    EXPECT_EQ(GetDriveType("Q:\\"), DriveType::NoRootDir);
    // Bit n stands for the letter 'A' + n, so bits 2, 3, 19 and 25 are C, D, T and Z.
    EXPECT_EQ(GetLogicalDrives(), (1u << 2) | (1u << 3) | (1u << 19) | (1u << 25));
    InitDrives();
}

TEST(DosPath, JapaneseNamesAndUnreachableNames) {
    std::string native = Home() + "/表示/ソフト.lzh";
    auto dos = ToDosPath(native);
    ASSERT_TRUE(dos);
    EXPECT_EQ(*dos, "C:\\\x95\x5C\x8E\xA6\\\x83\x5C\x83\x74\x83\x67.lzh");
    EXPECT_EQ(ToNativePath(*dos), native);
    EXPECT_EQ(FileNamePart(*dos), "\x83\x5C\x83\x74\x83\x67.lzh");
    EXPECT_EQ(FolderPart(*dos), "C:\\\x95\x5C\x8E\xA6\\");
    EXPECT_EQ(ToBackslashes("a/\x95/b"), "a\\\x95/b");  // '/' as trail byte stays
    EXPECT_EQ(ToDosPath(Home() + "/smile\xF0\x9F\x98\x80"), std::nullopt);
    // A backslash inside a native name would read as a separator in the DOS form, so there is no
    // result.
    EXPECT_EQ(ToDosPath(Home() + "/back\\slash"), std::nullopt);
}

TEST(DosPath, PerDriveCurrentFolders) {
    fs::create_directories(Home() + "/work/sub");
    ASSERT_TRUE(SetCurrentDirectory("C:\\work"));
    ASSERT_TRUE(SetCurrentDirectory("Z:\\usr"));
    EXPECT_EQ(GetCurrentDirectory(), "Z:\\usr");
    EXPECT_EQ(GetDriveCurrentDirectory('c'), "C:\\work");
    // A drive letter without a backslash starts at that drive's own current folder, even while Z:
    // is the current drive.
    EXPECT_EQ(GetFullPathName("C:sub\\x.txt"), "C:\\work\\sub\\x.txt");
    EXPECT_EQ(GetFullPathName("bin\\..\\lib"), "Z:\\usr\\lib");
    EXPECT_EQ(GetFullPathName("\\etc"), "Z:\\etc");
    EXPECT_EQ(GetFullPathName("c:\\a/b\\"), "C:\\a\\b\\");
    EXPECT_EQ(GetDriveCurrentDirectory('T'), "T:\\");
    EXPECT_FALSE(SetCurrentDirectory("C:\\missing"));
    EXPECT_EQ(GetCurrentDirectory(), "Z:\\usr");
    ASSERT_TRUE(SetCurrentDirectory("C:sub"));
    EXPECT_EQ(GetCurrentDirectory(), "C:\\work\\sub");
}

TEST(DosPath, DrivesFromSettingsFile) {
    fs::create_directories(Home() + "/.config/Kinoko");
    fs::create_directories(Home() + "/media");
    // The unnamed stream closes at the end of this statement, so the text is on disk before the
    // settings are read.
    std::ofstream(Home() + "/.config/Kinoko/Tansu32.ini") << "[Drives]\nM=" << Home() << "/media\nbad=/x\nN=relative\n";
    InitDrivesFromSettings();
    EXPECT_EQ(ToDosPath(Home() + "/media/a"), "M:\\a");
    EXPECT_EQ(ToNativePath("N:\\"), std::nullopt);
    fs::remove(Home() + "/.config/Kinoko/Tansu32.ini");
    InitDrivesFromSettings();
    EXPECT_EQ(ToDosPath(Home() + "/media/a"), "C:\\media\\a");
}

TEST(DosPath, TempNamesAndFreeSpace) {
    EXPECT_EQ(GetTempPath(), "T:\\");
    std::string a = GetTempFileName(GetTempPath(), "TNS");
    std::string b = GetTempFileName("T:", "TNSX");
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    EXPECT_NE(a, b);
    for (const std::string &name : {a, b}) {
        EXPECT_EQ(name.rfind("T:\\TNS", 0), 0u) << name;
        // "T:\" takes 3 characters, the prefix 3 (TNSX is cut to TNS), the middle part 4 and
        // ".TMP" 4, 14 in all.
        EXPECT_EQ(name.size(), 3 + 3 + 4 + 4u) << name;
        EXPECT_EQ(name.substr(name.size() - 4), ".TMP");
        EXPECT_TRUE(FileExists(name));
        EXPECT_EQ(GetFileSize(name), 0u);
        EXPECT_TRUE(DeleteFile(name));
    }
    EXPECT_EQ(GetTempFileName("C:\\missing\\", "TNS"), "");
    DiskFreeSpace space{};
    ASSERT_TRUE(GetDiskFreeSpace("C:\\", space));
    auto bytes = GetDiskFreeBytes64("C:\\");
    ASSERT_TRUE(bytes);
    // Other processes write meanwhile: the two readings agree to within a few MiB.
    const uint64_t product = uint64_t(space.freeClusters) * space.sectorsPerCluster * space.bytesPerSector;
    // Both values are unsigned, so the smaller is subtracted from the larger to avoid wrapping
    // around.
    EXPECT_LT(*bytes > product ? *bytes - product : product - *bytes, uint64_t(64) << 20);
    EXPECT_FALSE(GetDiskFreeSpace("Q:\\", space));
    EXPECT_EQ(GetDiskFreeBytes64("Q:\\"), std::nullopt);
}
