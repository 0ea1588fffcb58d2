#include "Wildcard.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "CommandLine.h"
#include "platform/Cp932.h"
#include "platform/DosPath.h"
#include "platform/Files.h"

namespace archivers {

namespace {

char Fold(char c) {
    if (c >= 'A' && c <= 'Z') return char(c - 'A' + 'a');
    if (c == '/') return '\\';
    return c;
}

std::size_t CharLen(std::string_view s, std::size_t i) { return platform::CharLengthAt(s, i); }

bool SameChar(std::string_view a, std::size_t i, std::size_t la, std::string_view b, std::size_t j, std::size_t lb) {
    if (la != lb) return false;
    if (la == 1) return Fold(a[i]) == Fold(b[j]);
    return a.substr(i, la) == b.substr(j, lb);
}

// Iterative matcher with single backtracking point for '*'.
bool Match(std::string_view p, std::string_view s) {
    std::size_t pi = 0, si = 0, starP = std::string_view::npos, starS = 0;
    while (si < s.size()) {
        if (pi < p.size() && p[pi] == '*') {
            starP = ++pi;
            starS = si;
            continue;
        }
        if (pi < p.size()) {
            std::size_t lp = CharLen(p, pi), ls = CharLen(s, si);
            if ((p[pi] == '?' && lp == 1) || SameChar(p, pi, lp, s, si, ls)) {
                pi += lp;
                si += ls;
                continue;
            }
        }
        if (starP == std::string_view::npos) return false;
        pi = starP;
        starS += CharLen(s, starS);
        si = starS;
    }
    while (pi < p.size() && p[pi] == '*') ++pi;
    // "*.*" also matches a name without a dot: a trailing ".*" after a star may be empty.
    if (pi + 2 == p.size() && p[pi] == '.' && p[pi + 1] == '*' && pi > 0 && p[pi - 1] == '*') return true;
    return pi == p.size();
}

}  // namespace

bool HasWildcard(std::string_view pattern) {
    for (std::size_t i = 0; i < pattern.size(); i += CharLen(pattern, i))
        if (pattern[i] == '*' || pattern[i] == '?') return true;
    return false;
}

bool MatchWildcard(std::string_view pattern, std::string_view name) { return Match(pattern, name); }

bool MatchMemberName(std::string_view pattern, std::string_view memberName) {
    if (HasWildcard(pattern)) return Match(pattern, memberName);
    std::string_view p = pattern;
    while (!p.empty() && EndsWithSeparator(p)) p.remove_suffix(1);
    std::string_view m = memberName;
    while (!m.empty() && EndsWithSeparator(m)) m.remove_suffix(1);
    if (p.size() > m.size()) return false;
    if (!Match(p, m.substr(0, p.size()))) return false;
    if (p.size() == m.size()) return true;
    // Everything below a folder: the next byte of the name must be a separator.
    return (m[p.size()] == '\\' || m[p.size()] == '/') && !platform::IsTrailPosition(m, p.size());
}

bool MatchesAny(const std::vector<std::string> &patterns, std::string_view memberName) {
    if (patterns.empty()) return true;
    for (const auto &p : patterns)
        if (MatchMemberName(p, memberName)) return true;
    return false;
}

namespace {

std::string WithSeparator(std::string s) {
    if (!s.empty() && !EndsWithSeparator(s) && s.back() != ':') s.push_back('\\');
    return s;
}

// Entries of base+rel that no DOS path reaches (no CP932 form) and that the pattern would take.
void Unmapped(const std::string &base, const std::string &rel, std::string_view pattern, bool recurse,
              std::vector<std::string> &out) {
    auto native = platform::ToNativePath(base + rel);
    if (!native) return;
    DIR *dir = ::opendir(native->c_str());
    if (!dir) return;
    std::string relUtf8 = platform::Cp932ToUtf8(rel);
    for (char &c : relUtf8)
        if (c == '\\') c = '/';
    const std::size_t first = out.size();
    while (struct dirent *e = ::readdir(dir)) {
        std::string name = e->d_name;
        if (name == "." || name == ".." || platform::Utf8ToCp932(name)) continue;
        struct stat st {};
        const bool folder = ::stat((*native + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        if (folder && !recurse) continue;  // a walk of one folder takes no folders
        if (pattern.empty() || Match(pattern, platform::Utf8ToCp932Lossy(name))) out.push_back(relUtf8 + name);
    }
    ::closedir(dir);
    std::sort(out.begin() + static_cast<std::ptrdiff_t>(first), out.end());  // as the files found are, by name
}

void Walk(const std::string &base, const std::string &rel, std::string_view pattern, bool recurse, bool includeFolders,
          std::vector<std::string> &out, int depth, std::vector<std::string> *unmapped) {
    if (depth > 64) return;
    if (unmapped) Unmapped(base, rel, pattern, recurse, *unmapped);
    platform::FileFinder finder;
    platform::FindData fd;
    std::vector<std::string> folders;
    if (finder.First(base + rel + "*", fd)) {
        do {
            if (fd.name == "." || fd.name == "..") continue;
            if (fd.attributes & platform::FILE_ATTRIBUTE_DIRECTORY) {
                folders.push_back(fd.name);
                continue;
            }
            if (pattern.empty() || Match(pattern, fd.name)) out.push_back(rel + fd.name);
        } while (finder.Next(fd));
    }
    finder.Close();
    if (!recurse) return;
    for (const auto &f : folders) {
        if (includeFolders && (pattern.empty() || Match(pattern, f))) out.push_back(rel + f + "\\");
        Walk(base, rel + f + "\\", pattern, recurse, includeFolders, out, depth + 1, unmapped);
    }
}

}  // namespace

std::vector<std::string> CollectFiles(std::string_view baseIn, std::string_view namedIn, bool recurse,
                                      bool includeFolders, std::vector<std::string> *unmapped) {
    std::vector<std::string> out;
    std::string base = WithSeparator(std::string(baseIn));
    std::string named = platform::ToBackslashes(namedIn);
    if (named.empty()) return out;
    if (!HasWildcard(named)) {
        std::string full = base + named;
        while (EndsWithSeparator(full)) full.pop_back();
        while (EndsWithSeparator(named)) named.pop_back();
        if (platform::IsDirectory(full)) {
            if (includeFolders) out.push_back(named + "\\");
            Walk(base, named + "\\", "", true, includeFolders, out, 0, unmapped);
        } else if (platform::FileExists(full)) {
            out.push_back(named);
        }
        return out;
    }
    std::size_t sep = platform::LastSeparator(named);
    std::string folder = sep == std::string::npos ? "" : named.substr(0, sep + 1);
    std::string pattern = sep == std::string::npos ? named : named.substr(sep + 1);
    bool tree = pattern == "*.*" || pattern == "*";
    Walk(base, folder, tree ? "" : pattern, recurse || tree, includeFolders, out, 0, unmapped);
    return out;
}

std::string UnmappedNameText(std::string_view utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        if (i + n > utf8.size()) n = utf8.size() - i;
        auto one = platform::Utf8ToCp932(utf8.substr(i, n));
        if (one && !one->empty() && one->size() <= 2) {
            out += *one;
        } else {
            uint32_t cp = n == 1 ? c : c & (0x7F >> n);
            for (std::size_t k = 1; k < n; ++k) cp = cp << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
            char buf[16];
            std::snprintf(buf, sizeof buf, "<U+%04X>", cp);
            out += buf;
        }
        i += n;
    }
    return out;
}

}  // namespace archivers
