// Win32-like file operations on DOS paths.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

enum : uint32_t {
    FILE_ATTRIBUTE_READONLY = 0x01,
    FILE_ATTRIBUTE_HIDDEN = 0x02,
    FILE_ATTRIBUTE_SYSTEM = 0x04,
    FILE_ATTRIBUTE_DIRECTORY = 0x10,
    FILE_ATTRIBUTE_ARCHIVE = 0x20,
    FILE_ATTRIBUTE_NORMAL = 0x80,
};
inline constexpr uint32_t INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;

// Attributes: read-only <=> no write permission; hidden <=> leading dot;
// archive/system kept in user.DOSATTRIB where the file system allows it.
uint32_t GetFileAttributes(std::string_view dosPath);
bool SetFileAttributes(std::string_view dosPath, uint32_t attributes);
// Records the archive/system bits of attributes on a file just created and still open (a file
// without the record reads as archive only, which then needs none).  Best effort.
void StoreNewFileAttributeBits(int fd, uint32_t attributes);

// File times as seconds since 1970 UTC (creation = change time on Linux when unsettable).
struct FileTimes {
    int64_t creation = 0, lastAccess = 0, lastWrite = 0;
};
bool GetFileTimes(std::string_view dosPath, FileTimes &out);
bool SetFileTimes(std::string_view dosPath, const FileTimes &times);
std::optional<uint64_t> GetFileSize(std::string_view dosPath);

bool FileExists(std::string_view dosPath);  // file or folder
bool IsDirectory(std::string_view dosPath);
bool IsSymbolicLink(std::string_view dosPath);                         // the name itself is a link (not followed)
bool DeleteFile(std::string_view dosPath);                             // fails on folders and on read-only files
bool MoveFile(std::string_view from, std::string_view to);             // fails when 'to' exists
bool ReplaceFileByRename(std::string_view from, std::string_view to);  // one rename, replaces 'to'
bool CopyFile(std::string_view from, std::string_view to, bool failIfExists);
bool CreateDirectory(std::string_view dosPath);         // user folders mode 0777 & umask
bool CreatePrivateDirectory(std::string_view dosPath);  // mode 0700; errno tells why it failed
bool RemoveDirectory(std::string_view dosPath);

// fopen on the native form of a DOS path (mode as for fopen); nullptr on failure.
std::FILE *OpenFile(std::string_view dosPath, const char *mode);
struct FileCloser {
    void operator()(std::FILE *f) const {
        if (f) std::fclose(f);
    }
};
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

// Find-first/find-next with '*' and '?' (case-insensitive, "*.*" matches names without a dot).
struct FindData {
    std::string name;  // CP932, no folder part
    uint32_t attributes = 0;
    uint64_t size = 0;
    FileTimes times;
};
// Attributes, size and times of one file or folder at once, as a find reports them (name left as
// it is); false when there is none.
bool GetFileInfo(std::string_view dosPath, FindData &out);
// Wildcard match of a CP932 name ("name.*" also matches "name", "*." names without a dot).
bool MatchWildcard(std::string_view pattern, std::string_view name);
// Entries "." and ".." are never reported; the others come in name order (ASCII letters without
// case, then byte by byte), whatever order the file system keeps.
class FileFinder {
public:
    FileFinder();
    ~FileFinder();
    FileFinder(const FileFinder &) = delete;
    FileFinder &operator=(const FileFinder &) = delete;
    bool First(std::string_view dosPattern, FindData &out);  // pattern "C:\dir\*.txt"
    bool Next(FindData &out);
    void Close();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// Program search order: program folder, current folder, /usr/local/bin, /usr/bin, PATH.
// Exact name first, then a case-insensitive match in each folder. Returns a DOS path.
std::optional<std::string> SearchProgramPath(std::string_view fileName);
// A library or plug-in: the program search order, then lib/tansu32 beside the program's bin
// folder (the installed layout). Returns a DOS path.
std::optional<std::string> SearchLibraryPath(std::string_view fileName);
// DOS path of the running program's folder, with trailing '\'.
std::string ProgramFolder();
// DOS path of the running program file.
std::string ProgramFile();

// DOS date/time words <-> seconds since 1970 (DOS values are local time).
int64_t DosDateTimeToUnix(uint16_t date, uint16_t time);
void UnixToDosDateTime(int64_t t, uint16_t &date, uint16_t &time);

}  // namespace platform
