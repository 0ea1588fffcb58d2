// A small INI file model (UTF-8 text): ordered sections of ordered key=value pairs.
// Section and key names compare without regard to ASCII case; values keep their bytes.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform {

class IniFile {
public:
    struct Entry {
        std::string key, value;
    };
    // Entries of a section by key, without regard to ASCII case: open addressing over the entries'
    // positions, so that a look-up costs the same for ten keys and for a hundred thousand.
    class KeyIndex {
    public:
        // Position of key among entries, or -1.
        long Find(const std::vector<Entry> &entries, std::string_view key) const;
        // Records that entries.back() was just added.
        void Added(const std::vector<Entry> &entries);

    private:
        void Grow(const std::vector<Entry> &entries);
        std::vector<uint64_t> m_slots;  // hash << 32 | (position + 1); 0 = free
    };
    struct Section {
        std::string name;
        std::vector<Entry> entries;
        KeyIndex index;
    };

    // Replaces the contents with the parsed text. Lines that are neither "[section]" nor
    // "key=value" are ignored; a value wrapped in double quotes loses them.
    void Parse(std::string_view text);
    // Reads a regular file (at most 4 MiB; a FIFO or device is never opened for reading, so it
    // cannot block); false when it cannot be read (the contents are then empty).  Parsing and
    // look-ups take time in proportion to the text, not to its square.
    bool Load(const std::string &nativePath);
    // Serialises; values with leading or trailing blanks or a leading quote are quoted,
    // line breaks inside names and values become blanks.
    std::string Format() const;
    // Writes the whole file through a temporary file in the same folder and one rename.
    // Missing parent folders are created with mode 0700.
    bool Save(const std::string &nativePath) const;

    std::optional<std::string> Get(std::string_view section, std::string_view key) const;
    void Set(std::string_view section, std::string_view key, std::string_view value);
    void RemoveSection(std::string_view section);
    const Section *FindSection(std::string_view section) const;
    // Names compare without regard to ASCII case.
    static bool SameName(std::string_view a, std::string_view b);
    const std::vector<Section> &Sections() const { return m_sections; }

private:
    Section &SectionFor(std::string_view section);
    Section *Find(std::string_view section);
    static Entry *FindEntry(Section &s, std::string_view key);
    void Reindex();
    std::vector<Section> m_sections;
    std::unordered_map<std::string, std::size_t> m_index;  // lower-case name -> section
};

// The settings file: $XDG_CONFIG_HOME/Kinoko/Tansu32.ini (default ~/.config).
std::string SettingsFilePath();

}  // namespace platform
