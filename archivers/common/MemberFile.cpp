#include "MemberFile.h"

#include <sys/stat.h>

#include "platform/Cp932.h"
#include "platform/DosPath.h"
#include "platform/Files.h"

namespace archivers {

std::string JoinDosPath(std::string_view folder, std::string_view relative) {
    std::string out(folder);
    if (!out.empty() && out.back() != '\\' && out.back() != '/' && out.back() != ':')
        out.push_back('\\');
    else if (!out.empty() && out.back() == '\\' && platform::LastSeparator(out) != out.size() - 1)
        out.push_back('\\');
    out.append(relative);
    return out;
}

bool CreateFolders(std::string_view dest, std::string_view relFolder) {
    std::string path(dest);
    while (path.size() > 3 && (path.back() == '\\' || path.back() == '/') &&
           platform::LastSeparator(path) == path.size() - 1)
        path.pop_back();
    auto ensure = [](const std::string &p) {
        uint32_t a = platform::GetFileAttributes(p);
        if (a != platform::INVALID_FILE_ATTRIBUTES) return (a & platform::FILE_ATTRIBUTE_DIRECTORY) != 0;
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
        path = JoinDosPath(path, relFolder.substr(i, end - i));
        if (!ensure(path)) return false;
        i = end + 1;
    }
    return true;
}

bool MemberFile::Open(const std::string &target) {
    Discard();
    m_target = target;
    m_failed = false;
    m_temp = platform::GetTempFileName(platform::FolderPart(target), "TNS");
    if (m_temp.empty()) return false;
    // The file exists and is empty: opened without truncating it, which on ext4 would make its close
    // wait for the data to be written out.
    m_file = platform::OpenFile(m_temp, "r+b");
    if (!m_file) {
        platform::DeleteFile(m_temp);
        m_temp.clear();
        return false;
    }
    return true;
}

bool MemberFile::Write(const void *data, std::size_t size) {
    if (!m_file || m_failed) return false;
    if (size && std::fwrite(data, 1, size, m_file) != size) m_failed = true;
    return !m_failed;
}

bool MemberFile::Commit(uint16_t dosDate, uint16_t dosTime, uint32_t attributes, bool setAttributes, uint32_t unixMode,
                        std::optional<int64_t> exactTime) {
    if (!m_file) return false;
    bool ok = !m_failed && std::fflush(m_file) == 0;
    if (ok) {
        // Time and mode through the open file, without looking its path up again.  The temporary
        // file was made 0600; the member gets what any Unix tool gives a new file.
        NormaliseDosDateTime(dosDate, dosTime);
        const time_t seconds = time_t(exactTime ? *exactTime : platform::DosDateTimeToUnix(dosDate, dosTime));
        const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ::futimens(fileno(m_file), times);
        const bool readOnly = setAttributes && (attributes & platform::FILE_ATTRIBUTE_READONLY);
        ::fchmod(fileno(m_file), mode_t(ExtractedFileMode(unixMode, readOnly, m_umask ? *m_umask : CurrentUmask())));
    }
    ok = (std::fclose(m_file) == 0) && ok;
    m_file = nullptr;
    if (!ok) {
        Discard();
        return false;
    }
    if (!platform::ReplaceFileByRename(m_temp, m_target)) {
        Discard();
        return false;
    }
    m_temp.clear();
    uint32_t dos = attributes & (platform::FILE_ATTRIBUTE_READONLY | platform::FILE_ATTRIBUTE_HIDDEN |
                                 platform::FILE_ATTRIBUTE_SYSTEM | platform::FILE_ATTRIBUTE_ARCHIVE);
    if (setAttributes && dos) platform::SetFileAttributes(m_target, dos);  // a new file has none of them
    return true;
}

void MemberFile::Discard() {
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    if (!m_temp.empty()) {
        platform::DeleteFile(m_temp);
        m_temp.clear();
    }
}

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
    mode_t mask = ::umask(022);
    ::umask(mask);
    return uint32_t(mask) & 0777;
}

uint32_t ExtractedFileMode(uint32_t unixMode, bool readOnly) {
    return ExtractedFileMode(unixMode, readOnly, CurrentUmask());
}

uint32_t ExtractedFileMode(uint32_t unixMode, bool readOnly, uint32_t umask) {
    uint32_t mode = (unixMode & 0777) ? (unixMode & 0777) : 0666;
    mode &= ~umask;
    if (readOnly) mode &= ~0222u;
    return mode;
}

}  // namespace archivers
