/*
 * Writes extracted members so that a file already there is replaced only when the new one is
 * complete, with helpers for folders, DOS times and modes. Opening creates the file under its own
 * name, or under a temporary one in the same folder when that name is taken. Write gathers small
 * pieces, Finish flushes, sets time and mode and closes, and Publish renames a temporary file into
 * place. Until Publish succeeds, Discard removes what was written.
 */
#include "MemberFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/Cp932.h"
#include "platform/DosPath.h"
#include "platform/Files.h"

namespace archivers {

std::string JoinDosPath(std::string_view folder, std::string_view relative) {
    std::string out(folder);
    // "C:" and an empty folder get no separator. A final '\' that is the trail byte of a character
    // does not count as one, so the second branch adds a real one.
    if (!out.empty() && out.back() != '\\' && out.back() != '/' && out.back() != ':')
        out.push_back('\\');
    else if (!out.empty() && out.back() == '\\' && platform::LastSeparator(out) != out.size() - 1)
        out.push_back('\\');
    out.append(relative);
    return out;
}

bool CreateFolders(std::string_view dest, std::string_view relFolder) {
    std::string path(dest);
    // Trailing separators go, but the length limit keeps the one in a root such as "C:\".
    while (path.size() > 3 && (path.back() == '\\' || path.back() == '/') &&
           platform::LastSeparator(path) == path.size() - 1)
        path.pop_back();
    auto ensure = [](const std::string &p) {
        uint32_t a = platform::GetFileAttributes(p);
        if (a != platform::INVALID_FILE_ATTRIBUTES) return (a & platform::FILE_ATTRIBUTE_DIRECTORY) != 0;
        // When creation fails the folder may have appeared in the meantime, made by another
        // process, and that counts as success.
        return platform::CreateDirectory(p) || platform::IsDirectory(p);
    };
    if (!platform::IsDirectory(path)) {
        // The destination itself may be missing: create it part by part.
        std::string sofar;
        std::size_t i = 0;
        while (i < path.size()) {
            std::size_t next = path.find('\\', i);
            while (next != std::string::npos && platform::IsTrailPosition(path, next)) next = path.find('\\', next + 1);
            std::size_t end = next == std::string::npos ? path.size() : next;
            sofar = path.substr(0, end);
            // Two characters or fewer is a bare drive. For C:\a\b the loop skips "C:" and then
            // ensures C:\a and C:\a\b.
            if (sofar.size() > 2 && !ensure(sofar)) return false;
            i = end + 1;
        }
    }
    std::size_t i = 0;
    while (i < relFolder.size()) {
        std::size_t next = relFolder.find('\\', i);
        while (next != std::string_view::npos && platform::IsTrailPosition(relFolder, next))
            next = relFolder.find('\\', next + 1);
        std::size_t end = next == std::string_view::npos ? relFolder.size() : next;
        // Each part is added to path and ensured before the next: docs\img under D:\out gives
        // D:\out\docs, then D:\out\docs\img.
        path = JoinDosPath(path, relFolder.substr(i, end - i));
        if (!ensure(path)) return false;
        i = end + 1;
    }
    return true;
}

namespace {

constexpr std::size_t kBuffer = 1 << 16;  // smaller writes are gathered up to this
constexpr std::size_t kDirect = 1 << 15;  // a write of this or more into an empty buffer goes straight out

bool WriteAll(int fd, const unsigned char *p, std::size_t n) {
    while (n) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        // A short write continues with the rest, but a write of zero bytes must count as failure
        // or the loop would not end.
        if (w <= 0) return false;
        p += w;
        n -= std::size_t(w);
    }
    return true;
}

}  // namespace

// O_EXCL tests and creates in one step, so an existing file or symbolic link gives Exists and
// stays untouched. The folder descriptor is stored, not duplicated: it must stay open until
// Publish or Discard, which rename and unlink through it.
MemberFile::Opened MemberFile::OpenNew(int folder, const std::string &name) {
    Discard();
    m_failed = false;
    // Made with the mode any Unix tool gives a new file (0666 through the umask); Commit changes it
    // only when the member wants another.
    int fd = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return errno == EEXIST ? Opened::Exists : Opened::Failed;
    m_folder = folder;
    m_fd = fd;
    m_name = name;
    return Opened::New;
}

bool MemberFile::OpenReplacement(int folder, const std::string &name) {
    Discard();
    m_failed = false;
    static std::atomic<unsigned> counter{0};
    // Process id, time and counter spread the starting points, so that writers running together
    // seldom try the same names. The low 16 bits count up and wrap, FFFF being followed by 0000,
    // and each of the 65536 names is tried once.
    const unsigned start = unsigned(::getpid()) * 2654435761u ^ unsigned(::time(nullptr)) ^ counter++ * 40503u;
    for (unsigned i = 0; i < 0x10000; ++i) {
        char temp[16];
        std::snprintf(temp, sizeof temp, "TNS%04X.TMP", (start + i) & 0xFFFF);
        // Readable by the owner alone while it is being filled; Finish gives it its final mode.
        int fd = ::openat(folder, temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            m_folder = folder;
            m_fd = fd;
            m_name = name;
            m_temp = temp;
            return true;
        }
        // Only a taken name is worth another try; a missing folder or a full disk would fail for
        // every name.
        if (errno != EEXIST) return false;
    }
    return false;
}

bool MemberFile::Open(int folder, const std::string &name) {
    switch (OpenNew(folder, name)) {
    case Opened::New: return true;
    case Opened::Exists: return OpenReplacement(folder, name);
    case Opened::Failed: return false;
    }
    return false;
}

bool MemberFile::Open(const std::string &target) {
    Discard();
    auto folder = platform::ToNativePath(platform::FolderPart(target));
    auto name = platform::Cp932ToUtf8Strict(platform::FileNamePart(target));
    if (!folder || !name || name->empty()) return false;
    int fd = ::open(folder->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    if (!Open(fd, *name)) {
        ::close(fd);
        return false;
    }
    // Set only after the inner Open, whose Discard clears the flag. From here on CloseFolder
    // closes the descriptor; on the failure path above it is closed by hand.
    m_ownFolder = true;
    return true;
}

// A failure sticks in m_failed, so later writes are refused and Finish discards the file.
bool MemberFile::Flush() {
    if (m_used && !WriteAll(m_fd, m_buffer.get(), m_used)) m_failed = true;
    m_used = 0;
    return !m_failed;
}

bool MemberFile::Write(const void *data, std::size_t size) {
    if (m_fd < 0 || m_failed) return false;
    const auto *p = static_cast<const unsigned char *>(data);
    // With 60000 bytes held, 10000 more would pass 65536, so the buffer is emptied first.
    // Afterwards the data either fits or meets an empty buffer, and direct writes happen only in
    // the latter case, which keeps the bytes in order.
    if (m_used && m_used + size > kBuffer && !Flush()) return false;
    if (m_used == 0 && size >= kDirect) {
        if (!WriteAll(m_fd, p, size)) m_failed = true;
        return !m_failed;
    }
    if (!m_buffer) m_buffer.reset(new unsigned char[kBuffer]);
    std::memcpy(m_buffer.get() + m_used, p, size);
    m_used += size;
    return true;
}

bool MemberFile::Commit(uint16_t dosDate, uint16_t dosTime, uint32_t attributes, bool setAttributes, uint32_t unixMode,
                        std::optional<int64_t> exactTime) {
    return Finish(dosDate, dosTime, attributes, setAttributes, unixMode, exactTime) && Publish();
}

// Success closes the file but keeps its names and folder for Publish; failure has already
// discarded it. The caller can thus finish a file now and publish it later.
bool MemberFile::Finish(uint16_t dosDate, uint16_t dosTime, uint32_t attributes, bool setAttributes, uint32_t unixMode,
                        std::optional<int64_t> exactTime) {
    if (m_fd < 0) return false;
    // The flush has to come before the time is set, because a later write would move the
    // modification time again.
    bool ok = !m_failed && Flush();
    if (ok) {
        // Time, mode and attributes through the open file, without looking its path up again.
        NormaliseDosDateTime(dosDate, dosTime);
        // An exact time wins over the DOS pair, which counts in steps of two seconds.
        const time_t seconds = time_t(exactTime ? *exactTime : platform::DosDateTimeToUnix(dosDate, dosTime));
        const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ::futimens(m_fd, times);
        // A mask supplied beforehand spares a lookup for each file.
        const uint32_t umask = m_umask ? *m_umask : CurrentUmask();
        const bool readOnly = setAttributes && (attributes & platform::FILE_ATTRIBUTE_READONLY);
        const uint32_t dos = setAttributes
                                 ? attributes & (platform::FILE_ATTRIBUTE_READONLY | platform::FILE_ATTRIBUTE_HIDDEN |
                                                 platform::FILE_ATTRIBUTE_SYSTEM | platform::FILE_ATTRIBUTE_ARCHIVE)
                                 : 0;
        uint32_t mode = ExtractedFileMode(unixMode, readOnly, umask);
        if (dos && !readOnly) mode |= S_IWUSR;  // a file with attributes and without read-only is writable
        // A temporary file was made 0600; one made in place has 0666 through the umask already.
        if (!m_temp.empty() || mode != (0666 & ~umask)) ::fchmod(m_fd, mode_t(mode));
        if (dos) platform::StoreNewFileAttributeBits(m_fd, dos);
    }
    // close stands first in the expression so that it runs even after a failure. Its own error
    // counts too, since some file systems report a failed write only here.
    ok = ::close(m_fd) == 0 && ok;
    m_fd = -1;
    m_buffer.reset();  // a finished file waiting for Publish holds no buffer
    // m_fd is already -1, so Discard does not close it twice and only removes the file and lets
    // the folder go.
    if (!ok) Discard();
    return ok;
}

bool MemberFile::Publish() {
    if (m_fd >= 0 || m_name.empty()) return false;
    // Within one folder the rename replaces an old file in a single step. A file created under its
    // own name has no temporary name and is already in place.
    if (!m_temp.empty() && ::renameat(m_folder, m_temp.c_str(), m_folder, m_name.c_str()) != 0) {
        Discard();
        return false;
    }
    // With both names cleared, a later Discard finds nothing to remove and the published file
    // stays.
    m_temp.clear();
    m_name.clear();
    CloseFolder();
    return true;
}

void MemberFile::CloseFolder() {
    if (m_ownFolder) ::close(m_folder);
    m_ownFolder = false;
    m_folder = -1;
}

void MemberFile::Discard() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    // What this file wrote goes: its temporary file, or the new file under the member's name.
    const std::string &written = m_temp.empty() ? m_name : m_temp;
    // Must come before the names are cleared, as written refers to one of them, and before
    // CloseFolder, as the unlink goes through m_folder.
    if (!written.empty() && m_folder >= 0) ::unlinkat(m_folder, written.c_str(), 0);
    m_temp.clear();
    m_name.clear();
    m_used = 0;
    CloseFolder();
}

// Four fixed places; the last shows 'r' or 'w', so read-only plus archive reads "a--r".
std::string AttributeText(uint32_t a) {
    std::string s = "----";
    if (a & platform::FILE_ATTRIBUTE_ARCHIVE) s[0] = 'a';
    if (a & platform::FILE_ATTRIBUTE_SYSTEM) s[1] = 's';
    if (a & platform::FILE_ATTRIBUTE_HIDDEN) s[2] = 'h';
    s[3] = (a & platform::FILE_ATTRIBUTE_READONLY) ? 'r' : 'w';
    return s;
}

void NormaliseDosDateTime(uint16_t &date, uint16_t &time) {
    unsigned month = (date >> 5) & 15, day = date & 31;
    unsigned hour = time >> 11, minute = (time >> 5) & 63, sec2 = time & 31;
    // A date of 0 has month and day 0 and becomes 1 January 1980, the year bits being zero.
    // Seconds are stored halved, so 29 stands for 58.
    if (month < 1 || month > 12 || day < 1) date = (1 << 5) | 1;
    if (hour > 23 || minute > 59 || sec2 > 29) time = 0;
}

bool SetDosTime(std::string_view dosPath, uint16_t dosDate, uint16_t dosTime) {
    NormaliseDosDateTime(dosDate, dosTime);
    return SetUnixTime(dosPath, platform::DosDateTimeToUnix(dosDate, dosTime));
}

bool SetUnixTime(std::string_view dosPath, int64_t seconds) {
    platform::FileTimes t;  // access and modification time; fails when the file is not there
    t.lastWrite = seconds;
    t.lastAccess = seconds;
    return platform::SetFileTimes(dosPath, t);
}

uint32_t CurrentUmask() {
    // /proc tells it without changing it; the umask() pair is the fallback.
    if (std::FILE *f = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "Umask: %o", &mask) == 1) {
                found = true;
                break;
            }
        std::fclose(f);
        if (found) return mask & 0777;
    }
    // umask() can be read only by setting it, which changes the mask of the whole process until
    // the next call puts it back.
    mode_t mask = ::umask(022);
    ::umask(mask);
    return uint32_t(mask) & 0777;
}

uint32_t ExtractedFileMode(uint32_t unixMode, bool readOnly) {
    return ExtractedFileMode(unixMode, readOnly, CurrentUmask());
}

uint32_t ExtractedFileMode(uint32_t unixMode, bool readOnly, uint32_t umask) {
    // File type and set-id bits are dropped, and a member without permissions starts from 0666.
    // Under umask 022, 0100755 gives 0755 and 0 gives 0644, or 0444 when read-only.
    uint32_t mode = (unixMode & 0777) ? (unixMode & 0777) : 0666;
    mode &= ~umask;
    if (readOnly) mode &= ~0222u;
    return mode;
}

}  // namespace archivers
