// Win32-like file operations over the native tree.
#include "platform/Files.h"

#include "platform/Cp932.h"
#include "platform/DosPath.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

constexpr const char *kDosAttribXattr = "user.DOSATTRIB";
// Only these two bits go through the extended attribute. Read-only, hidden and directory are
// derived from the mode and the name, so masking keeps a stored value from contradicting them.
constexpr uint32_t kXattrBits = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_SYSTEM;

// An empty path names no file (it is not the current folder).
std::optional<std::string> Native(std::string_view dosPath) {
    if (dosPath.empty()) return std::nullopt;
    return ToNativePath(dosPath);
}

// Keeps the root "/" as it is, while "/home/u/" becomes "/home/u". IsHiddenName needs this because
// it looks behind the last slash, and lstat because a trailing slash makes it follow a link.
std::string NativeNoTrailingSlash(std::string n) {
    while (n.size() > 1 && n.back() == '/') n.pop_back();
    return n;
}

// Archive/system bits stored as "0x%x" text; nullopt when absent or unreadable.
std::optional<uint32_t> ReadDosAttrib(const std::string &native) {
    char buffer[64];
    // One byte is held back for the terminator, since getxattr returns raw bytes. A value longer
    // than 63 bytes makes the call fail and counts as absent.
    ssize_t n = getxattr(native.c_str(), kDosAttribXattr, buffer, sizeof buffer - 1);
    if (n <= 0) return std::nullopt;
    buffer[n] = 0;
    char *end = nullptr;
    // Base 0 honours the "0x" prefix, so "0x20" gives 32. If no digit is consumed, end stays at
    // buffer and the text is rejected.
    unsigned long v = std::strtoul(buffer, &end, 0);
    if (end == buffer) return std::nullopt;
    return static_cast<uint32_t>(v);
}

// Hidden means a leading dot in the last path component, so "/home/u/.cfg/a.txt" is not hidden
// although its folder is. The path must come without a trailing slash, or the name would be empty.
bool IsHiddenName(const std::string &native) {
    std::size_t slash = native.find_last_of('/');
    std::string name = slash == std::string::npos ? native : native.substr(slash + 1);
    return !name.empty() && name[0] == '.' && name != "." && name != "..";
}

uint32_t AttributesOf(const std::string &native, const struct stat &st) {
    uint32_t a = 0;
    if (S_ISDIR(st.st_mode)) a |= FILE_ATTRIBUTE_DIRECTORY;
    // Only the owner's write bit counts, whoever runs the program. SetFileAttributes restores this
    // same bit when it clears read-only.
    if (!(st.st_mode & S_IWUSR)) a |= FILE_ATTRIBUTE_READONLY;
    if (IsHiddenName(native)) a |= FILE_ATTRIBUTE_HIDDEN;
    // A stored value replaces the archive default, even when it is zero. A writable "a.txt"
    // without the attribute reports archive, but with "0x0" stored it reports
    // FILE_ATTRIBUTE_NORMAL.
    if (auto stored = ReadDosAttrib(native))
        a |= *stored & kXattrBits;
    else if (!S_ISDIR(st.st_mode))
        a |= FILE_ATTRIBUTE_ARCHIVE;  // files are born with the archive bit
    // FILE_ATTRIBUTE_NORMAL stands for "no other bit set", so it is returned alone and never
    // combined.
    return a ? a : FILE_ATTRIBUTE_NORMAL;
}

// Asks statx for the birth time and checks the returned mask, because the call can succeed on a
// file system that keeps none. The fallback is st_ctime, the last status change, which can be
// later than the real creation.
int64_t CreationTime(const std::string &native, const struct stat &st) {
#ifdef STATX_BTIME
    struct statx sx {};
    if (statx(AT_FDCWD, native.c_str(), 0, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME))
        return sx.stx_btime.tv_sec;
#endif
    (void)native;
    return st.st_ctime;
}

FileTimes TimesOf(const std::string &native, const struct stat &st) {
    return {CreationTime(native, st), static_cast<int64_t>(st.st_atime), static_cast<int64_t>(st.st_mtime)};
}

// Copies a regular file's data, then its times and stored attribute bits, through file
// descriptors. Failing to carry over the times or bits does not fail the copy; failing to read,
// write or close does.
bool CopyContents(const std::string &from, const std::string &to, bool failIfExists) {
    int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    struct stat st {};
    // Checked before the target is opened, so a folder or device as source leaves an existing
    // target untouched.
    if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(in);
        return false;
    }
    // O_EXCL makes the existence test and the creation one step. When it refuses, the function
    // returns before the unlink at the end, so the file already there survives.
    int flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | (failIfExists ? O_EXCL : 0);
    // The source's permission bits apply only if the file is created here, and the umask still
    // reduces them. A read-only source works too, because the mode does not restrict the
    // descriptor that creates the file.
    int out = open(to.c_str(), flags, st.st_mode & 07777);
    if (out < 0) {
        close(in);
        return false;
    }
    std::vector<char> buffer(1 << 16);
    bool ok = true;
    for (;;) {
        ssize_t n = read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0) break;
        // write may accept fewer bytes than asked, so done advances until the whole block is out.
        // An interrupted call is repeated rather than taken for an error.
        for (ssize_t done = 0; done < n;) {
            ssize_t w = write(out, buffer.data() + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                ok = false;
                break;
            }
            done += w;
        }
        if (!ok) break;
    }
    if (ok) {
        // Done after the last write, since writing would set the modification time again.
        struct timespec ts[2] = {st.st_atim, st.st_mtim};
        futimens(out, ts);
        if (auto a = ReadDosAttrib(from)) {
            char text[16];
            int len = std::snprintf(text, sizeof text, "0x%x", *a);
            fsetxattr(out, kDosAttribXattr, text, static_cast<std::size_t>(len), 0);
        }
    }
    // Some file systems report a delayed write error only at close, so its result decides whether
    // the copy counts as complete.
    if (close(out) != 0) ok = false;
    close(in);
    // A partial target is removed, so a failed copy does not leave a truncated file under the
    // wanted name.
    if (!ok) unlink(to.c_str());
    return ok;
}

// Steps by whole characters, so a double-byte character whose trail byte is 0x5C does not count.
// Linux allows a real backslash in a name, where a DOS path would read it as a separator.
bool HasBackslash(std::string_view s) {
    for (std::size_t i = 0; i < s.size(); i += CharLengthAt(s, i))
        if (CharLengthAt(s, i) == 1 && s[i] == '\\') return true;
    return false;
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// '*' any run, '?' one character; double-byte characters are single characters.
bool MatchFrom(std::string_view p, std::string_view n) {
    std::size_t pi = 0, ni = 0, starP = std::string_view::npos, starN = 0;
    while (ni < n.size()) {
        if (pi < p.size() && p[pi] == '*') {
            starP = ++pi;
            starN = ni;
            continue;
        }
        std::size_t nl = CharLengthAt(n, ni);
        if (pi < p.size()) {
            std::size_t pl = CharLengthAt(p, pi);
            if (pl == 1 && p[pi] == '?') {
                pi += 1;
                ni += nl;
                continue;
            }
            if (pl == nl) {
                // Case is folded for single bytes only. A trail byte can lie in the ASCII letter
                // range, and folding it would equate different characters.
                bool same = pl == 1 ? LowerAscii(p[pi]) == LowerAscii(n[ni]) : p.substr(pi, pl) == n.substr(ni, nl);
                if (same) {
                    pi += pl;
                    ni += nl;
                    continue;
                }
            }
        }
        // Without an earlier star there is nothing to retry, so the first mismatch is final.
        if (starP == std::string_view::npos) return false;
        pi = starP;
        // Advances by a whole character, so a retry never starts on a trail byte.
        starN += CharLengthAt(n, starN);
        ni = starN;
    }
    while (pi < p.size() && p[pi] == '*') ++pi;
    // The name is used up here, so the pattern matches only if nothing but stars was left.
    return pi == p.size();
}

}  // namespace

// Tries the pattern as written, then the two DOS special forms. "*.*" thus matches "README": the
// plain attempt finds no dot, but with ".*" cut off the remaining "*" fits.
bool MatchWildcard(std::string_view pattern, std::string_view name) {
    if (MatchFrom(pattern, name)) return true;
    // "name.*" also matches "name"; "*." matches names without a dot.
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
        MatchFrom(pattern.substr(0, pattern.size() - 2), name))
        return true;
    if (!pattern.empty() && pattern.back() == '.' && name.find('.') == std::string_view::npos &&
        MatchFrom(pattern.substr(0, pattern.size() - 1), name))
        return true;
    return false;
}

uint32_t GetFileAttributes(std::string_view dosPath) {
    auto native = Native(dosPath);
    if (!native) return INVALID_FILE_ATTRIBUTES;
    std::string n = NativeNoTrailingSlash(*native);
    struct stat st {};
    if (stat(n.c_str(), &st) != 0) return INVALID_FILE_ATTRIBUTES;
    return AttributesOf(n, st);
}

bool SetFileAttributes(std::string_view dosPath, uint32_t attributes) {
    auto native = Native(dosPath);
    if (!native) return false;
    std::string n = NativeNoTrailingSlash(*native);
    struct stat st {};
    if (stat(n.c_str(), &st) != 0) return false;
    mode_t mode = st.st_mode & 07777;
    // Setting read-only removes write permission for everyone, while clearing it gives it back to
    // the owner alone. Mode 0664 becomes 0444 and then 0644, so the group's write bit does not
    // return.
    mode_t wanted = (attributes & FILE_ATTRIBUTE_READONLY) ? (mode & ~mode_t(0222)) : (mode | S_IWUSR);
    if (wanted != mode && chmod(n.c_str(), wanted) != 0) return false;
    uint32_t bits = attributes & kXattrBits;
    char text[16];
    // Zero is stored as "0x0" rather than by removing the attribute, because a file without it
    // reads back with the archive bit. The longest text, "0x" and eight digits, fits the buffer.
    int len = std::snprintf(text, sizeof text, "0x%x", bits);
    setxattr(n.c_str(), kDosAttribXattr, text, static_cast<std::size_t>(len), 0);  // best effort
    return true;
}

void StoreNewFileAttributeBits(int fd, uint32_t attributes) {
    const uint32_t bits = attributes & kXattrBits;
    // Archive alone is what AttributesOf assumes for a file without the attribute, so nothing
    // needs storing. Other combinations, including no bits at all, must be written.
    if (bits == FILE_ATTRIBUTE_ARCHIVE) return;
    char text[16];
    int len = std::snprintf(text, sizeof text, "0x%x", bits);
    fsetxattr(fd, kDosAttribXattr, text, static_cast<std::size_t>(len), 0);
}

bool GetFileTimes(std::string_view dosPath, FileTimes &out) {
    auto native = Native(dosPath);
    struct stat st {};
    if (!native || stat(native->c_str(), &st) != 0) return false;
    out = TimesOf(*native, st);
    return true;
}

// Sets access and modification time in whole seconds. The creation time in times is ignored, and a
// later read takes it from the file system again.
bool SetFileTimes(std::string_view dosPath, const FileTimes &times) {
    auto native = Native(dosPath);
    if (!native) return false;
    struct timespec ts[2];
    ts[0].tv_sec = static_cast<time_t>(times.lastAccess);
    ts[0].tv_nsec = 0;
    ts[1].tv_sec = static_cast<time_t>(times.lastWrite);
    ts[1].tv_nsec = 0;
    return utimensat(AT_FDCWD, native->c_str(), ts, 0) == 0;
}

// For a folder this is the size the file system gives the directory itself, whereas InfoOf reports
// 0.
std::optional<uint64_t> GetFileSize(std::string_view dosPath) {
    auto native = Native(dosPath);
    struct stat st {};
    if (!native || stat(native->c_str(), &st) != 0) return std::nullopt;
    return static_cast<uint64_t>(st.st_size);
}

bool FileExists(std::string_view dosPath) {
    auto native = Native(dosPath);
    struct stat st {};
    return native && stat(native->c_str(), &st) == 0;
}

bool IsDirectory(std::string_view dosPath) {
    auto native = Native(dosPath);
    struct stat st {};
    return native && stat(native->c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The trailing slash has to go, as lstat would otherwise resolve the link and report the folder
// behind it.
bool IsSymbolicLink(std::string_view dosPath) {
    auto native = Native(dosPath);
    struct stat st {};
    return native && lstat(NativeNoTrailingSlash(*native).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool DeleteFile(std::string_view dosPath) {
    auto native = Native(dosPath);
    struct stat st {};
    // lstat examines the link itself, so a link to a folder can be deleted here while a real
    // folder is refused.
    if (!native || lstat(native->c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    // unlink depends on the folder's permissions, not the file's, so the read-only rule has to be
    // enforced here. errno is set because no system call failed.
    if (S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR)) {
        errno = EACCES;
        return false;  // read-only files are not deleted
    }
    return unlink(native->c_str()) == 0;
}

bool MoveFile(std::string_view from, std::string_view to) {
    auto a = Native(from), b = Native(to);
    if (!a || !b) return false;
    std::string na = NativeNoTrailingSlash(*a), nb = NativeNoTrailingSlash(*b);
    // RENAME_NOREPLACE lets the kernel refuse an existing target in the same step as the rename,
    // so the move never overwrites.
    if (renameat2(AT_FDCWD, na.c_str(), AT_FDCWD, nb.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EINVAL || errno == ENOSYS) {  // file system without no-replace renames
        struct stat st {};
        // lstat also finds a dangling link, which stat would report as missing and rename would
        // then replace.
        if (lstat(nb.c_str(), &st) == 0) return false;
        return rename(na.c_str(), nb.c_str()) == 0;
    }
    if (errno == EXDEV) {  // across drives: files are copied, then the original removed
        struct stat st {};
        // Only regular files, or links leading to one, move between file systems; a folder makes
        // the move fail with nothing changed.
        if (stat(na.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
        if (!CopyContents(na, nb, true)) return false;
        unlink(na.c_str());
        return true;
    }
    return false;
}

// Unlike MoveFile, an existing target is replaced in one step, so other processes see either the
// old or the new file. There is no copy fallback, so both paths must be on the same file system.
bool ReplaceFileByRename(std::string_view from, std::string_view to) {
    auto a = Native(from), b = Native(to);
    return a && b && rename(a->c_str(), b->c_str()) == 0;
}

bool CopyFile(std::string_view from, std::string_view to, bool failIfExists) {
    auto a = Native(from), b = Native(to);
    return a && b && CopyContents(*a, *b, failIfExists);
}

bool CreateDirectory(std::string_view dosPath) {
    auto native = Native(dosPath);
    return native && mkdir(NativeNoTrailingSlash(*native).c_str(), 0777) == 0;
}

bool CreatePrivateDirectory(std::string_view dosPath) {
    auto native = Native(dosPath);
    if (!native) return false;
    std::string n = NativeNoTrailingSlash(*native);
    // Created with 0700 from the start, so there is no moment at which others could enter. The
    // chmod only restores owner bits that the umask removed.
    if (mkdir(n.c_str(), 0700) != 0) return false;
    chmod(n.c_str(), 0700);  // whatever the umask
    return true;
}

bool RemoveDirectory(std::string_view dosPath) {
    auto native = Native(dosPath);
    return native && rmdir(NativeNoTrailingSlash(*native).c_str()) == 0;
}

std::FILE *OpenFile(std::string_view dosPath, const char *mode) {
    auto native = Native(dosPath);
    if (!native || !mode) return nullptr;
    // The "e" flag closes the stream's descriptor when another program is executed: "rb" becomes
    // "rbe".
    std::string m = std::string(mode) + "e";
    return std::fopen(native->c_str(), m.c_str());
}

// Snapshot of one search. Each entry keeps the UTF-8 name to reach the file and the CP932 name to
// report; next is the index of the entry to try next.
struct FileFinder::Impl {
    std::string nativeFolder;
    struct Entry {
        std::string utf8, cp932;
    };
    std::vector<Entry> entries;  // in name order
    std::size_t next = 0;
};

namespace {

// Names in the order a listing shows them: ASCII letters without case (double-byte characters
// whole, as they are), then byte by byte.
bool NameBefore(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    bool trail = false;
    for (std::size_t i = 0; i < n; ++i) {
        auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (!trail && x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
        if (!trail && y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
        if (x != y) return x < y;
        // Tracks whether the coming byte is a trail byte, which must not be folded. One flag
        // serves both names, because they have been equal up to here.
        trail = !trail && IsLeadByte(x);
    }
    if (a.size() != b.size()) return a.size() < b.size();
    // Names differing only in case, such as "A.TXT" and "a.txt", are ordered by their raw bytes,
    // so distinct names never tie and the sort result is fixed.
    return a < b;
}

}  // namespace

FileFinder::FileFinder() = default;
FileFinder::~FileFinder() = default;

// Reads and filters the whole folder at once, then hands out the first entry through Next. Files
// created later are not seen. Any earlier search is dropped, even if this one fails.
bool FileFinder::First(std::string_view dosPattern, FindData &out) {
    Close();
    std::string full = GetFullPathName(dosPattern);
    std::string folder = FolderPart(full);
    std::string pattern = FileNamePart(full);
    // A path ending in a separator has no name part and so names no search.
    if (pattern.empty()) return false;
    auto native = Native(folder);
    if (!native) return false;
    DIR *dir = opendir(native->c_str());
    if (!dir) return false;
    m_impl = std::make_unique<Impl>();
    m_impl->nativeFolder = NativeNoTrailingSlash(*native);
    while (struct dirent *e = readdir(dir)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        auto sjis = Utf8ToCp932(name);
        if (!sjis || HasBackslash(*sjis)) continue;  // not reachable through DOS paths
        if (!MatchWildcard(pattern, *sjis)) continue;
        m_impl->entries.push_back({std::move(name), std::move(*sjis)});
    }
    closedir(dir);
    // The order of the names, not of the folder's storage: the same files give the same order.
    std::sort(m_impl->entries.begin(), m_impl->entries.end(),
              [](const Impl::Entry &a, const Impl::Entry &b) { return NameBefore(a.cp932, b.cp932); });
    return Next(out);
}

namespace {

// What a find reports of the file at native but its name.
void InfoOf(const std::string &native, const struct stat &st, FindData &out) {
    out.attributes = AttributesOf(native, st);
    out.size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
    out.times = TimesOf(native, st);
}

}  // namespace

// Fills everything but out.name, which keeps its previous value.
bool GetFileInfo(std::string_view dosPath, FindData &out) {
    auto native = Native(dosPath);
    if (!native) return false;
    std::string n = NativeNoTrailingSlash(*native);
    struct stat st {};
    if (stat(n.c_str(), &st) != 0) return false;
    InfoOf(n, st, out);
    return true;
}

bool FileFinder::Next(FindData &out) {
    if (!m_impl) return false;
    while (m_impl->next < m_impl->entries.size()) {
        // The index advances before the file is examined, so a skipped entry is not tried again
        // and the name moved out below is not needed later.
        Impl::Entry &e = m_impl->entries[m_impl->next++];
        std::string path = m_impl->nativeFolder + (m_impl->nativeFolder == "/" ? "" : "/") + e.utf8;
        struct stat st {};
        // lstat lets a dangling link still be listed, with the link's own data. If both calls
        // fail, the file has vanished since First and is passed over.
        if (stat(path.c_str(), &st) != 0 && lstat(path.c_str(), &st) != 0) continue;
        out.name = std::move(e.cp932);
        InfoOf(path, st, out);
        return true;
    }
    return false;
}

void FileFinder::Close() { m_impl.reset(); }

namespace {

bool IsRegularFile(const std::string &native) {
    struct stat st {};
    return stat(native.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Exact name, then a case-insensitive match among the folder's entries.
std::optional<std::string> FindInFolder(const std::string &nativeFolder, const std::string &utf8Name) {
    std::string base = NativeNoTrailingSlash(nativeFolder);
    std::string exact = base + (base == "/" ? "" : "/") + utf8Name;
    // The exact spelling wins and saves reading the folder. Otherwise the first regular file in
    // storage order that differs only in case is taken.
    if (IsRegularFile(exact)) return exact;
    DIR *dir = opendir(base.c_str());
    if (!dir) return std::nullopt;
    std::optional<std::string> found;
    while (struct dirent *e = readdir(dir)) {
        if (strcasecmp(e->d_name, utf8Name.c_str()) != 0) continue;
        std::string candidate = base + (base == "/" ? "" : "/") + e->d_name;
        if (IsRegularFile(candidate)) {
            found = candidate;
            break;
        }
    }
    closedir(dir);
    return found;
}

std::string NativeProgramFile() {
    char buffer[4096];
    // readlink writes no terminator, hence the spare byte and the explicit zero after it.
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return "";
    buffer[n] = 0;
    return buffer;
}

}  // namespace

std::optional<std::string> SearchLibraryPath(std::string_view fileName) {
    if (auto found = SearchProgramPath(fileName)) return found;
    if (fileName.empty()) return std::nullopt;
    const std::string installed = ProgramFolder() + "..\\lib\\tansu32\\" + std::string(fileName);
    if (FileExists(installed) && !IsDirectory(installed)) return GetFullPathName(installed);
    return std::nullopt;
}

// A name with a separator or drive is looked up in that one place only. A bare name goes through
// the program's folder, the current folder, the two fixed folders and then PATH, and the first hit
// with a DOS form wins.
std::optional<std::string> SearchProgramPath(std::string_view fileName) {
    if (fileName.empty()) return std::nullopt;
    if (LastSeparator(fileName) != std::string_view::npos || (fileName.size() >= 2 && fileName[1] == ':')) {
        auto native = Native(fileName);
        if (native && IsRegularFile(*native)) return GetFullPathName(fileName);
        std::string folder = FolderPart(fileName);
        // An empty folder part becomes ".", because Native refuses an empty path.
        auto nativeFolder = Native(folder.empty() ? std::string(".") : folder);
        auto name = Cp932ToUtf8Strict(FileNamePart(fileName));
        if (!nativeFolder || !name || name->empty()) return std::nullopt;
        if (auto hit = FindInFolder(*nativeFolder, *name)) return ToDosPath(*hit);
        return std::nullopt;
    }
    auto name = Cp932ToUtf8Strict(fileName);
    if (!name) return std::nullopt;
    std::vector<std::string> folders;
    std::string program = NativeProgramFile();
    if (auto slash = program.find_last_of('/'); slash != std::string::npos)
        folders.push_back(program.substr(0, slash + 1));
    if (auto current = Native(GetCurrentDirectory())) folders.push_back(*current);
    folders.push_back("/usr/local/bin");
    folders.push_back("/usr/bin");
    if (const char *path = std::getenv("PATH")) {
        std::string_view p(path);
        while (!p.empty()) {
            std::size_t colon = p.find(':');
            std::string_view entry = p.substr(0, colon);
            // Only absolute PATH entries are searched; empty and relative ones, which would depend
            // on the process's working directory, are skipped.
            if (!entry.empty() && entry[0] == '/') folders.emplace_back(entry);
            p = colon == std::string_view::npos ? std::string_view() : p.substr(colon + 1);
        }
    }
    for (const std::string &folder : folders)
        if (auto hit = FindInFolder(folder, *name))
            if (auto dos = ToDosPath(*hit)) return dos;
    return std::nullopt;
}

std::string ProgramFile() {
    auto dos = ToDosPath(NativeProgramFile());
    return dos ? *dos : std::string();
}

std::string ProgramFolder() { return FolderPart(ProgramFile()); }

// Unpacks year since 1980, month and day from date, and hour, minute and half seconds from time.
// 0x586F and 0x6DAF give 2024-03-15 13:45:30, read as local time; tm_isdst of -1 lets mktime work
// out daylight saving.
int64_t DosDateTimeToUnix(uint16_t date, uint16_t time) {
    struct tm t {};
    t.tm_year = ((date >> 9) & 0x7F) + 80;
    t.tm_mon = ((date >> 5) & 0x0F) - 1;
    t.tm_mday = date & 0x1F;
    t.tm_hour = (time >> 11) & 0x1F;
    t.tm_min = (time >> 5) & 0x3F;
    t.tm_sec = (time & 0x1F) * 2;
    t.tm_isdst = -1;
    return static_cast<int64_t>(mktime(&t));
}

void UnixToDosDateTime(int64_t t, uint16_t &date, uint16_t &time) {
    time_t tt = static_cast<time_t>(t);
    struct tm lt {};
    // The seven-bit year covers 1980 to 2107, so times outside are clamped to the nearest end
    // instead of wrapping. tm_year counts from 1900, which makes the limits 80 and 207.
    if (!localtime_r(&tt, &lt) || lt.tm_year < 80) {
        date = (1 << 5) | 1;  // 1980-01-01 00:00:00
        time = 0;
        return;
    }
    if (lt.tm_year > 207) {
        date = static_cast<uint16_t>((127 << 9) | (12 << 5) | 31);
        time = static_cast<uint16_t>((23 << 11) | (59 << 5) | 29);
        return;
    }
    date = static_cast<uint16_t>(((lt.tm_year - 80) << 9) | ((lt.tm_mon + 1) << 5) | lt.tm_mday);
    // Seconds are halved to fit five bits, so odd ones round down: 31 is stored as 15 and reads
    // back as 30.
    time = static_cast<uint16_t>((lt.tm_hour << 11) | (lt.tm_min << 5) | (lt.tm_sec / 2));
}

}  // namespace platform
