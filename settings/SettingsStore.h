// Per-user store of 32-bit integers and strings addressed by section and key.
// Backed by the INI file $XDG_CONFIG_HOME/Kinoko/Tansu32.ini (UTF-8 on disk, CP932 here).
// Writes change the store in memory; Flush writes the file once, in one piece.
#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "platform/IniFile.h"

class SettingsStore {
public:
    SettingsStore();                                 // the user's settings file
    explicit SettingsStore(std::string nativePath);  // another file (tests)

    // Absent or non-numeric values yield the default.
    int32_t ReadInt(std::string_view section, std::string_view key, int32_t defaultValue) const;
    // At most 4095 bytes; absent values yield the default.
    std::string ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const;
    void WriteInt(std::string_view section, std::string_view key, int32_t value);  // "%d"
    void WriteString(std::string_view section, std::string_view key, std::string_view text);
    // Drops a whole section (the recent-file list is rewritten this way).
    void DeleteSection(std::string_view section);

    // Writes the file: re-reads it, applies what this run wrote and replaces it through a
    // temporary file and a rename, so that another instance's unrelated keys survive.
    bool Flush();
    const std::string &Path() const { return m_path; }

private:
    std::string m_path;
    platform::IniFile m_ini;
    std::set<std::pair<std::string, std::string>> m_written;  // (section, key) in UTF-8
    std::set<std::string> m_deletedSections;
};
