#include "LhaHeader.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "SfxFormat.h"
#include "lzh/LzhHeader.h"
#include "lzh/LzhTime.h"

namespace unlha {
namespace {

bool IsLead(uint8_t c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// Turns the '/' separators of a header name into '\' (a trail byte is never a separator).
void BackslashSeparators(std::string &r) {
    for (std::size_t i = 0; i < r.size(); ++i) {
        uint8_t c = static_cast<uint8_t>(r[i]);
        if (IsLead(c) && i + 1 < r.size())
            ++i;
        else if (c == '/' || c == 0xFF)
            r[i] = '\\';
    }
}

bool LooksLikeMethod(const uint8_t *p) {
    return p[0] == '-' && p[4] == '-' && (p[1] == 'l' || p[1] == 'p') && p[2] >= '0' && p[2] <= 'z' && p[3] >= '0' &&
           p[3] <= 'z';
}

// Reads header bytes from the file, counting them.
class FileInput : public LzhHeaderInput {
public:
    explicit FileInput(std::FILE *f) : m_f(f) {}
    std::size_t Read(void *data, std::size_t length) override {
        const std::size_t got = std::fread(data, 1, length, m_f);
        m_count += got;
        return got;
    }
    std::size_t m_count = 0;

private:
    std::FILE *m_f;
};

const char *HeaderErrorText(int error) {
    switch (error) {
    case kLzhBadChecksum: return "header checksum error";
    case kLzhBadHeaderCrc: return "header CRC error";
    case kLzhBadLevel: return "unsupported header level";
    default: return "broken header";
    }
}

}  // namespace

MethodIdText::MethodIdText(lzh::Method method) : m_method(static_cast<uint8_t>(method)) {
    std::memcpy(m_text, lzh::MethodId(method), sizeof m_text);
}

void MethodIdText::assign(std::string_view text) {
    const std::size_t n = std::min(text.size(), sizeof m_text - 1);
    std::memcpy(m_text, text.data(), n);
    std::memset(m_text + n, 0, sizeof m_text - n);
    m_method = static_cast<uint8_t>(lzh::MethodFromId(std::string_view(m_text, n)));
}

uint16_t MemberHeader::DosDate() const {
    return static_cast<uint16_t>((m_dosKept ? m_dosStamp : CalendarToDosStamp(mtime)) >> 16);
}

uint16_t MemberHeader::DosTime() const {
    return static_cast<uint16_t>(m_dosKept ? m_dosStamp : CalendarToDosStamp(mtime));
}

bool MemberHeader::SetTexts(archivers::TextPool &pool, std::string_view name, std::string_view link) {
    constexpr std::size_t kMost = 0xFFFF;
    if (name.size() > kMost || link.size() > kMost) return false;
    m_text = pool.Add(name, link).data();
    m_nameLength = static_cast<uint16_t>(name.size());
    m_linkLength = static_cast<uint16_t>(link.size());
    return true;
}

int64_t DosToUnix(uint16_t date, uint16_t time) { return DosStampToCalendar(uint32_t{date} << 16 | time); }

void UnixToDos(int64_t t, uint16_t &date, uint16_t &time) {
    const uint32_t stamp = CalendarToDosStamp(t);
    date = static_cast<uint16_t>(stamp >> 16);
    time = static_cast<uint16_t>(stamp);
}

HeaderStatus ReadHeader(std::FILE *f, MemberHeader &h, archivers::TextPool &texts, std::string &error) {
    h = MemberHeader{};
    const long start = std::ftell(f);
    h.headerOffset = start < 0 ? 0 : static_cast<uint64_t>(start);
    // Left unfilled: only the bytes of the headers read are touched.
    static thread_local std::unique_ptr<uint8_t[]> buffer(new uint8_t[kLzhHeaderBufferSize]);
    uint8_t *const b = buffer.get();
    std::memset(b, 0, kLzhHeaderZeroed);
    FileInput input(f);
    LzhHeader x;
    int code = kLzhEnd;
    const bool ok = ReadLzhHeader(input, b, x, code);
    if (input.m_count < 21 || b[0] == 0) return HeaderStatus::End;
    if (!LooksLikeMethod(b + 2)) {
        if (b[0] == 0x1A) return HeaderStatus::End;
        error = "not a member header";
        return HeaderStatus::Bad;
    }
    const int level = b[20];
    if (level <= 1 && b[0] + 2 < 24) {
        error = "header too short";
        return HeaderStatus::Bad;
    }
    if (!ok) {
        error = HeaderErrorText(code);
        return HeaderStatus::Bad;
    }
    h.methodId.assign(x.m_methodId, 5);
    h.packedSize = x.m_packedSize;
    h.originalSize = x.m_unpackedSize;
    h.level = level;
    h.hasCrc = x.m_level != -1;
    h.crc = x.m_dataCrc;
    h.SetUnixMode(x.m_unixMode);
    if (level <= 1) {
        // Level 1: extended header 0x40 from MS-DOS outweighs the base header's byte.
        h.attribute = static_cast<uint8_t>(level == 1 ? x.m_attributeBits : x.m_baseAttribute);
        h.os = b[0] + 2 - b[21] >= 25 ? x.m_osId : kOsMsDos;
    } else {
        h.attribute = x.m_extendedAttribute ? static_cast<uint8_t>(*x.m_extendedAttribute) : 0x20;
        h.os = x.m_osId;
    }
    h.mtime = x.m_unixTime ? static_cast<int64_t>(*x.m_unixTime) : x.m_stamp;
    // Levels 0 and 1: the stored DOS stamp (m_stamp, in calendar seconds) stands unless an exact time
    // differs from it.
    if (level <= 1 && h.mtime == x.m_stamp) {
        h.m_dosStamp = x.m_dosStamp;
        h.m_dosKept = true;
    }
    // The name as shown, and after a '|' the target of a symbolic link.
    std::string &name = x.m_name;
    BackslashSeparators(name);
    std::string_view shown = name, link;
    if (h.IsSymlink())
        if (const std::size_t bar = shown.find('|'); bar != std::string_view::npos) {
            link = shown.substr(bar + 1);
            shown = shown.substr(0, bar);
        }
    while (!shown.empty() && shown.back() == '\\') shown.remove_suffix(1);
    h.SetTexts(texts, shown, link);  // a header holds less than the most a text may have
    h.m_headerLength = static_cast<uint32_t>(x.m_headerLength);
    return HeaderStatus::Ok;
}

bool BuildHeader(const MemberHeader &h, std::vector<uint8_t> &out) {
    out.clear();
    // Folder and file part of the name.
    std::string name(h.Name());
    if (h.IsDirectory() && !name.empty()) name += '\\';
    std::size_t split = std::string::npos;
    for (std::size_t i = 0; i < name.size(); ++i) {
        uint8_t c = static_cast<uint8_t>(name[i]);
        if (IsLead(c) && i + 1 < name.size()) {
            ++i;
            continue;
        }
        if (c == '\\') split = i;
    }
    const std::string dir = split == std::string::npos ? "" : name.substr(0, split + 1);
    std::string file = split == std::string::npos ? name : name.substr(split + 1);
    if (!h.LinkTarget().empty() && h.level >= 1) {
        // A link's target follows its name after a '|', with '/' between its folders (levels 1 and
        // 2, which hold the Unix mode that makes the member a link).
        const std::size_t at = name.size() + 1;
        name += '|';
        name += h.LinkTarget();
        for (std::size_t i = at; i < name.size(); ++i) {
            if (IsLead(static_cast<uint8_t>(name[i])) && i + 1 < name.size())
                ++i;
            else if (name[i] == '\\')
                name[i] = '/';
        }
        file += name.substr(at - 1);
    }
    if (h.methodId.size() != 5) return false;

    const std::optional<uint32_t> mode = h.UnixMode();
    LzhHeaderLayout layout;
    layout.level = h.level;
    layout.methodId = h.methodId.c_str();
    layout.packedSize = h.packedSize;
    layout.unpackedSize = h.originalSize;
    layout.dataCrc = h.crc;
    layout.osId = h.os;
    std::string dirField;  // separators as 0xFF; a trail byte 0x5C stays
    for (std::size_t i = 0; i < dir.size(); ++i) {
        uint8_t c = static_cast<uint8_t>(dir[i]);
        if (IsLead(c) && i + 1 < dir.size()) {
            dirField += dir[i];
            dirField += dir[++i];
        } else {
            dirField += c == '\\' ? '\xFF' : dir[i];
        }
    }
    if (h.level <= 1) {
        layout.timeField = CalendarToDosStamp(h.mtime);
        layout.baseName = h.level == 0 ? std::string_view(name) : std::string_view(file);
        if (h.level == 0) {
            layout.attribute = h.attribute;
        } else {
            // Level 1 keeps 0x20 in the base header, as readers that stop at any other value there
            // expect, and the DOS attributes in extended header 0x40 (as level 2 and the program's
            // own header rewriting do).
            layout.attribute = 0x20;
            if (!dirField.empty()) layout.extended.push_back({0x02, dirField});
            if (h.attribute != 0x20)
                layout.extended.push_back({0x40, std::string{static_cast<char>(h.attribute), '\0'}});
            if (mode)
                layout.extended.push_back(
                    {0x50, std::string{static_cast<char>(*mode & 0xFF), static_cast<char>(*mode >> 8)}});
        }
    } else {
        layout.timeField = static_cast<uint32_t>(h.mtime);
        layout.attribute = 0x20;
        layout.crcRecord = 0;
        layout.extended.push_back({0x00, std::string(3, '\0')});
        layout.extended.push_back({0x01, file});
        if (!dirField.empty()) layout.extended.push_back({0x02, dirField});
        layout.extended.push_back({0x40, std::string{static_cast<char>(h.attribute), '\0'}});
        if (mode)
            layout.extended.push_back(
                {0x50, std::string{static_cast<char>(*mode & 0xFF), static_cast<char>(*mode >> 8)}});
    }
    static thread_local std::vector<uint8_t> buffer(kLzhHeaderBufferSize);
    LzhComposedHeader composed;
    if (!ComposeLzhHeader(layout, buffer.data(), composed)) return false;
    SealLzhHeader(buffer.data(), h.level, composed.length, composed.crcOffset);
    out.assign(buffer.data(), buffer.data() + composed.length);
    return true;
}

namespace {

// Offset just past our own self-extracting mark, when the file is an executable that carries one.
std::optional<uint64_t> FindSfxMark(std::FILE *f) {
    uint8_t head[4];
    std::fseek(f, 0, SEEK_SET);
    if (std::fread(head, 1, 4, f) != 4 || std::memcmp(head,
                                                      "\x7F"
                                                      "ELF",
                                                      4) != 0)
        return std::nullopt;
    char magic[8];
    SfxMagic(magic);
    constexpr std::size_t kChunk = 1 << 16;
    std::vector<uint8_t> buf(kChunk + kSfxMarkSize);
    uint64_t base = 0;
    std::size_t have = 0;
    std::fseek(f, 0, SEEK_SET);
    for (;;) {
        std::size_t got = std::fread(buf.data() + have, 1, buf.size() - have, f);
        have += got;
        if (have < kSfxMarkSize) return std::nullopt;
        std::size_t scan = have - kSfxMarkSize + 1;
        for (std::size_t i = 0; i < scan; ++i) {
            if (buf[i] != static_cast<uint8_t>(magic[0]) || std::memcmp(buf.data() + i, magic, 8) != 0) continue;
            uint8_t v = buf[i + 8];
            if (v == 'S' || v == 'L' || v == 'W') return base + i + kSfxMarkSize;
        }
        if (got == 0) return std::nullopt;
        std::memmove(buf.data(), buf.data() + scan, have - scan);
        base += scan;
        have -= scan;
    }
}

// A header candidate counts when the member after it is followed by the end or another header.
bool ValidCandidate(std::FILE *f, uint64_t pos) {
    std::fseek(f, static_cast<long>(pos), SEEK_SET);
    MemberHeader h;
    archivers::TextPool texts;
    std::string err;
    if (ReadHeader(f, h, texts, err) != HeaderStatus::Ok) return false;
    if (pos == 0) return true;
    uint64_t next = h.DataOffset() + h.packedSize;
    if (std::fseek(f, static_cast<long>(next), SEEK_SET) != 0) return false;
    int c = std::fgetc(f);
    if (c == EOF) return true;
    if (c == 0) {
        // The end mark: only little may follow it.
        std::fseek(f, 0, SEEK_END);
        long size = std::ftell(f);
        return size >= 0 && static_cast<uint64_t>(size) <= next + 1 + 1024;
    }
    std::fseek(f, static_cast<long>(next), SEEK_SET);
    MemberHeader n;
    return ReadHeader(f, n, texts, err) == HeaderStatus::Ok;
}

}  // namespace

std::optional<uint64_t> FindFirstHeader(std::FILE *f) {
    if (auto mark = FindSfxMark(f)) {
        if (ValidCandidate(f, *mark)) return mark;
    }
    // A file that starts with a member header is an archive from its first byte: a damaged first
    // header is reported as such instead of being passed over for a later one.
    uint8_t head[21];
    std::fseek(f, 0, SEEK_SET);
    if (std::fread(head, 1, sizeof head, f) == sizeof head && head[0] != 0 && LooksLikeMethod(head + 2) &&
        head[20] <= 2)
        return 0;
    constexpr std::size_t kChunk = 1 << 16;
    constexpr uint64_t kLimit = 64ull << 20;
    std::vector<uint8_t> buf(kChunk + 64);
    uint64_t base = 0;
    std::size_t have = 0;
    std::fseek(f, 0, SEEK_SET);
    while (base < kLimit) {
        std::size_t got = std::fread(buf.data() + have, 1, kChunk + 64 - have, f);
        have += got;
        if (have < 22) return std::nullopt;
        const bool atEnd = have < buf.size();  // a short read: the file ends in the buffer
        std::size_t scan = atEnd ? have - 21 : have - 64;
        for (std::size_t i = 0; i < scan; ++i) {
            const uint8_t *p = buf.data() + i;
            if (p[2] != '-' || !LooksLikeMethod(p + 2)) continue;
            if (p[20] > 2) continue;
            long save = std::ftell(f);
            bool ok = ValidCandidate(f, base + i);
            std::fseek(f, save, SEEK_SET);
            if (ok) return base + i;
        }
        if (atEnd) return std::nullopt;
        std::memmove(buf.data(), buf.data() + scan, have - scan);
        base += scan;
        have -= scan;
    }
    return std::nullopt;
}

}  // namespace unlha
