#include "settings/PathHistory.h"

#include "platform/Cp932.h"
#include "platform/DosPath.h"
#include "platform/Files.h"
#include "settings/WorkArea.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

using namespace platform;

namespace {

constexpr int kMaxLines = 51;
constexpr int kMaxPieces = 100000;
constexpr int kLineBuffer = 260;  // a line is read in pieces of at most 259 characters

// The text without its trailing '\', kept after ':' (a drive root).
std::string WithoutTrailingBackslash(std::string s) {
    if (s.size() >= 2 && EndsWithBackslash(s) && s[s.size() - 2] != ':') s.pop_back();
    return s;
}

// Creates the missing folders along a path (ending in '\\'), mode 0700: they are the program's own.
bool CreatePrivateFolderPath(const std::string &folder) {
    for (std::size_t i = 3; i < folder.size(); i += CharLengthAt(folder, i)) {
        if (CharLengthAt(folder, i) != 1 || folder[i] != '\\') continue;
        std::string prefix = folder.substr(0, i);
        if (!IsExistingFolder(prefix) && !CreatePrivateDirectory(prefix)) return false;
    }
    return true;
}

// The history is kept only in a regular file (or where nothing is yet): the settings file names
// it, and a FIFO or a device there would block or never end.
bool UsableHistoryFile(const std::string &historyFile) {
    auto native = ToNativePath(historyFile);
    struct stat st {};
    if (!native) return false;
    if (::stat(native->c_str(), &st) != 0) return errno == ENOENT;
    return S_ISREG(st.st_mode);
}

}  // namespace

std::string DefaultHistoryFolder() {
    char letter = GetTempPath()[0];
    if (letter >= 'A' && letter <= 'Z') letter = static_cast<char>(letter + 32);
    return GetDriveCurrentDirectory(letter);
}

std::vector<std::string> LoadPathHistory(const std::string &historyFile, std::string proposed) {
    // A drive without free space (or one that cannot be queried: not ready) is not proposed.
    if (!proposed.empty() && DriveFreeBytes(proposed[0]) == 0) proposed.clear();

    UniqueFile f(UsableHistoryFile(historyFile) ? OpenFile(historyFile, "rb") : nullptr);
    if (!f) {
        if (proposed.empty()) proposed = DefaultHistoryFolder();
        return {proposed};
    }
    std::vector<std::string> list;
    if (!proposed.empty()) list.push_back(proposed);
    int appended = 0, pieces = 0;
    char buffer[kLineBuffer];
    // Lines that name no folder are passed over, but only so many of them.
    while (appended < kMaxLines && ++pieces <= kMaxPieces && std::fgets(buffer, sizeof buffer, f.get())) {
        std::string line(buffer, strnlen(buffer, sizeof buffer));
        if (std::size_t lf = line.find('\n'); lf != std::string::npos) line.resize(lf);
        if (!line.empty() && line.back() == '\r') line.pop_back();  // text-mode line end
        line = WithoutTrailingBackslash(line);
        if (!IsExistingFolder(line)) continue;
        if (line.size() >= 2 && line[line.size() - 2] != ':') line += '\\';
        bool duplicate = false;
        for (std::size_t i = 1; i < list.size(); ++i)
            if (list[i] == line) {
                duplicate = true;
                break;
            }
        if (duplicate) continue;
        list.push_back(line);
        ++appended;
    }
    f.reset();
    if (proposed.empty()) {
        if (list.empty()) list.push_back(DefaultHistoryFolder());
    }
    return list;
}

bool SavePathHistory(const std::string &historyFile, const std::vector<std::string> &items, const std::string &chosen) {
    if (!UsableHistoryFile(historyFile)) return false;
    UniqueFile f(OpenFile(historyFile, "wb"));
    if (!f) {
        // The settings folder that holds the history may not exist before the first exit.
        std::string folder = FolderPart(GetFullPathName(historyFile));
        if (!folder.empty() && !IsExistingFolder(folder) && CreatePrivateFolderPath(folder))
            f.reset(OpenFile(historyFile, "wb"));
        if (!f) return false;
    }
    std::string first = WithoutTrailingBackslash(chosen);
    std::string text = first + "\r\n";
    for (std::size_t i = 1; i < items.size(); ++i) {
        std::string item = items[i].size() > 2 ? WithoutTrailingBackslash(items[i]) : items[i];
        if (item == first) continue;
        text += item + "\r\n";
    }
    return std::fwrite(text.data(), 1, text.size(), f.get()) == text.size() && std::fflush(f.get()) == 0;
}
