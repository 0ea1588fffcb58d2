/*
 * Keeps settings in memory as UTF-8 INI data and hands them out as CP932 text, converting section
 * names, keys and values at the border. Reads answer from the copy in memory; writes and deletions
 * change it and are also noted by lower-cased name. Flush needs those notes to replay just this
 * run's changes onto a freshly loaded file.
 */
#include "settings/SettingsStore.h"

#include "platform/Cp932.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {
std::string Utf8(std::string_view cp932) { return platform::Cp932ToUtf8(cp932); }
std::string Lower(std::string s) {
    for (char &c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}
}  // namespace

SettingsStore::SettingsStore() : SettingsStore(platform::SettingsFilePath()) {}

SettingsStore::SettingsStore(std::string nativePath) : m_path(std::move(nativePath)) { m_ini.Load(m_path); }

int32_t SettingsStore::ReadInt(std::string_view section, std::string_view key, int32_t defaultValue) const {
    auto text = m_ini.Get(Utf8(section), Utf8(key));
    if (!text || text->empty()) return defaultValue;
    errno = 0;
    char *end = nullptr;
    // strtoll stops at the first character that is no digit, so "12abc" gives 12; text without a
    // leading number and values beyond 32 bits, such as 3000000000, give the default.
    long long v = std::strtoll(text->c_str(), &end, 10);
    if (end == text->c_str() || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return defaultValue;
    return static_cast<int32_t>(v);
}

std::string SettingsStore::ReadString(std::string_view section, std::string_view key,
                                      std::string_view defaultValue) const {
    auto text = m_ini.Get(Utf8(section), Utf8(key));
    if (!text) return std::string(defaultValue);
    std::string sjis = platform::Utf8ToCp932Lossy(*text);
    // The limit counts CP932 bytes, so the cut follows the conversion.
    sjis.resize(platform::SafeCut(sjis, 4095));
    return sjis;
}

void SettingsStore::WriteInt(std::string_view section, std::string_view key, int32_t value) {
    WriteString(section, key, std::to_string(value));
}

void SettingsStore::WriteString(std::string_view section, std::string_view key, std::string_view text) {
    std::string s = Utf8(section), k = Utf8(key);
    m_ini.Set(s, k, Utf8(text));
    m_written.insert({Lower(s), Lower(k)});
}

void SettingsStore::DeleteSection(std::string_view section) {
    std::string s = Utf8(section);
    m_ini.RemoveSection(s);
    m_deletedSections.insert(Lower(s));
    for (auto it = m_written.begin(); it != m_written.end();)
        it = it->first == Lower(s) ? m_written.erase(it) : std::next(it);
}

bool SettingsStore::Flush() {
    platform::IniFile current;
    current.Load(m_path);
    // Deletions go first: keys written after DeleteSection would otherwise be removed again
    // together with the section.
    for (const std::string &s : m_deletedSections) current.RemoveSection(s);
    for (const auto &section : m_ini.Sections())  // in the order the keys were written
        for (const auto &e : section.entries)
            if (m_written.count({Lower(section.name), Lower(e.key)})) current.Set(section.name, e.key, e.value);
    // A failed save keeps the notes, so a later Flush can apply the same changes.
    if (!current.Save(m_path)) return false;
    m_ini = std::move(current);
    m_written.clear();
    m_deletedSections.clear();
    return true;
}
