// LZH member headers: reading levels 0, 1 and 2, writing levels 0, 1 and 2.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lzh/LzhMethod.h"

namespace unlha {

inline constexpr uint8_t kOsMsDos = 'M';
inline constexpr uint8_t kOsUnix = 'U';

// The method field of a header ("-lh5-"), kept in the header itself: five characters, a longer
// text is cut.
class MethodIdText {
public:
    MethodIdText(const char *text = "") { assign(text); }
    MethodIdText(std::string_view text) { assign(text); }
    void assign(std::string_view text);
    void assign(const char *text, std::size_t n) { assign(std::string_view(text, n)); }
    const char *c_str() const { return m_text; }
    const char *data() const { return m_text; }
    std::size_t size() const { return std::char_traits<char>::length(m_text); }
    operator std::string_view() const { return {m_text, size()}; }
    friend std::string operator+(std::string a, const MethodIdText &m) { return a.append(m.c_str()); }

private:
    char m_text[6] = {};
};

// The target of a symbolic-link member, held apart since few members have one; reads as a string.
class LinkTarget {
public:
    LinkTarget() = default;
    LinkTarget(const LinkTarget &other) { *this = other; }
    LinkTarget(LinkTarget &&) = default;
    LinkTarget &operator=(const LinkTarget &other);
    LinkTarget &operator=(LinkTarget &&) = default;
    LinkTarget &operator=(std::string target);
    const std::string &str() const;
    operator const std::string &() const { return str(); }
    operator std::string_view() const { return str(); }
    bool empty() const { return !m_text; }

private:
    std::unique_ptr<std::string> m_text;  // null: no target
};

// One member header; the list of a large archive keeps one a member, so the rare parts stay small.
struct MemberHeader {
    std::string name;         // CP932, '\' between folders; directories without a final '\'
    LinkTarget linkTarget;    // for symbolic-link members (Unix mode S_IFLNK)
    uint64_t packedSize = 0;  // compressed data only
    uint64_t originalSize = 0;
    int64_t mtime = 0;          // seconds since 1970 UTC
    uint64_t headerOffset = 0;  // file position of the header
    uint64_t dataOffset = 0;    // file position of the compressed data (the header bytes lie before it)
    std::optional<uint32_t> unixMode;
    uint16_t dosDate = 0, dosTime = 0;
    uint16_t crc = 0;
    uint8_t attribute = 0x20;  // MS-DOS attribute bits
    int8_t level = 2;
    bool hasCrc = true;
    uint8_t os = kOsMsDos;
    MethodIdText methodId = lzh::MethodId(lzh::Method::Lh5);

    lzh::Method method() const { return lzh::MethodFromId(methodId); }
    bool IsDirectory() const { return method() == lzh::Method::Lhd || (attribute & 0x10); }
    bool IsSymlink() const { return unixMode && ((*unixMode & 0170000) == 0120000); }
};

enum class HeaderStatus { Ok, End, Bad };

// Reads the header at the file's current position. End: no further member.
HeaderStatus ReadHeader(std::FILE *f, MemberHeader &h, std::string &error);

// Serialises a header at h.level; false when the name does not fit that level.
bool BuildHeader(const MemberHeader &h, std::vector<uint8_t> &out);

// Offset of the first member header in a file (0 for a plain archive; past a stub for a
// self-extracting one); nullopt when none is found in the first bytes.
std::optional<uint64_t> FindFirstHeader(std::FILE *f);

// DOS local date/time words <-> seconds since 1970 UTC.
int64_t DosToUnix(uint16_t date, uint16_t time);
void UnixToDos(int64_t t, uint16_t &date, uint16_t &time);

}  // namespace unlha
