#include "platform/IniFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

std::string OneLine(std::string_view s) {
    std::string out(s);
    for (char &c : out)
        if (c == '\n' || c == '\r') c = ' ';
    return out;
}

bool MakeFolders(const std::string &folder) {
    if (folder.empty()) return true;
    struct stat st {};
    if (stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    std::size_t slash = folder.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !MakeFolders(folder.substr(0, slash))) return false;
    return mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

}  // namespace

void IniFile::Parse(std::string_view text) {
    m_sections.clear();
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    Section *current = nullptr;
    while (!text.empty()) {
        std::size_t nl = text.find('\n');
        std::string_view line = Trim(text.substr(0, nl));
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        if (line.front() == '[') {
            std::size_t close = line.find(']');
            if (close == std::string_view::npos) continue;
            current = &SectionFor(Trim(line.substr(1, close - 1)));
            continue;
        }
        std::size_t eq = line.find('=');
        if (eq == std::string_view::npos || current == nullptr) continue;
        std::string_view key = Trim(line.substr(0, eq));
        std::string_view value = Trim(line.substr(eq + 1));
        if (key.empty()) continue;
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        bool replaced = false;
        for (Entry &e : current->entries)
            if (EqualNoCase(e.key, key)) { e.value = std::string(value); replaced = true; break; }
        if (!replaced) current->entries.push_back({std::string(key), std::string(value)});
    }
}

bool IniFile::Load(const std::string &nativePath) {
    m_sections.clear();
    std::FILE *f = std::fopen(nativePath.c_str(), "rbe");
    if (!f) return false;
    std::string text;
    char buffer[8192];
    std::size_t n;
    constexpr std::size_t kLimit = 4u << 20;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0 && text.size() < kLimit) text.append(buffer, n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    if (!ok) return false;
    Parse(text);
    return true;
}

std::string IniFile::Format() const {
    std::string out;
    for (const Section &s : m_sections) {
        if (!out.empty()) out += '\n';
        out += '[' + OneLine(s.name) + "]\n";
        for (const Entry &e : s.entries) {
            std::string value = OneLine(e.value);
            bool quote = !value.empty() && (value.front() == ' ' || value.front() == '\t' || value.back() == ' ' ||
                                            value.back() == '\t' || value.front() == '"');
            std::string key = OneLine(e.key);
            for (char &c : key)
                if (c == '=') c = ' ';
            out += key + '=' + (quote ? '"' + value + '"' : value) + '\n';
        }
    }
    return out;
}

bool IniFile::Save(const std::string &nativePath) const {
    std::size_t slash = nativePath.find_last_of('/');
    std::string folder = slash == std::string::npos ? std::string(".") : nativePath.substr(0, slash);
    if (!folder.empty() && !MakeFolders(folder)) return false;
    std::string temp = nativePath + ".XXXXXX";
    int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return false;
    std::string text = Format();
    const char *p = text.data();
    std::size_t left = text.size();
    bool ok = true;
    while (left > 0) {
        ssize_t w = write(fd, p, left);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) { ok = false; break; }
        p += w;
        left -= static_cast<std::size_t>(w);
    }
    if (ok) ok = fsync(fd) == 0;
    if (close(fd) != 0) ok = false;
    if (ok) ok = rename(temp.c_str(), nativePath.c_str()) == 0;
    if (!ok) unlink(temp.c_str());
    return ok;
}

bool IniFile::SameName(std::string_view a, std::string_view b) { return EqualNoCase(a, b); }

void IniFile::RemoveSection(std::string_view section) {
    for (auto it = m_sections.begin(); it != m_sections.end(); ++it)
        if (EqualNoCase(it->name, section)) {
            m_sections.erase(it);
            return;
        }
}

const IniFile::Section *IniFile::FindSection(std::string_view section) const {
    for (const Section &s : m_sections)
        if (EqualNoCase(s.name, section)) return &s;
    return nullptr;
}

std::optional<std::string> IniFile::Get(std::string_view section, std::string_view key) const {
    const Section *s = FindSection(section);
    if (!s) return std::nullopt;
    for (const Entry &e : s->entries)
        if (EqualNoCase(e.key, key)) return e.value;
    return std::nullopt;
}

void IniFile::Set(std::string_view section, std::string_view key, std::string_view value) {
    Section &s = SectionFor(section);
    for (Entry &e : s.entries)
        if (EqualNoCase(e.key, key)) { e.value = std::string(value); return; }
    s.entries.push_back({std::string(key), std::string(value)});
}

IniFile::Section &IniFile::SectionFor(std::string_view section) {
    for (Section &s : m_sections)
        if (EqualNoCase(s.name, section)) return s;
    m_sections.push_back({std::string(section), {}});
    return m_sections.back();
}

std::string SettingsFilePath() {
    std::string base;
    if (const char *x = std::getenv("XDG_CONFIG_HOME"); x && x[0] == '/') {
        base = x;
    } else {
        const char *home = std::getenv("HOME");
        std::string h = home && home[0] ? home : "";
        if (h.empty())
            if (struct passwd *pw = getpwuid(getuid())) h = pw->pw_dir;
        base = h + "/.config";
    }
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base + "/Kinoko/Tansu32.ini";
}

}  // namespace platform
