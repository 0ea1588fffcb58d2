// LZH member headers: reading levels 0, 1 and 2, writing levels 0, 1 and 2.
#pragma once
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/TextPool.h"
#include "lzh/LzhMethod.h"

namespace unlha {

enum class HeaderStatus { Ok, End, Bad };
struct MemberHeader;
HeaderStatus ReadHeader(std::FILE *f, MemberHeader &h, archivers::TextPool &texts, std::string &error);

inline constexpr uint8_t kOsMsDos = 'M';
inline constexpr uint8_t kOsUnix = 'U';

// The method field of a header ("-lh5-"), kept in the header itself: five characters, a longer
// text is cut.  The method it names is found once, when it is set.
class MethodIdText {
public:
    MethodIdText(const char *text = "") { assign(text); }
    MethodIdText(lzh::Method method);
    MethodIdText(std::string_view text) { assign(text); }
    void assign(std::string_view text);
    void assign(const char *text, std::size_t n) { assign(std::string_view(text, n)); }
    const char *c_str() const { return m_text; }
    const char *data() const { return m_text; }
    std::size_t size() const { return std::char_traits<char>::length(m_text); }
    operator std::string_view() const { return {m_text, size()}; }
    friend std::string operator+(std::string a, const MethodIdText &m) { return a.append(m.c_str()); }
    lzh::Method Method() const { return static_cast<lzh::Method>(m_method); }

private:
    char m_text[6] = {};
    uint8_t m_method = 0;
};

// One member header; the list of a large archive keeps one a member (64 bytes), its name and link
// target in the archive's pool.
struct MemberHeader {
    uint64_t headerOffset = 0;  // file position of the header
    int64_t mtime = 0;          // seconds since 1970 UTC

private:
    const char *m_text = "";  // the name, then the link target, one after the other

public:
    uint32_t packedSize = 0;  // compressed data only (a header holds 32 bits)
    uint32_t originalSize = 0;

private:
    uint32_t m_headerLength = 0;  // bytes of the header, base and extended
    uint16_t m_nameLength = 0, m_linkLength = 0;

    uint32_t m_dosStamp = 0;  // as stored (levels 0, 1), where it gives mtime: m_dosKept

public:
    uint16_t crc = 0;

private:
    uint16_t m_unixMode = 0;
    bool m_dosKept = false;

public:
    uint8_t attribute = 0x20;  // MS-DOS attribute bits
    uint8_t os = kOsMsDos;
    int8_t level = 2;
    bool hasCrc = true;

private:
    bool m_hasUnixMode = false;

public:
    MethodIdText methodId = lzh::Method::Lh5;

    // CP932, '\' between folders; directories without a final '\'.  Valid while the pool the texts
    // were kept in lives.
    std::string_view Name() const { return {m_text, m_nameLength}; }
    // For symbolic-link members (Unix mode S_IFLNK); empty for the others.
    std::string_view LinkTarget() const { return {m_text + m_nameLength, m_linkLength}; }
    // Keeps name and link target in pool; false (texts unchanged) when they are too long for a header.
    bool SetTexts(archivers::TextPool &pool, std::string_view name, std::string_view link = {});

    // Unix mode bits (extended header 0x50), when the header has them.
    std::optional<uint32_t> UnixMode() const {
        return m_hasUnixMode ? std::optional<uint32_t>(m_unixMode) : std::nullopt;
    }
    void SetUnixMode(std::optional<uint32_t> mode) {
        m_hasUnixMode = mode.has_value();
        m_unixMode = static_cast<uint16_t>(mode.value_or(0));
    }

    // File position of the compressed data (the header bytes lie before it).
    uint64_t DataOffset() const { return headerOffset + m_headerLength; }
    uint32_t HeaderLength() const { return m_headerLength; }

    // The DOS date and time words: as stored where they give mtime, else mtime in local time.
    uint16_t DosDate() const;
    uint16_t DosTime() const;

    lzh::Method method() const { return methodId.Method(); }
    bool IsDirectory() const { return method() == lzh::Method::Lhd || (attribute & 0x10); }
    bool IsSymlink() const { return m_hasUnixMode && ((m_unixMode & 0170000) == 0120000); }

    friend HeaderStatus ReadHeader(std::FILE *, MemberHeader &, archivers::TextPool &, std::string &);
};
static_assert(sizeof(MemberHeader) <= 64);

// Reads the header at the file's current position, its texts kept in texts. End: no further member.
HeaderStatus ReadHeader(std::FILE *f, MemberHeader &h, archivers::TextPool &texts, std::string &error);

// Serialises a header at h.level; false when the name does not fit that level.
bool BuildHeader(const MemberHeader &h, std::vector<uint8_t> &out);

// Offset of the first member header in a file (0 for a plain archive; past a stub for a
// self-extracting one); nullopt when none is found in the first bytes.
std::optional<uint64_t> FindFirstHeader(std::FILE *f);

// DOS local date/time words <-> seconds since 1970 UTC.
int64_t DosToUnix(uint16_t date, uint16_t time);
void UnixToDos(int64_t t, uint16_t &date, uint16_t &time);

}  // namespace unlha
