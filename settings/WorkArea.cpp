/*
 * Manages one private folder of temporary files on a DOS drive and the file-system helpers around
 * it. GetWorkFolder creates the folder on demand, WriteMemoryCopy puts a copy there and records
 * its name, IsCopyChanged compares the copy's time with the one it is given, and DeleteWorkFolder
 * empties and removes the folder. Names are kept as recorded and confined to the folder again when
 * CopyPath builds a path. m_created guards the later steps: without a folder there is nothing to
 * check or delete. Paths are CP932, so the walks along them go by whole characters.
 */
#include "settings/WorkArea.h"

#include "platform/Cp932.h"
#include "platform/DosPath.h"
#include "platform/Files.h"
#include "platform/MessageBox.h"
#include "settings/AppSettings.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace platform;

namespace {

constexpr std::size_t kWritePiece = 32768;

std::string StripLeadingSeparator(std::string_view name) {
    if (!name.empty() && (name[0] == '\\' || name[0] == '/')) name.remove_prefix(1);
    return std::string(name);
}

std::string WithoutTrailingBackslashes(std::string s) {
    while (s.size() > 3 && EndsWithBackslash(s)) s.pop_back();
    return s;
}

// Member names with drive letters, absolute parts or ".." stay inside the work folder.
std::string ConfinedRelative(std::string_view name) {
    // Segments are filtered, not resolved: "C:\a\..\b.txt" loses the drive, then the empty part
    // and "..", and comes out as "a\b.txt". A name made up of nothing else gives an empty result,
    // which WriteMemoryCopy refuses.
    std::string n = ToBackslashes(name);
    if (n.size() >= 2 && n[1] == ':' && ((n[0] >= 'A' && n[0] <= 'Z') || (n[0] >= 'a' && n[0] <= 'z'))) n.erase(0, 2);
    std::string out, segment;
    auto flush = [&] {
        if (!segment.empty() && segment != "." && segment != "..") {
            if (!out.empty()) out += '\\';
            out += segment;
        }
        segment.clear();
    };
    for (std::size_t i = 0; i < n.size();) {
        std::size_t len = CharLengthAt(n, i);
        // The second byte of a two-byte CP932 character can have the value of '\', so just a
        // one-byte '\' ends a segment.
        if (len == 1 && n[i] == '\\')
            flush();
        else
            segment.append(n, i, len);
        i += len;
    }
    flush();
    return out;
}

void ShowRemovalFailure(const char *utf8) { MessageBox(Sjis(utf8), MB_OK | MB_ICONEXCLAMATION); }

}  // namespace

std::string WorkArea::CopyPath(std::string_view name) const { return m_folder + ConfinedRelative(name); }

std::string WorkArea::GetWorkFolder() {
    if (m_created) return m_folder;
    std::string root = WorkDriveRoot();
    if (!EndsWithBackslash(root)) root += '\\';
    for (unsigned n = 0; n < 100000; ++n) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, "$TNS32$.%03u", n);
        std::string candidate = root + suffix;
        if (FileExists(candidate)) continue;
        if (CreatePrivateDirectory(candidate)) {
            m_created = true;
            m_folder = candidate + '\\';
            return m_folder;
        }
        // A name taken meanwhile (or by a dangling link) is a clash; anything else means
        // the root is not writable.
        if (errno != EEXIST && !FileExists(candidate)) break;
    }
    m_folder.clear();
    return m_folder;
}

// A name that is newly added still yields false; true means it was there before the call. One
// leading separator is ignored, so "\a.txt" and "A.TXT" are the same entry.
bool WorkArea::RecordTempFile(std::optional<std::string_view> name, bool add) {
    std::string n = StripLeadingSeparator(name ? *name : std::string_view(m_currentName));
    for (const std::string &t : m_tempNames)
        if (EqualNoCase(t, n)) return true;
    if (add) m_tempNames.push_back(n);
    return false;
}

std::string WorkArea::WriteMemoryCopy(const void *data, std::string_view name, std::size_t size, int64_t time,
                                      uint32_t attributes) {
    std::string folder = GetWorkFolder();
    if (folder.empty()) return "";
    std::string relative = ConfinedRelative(name);
    if (relative.empty()) return "";
    std::string path = folder + relative;
    // The recorded copy may have been edited, so it is returned as it is and the data is not
    // written over it.
    if (RecordTempFile(name, false)) return path;

    std::size_t sep = LastSeparator(relative);
    if (sep != std::string::npos) {
        std::string parent = folder + relative.substr(0, sep);
        if (!IsExistingFolder(parent)) CreateFolderPath(parent);
    }
    {
        // The block closes the file before its times are set, as a later write would move the time
        // that IsCopyChanged compares.
        UniqueFile f(OpenFile(path, "wb"));
        if (!f) return "";
        const char *p = static_cast<const char *>(data);
        // A size of 70000 goes out as 32768, 32768 and 4464 bytes; a size of 0 skips the loop and
        // leaves an empty file.
        for (std::size_t done = 0; done < size;) {
            std::size_t piece = std::min(kWritePiece, size - done);
            if (std::fwrite(p + done, 1, piece, f.get()) != piece) {
                f.reset();
                DeleteFile(path);
                return "";
            }
            done += piece;
        }
        // Buffered bytes may fail to reach the disk just here, for example when it is full, so the
        // copy counts as written after a good flush.
        if (std::fflush(f.get()) != 0) {
            f.reset();
            DeleteFile(path);
            return "";
        }
    }
    FileTimes times;
    times.creation = times.lastAccess = times.lastWrite = time;
    SetFileTimes(path, times);
    SetFileAttributes(path, attributes);
    m_currentName = std::string(name);
    RecordTempFile(std::nullopt, true);
    return path;
}

int WorkArea::IsCopyChanged(std::string_view name, int64_t time) {
    if (!m_created || !RecordTempFile(name, false)) return 0;
    std::string path = CopyPath(name);
    if (!FileExists(path)) {
        std::string n = StripLeadingSeparator(name);
        for (auto it = m_tempNames.begin(); it != m_tempNames.end(); ++it)
            if (EqualNoCase(*it, n)) {
                // Forgetting the vanished copy lets the next WriteMemoryCopy create it again.
                m_tempNames.erase(it);
                break;
            }
        return 0;
    }
    // Cannot be opened: no read permission, or a program holds an exclusive lock on it.
    auto native = ToNativePath(path);
    if (!native) return -1;
    int fd = open(native->c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    // Neither probe waits: flock finds whole-file locks, and F_OFD_GETLK finds record locks,
    // setting l_type to F_UNLCK when none conflicts. The zeroed start and length cover the whole
    // file. Closing fd gives the shared lock back.
    bool locked = flock(fd, LOCK_SH | LOCK_NB) != 0;
    struct flock probe {};
    probe.l_type = F_RDLCK;
    probe.l_whence = SEEK_SET;
    if (!locked && fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK) locked = true;
    close(fd);
    if (locked) return -1;
    FileTimes times;
    if (!GetFileTimes(path, times)) return -1;
    return times.lastWrite != time ? 1 : 0;
}

bool WorkArea::DeleteTempFiles() {
    if (!m_created) return true;
    std::vector<std::string> kept;
    for (const std::string &name : m_tempNames) {
        std::string full = CopyPath(name);
        if (!FileExists(full)) continue;
        if (DeleteFile(full)) continue;
        if (!SetFileAttributes(full, FILE_ATTRIBUTE_NORMAL)) {
            char text[1024];
            std::snprintf(text, sizeof text, "%s\n%s", full.c_str(),
                          Sjis("一時ファイルへのアクセスを拒否されました。").c_str());
            Warn(text);
            kept.push_back(name);
            continue;
        }
        if (!DeleteFile(full)) {
            Warn(Sjis("ワークエリアの削除に失敗しました。"));
            kept.push_back(name);
        }
    }
    // Names that could not be deleted stay recorded for the next attempt, and the rest of the
    // folder is left alone until none remain.
    m_tempNames = std::move(kept);
    if (!m_tempNames.empty()) return false;
    return RemoveFolderRecursive(m_folder, false);
}

void WorkArea::DeleteWorkFolder() {
    if (m_created && DeleteTempFiles()) {
        RemoveFolderRecursive(m_folder, true);
        m_folder.clear();
        m_created = false;
    }
}

std::string WorkDriveRoot() {
    char letter = AppSettings::Global().m_workDrive;
    if (!letter) letter = GetTempPath()[0];
    return std::string{letter, ':', '\\'};
}

uint32_t DriveFreeBytes(char driveLetter) {
    DiskFreeSpace space{};
    if (!GetDiskFreeSpace(std::string{driveLetter, ':', '\\'}, space)) return 0;
    return DriveFreeBytes(space);
}

uint32_t DriveFreeBytes(const DiskFreeSpace &space) {
    // The result is the product modulo 2^32: 1310720 clusters of 8 sectors of 512 bytes, 5 GiB,
    // come out as 1 GiB.
    return space.freeClusters * space.sectorsPerCluster * space.bytesPerSector;
}

std::optional<uint64_t> DriveFreeBytes64(char driveLetter) {
    return GetDiskFreeBytes64(std::string{driveLetter, ':', '\\'});
}

bool IsExistingFolder(std::string_view path) {
    std::string p = ToBackslashes(path);
    if (p.size() == 3 && p[1] == ':' && p[2] == '\\') return true;
    if (IsDirectory(p)) return true;
    while (EndsWithBackslash(p)) p.pop_back();
    return !p.empty() && IsDirectory(p);
}

bool CreateFolderPath(std::string_view path) {
    std::string p = ToBackslashes(path);
    if (!EndsWithBackslash(p)) p += '\\';
    // Starts behind "X:\": "C:\a\b" has got a final '\' and yields the prefixes "C:\a" and
    // "C:\a\b".
    for (std::size_t i = 3; i < p.size();) {
        std::size_t len = CharLengthAt(p, i);
        if (len == 1 && p[i] == '\\') {
            std::string prefix = p.substr(0, i);
            if (!IsExistingFolder(prefix) && !CreateDirectory(prefix)) return false;
        }
        i += len;
    }
    return true;
}

bool RemoveFolderRecursive(std::string_view folderIn, bool removeItself) {
    std::string folder = WithoutTrailingBackslashes(ToBackslashes(folderIn));
    std::string base = EndsWithBackslash(folder) ? folder : folder + '\\';
    std::vector<FindData> entries;
    FileFinder finder;
    FindData data;
    // The entries are collected and the search closed before anything is deleted, so the deletions
    // cannot disturb the listing.
    for (bool ok = finder.First(base + "*.*", data); ok; ok = finder.Next(data)) entries.push_back(data);
    finder.Close();

    // A link to a folder is removed as a link: what it points at is not emptied.
    for (FindData &e : entries)
        if ((e.attributes & FILE_ATTRIBUTE_DIRECTORY) && IsSymbolicLink(base + e.name))
            e.attributes &= ~uint32_t(FILE_ATTRIBUTE_DIRECTORY);
    // A subfolder that cannot be removed ends the work at once, before this level's files are
    // touched; a file that fails does not stop the files after it.
    for (const FindData &e : entries)
        if ((e.attributes & FILE_ATTRIBUTE_DIRECTORY) && !RemoveFolderRecursive(base + e.name, true)) return false;

    bool ok = true;
    for (const FindData &e : entries) {
        if (e.attributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        std::string full = base + e.name;
        if (DeleteFile(full)) continue;
        if (!SetFileAttributes(full, FILE_ATTRIBUTE_NORMAL)) {
            ShowRemovalFailure("一時ファイルの属性変更に失敗しました。");
            ok = false;
        } else if (!DeleteFile(full)) {
            ShowRemovalFailure("ワークエリアの削除に失敗しました。");
            ok = false;
        }
    }
    if (!ok || !removeItself) return ok;

    std::string full = GetFullPathName(folder);
    // If the folder is the drive's current one, "X:.." steps to its parent first, so that the
    // drive is not left in a folder that no longer exists.
    if (EqualNoCase(GetDriveCurrentDirectory(full[0]), full)) {
        char up[4] = {full[0], ':', '.', '.'};
        SetCurrentDirectory(std::string_view(up, 4));
    }
    return RemoveDirectory(full);
}
