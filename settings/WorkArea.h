// The private work folder for temporary member copies, and the small file-system
// helpers the shell and the dialogs share. Paths are DOS paths (CP932).
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DosPath.h"

class WorkArea {
public:
    WorkArea() = default;
    ~WorkArea() = default;
    WorkArea(const WorkArea &) = delete;
    WorkArea &operator=(const WorkArea &) = delete;

    // Creates the work folder ("<root>$TNS32$.NNN\", mode 0700) on first use; "" on failure.
    std::string GetWorkFolder();
    // True when the name (nullopt: the current name) is recorded; otherwise records it when add.
    bool RecordTempFile(std::optional<std::string_view> name, bool add);
    // Writes a member held in memory into the work folder; returns its path, "" on failure.
    // A name already recorded returns the existing copy unchanged.
    std::string WriteMemoryCopy(const void *data, std::string_view name, std::size_t size, int64_t time,
                                uint32_t attributes);
    // 0 unchanged or not held, 1 changed since it was written with this time, -1 cannot be opened.
    int IsCopyChanged(std::string_view name, int64_t time);
    bool HasTempFiles() const { return !m_tempNames.empty(); }
    // Deletes the recorded copies, then everything else in the folder; false when some remain.
    bool DeleteTempFiles();
    // Removes the folder itself (after DeleteTempFiles succeeded).
    void DeleteWorkFolder();

    bool IsCreated() const { return m_created; }
    const std::string &Folder() const { return m_folder; }
    const std::vector<std::string> &TempNames() const { return m_tempNames; }
    const std::string &CurrentName() const { return m_currentName; }
    // Full path of a copy: the folder plus the name with '/' as '\', confined to the folder.
    std::string CopyPath(std::string_view name) const;

private:
    bool m_created = false;
    std::string m_folder;                  // ends in '\'
    std::vector<std::string> m_tempNames;  // relative, no leading separator, compared without case
    std::string m_currentName;
};

// "X:\" of the work drive: the WorkDrive setting, else the temporary folder's drive.
std::string WorkDriveRoot();
// Free bytes of a drive, multiplied in 32 bits as the callers expect (the product wraps);
// 0 when the drive cannot be queried.
uint32_t DriveFreeBytes(char driveLetter);
// The same product of one free-space reading.
uint32_t DriveFreeBytes(const platform::DiskFreeSpace &space);
// The same without the wrap; nullopt when the drive cannot be queried.
std::optional<uint64_t> DriveFreeBytes64(char driveLetter);
// A drive root "X:\", or a folder (also with trailing '\'). '/' counts as '\'.
bool IsExistingFolder(std::string_view path);
// Creates every missing folder along the path.
bool CreateFolderPath(std::string_view path);
// Removes everything inside a folder (and the folder too when asked); messages on failures.
bool RemoveFolderRecursive(std::string_view folder, bool removeItself);
