#include "LhaHeader.h"

#include <cstring>
#include <ctime>

#include "lzh/LzhCrc.h"
#include "lzh/LzhTime.h"
#include "SfxFormat.h"

namespace unlha {
namespace {

uint16_t U16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t *p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
void Put16(std::vector<uint8_t> &v, uint32_t x) {
    v.push_back(static_cast<uint8_t>(x));
    v.push_back(static_cast<uint8_t>(x >> 8));
}
void Put32(std::vector<uint8_t> &v, uint32_t x) {
    Put16(v, x & 0xFFFF);
    Put16(v, x >> 16);
}

bool IsLead(uint8_t c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// Turns '/', '\' and 0xFF separators into '\' (a trail byte is never a separator).
std::string NormaliseSeparators(const std::string &s) {
    std::string r;
    r.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        uint8_t c = static_cast<uint8_t>(s[i]);
        if (IsLead(c) && i + 1 < s.size()) {
            r += s[i];
            r += s[++i];
        } else if (c == '/' || c == '\\' || c == 0xFF) {
            r += '\\';
        } else {
            r += s[i];
        }
    }
    return r;
}

bool LooksLikeMethod(const uint8_t *p) {
    return p[0] == '-' && p[4] == '-' && (p[1] == 'l' || p[1] == 'p') && p[2] >= '0' && p[2] <= 'z' && p[3] >= '0' &&
           p[3] <= 'z';
}

uint8_t Checksum(const uint8_t *p, std::size_t n) {
    uint8_t s = 0;
    while (n--) s = static_cast<uint8_t>(s + *p++);
    return s;
}

struct Extended {
    std::string fileName, dirName;
    bool hasFileName = false;
};

// Walks the extended headers in buf[pos..end); false on a malformed chain.
bool ParseExtended(MemberHeader &h, const uint8_t *buf, std::size_t size, std::size_t pos, std::size_t firstSize,
                   Extended &ext, std::size_t &headerCrcAt, std::string &error) {
    std::size_t next = firstSize;
    int guard = 0;
    while (next != 0) {
        if (next < 3 || pos + next > size || ++guard > 1000) {
            error = "broken extended header";
            return false;
        }
        const uint8_t *e = buf + pos;
        const uint8_t *data = e + 1;
        std::size_t len = next - 3;
        switch (e[0]) {
        case 0x00:
            if (len >= 2) headerCrcAt = pos + 1;
            break;
        case 0x01:
            ext.fileName.assign(reinterpret_cast<const char *>(data), len);
            ext.hasFileName = true;
            break;
        case 0x02:
            ext.dirName.assign(reinterpret_cast<const char *>(data), len);
            break;
        case 0x40:
            if (len >= 2) h.attribute = data[0];
            break;
        case 0x50:
            if (len >= 2) h.unixMode = U16(data);
            break;
        case 0x54:
            if (len >= 4) h.mtime = static_cast<int64_t>(U32(data));
            break;
        default: break;
        }
        pos += next;
        next = U16(buf + pos - 2);
    }
    return true;
}

void SplitLink(MemberHeader &h) {
    if (!h.IsSymlink()) return;
    std::size_t bar = h.name.find('|');
    if (bar == std::string::npos) return;
    h.linkTarget = h.name.substr(bar + 1);
    h.name.resize(bar);
}

}  // namespace

int64_t DosToUnix(uint16_t date, uint16_t time) { return DosStampToCalendar(uint32_t{date} << 16 | time); }

void UnixToDos(int64_t t, uint16_t &date, uint16_t &time) {
    const uint32_t stamp = CalendarToDosStamp(t);
    date = static_cast<uint16_t>(stamp >> 16);
    time = static_cast<uint16_t>(stamp);
}

HeaderStatus ReadHeader(std::FILE *f, MemberHeader &h, std::string &error) {
    h = MemberHeader{};
    long start = std::ftell(f);
    h.headerOffset = start < 0 ? 0 : static_cast<uint64_t>(start);
    uint8_t base[26];
    std::size_t got = std::fread(base, 1, 21, f);
    if (got < 21 || base[0] == 0) return HeaderStatus::End;
    if (!LooksLikeMethod(base + 2)) {
        if (base[0] == 0x1A) return HeaderStatus::End;
        error = "not a member header";
        return HeaderStatus::Bad;
    }
    h.methodId.assign(reinterpret_cast<const char *>(base + 2), 5);
    int level = base[20];
    std::vector<uint8_t> &raw = h.raw;
    Extended ext;
    std::size_t headerCrcAt = 0;
    if (level == 0 || level == 1) {
        std::size_t total = static_cast<std::size_t>(base[0]) + 2;
        if (total < 24) {
            error = "header too short";
            return HeaderStatus::Bad;
        }
        raw.assign(base, base + 21);
        raw.resize(total);
        if (std::fread(raw.data() + 21, 1, total - 21, f) != total - 21) {
            error = "truncated header";
            return HeaderStatus::Bad;
        }
        if (Checksum(raw.data() + 2, total - 2) != raw[1]) {
            error = "header checksum error";
            return HeaderStatus::Bad;
        }
        std::size_t n = raw[21];
        if (22 + n > total) {
            error = "name longer than header";
            return HeaderStatus::Bad;
        }
        h.name.assign(reinterpret_cast<const char *>(raw.data() + 22), n);
        h.packedSize = U32(raw.data() + 7);
        h.originalSize = U32(raw.data() + 11);
        h.dosTime = U16(raw.data() + 15);
        h.dosDate = U16(raw.data() + 17);
        h.mtime = DosToUnix(h.dosDate, h.dosTime);
        h.attribute = raw[19];
        h.level = level;
        h.hasCrc = total - n >= 24;
        if (h.hasCrc) h.crc = U16(raw.data() + 22 + n);
        h.os = total - n >= 25 ? raw[24 + n] : kOsMsDos;
        if (level == 0 && total - n >= 25 + 1 + 4 && raw[25 + n] == 'U') {
            // Unix extension of level 0: 'U', version, mtime, mode, uid, gid.
            std::size_t u = 25 + n;
            if (total >= u + 8) h.mtime = static_cast<int64_t>(U32(raw.data() + u + 2));
            if (total >= u + 10) h.unixMode = U16(raw.data() + u + 6);
        }
        if (level == 1) {
            if (total < 27 + n) {
                error = "header too short";
                return HeaderStatus::Bad;
            }
            std::size_t next = U16(raw.data() + total - 2);
            std::size_t extTotal = 0;
            int guard = 0;
            while (next != 0) {
                if (next < 3 || ++guard > 1000 || raw.size() + next > 65536) {
                    error = "broken extended header";
                    return HeaderStatus::Bad;
                }
                std::size_t at = raw.size();
                raw.resize(at + next);
                if (std::fread(raw.data() + at, 1, next, f) != next) {
                    error = "truncated header";
                    return HeaderStatus::Bad;
                }
                extTotal += next;
                next = U16(raw.data() + raw.size() - 2);
            }
            if (extTotal > h.packedSize) {
                error = "extended headers larger than the member";
                return HeaderStatus::Bad;
            }
            h.packedSize -= extTotal;
            if (!ParseExtended(h, raw.data(), raw.size(), total, U16(raw.data() + total - 2), ext, headerCrcAt, error))
                return HeaderStatus::Bad;
            h.attribute = raw[19];
        }
    } else if (level == 2) {
        raw.assign(base, base + 21);
        std::size_t total = U16(base);
        if (total < 26) {
            error = "header too short";
            return HeaderStatus::Bad;
        }
        raw.resize(total);
        if (std::fread(raw.data() + 21, 1, total - 21, f) != total - 21) {
            error = "truncated header";
            return HeaderStatus::Bad;
        }
        h.packedSize = U32(raw.data() + 7);
        h.originalSize = U32(raw.data() + 11);
        h.mtime = static_cast<int64_t>(U32(raw.data() + 15));
        h.attribute = 0x20;
        h.level = 2;
        h.crc = U16(raw.data() + 21);
        h.os = raw[23];
        if (!ParseExtended(h, raw.data(), total, 26, U16(raw.data() + 24), ext, headerCrcAt, error))
            return HeaderStatus::Bad;
        if (headerCrcAt) {
            uint16_t stored = U16(raw.data() + headerCrcAt);
            std::vector<uint8_t> copy = raw;
            copy[headerCrcAt] = copy[headerCrcAt + 1] = 0;
            if (UpdateCrc16Fast(0, copy.data(), copy.size()) != stored) {
                error = "header CRC error";
                return HeaderStatus::Bad;
            }
        }
        UnixToDos(h.mtime, h.dosDate, h.dosTime);
    } else {
        error = "unsupported header level";
        return HeaderStatus::Bad;
    }
    if (level >= 1) {
        if (ext.hasFileName) h.name = ext.fileName;
        if (!ext.dirName.empty()) {
            std::string dir = ext.dirName;
            if (dir.back() != '\xFF' && dir.back() != '/' && dir.back() != '\\') dir += '\\';
            h.name = dir + h.name;
        }
    }
    if (h.level <= 1 && h.mtime != DosToUnix(h.dosDate, h.dosTime)) UnixToDos(h.mtime, h.dosDate, h.dosTime);
    h.name = NormaliseSeparators(h.name);
    SplitLink(h);
    while (!h.name.empty() && h.name.back() == '\\') h.name.pop_back();
    h.dataOffset = h.headerOffset + raw.size();
    return HeaderStatus::Ok;
}

bool BuildHeader(const MemberHeader &h, std::vector<uint8_t> &out) {
    out.clear();
    // Folder and file part of the name.
    std::string name = h.name;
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
    std::string dir = split == std::string::npos ? "" : name.substr(0, split + 1);
    std::string file = split == std::string::npos ? name : name.substr(split + 1);
    uint16_t dosDate = h.dosDate, dosTime = h.dosTime;
    UnixToDos(h.mtime, dosDate, dosTime);
    const uint32_t packed = static_cast<uint32_t>(h.packedSize), original = static_cast<uint32_t>(h.originalSize);
    if (h.packedSize > 0xFFFFFFFFu || h.originalSize > 0xFFFFFFFFu) return false;

    if (h.level == 0) {
        std::size_t n = name.size();
        if (22 + n > 255) return false;
        out.push_back(static_cast<uint8_t>(22 + n));
        out.push_back(0);
        out.insert(out.end(), h.methodId.begin(), h.methodId.end());
        Put32(out, packed);
        Put32(out, original);
        Put16(out, dosTime);
        Put16(out, dosDate);
        out.push_back(h.attribute);
        out.push_back(0);
        out.push_back(static_cast<uint8_t>(n));
        out.insert(out.end(), name.begin(), name.end());
        Put16(out, h.crc);
        out[1] = Checksum(out.data() + 2, out.size() - 2);
        return true;
    }

    auto putExt = [&](std::vector<uint8_t> &v, uint8_t type, const void *data, std::size_t len) {
        // v ends with the size field of this header, which is patched here.
        std::size_t sizeAt = v.size() - 2;
        v[sizeAt] = static_cast<uint8_t>(len + 3);
        v[sizeAt + 1] = static_cast<uint8_t>((len + 3) >> 8);
        v.push_back(type);
        const uint8_t *p = static_cast<const uint8_t *>(data);
        v.insert(v.end(), p, p + len);
        Put16(v, 0);
    };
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
    uint8_t attr2[2] = {h.attribute, 0};

    if (h.level == 1) {
        std::size_t n = file.size();
        if (25 + n > 255) return false;
        out.push_back(static_cast<uint8_t>(25 + n));
        out.push_back(0);
        out.insert(out.end(), h.methodId.begin(), h.methodId.end());
        Put32(out, 0);  // patched below: includes the extended headers
        Put32(out, original);
        Put16(out, dosTime);
        Put16(out, dosDate);
        out.push_back(h.attribute);
        out.push_back(1);
        out.push_back(static_cast<uint8_t>(n));
        out.insert(out.end(), file.begin(), file.end());
        Put16(out, h.crc);
        out.push_back(h.os);
        Put16(out, 0);
        std::size_t baseLen = out.size();
        out[1] = 0;
        if (!dirField.empty()) putExt(out, 0x02, dirField.data(), dirField.size());
        uint32_t ext = static_cast<uint32_t>(out.size() - baseLen);
        if (static_cast<uint64_t>(packed) + ext > 0xFFFFFFFFu) return false;
        uint32_t stored = packed + ext;
        for (int i = 0; i < 4; ++i) out[7 + i] = static_cast<uint8_t>(stored >> (8 * i));
        out[1] = Checksum(out.data() + 2, baseLen - 2);
        return true;
    }

    // Level 2.
    Put16(out, 0);
    out.insert(out.end(), h.methodId.begin(), h.methodId.end());
    Put32(out, packed);
    Put32(out, original);
    Put32(out, static_cast<uint32_t>(h.mtime));
    out.push_back(0x20);
    out.push_back(2);
    Put16(out, h.crc);
    out.push_back(h.os);
    Put16(out, 0);
    uint8_t zero[3] = {0, 0, 0};
    putExt(out, 0x00, zero, 3);
    std::size_t crcAt = out.size() - 2 - 3;
    putExt(out, 0x01, file.data(), file.size());
    if (!dirField.empty()) putExt(out, 0x02, dirField.data(), dirField.size());
    putExt(out, 0x40, attr2, 2);
    if (h.unixMode) {
        uint8_t m[2] = {static_cast<uint8_t>(*h.unixMode), static_cast<uint8_t>(*h.unixMode >> 8)};
        putExt(out, 0x50, m, 2);
    }
    if ((out.size() & 0xFF) == 0) out.push_back(0);
    if (out.size() > 0xFFFF) return false;
    out[0] = static_cast<uint8_t>(out.size());
    out[1] = static_cast<uint8_t>(out.size() >> 8);
    uint16_t crc = UpdateCrc16Fast(0, out.data(), out.size());
    out[crcAt] = static_cast<uint8_t>(crc);
    out[crcAt + 1] = static_cast<uint8_t>(crc >> 8);
    return true;
}

namespace {

// Offset just past our own self-extracting mark, when the file is an executable that carries one.
std::optional<uint64_t> FindSfxMark(std::FILE *f) {
    uint8_t head[4];
    std::fseek(f, 0, SEEK_SET);
    if (std::fread(head, 1, 4, f) != 4 || std::memcmp(head, "\x7F" "ELF", 4) != 0) return std::nullopt;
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
    std::string err;
    if (ReadHeader(f, h, err) != HeaderStatus::Ok) return false;
    if (pos == 0) return true;
    uint64_t next = h.dataOffset + h.packedSize;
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
    return ReadHeader(f, n, err) == HeaderStatus::Ok;
}

}  // namespace

std::optional<uint64_t> FindFirstHeader(std::FILE *f) {
    if (auto mark = FindSfxMark(f)) {
        if (ValidCandidate(f, *mark)) return mark;
    }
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
