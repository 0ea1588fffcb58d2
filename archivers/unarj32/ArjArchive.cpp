/*
 * Builds a member list from an ARJ file and decodes single members on request. Open finds the main
 * header, then steps from one local header to the next by adding the packed size to where the data
 * starts; names and comments go into a pool the entries point into. Extract and Decode work from
 * the offset and sizes in an entry, so they need a prior Open, and entries end with the next one.
 * Refusal judges beforehand what can be decoded, and the static Decode does the work.
 */
#include "ArjArchive.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "common/ArchiveBytes.h"
#include "common/ErrorCodes.h"
#include "common/MemberPath.h"
#include "platform/Cp932.h"

namespace unarj32 {

using namespace archivers;

namespace {

// Also sizes the stack buffer in ReadHeader, so a size field must be checked against it before the
// bytes are read.
constexpr std::size_t kMaxHeader = 2600;
constexpr std::size_t kScanLimit = 4u << 20;  // how far into a file a stub may push the archive

}  // namespace

uint32_t ArjEntry::DosAttributes() const {
    uint32_t a;
    if (hostOs == 2 || hostOs == 8) {  // UNIX, NeXT: access mode holds permission bits
        // 0200 is the owner's write bit: mode 0644 gives no attribute, 0444 gives read-only.
        a = (accessMode & 0200) ? 0u : uint32_t(platform::FILE_ATTRIBUTE_READONLY);
    } else {
        // Keeps read-only, hidden, system and archive; the folder bit 0x10 is masked out because
        // the file type decides it below.
        a = accessMode & 0x27;
    }
    if (IsFolder()) a |= platform::FILE_ATTRIBUTE_DIRECTORY;
    return a;
}

std::string MethodText(uint8_t method) {
    if (method == 0) return "Stored";
    if (method <= 4) return "Method" + std::to_string(method);
    return "Unk" + std::to_string(method);
}

// One header at pos: id 0x60 0xEA, size, basic header, CRC-32, extended headers.
int ArjArchive::ReadHeader(uint64_t pos, ArjEntry &e, HeaderText &t, uint64_t &next, bool &end) const {
    end = false;
    unsigned char head[4];
    if (!m_reader.ReadAt(pos, head, 4)) return kErrEof;
    if (head[0] != 0x60 || head[1] != 0xEA) return kErrHeaderBroken;
    std::size_t size = Get16(head + 2);
    if (size == 0) {
        end = true;
        next = pos + 4;
        return kOk;
    }
    if (size > kMaxHeader || size < 30) return kErrHeaderBroken;
    unsigned char basic[kMaxHeader + 4];
    if (!m_reader.ReadAt(pos + 4, basic, size + 4)) return kErrEof;
    if (uint32_t(crc32(0, basic, uInt(size))) != Get32(basic + size)) return kErrHeaderCrc;
    std::size_t first = basic[0];
    // At least 30 bytes cover the fields read up to offset 27; the upper bound matters because the
    // name starts right behind this fixed part.
    if (first < 30 || first > size) return kErrHeaderBroken;
    e.version = basic[1];
    e.minVersion = basic[2];
    e.hostOs = basic[3];
    e.flags = basic[4];
    e.method = basic[5];
    e.fileType = basic[6];
    uint32_t stamp = Get32(basic + 8);
    if (e.hostOs == 2) {
        // ARJ for UNIX writes seconds since 1970 instead of a DOS stamp.
        e.m_unixTime = int64_t(stamp);
        e.m_hasUnixTime = true;
        platform::UnixToDosDateTime(int64_t(stamp), e.dosDate, e.dosTime);
    } else {
        e.dosTime = uint16_t(stamp);
        e.dosDate = uint16_t(stamp >> 16);
    }
    e.compressedSize = Get32(basic + 12);
    e.size = Get32(basic + 16);
    e.crc = Get32(basic + 20);
    e.accessMode = Get16(basic + 26);
    const char *text = reinterpret_cast<const char *>(basic + first);
    std::size_t textLen = size - first;
    std::size_t nameLen = strnlen(text, textLen);
    // Without a zero byte the name is unterminated. Past this check the comment's limit, textLen -
    // nameLen - 1, cannot drop below zero.
    if (nameLen == textLen) return kErrHeaderBroken;
    const std::string_view rawName(text, nameLen);
    std::size_t commentLen = strnlen(text + nameLen + 1, textLen - nameLen - 1);
    t.comment.assign(text + nameLen + 1, commentLen);
    uint64_t p = pos + 4 + size + 4;
    // Extended headers are stepped over unread: a size of 10 moves p by 2 + 10 + 4 = 16, the last
    // four being the checksum. A size of zero ends them, and the data begins there.
    for (int n = 0; n < 64; ++n) {
        unsigned char ext[2];
        if (!m_reader.ReadAt(p, ext, 2)) return kErrEof;
        std::size_t extSize = Get16(ext);
        p += 2;
        if (extSize == 0) break;
        p += extSize + 4;
        if (p > m_fileSize) return kErrEof;
    }
    e.dataOffset = p;
    if ((e.hostOs == 2 || e.hostOs == 8) && LooksLikeUtf8(rawName))
        t.name = DisplayName(NameFromUtf8(rawName, e.nameLossy));
    else
        t.name = DisplayName(rawName);
    next = p;
    return kOk;
}

uint64_t ArjArchive::FindMainHeader() const {
    // Scanned in pieces (a stub in front may be long; most archives start with the header).
    constexpr std::size_t kPiece = 1 << 16;
    const uint64_t limit = std::min<uint64_t>(m_fileSize, kScanLimit);
    std::vector<unsigned char> buf(std::size_t(std::min<uint64_t>(limit, kPiece)));
    // Pieces overlap by 3 bytes so that the four bytes tested cannot be split by a seam: the last
    // start tried in a full piece is 65532, and the next piece begins at 65533.
    for (uint64_t base = 0; base + 4 <= limit; base += kPiece - 3) {
        std::size_t n = std::size_t(std::min<uint64_t>(limit - base, kPiece));
        if (!m_reader.ReadAt(base, buf.data(), n)) return UINT64_MAX;
        for (std::size_t i = 0; i + 4 <= n; ++i) {
            if (buf[i] != 0x60 || buf[i + 1] != 0xEA) continue;
            std::size_t size = Get16(&buf[i + 2]);
            if (size < 30 || size > kMaxHeader) continue;
            ArjEntry e;
            HeaderText text;
            uint64_t next;
            bool end;
            // The two mark bytes can turn up by chance in a stub, so a hit counts only when the
            // whole header passes its checksum and has the main header's type.
            if (ReadHeader(base + i, e, text, next, end) == kOk && e.fileType == kComment) return base + i;
        }
        if (n < kPiece) break;
    }
    return UINT64_MAX;
}

// Open reuses one HeaderText for its headers, so the texts must be copied out before the next
// read. The entry keeps bare pointers, which hold only while the pool leaves its texts in place.
void ArjArchive::Keep(ArjEntry &e, const HeaderText &text) {
    const std::string_view name = m_texts.Add(text.name), comment = m_texts.Add(text.comment);
    e.m_name = name.data();
    e.m_nameLength = uint16_t(name.size());
    e.m_comment = comment.data();
    e.m_commentLength = uint16_t(comment.size());
}

int ArjArchive::Open(const std::string &dosPath) {
    m_entries.clear();
    m_texts.Clear();
    m_trailingError = 0;
    m_file.reset(platform::OpenFile(dosPath, "rb"));
    m_reader.Reset(m_file.get());
    if (!m_file) return kErrArcFileOpen;
    if (fseeko(m_file.get(), 0, SEEK_END) != 0) return kErrArcFileOpen;
    m_fileSize = uint64_t(ftello(m_file.get()));
    uint64_t start = FindMainHeader();
    if (start == UINT64_MAX) return kErrNotArcFile;
    uint64_t pos;
    bool end;
    ArjEntry main;
    HeaderText text;
    if (ReadHeader(start, main, text, pos, end) != kOk) return kErrNotArcFile;
    for (std::size_t n = 0; n < (1u << 20); ++n) {
        ArjEntry e;
        uint64_t next;
        int r = ReadHeader(pos, e, text, next, end);
        if (r != kOk) {
            m_trailingError = r;
            break;
        }
        if (end) break;
        // The first test keeps the subtraction from wrapping. In a file of 1000 bytes, next 900
        // with packed size 200 gives 900 > 800: the data is cut off. The member is still listed,
        // but Refusal turns it down by the same comparison.
        if (e.compressedSize > m_fileSize || next > m_fileSize - e.compressedSize) {
            m_trailingError = kErrEof;
            Keep(e, text);
            m_entries.push_back(e);
            break;
        }
        pos = next + e.compressedSize;
        Keep(e, text);
        m_entries.push_back(e);
    }
    return kOk;
}

// The first match sets the message: a garbled member of an unknown method is reported as
// encrypted.
int ArjArchive::Refusal(const ArjEntry &e, std::string &message) const {
    if (e.flags & kGarbled) {
        message = platform::Sjis(" : パスワード付き (暗号化) のため展開できません (未対応)。");
        return kErrPassword;
    }
    if (e.method > 4) {
        message = platform::Sjis(" : 圧縮法 ") + MethodText(e.method) + platform::Sjis(" には対応していません。");
        return kErrMethod;
    }
    if (e.flags & kVolume) {
        message = platform::Sjis(" : 分割書庫にまたがるメンバには対応していません。");
        return kErrNotSupport;
    }
    if (e.flags & kExtFile) {
        message = platform::Sjis(" : 前の分割書庫から続くメンバの断片のため展開できません。");
        return kErrNotSupport;
    }
    if (e.compressedSize > m_fileSize || e.dataOffset > m_fileSize - e.compressedSize) {
        message = platform::Sjis(" : 書庫が途中で終わっています。");
        return kErrEof;
    }
    return kOk;
}

int ArjArchive::Extract(const ArjEntry &e, const Sink &sink, std::string &message) const {
    if (int r = Refusal(e, message)) return r;
    MemberInput in(m_reader, e.dataOffset, e.compressedSize);
    return Decode(e, in, sink, message);
}

bool ArjArchive::Decodable(const ArjEntry &e) const {
    std::string message;
    return Refusal(e, message) == kOk;
}

bool ArjArchive::ReadPacked(uint64_t at, unsigned char *bytes, std::size_t size) const {
    return m_reader.ReadAt(at, bytes, size);
}

// Refusal is not asked here, so callers check Decodable first; a method above 4 would land in the
// Huffman branch. Bytes, when given, must hold compressedSize bytes.
int ArjArchive::Decode(const ArjEntry &e, const unsigned char *bytes, const Sink &sink, std::string &message) const {
    if (bytes) {
        MemberInput in(bytes, e.compressedSize);
        return Decode(e, in, sink, message);
    }
    ArchiveReader own;  // this thread's: the archive's reader belongs to the calling thread
    own.Reset(m_file.get());
    MemberInput in(own, e.dataOffset, e.compressedSize);
    return Decode(e, in, sink, message);
}

int ArjArchive::Decode(const ArjEntry &e, MemberInput &in, const Sink &sink, std::string &message) {
    ArjRead read = [&](unsigned char *buf, std::size_t cap) { return in.Next(buf, cap); };
    uint32_t crc = 0;
    uint64_t produced = 0;
    bool sinkFailed = false;
    // Wraps the sink to sum and count what passes through. The flag is needed because a decoder
    // returns the same false for a refusing sink as for damaged data.
    Sink emit = [&](const unsigned char *p, std::size_t n) {
        crc = libdeflate_crc32(crc, p, n);
        produced += n;
        if (!sink(p, n)) {
            sinkFailed = true;
            return false;
        }
        return true;
    };
    bool ok;
    if (e.method == 0 && in.Rest()) {
        ok = e.compressedSize == e.size && emit(in.Rest(), std::size_t(in.Left()));
    } else if (e.method == 0) {
        std::unique_ptr<unsigned char[]> buf(new unsigned char[1 << 16]);
        ok = e.compressedSize == e.size;
        std::size_t n;
        while (ok && (n = read(buf.get(), 1 << 16)) > 0)
            if (!emit(buf.get(), n)) ok = false;
    } else if (e.method == 4) {
        ok = DecodeArjFastest(read, e.size, emit);
    } else {
        ok = DecodeArjHuffman(read, e.size, emit);
    }
    // A failed sink or read usually makes ok false as well, so both are tested before it;
    // otherwise a full disk would be reported as damaged data.
    if (sinkFailed) {
        message = platform::Sjis(" : 書き込めません。");
        return kErrCannotWrite;
    }
    if (in.Failed()) {
        message = platform::Sjis(" : 書庫を読めません。");
        return kErrCannotRead;
    }
    if (!ok) {
        message = platform::Sjis(" : 圧縮データが壊れています。");
        return kErrHuffmanCode;
    }
    if (produced != e.size || crc != e.crc) {
        message = platform::Sjis(" : CRC が一致しません。");
        return kErrFileCrc;
    }
    return kOk;
}

}  // namespace unarj32
