/*
 * Keeps an INI file in memory and reads and writes it. Load reads the file and hands its text to
 * Parse, which fills m_sections; Save goes the other way through Format. Two indexes serve the
 * look-ups: m_index maps a lower-cased section name to its position, and each section carries a
 * KeyIndex over its entries. Both hold positions rather than pointers, so they must be brought up
 * to date whenever a section or an entry is added, and m_index also when a section is removed.
 */
#include "platform/IniFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>

#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Folds ASCII letters alone, so the bytes of other UTF-8 characters must match exactly and the
// locale has no influence.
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

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char &c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
}

// A hash keyed once per process, so that a file cannot be made of keys that all collide.
uint32_t HashNoCase(std::string_view s) {
    // Drawn at the first call and then fixed: the slots keep hashes made with it, so a seed that
    // changed during the run would make stored keys impossible to find.
    static const uint64_t seed = [] {
        std::random_device device;
        return (uint64_t(device()) << 32) ^ device() ^ 14695981039346656037ull;
    }();
    uint64_t h = seed;
    for (unsigned char c : s) {
        // Must fold the same letters as EqualNoCase, or two spellings of one key would hash
        // differently and KeyIndex::Find would miss the entry.
        if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c + 32);
        h = (h ^ c) * 1099511628211ull;
    }
    // The final mixing carries high bits down into the low ones, because KeyIndex takes the
    // starting slot from the low bits alone.
    h ^= h >> 30;
    h *= 0xbf58476d1ce4e5b9ull;
    h ^= h >> 27;
    h *= 0x94d049bb133111ebull;
    return static_cast<uint32_t>(h ^ (h >> 31));
}

// Removes '\r' only at the end, which lets Parse split at '\n' and still read files with CRLF line
// ends.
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

// Makes missing parents first by calling itself on the part before the last slash: with only "/a"
// present, "/a/b/c" leads to "/a/b" and then "/a/b/c".
bool MakeFolders(const std::string &folder) {
    if (folder.empty()) return true;
    struct stat st {};
    if (stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    std::size_t slash = folder.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !MakeFolders(folder.substr(0, slash))) return false;
    // EEXIST counts as success, since another process may create the folder between the stat and
    // this call.
    return mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

}  // namespace

void IniFile::Parse(std::string_view text) {
    m_sections.clear();
    m_index.clear();
    // A UTF-8 byte order mark would otherwise hide the '[' of a header on the first line.
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    // Points into m_sections, whose elements may move when it grows; it stays valid because
    // sections are added here only through SectionFor, whose result replaces it at once.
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
        // The first '=' separates, so "a=b=c" gives key "a" and value "b=c". Pairs before the
        // first header have no section and are dropped.
        std::size_t eq = line.find('=');
        if (eq == std::string_view::npos || current == nullptr) continue;
        std::string_view key = Trim(line.substr(0, eq));
        std::string_view value = Trim(line.substr(eq + 1));
        if (key.empty()) continue;
        // Undoes the quoting of Format by taking off one outer pair and nothing else. The length
        // test keeps a value that is a single quote character as it is.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        // A repeated key keeps the position and spelling of its first appearance but takes the
        // last value.
        long at = current->index.Find(current->entries, key);
        if (at >= 0) {
            current->entries[static_cast<std::size_t>(at)].value = std::string(value);
        } else {
            current->entries.push_back({std::string(key), std::string(value)});
            current->index.Added(current->entries);
        }
    }
}

bool IniFile::Load(const std::string &nativePath) {
    m_sections.clear();
    m_index.clear();
    // O_NONBLOCK: opening a FIFO does not wait for a writer; it is then refused as no regular file.
    int fd = open(nativePath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    // Checks the open descriptor rather than the path, so the file tested is the very one that is
    // read.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return false;
    }
    std::string text;
    char buffer[8192];
    constexpr std::size_t kLimit = 4u << 20;
    bool ok = true;
    while (text.size() < kLimit) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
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
            // Parse trims blanks and strips one pair of quotes, so values that would lose
            // something are wrapped: " x" is written as "\" x\"" and comes back with its blank.
            bool quote = !value.empty() && (value.front() == ' ' || value.front() == '\t' || value.back() == ' ' ||
                                            value.back() == '\t' || value.front() == '"');
            std::string key = OneLine(e.key);
            // Parse ends the key at the first '=', so one inside the key would move the rest of
            // the key into the value.
            for (char &c : key)
                if (c == '=') c = ' ';
            out += key + '=' + (quote ? '"' + value + '"' : value) + '\n';
        }
    }
    return out;
}

bool IniFile::Save(const std::string &nativePath) const {
    std::size_t slash = nativePath.find_last_of('/');
    // A bare file name means the current folder; a file directly under "/" leaves the folder
    // empty, and then there is nothing to create.
    std::string folder = slash == std::string::npos ? std::string(".") : nativePath.substr(0, slash);
    if (!folder.empty() && !MakeFolders(folder)) return false;
    // Lies beside the target because rename replaces a file in one step only within one file
    // system. mkostemp writes the chosen name over the X characters in place.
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
        if (w <= 0) {
            ok = false;
            break;
        }
        p += w;
        left -= static_cast<std::size_t>(w);
    }
    // The data must reach the disk before the rename, or a crash could leave the new name on an
    // incomplete file. On a failure before the rename the old file remains untouched.
    if (ok) ok = fsync(fd) == 0;
    if (close(fd) != 0) ok = false;
    if (ok) ok = rename(temp.c_str(), nativePath.c_str()) == 0;
    if (!ok) unlink(temp.c_str());
    return ok;
}

bool IniFile::SameName(std::string_view a, std::string_view b) { return EqualNoCase(a, b); }

void IniFile::RemoveSection(std::string_view section) {
    auto it = m_index.find(Lower(section));
    if (it == m_index.end()) return;
    m_sections.erase(m_sections.begin() + static_cast<std::ptrdiff_t>(it->second));
    // Every section behind the erased one has moved down by one, so its stored position is stale.
    Reindex();
}

void IniFile::Reindex() {
    m_index.clear();
    for (std::size_t i = 0; i < m_sections.size(); ++i) m_index.emplace(Lower(m_sections[i].name), i);
}

IniFile::Section *IniFile::Find(std::string_view section) {
    auto it = m_index.find(Lower(section));
    return it == m_index.end() ? nullptr : &m_sections[it->second];
}

IniFile::Entry *IniFile::FindEntry(Section &s, std::string_view key) {
    long at = s.index.Find(s.entries, key);
    return at < 0 ? nullptr : &s.entries[static_cast<std::size_t>(at)];
}

long IniFile::KeyIndex::Find(const std::vector<Entry> &entries, std::string_view key) const {
    if (m_slots.empty()) return -1;
    const uint32_t hash = HashNoCase(key);
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const uint64_t slot = m_slots[i];
        // A free slot ends the probe, since insertion would have used it. Added keeps at least
        // half of the slots free, so the loop always ends.
        if (slot == 0) return -1;
        const std::size_t at = static_cast<std::size_t>(slot & 0xFFFFFFFFu) - 1;
        // Comparing the stored hash first avoids most string comparisons; equal hashes still need
        // the real one.
        if (static_cast<uint32_t>(slot >> 32) == hash && EqualNoCase(entries[at].key, key))
            return static_cast<long>(at);
    }
}

void IniFile::KeyIndex::Added(const std::vector<Entry> &entries) {
    // With 8 entries in 16 slots there is still room; the ninth gives 18 > 16 and makes Grow
    // choose 64. Must run after each push_back, since only the last entry is recorded.
    if (entries.size() * 2 > m_slots.size()) {
        Grow(entries);  // places every entry, the new one included
        return;
    }
    const std::size_t at = entries.size() - 1;
    const uint32_t hash = HashNoCase(entries[at].key);
    const std::size_t mask = m_slots.size() - 1;
    std::size_t i = hash & mask;
    while (m_slots[i] != 0) i = (i + 1) & mask;
    m_slots[i] = uint64_t(hash) << 32 | (at + 1);
}

void IniFile::KeyIndex::Grow(const std::vector<Entry> &entries) {
    // The size stays a power of two, because hash & mask replaces a division only then.
    std::size_t size = 16;
    while (size < entries.size() * 4) size *= 2;
    m_slots.assign(size, 0);
    const std::size_t mask = size - 1;
    for (std::size_t at = 0; at < entries.size(); ++at) {
        const uint32_t hash = HashNoCase(entries[at].key);
        std::size_t i = hash & mask;
        while (m_slots[i] != 0) i = (i + 1) & mask;
        // The position is stored plus one, so a used slot is never 0, even for position 0 with
        // hash 0.
        m_slots[i] = uint64_t(hash) << 32 | (at + 1);
    }
}

const IniFile::Section *IniFile::FindSection(std::string_view section) const {
    // The cast only lets the const methods share Find, which changes nothing.
    return const_cast<IniFile *>(this)->Find(section);
}

std::optional<std::string> IniFile::Get(std::string_view section, std::string_view key) const {
    Section *s = const_cast<IniFile *>(this)->Find(section);
    if (!s) return std::nullopt;
    if (const Entry *e = FindEntry(*s, key)) return e->value;
    return std::nullopt;
}

void IniFile::Set(std::string_view section, std::string_view key, std::string_view value) {
    Section &s = SectionFor(section);
    if (Entry *e = FindEntry(s, key)) {
        e->value = std::string(value);
        return;
    }
    s.entries.push_back({std::string(key), std::string(value)});
    s.index.Added(s.entries);
}

IniFile::Section &IniFile::SectionFor(std::string_view section) {
    if (Section *s = Find(section)) return *s;
    // Taken before push_back, the size is the position the new section will get. The returned
    // reference holds only until the list of sections changes again.
    m_index.emplace(Lower(section), m_sections.size());
    m_sections.push_back({std::string(section), {}, {}});
    return m_sections.back();
}

std::string SettingsFilePath() {
    std::string base;
    // A relative XDG_CONFIG_HOME is ignored, as the XDG base directory rules require.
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
