// DOS-style paths (drive letter, ':', '\', CP932) over the native Linux tree.
// Drive table: C: = $HOME, T: = per-user temporary folder, Z: = /, plus the
// letters mapped in the settings section "Drives" (D=/media/u/usb).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// Win32 drive-type numbering.
enum class DriveType : unsigned {
    Unknown = 0,
    NoRootDir = 1,
    Removable = 2,
    Fixed = 3,
    Remote = 4,
    CdRom = 5,
    RamDisk = 6
};

struct DriveMapping {
    char letter;             // upper case
    std::string nativeRoot;  // UTF-8, no trailing '/' except for "/"
    DriveType type;
};

// Rebuilds the drive table: the three stock drives plus extra (letter, native root) pairs.
void InitDrives(const std::vector<std::pair<char, std::string>> &extra = {});
// Rebuilds the drive table with the letters of the settings file's "Drives" section
// (what the first use of the table does on its own).
void InitDrivesFromSettings();
const std::vector<DriveMapping> &Drives();

// DOS path -> native UTF-8 path. Relative paths and drive-relative paths are resolved
// against the per-drive current folder. nullopt: unmapped drive or not CP932-decodable.
std::optional<std::string> ToNativePath(std::string_view dosPath);
// Native UTF-8 path -> DOS path by the longest matching root. nullopt: no CP932 form.
std::optional<std::string> ToDosPath(std::string_view nativePath);

// As ToDosPath, but characters without a CP932 form become '?': the path then names
// nothing, so the caller's normal "does not exist" handling applies.
std::string ToDosPathLossy(std::string_view nativePath);

// Absolute, normalised DOS path ("." and ".." folded, '/' -> '\').
std::string GetFullPathName(std::string_view dosPath);

// Per-drive current folders, as DOS paths without trailing '\' (except roots).
std::string GetCurrentDirectory();  // of the current drive
std::string GetDriveCurrentDirectory(char letter);
bool SetCurrentDirectory(std::string_view dosPath);  // also changes the current drive

// System temporary folder as DOS path: "T:\".
std::string GetTempPath();
// Creates a new empty file folder + prefix + unique hex digits + ".TMP" and returns its DOS path
// ("" on failure).
std::string GetTempFileName(std::string_view folder, std::string_view prefix);

// Free space of the drive whose root is given ("C:\"), from statvfs.
struct DiskFreeSpace {
    uint32_t sectorsPerCluster, bytesPerSector, freeClusters, totalClusters;
};
bool GetDiskFreeSpace(std::string_view root, DiskFreeSpace &out);
// 64-bit free bytes; nullopt when the drive cannot be queried.
std::optional<uint64_t> GetDiskFreeBytes64(std::string_view root);

// Bit mask of mapped drives (bit 0 = A:), and their type.
uint32_t GetLogicalDrives();
DriveType GetDriveType(std::string_view root);

// Splitting helpers on DOS paths (double-byte aware: a trail byte 0x5C is no separator).
std::size_t LastSeparator(std::string_view dosPath);  // npos when none
std::string FileNamePart(std::string_view dosPath);
std::string FolderPart(std::string_view dosPath);  // with trailing '\'
std::string ToBackslashes(std::string_view path);  // '/' -> '\' outside double-byte characters

}  // namespace platform
