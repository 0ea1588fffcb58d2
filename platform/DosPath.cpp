// Drive table, DOS <-> native path conversion and per-drive current folders.
#include "platform/DosPath.h"

#include "platform/Cp932.h"
#include "platform/IniFile.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace platform {

namespace {

struct PathState {
    std::recursive_mutex mutex;
    bool initialised = false;
    std::vector<DriveMapping> drives;  // sorted by letter
    char currentDrive = 'C';
    std::map<char, std::string> currentFolders;  // DOS, no trailing '\' except roots
};

PathState &State() {
    static PathState state;
    return state;
}

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsSeparatorAt(std::string_view s, std::size_t i) { return s[i] == '\\' || s[i] == '/'; }

std::string StripSlashes(std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

std::string HomeFolder() {
    const char *home = std::getenv("HOME");
    if (home && home[0] == '/') return StripSlashes(home);
    if (struct passwd *pw = getpwuid(getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/')
        return StripSlashes(pw->pw_dir);
    return "/";
}

std::string TempFolder() {
    const char *tmp = std::getenv("TMPDIR");
    if (tmp && tmp[0] == '/') return StripSlashes(tmp);
    return "/tmp";
}

DriveType TypeOfFileSystem(const std::string &root, DriveType fallback) {
    struct statfs fs {};
    if (statfs(root.c_str(), &fs) != 0) return fallback;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x01021994UL: return DriveType::RamDisk;  // tmpfs
    case 0x00006969UL:                             // nfs
    case 0x0000517BUL:                             // smb
    case 0xFF534D42UL:                             // cifs
    case 0xFE534D42UL: return DriveType::Remote;   // smb2
    case 0x00009660UL:                             // iso9660
    case 0x15013346UL: return DriveType::CdRom;    // udf
    default: return fallback;
    }
}

// Splits a DOS path into its segments (double-byte aware), dropping empty ones.
std::vector<std::string> SplitSegments(std::string_view s) {
    std::vector<std::string> parts;
    std::string current;
    for (std::size_t i = 0; i < s.size();) {
        std::size_t n = CharLengthAt(s, i);
        if (n == 1 && IsSeparatorAt(s, i)) {
            if (!current.empty()) parts.push_back(std::move(current));
            current.clear();
        } else {
            current.append(s.substr(i, n));
        }
        i += n;
    }
    if (!current.empty()) parts.push_back(std::move(current));
    return parts;
}

void FoldSegments(std::vector<std::string> &parts) {
    std::vector<std::string> out;
    for (std::string &p : parts) {
        if (p == ".") continue;
        if (p == "..") {
            if (!out.empty()) out.pop_back();  // ".." at a root stays at the root
            continue;
        }
        out.push_back(std::move(p));
    }
    parts = std::move(out);
}

bool EndsWithSeparator(std::string_view s) {
    if (s.empty()) return false;
    std::size_t last = s.size() - 1;
    return IsSeparatorAt(s, last) && !IsTrailPosition(s, last);
}

void EnsureInitialised();

const DriveMapping *FindDrive(char letter) {
    EnsureInitialised();
    letter = Upper(letter);
    for (const DriveMapping &d : State().drives)
        if (d.letter == letter) return &d;
    return nullptr;
}

std::vector<std::pair<char, std::string>> DrivesFromSettings() {
    std::vector<std::pair<char, std::string>> extra;
    IniFile ini;
    if (!ini.Load(SettingsFilePath())) return extra;
    const IniFile::Section *s = ini.FindSection("Drives");
    if (!s) return extra;
    for (const IniFile::Entry &e : s->entries)
        if (e.key.size() == 1 && IsLetter(e.key[0]) && !e.value.empty() && e.value[0] == '/')
            extra.emplace_back(Upper(e.key[0]), e.value);
    return extra;
}

void BuildTable(const std::vector<std::pair<char, std::string>> &extra) {
    PathState &st = State();
    std::vector<DriveMapping> drives;
    auto put = [&](char letter, std::string root, DriveType type) {
        letter = Upper(letter);
        if (letter < 'A' || letter > 'Z' || root.empty() || root[0] != '/') return;
        root = StripSlashes(std::move(root));
        drives.erase(
            std::remove_if(drives.begin(), drives.end(), [&](const DriveMapping &d) { return d.letter == letter; }),
            drives.end());
        drives.push_back({letter, std::move(root), type});
    };
    put('C', HomeFolder(), DriveType::Fixed);
    std::string tmp = TempFolder();
    put('T', tmp,
        TypeOfFileSystem(tmp, DriveType::Fixed) == DriveType::RamDisk ? DriveType::RamDisk : DriveType::Fixed);
    put('Z', "/", DriveType::Fixed);
    for (const auto &[letter, root] : extra) {
        bool media = root.rfind("/media/", 0) == 0 || root.rfind("/run/media/", 0) == 0;
        put(letter, root, TypeOfFileSystem(root, media ? DriveType::Removable : DriveType::Fixed));
    }
    std::sort(drives.begin(), drives.end(),
              [](const DriveMapping &a, const DriveMapping &b) { return a.letter < b.letter; });
    st.drives = std::move(drives);
    st.initialised = true;
    // Current folders of drives that are gone are forgotten.
    for (auto it = st.currentFolders.begin(); it != st.currentFolders.end();) {
        bool mapped = std::any_of(st.drives.begin(), st.drives.end(),
                                  [&](const DriveMapping &d) { return d.letter == it->first; });
        it = mapped ? std::next(it) : st.currentFolders.erase(it);
    }
}

void InitialCurrentFolder() {
    PathState &st = State();
    char buffer[4096];
    if (getcwd(buffer, sizeof buffer)) {
        if (auto dos = ToDosPath(buffer)) {
            std::string folder = *dos;
            if (folder.size() > 3 && folder.back() == '\\') folder.pop_back();
            st.currentDrive = folder[0];
            st.currentFolders[folder[0]] = folder;
            return;
        }
    }
    st.currentDrive = 'C';
}

void EnsureInitialised() {
    PathState &st = State();
    std::lock_guard lock(st.mutex);
    if (st.initialised) return;
    BuildTable(DrivesFromSettings());
    InitialCurrentFolder();
}

std::string JoinDos(char letter, const std::vector<std::string> &parts, bool trailing) {
    std::string out{letter, ':', '\\'};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += '\\';
        out += parts[i];
    }
    if (trailing && !parts.empty()) out += '\\';
    return out;
}

}  // namespace

void InitDrives(const std::vector<std::pair<char, std::string>> &extra) {
    PathState &st = State();
    std::lock_guard lock(st.mutex);
    bool first = !st.initialised;
    BuildTable(extra);
    if (first) InitialCurrentFolder();
}

void InitDrivesFromSettings() { InitDrives(DrivesFromSettings()); }

const std::vector<DriveMapping> &Drives() {
    EnsureInitialised();
    return State().drives;
}

std::string GetFullPathName(std::string_view dosPath) {
    EnsureInitialised();
    PathState &st = State();
    std::lock_guard lock(st.mutex);
    char letter;
    std::string_view rest;
    std::vector<std::string> parts;
    if (dosPath.size() >= 2 && IsLetter(dosPath[0]) && dosPath[1] == ':') {
        letter = Upper(dosPath[0]);
        rest = dosPath.substr(2);
        if (rest.empty() || !IsSeparatorAt(rest, 0)) parts = SplitSegments(GetDriveCurrentDirectory(letter).substr(2));
    } else {
        letter = st.currentDrive;
        rest = dosPath;
        if (rest.empty() || !IsSeparatorAt(rest, 0)) parts = SplitSegments(GetDriveCurrentDirectory(letter).substr(2));
    }
    for (std::string &p : SplitSegments(rest)) parts.push_back(std::move(p));
    FoldSegments(parts);
    return JoinDos(letter, parts, EndsWithSeparator(rest));
}

std::optional<std::string> ToNativePath(std::string_view dosPath) {
    if (dosPath.find('\0') != std::string_view::npos) return std::nullopt;
    std::string full = GetFullPathName(dosPath);
    const DriveMapping *drive = FindDrive(full[0]);
    if (!drive) return std::nullopt;
    std::string native = drive->nativeRoot;
    std::string_view rest = std::string_view(full).substr(3);
    for (const std::string &segment : SplitSegments(rest)) {
        auto utf8 = Cp932ToUtf8Strict(segment);
        if (!utf8 || utf8->empty()) return std::nullopt;
        if (native.back() != '/') native += '/';
        native += *utf8;
    }
    if (EndsWithSeparator(rest) && native.back() != '/') native += '/';
    return native;
}

std::optional<std::string> ToDosPath(std::string_view nativePath) {
    if (nativePath.empty() || nativePath.find('\0') != std::string_view::npos) return std::nullopt;
    std::string absolute(nativePath);
    if (absolute[0] != '/') {
        char buffer[4096];
        if (!getcwd(buffer, sizeof buffer)) return std::nullopt;
        absolute = std::string(buffer) + "/" + absolute;
    }
    bool trailing = absolute.size() > 1 && absolute.back() == '/';
    std::vector<std::string> parts;
    {
        std::size_t i = 0;
        while (i <= absolute.size()) {
            std::size_t j = absolute.find('/', i);
            if (j == std::string::npos) j = absolute.size();
            if (j > i) parts.push_back(absolute.substr(i, j - i));
            i = j + 1;
        }
    }
    FoldSegments(parts);

    // Longest matching root; among equal roots the first letter.
    const DriveMapping *best = nullptr;
    std::size_t bestDepth = 0;
    for (const DriveMapping &d : Drives()) {
        std::vector<std::string> rootParts;
        for (std::size_t i = 0; i <= d.nativeRoot.size();) {
            std::size_t j = d.nativeRoot.find('/', i);
            if (j == std::string::npos) j = d.nativeRoot.size();
            if (j > i) rootParts.push_back(d.nativeRoot.substr(i, j - i));
            i = j + 1;
        }
        if (rootParts.size() > parts.size()) continue;
        if (!std::equal(rootParts.begin(), rootParts.end(), parts.begin())) continue;
        if (!best || rootParts.size() > bestDepth) {
            best = &d;
            bestDepth = rootParts.size();
        }
    }
    if (!best) return std::nullopt;
    std::vector<std::string> dosParts;
    for (std::size_t i = bestDepth; i < parts.size(); ++i) {
        auto sjis = Utf8ToCp932(parts[i]);
        // A name with a backslash or without a CP932 form cannot be reached through DOS paths.
        if (!sjis || sjis->empty()) return std::nullopt;
        for (std::size_t k = 0; k < sjis->size(); k += CharLengthAt(*sjis, k))
            if (CharLengthAt(*sjis, k) == 1 && (*sjis)[k] == '\\') return std::nullopt;
        dosParts.push_back(std::move(*sjis));
    }
    return JoinDos(best->letter, dosParts, trailing);
}

std::string ToDosPathLossy(std::string_view nativePath) {
    if (auto dos = ToDosPath(nativePath)) return *dos;
    std::string lossy = Utf8ToCp932Lossy(nativePath);
    for (std::size_t i = 0; i < lossy.size(); i += CharLengthAt(lossy, i))
        if (CharLengthAt(lossy, i) == 1 && lossy[i] == '\\') lossy[i] = '?';
    // Map the replaced text back through the drive table on its UTF-8 form.
    if (auto dos = ToDosPath(Cp932ToUtf8(lossy))) return *dos;
    return "Z:\\?";
}

std::string GetCurrentDirectory() {
    EnsureInitialised();
    std::lock_guard lock(State().mutex);
    return GetDriveCurrentDirectory(State().currentDrive);
}

std::string GetDriveCurrentDirectory(char letter) {
    EnsureInitialised();
    PathState &st = State();
    std::lock_guard lock(st.mutex);
    letter = Upper(letter);
    auto it = st.currentFolders.find(letter);
    if (it != st.currentFolders.end()) return it->second;
    return std::string{letter, ':', '\\'};
}

bool SetCurrentDirectory(std::string_view dosPath) {
    std::string full = GetFullPathName(dosPath);
    while (full.size() > 3 && full.back() == '\\' && !IsTrailPosition(full, full.size() - 1)) full.pop_back();
    auto native = ToNativePath(full);
    if (!native) return false;
    struct stat st {};
    if (stat(native->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    PathState &ps = State();
    std::lock_guard lock(ps.mutex);
    ps.currentDrive = full[0];
    ps.currentFolders[full[0]] = full;
    if (chdir(native->c_str()) != 0) { /* the DOS current folder is what counts */
    }
    return true;
}

std::string GetTempPath() { return "T:\\"; }

std::string GetTempFileName(std::string_view folder, std::string_view prefix) {
    std::string base = GetFullPathName(folder);
    if (base.back() != '\\' || IsTrailPosition(base, base.size() - 1)) base += '\\';
    std::string pre(prefix.substr(0, SafeCut(prefix, 3)));
    static std::atomic<unsigned> counter{0};
    unsigned start =
        static_cast<unsigned>(getpid()) * 2654435761u ^ static_cast<unsigned>(time(nullptr)) ^ counter++ * 40503u;
    for (unsigned i = 0; i < 0x10000; ++i) {
        unsigned unique = (start + i) & 0xFFFF;
        if (unique == 0) continue;
        char hex[8];
        std::snprintf(hex, sizeof hex, "%04X", unique);
        std::string dos = base + pre + hex + ".TMP";
        auto native = ToNativePath(dos);
        if (!native) return "";
        int fd = open(native->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            close(fd);
            return dos;
        }
        if (errno != EEXIST) return "";
    }
    return "";
}

namespace {
std::optional<std::string> DriveRootNative(std::string_view root) {
    if (root.empty() || !IsLetter(root[0])) return std::nullopt;
    const DriveMapping *d = FindDrive(root[0]);
    if (!d) return std::nullopt;
    return d->nativeRoot;
}
}  // namespace

bool GetDiskFreeSpace(std::string_view root, DiskFreeSpace &out) {
    auto native = DriveRootNative(root);
    struct statvfs vfs {};
    if (!native || statvfs(native->c_str(), &vfs) != 0) return false;
    uint64_t unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
    if (unit == 0) return false;
    uint64_t sector = unit % 512 == 0 ? 512 : unit;
    out.bytesPerSector = static_cast<uint32_t>(sector);
    out.sectorsPerCluster = static_cast<uint32_t>(std::min<uint64_t>(unit / sector, UINT32_MAX));
    out.freeClusters = static_cast<uint32_t>(std::min<uint64_t>(vfs.f_bavail, UINT32_MAX));
    out.totalClusters = static_cast<uint32_t>(std::min<uint64_t>(vfs.f_blocks, UINT32_MAX));
    return true;
}

std::optional<uint64_t> GetDiskFreeBytes64(std::string_view root) {
    auto native = DriveRootNative(root);
    struct statvfs vfs {};
    if (!native || statvfs(native->c_str(), &vfs) != 0) return std::nullopt;
    uint64_t unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
    return static_cast<uint64_t>(vfs.f_bavail) * unit;
}

uint32_t GetLogicalDrives() {
    uint32_t mask = 0;
    for (const DriveMapping &d : Drives()) mask |= 1u << (d.letter - 'A');
    return mask;
}

DriveType GetDriveType(std::string_view root) {
    if (root.empty() || !IsLetter(root[0])) return DriveType::NoRootDir;
    const DriveMapping *d = FindDrive(root[0]);
    if (!d) return DriveType::NoRootDir;
    struct stat st {};
    if (stat(d->nativeRoot.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return DriveType::NoRootDir;
    return d->type;
}

std::size_t LastSeparator(std::string_view dosPath) {
    std::size_t last = std::string_view::npos;
    for (std::size_t i = 0; i < dosPath.size();) {
        std::size_t n = CharLengthAt(dosPath, i);
        if (n == 1 && IsSeparatorAt(dosPath, i)) last = i;
        i += n;
    }
    return last;
}

std::string FileNamePart(std::string_view dosPath) {
    std::size_t sep = LastSeparator(dosPath);
    if (sep != std::string_view::npos) return std::string(dosPath.substr(sep + 1));
    if (dosPath.size() >= 2 && IsLetter(dosPath[0]) && dosPath[1] == ':') return std::string(dosPath.substr(2));
    return std::string(dosPath);
}

std::string FolderPart(std::string_view dosPath) {
    std::size_t sep = LastSeparator(dosPath);
    if (sep != std::string_view::npos) {
        std::string folder(dosPath.substr(0, sep));
        return folder + '\\';
    }
    if (dosPath.size() >= 2 && IsLetter(dosPath[0]) && dosPath[1] == ':') return std::string(dosPath.substr(0, 2));
    return "";
}

std::string ToBackslashes(std::string_view path) {
    std::string out(path);
    for (std::size_t i = 0; i < out.size();) {
        std::size_t n = CharLengthAt(out, i);
        if (n == 1 && out[i] == '/') out[i] = '\\';
        i += n;
    }
    return out;
}

}  // namespace platform
