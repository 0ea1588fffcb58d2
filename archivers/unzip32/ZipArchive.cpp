#include "ZipArchive.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "Bzip2.h"
#include "Inflate.h"
#include "common/MemberPath.h"
#include "platform/Cp932.h"

namespace unzip32 {

using namespace archivers;

namespace {

constexpr uint32_t kLocalSig = 0x04034b50, kCentralSig = 0x02014b50, kEndSig = 0x06054b50;
constexpr uint32_t kEnd64Sig = 0x06064b50, kLocator64Sig = 0x07064b50, kDescriptorSig = 0x08074b50;
constexpr std::size_t kChunk = 1 << 16;

// Calls field(id, data, length) for each field of an extra block; a field that runs past the block
// ends the walk.
template <class Field>
void ForEachExtraField(const unsigned char *x, const unsigned char *end, Field field) {
    while (x + 4 <= end) {
        uint16_t id = Get16(x), len = Get16(x + 2);
        const unsigned char *d = x + 4;
        if (d + len > end) break;
        field(id, d, len);
        x = d + len;
    }
}

// The central directory read through a window of kChunk bytes, grown when one record is longer.
class DirectoryWindow {
public:
    DirectoryWindow(ArchiveReader &reader, uint64_t start, uint64_t size)
        : m_reader(reader), m_start(start), m_size(size) {}
    // The n bytes at pos of the directory; pos + n must lie within it.  Null on a read error.
    const unsigned char *At(uint64_t pos, std::size_t n) {
        if (pos >= m_pos && pos - m_pos <= m_length && n <= m_length - (pos - m_pos))
            return m_buf.data() + (pos - m_pos);
        std::size_t want = std::size_t(std::min<uint64_t>(std::max(n, kChunk), m_size - pos));
        if (want > m_buf.size()) m_buf.resize(want);
        m_pos = pos;
        m_length = 0;
        if (!m_reader.ReadAt(m_start + pos, m_buf.data(), want)) return nullptr;
        m_length = want;
        return m_buf.data();
    }

private:
    ArchiveReader &m_reader;
    uint64_t m_start, m_size, m_pos = 0;
    std::size_t m_length = 0;
    std::vector<unsigned char> m_buf;
};

}  // namespace

bool ZipEntry::IsFolder() const {
    if (m_folderName) return true;
    if ((versionMadeBy >> 8) == 3) return ((externalAttributes >> 16) & 0170000) == 0040000;
    return (externalAttributes & 0x10) && size == 0;
}

uint32_t ZipEntry::DosAttributes() const {
    uint32_t a = externalAttributes & 0x37;
    if ((versionMadeBy >> 8) == 3) {
        uint32_t mode = externalAttributes >> 16;
        if (mode && !(mode & 0200)) a |= platform::FILE_ATTRIBUTE_READONLY;
    }
    if (IsFolder()) a |= platform::FILE_ATTRIBUTE_DIRECTORY;
    return a;
}

std::string MethodText(uint16_t method) {
    switch (method) {
    case 0: return "Stored";
    case 1: return "Shrunk";
    case 2:
    case 3:
    case 4:
    case 5: return "Reduce" + std::to_string(method - 1);
    case 6: return "Implode";
    case 8: return "Deflate";
    case 9: return "Defl64";
    case 12: return "BZip2";
    case 14: return "LZMA";
    case 93: return "Zstd";
    case 95: return "XZ";
    case 98: return "PPMd";
    case 99: return "AES";
    default: {
        char buf[16];
        std::snprintf(buf, sizeof buf, "Unk%03u", method % 1000u);
        return buf;
    }
    }
}

bool MethodSupported(uint16_t method) { return method == 0 || method == 8 || method == 9 || method == 12; }

int ZipArchive::Open(const std::string &dosPath) {
    m_entries.clear();
    m_names.Clear();
    m_comment.clear();
    m_overlapping = false;
    m_file.reset(platform::OpenFile(dosPath, "rb"));
    m_reader.Reset(m_file.get());
    if (!m_file) return kErrArcFileOpen;
    if (fseeko(m_file.get(), 0, SEEK_END) != 0) return kErrArcFileOpen;
    m_fileSize = uint64_t(ftello(m_file.get()));
    if (m_fileSize < 22) return kErrNotArcFile;
    std::size_t tailSize = std::size_t(std::min<uint64_t>(m_fileSize, 65535 + 22));
    std::vector<unsigned char> tail(tailSize);
    uint64_t tailStart = m_fileSize - tailSize;
    if (!m_reader.ReadAt(tailStart, tail.data(), tailSize)) return kErrCannotRead;
    for (std::size_t i = tailSize - 22 + 1; i-- > 0;) {
        const unsigned char *p = &tail[i];
        if (Get32(p) != kEndSig) continue;
        uint16_t commentLen = Get16(p + 20);
        if (i + 22 + commentLen > tailSize) continue;
        uint64_t eocd = tailStart + i;
        uint64_t entries = Get16(p + 10), cdSize = Get32(p + 12), cdOffset = Get32(p + 16);
        uint64_t cdEnd = eocd;
        if (Get16(p + 4) != 0 && Get16(p + 4) != 0xFFFF) continue;  // multi-disk archives are not read
        if (eocd >= 20) {
            unsigned char loc[20];
            if (m_reader.ReadAt(eocd - 20, loc, 20) && Get32(loc) == kLocator64Sig) {
                uint64_t z64 = Get64(loc + 8);
                unsigned char rec[56];
                bool found = z64 + 56 <= m_fileSize && m_reader.ReadAt(z64, rec, 56) && Get32(rec) == kEnd64Sig;
                if (!found && eocd >= 76) {
                    z64 = eocd - 76;  // the stub moved everything: the record sits right before the locator
                    found = m_reader.ReadAt(z64, rec, 56) && Get32(rec) == kEnd64Sig;
                }
                if (found) {
                    entries = Get64(rec + 32);
                    cdSize = Get64(rec + 40);
                    cdOffset = Get64(rec + 48);
                    cdEnd = z64;
                }
            }
        }
        if (cdSize > cdEnd) continue;
        int r = ReadDirectory(cdOffset, cdSize, entries, cdEnd - cdSize);
        if (r != kOk) return r;
        m_comment.assign(reinterpret_cast<const char *>(p + 22), commentLen);
        return kOk;
    }
    return kErrNotArcFile;
}

int ZipArchive::ReadDirectory(uint64_t cdOffset, uint64_t cdSize, uint64_t count, uint64_t cdActual) {
    // Offsets are relative to the archive's start; a stub put in front without adjusting them
    // shifts everything by the same amount.
    uint64_t shift = cdActual >= cdOffset ? cdActual - cdOffset : 0;
    if (cdActual < cdOffset) return kErrHeaderBroken;
    if (count > cdSize / 46 + 1) return kErrHeaderBroken;
    DirectoryWindow cd(m_reader, cdActual, cdSize);
    uint64_t pos = 0;
    m_prefix = UINT64_MAX;
    m_entries.reserve(std::size_t(count));  // bounded by the directory's size above; no copies while it grows
    for (uint64_t n = 0; n < count; ++n) {
        if (pos + 46 > cdSize) return kErrHeaderBroken;
        const unsigned char *p = cd.At(pos, 46);
        if (!p) return kErrCannotRead;
        if (Get32(p) != kCentralSig) return kErrHeaderBroken;
        ZipEntry e;
        e.versionMadeBy = Get16(p + 4);
        e.flags = Get16(p + 8);
        e.method = Get16(p + 10);
        e.dosTime = Get16(p + 12);
        e.dosDate = Get16(p + 14);
        e.crc = Get32(p + 16);
        e.compressedSize = Get32(p + 20);
        e.size = Get32(p + 24);
        std::size_t nameLen = Get16(p + 28), extraLen = Get16(p + 30), commentLen = Get16(p + 32);
        uint32_t disk = Get16(p + 34);
        e.externalAttributes = Get32(p + 38);
        e.localOffset = Get32(p + 42);
        e.recordOffset = cdActual + pos;
        if (pos + 46 + nameLen + extraLen + commentLen > cdSize) return kErrHeaderBroken;
        p = cd.At(pos, 46 + nameLen + extraLen);  // name and extra fields in the window
        if (!p) return kErrCannotRead;
        const std::string_view stored(reinterpret_cast<const char *>(p + 46), nameLen);
        std::string_view unicodePath;
        bool haveUnicodePath = false;
        auto readField = [&](uint16_t id, const unsigned char *d, uint16_t len) {
            if (id == 0x0001) {
                const unsigned char *q = d, *qEnd = d + len;
                auto take = [&](uint64_t &v) {
                    if (q + 8 <= qEnd) {
                        v = Get64(q);
                        q += 8;
                    }
                };
                if (e.size == 0xFFFFFFFFu) take(e.size);
                if (e.compressedSize == 0xFFFFFFFFu) take(e.compressedSize);
                if (e.localOffset == 0xFFFFFFFFu) take(e.localOffset);
                if (disk == 0xFFFF && q + 4 <= qEnd) disk = Get32(q);
            } else if (id == 0x5455 && len >= 5 && (d[0] & 1)) {
                e.m_mtime = int64_t(int32_t(Get32(d + 1)));  // Info-ZIP extended timestamp: signed seconds
                e.m_hasMtime = true;
            } else if (id == 0x000A && !e.m_hasMtime) {
                // NTFS: attribute 1 holds modification, access and creation time in 100 ns since 1601.
                for (const unsigned char *t = d + 4; t + 4 <= d + len;) {
                    uint16_t tag = Get16(t), size = Get16(t + 2);
                    if (t + 4 + size > d + len) break;
                    if (tag == 1 && size >= 8) {
                        uint64_t ticks = Get64(t + 4);
                        e.m_mtime = int64_t(ticks / 10000000u) - 11644473600LL;
                        e.m_hasMtime = true;
                    }
                    t += 4 + size;
                }
            } else if (id == 0x7075 && len >= 5 && d[0] == 1 &&
                       Get32(d + 1) == uint32_t(crc32(0, p + 46, uInt(nameLen)))) {
                unicodePath = std::string_view(reinterpret_cast<const char *>(d + 5), len - 5);
                haveUnicodePath = true;
            }
        };
        ForEachExtraField(p + 46 + nameLen, p + 46 + nameLen + extraLen, readField);
        if (disk != 0) return kErrHeaderBroken;
        // Printable ASCII (most names) is shown as it is stored.
        bool plain = true;
        for (unsigned char c : stored) plain &= c >= 0x20 && c < 0x7F && c != '"';
        std::string name;
        if (plain && !haveUnicodePath)
            name.clear();
        else if (e.flags & 0x800)
            name = DisplayName(NameFromUtf8(stored, e.nameLossy));
        else if (haveUnicodePath)
            name = DisplayName(NameFromUtf8(unicodePath, e.nameLossy));
        else if (((e.versionMadeBy >> 8) == 3 || (e.versionMadeBy >> 8) == 19) && LooksLikeUtf8(stored))
            name = DisplayName(NameFromUtf8(stored, e.nameLossy));
        else
            name = DisplayName(stored);
        const std::string_view shown = plain && !haveUnicodePath ? stored : std::string_view(name);
        const std::string_view pooled = m_names.Add(shown.substr(0, platform::SafeCut(shown, 0xFFFF)));
        e.m_name = pooled.data();
        e.m_nameLength = uint16_t(pooled.size());
        e.m_folderName = !stored.empty() && (stored.back() == '/' || stored.back() == '\\');
        e.localOffset += shift;
        if (e.localOffset >= m_fileSize) return kErrHeaderBroken;
        m_prefix = std::min(m_prefix, e.localOffset);
        m_entries.push_back(e);
        pos += 46 + nameLen + extraLen + commentLen;
    }
    if (m_prefix == UINT64_MAX) m_prefix = cdActual;
    if (MembersOverlap(cdActual)) {
        m_overlapping = true;
        m_entries.clear();
        m_names.Clear();
        return kErrHeaderBroken;
    }
    return kOk;
}

// Each member's local header and data must lie apart from every other member's and before the
// central directory.  Members whose local header cannot be read are left to fail on their own.
// Sorted by their start, spans overlap exactly when one overlaps the one before it; members usually
// lie in the directory's order, which then needs no list of spans.
bool ZipArchive::MembersOverlap(uint64_t cdActual) {
    auto spanOf = [&](ZipEntry &e, std::pair<uint64_t, uint64_t> &span) {
        uint64_t dataStart = 0, recordEnd = 0;
        if (LocateData(e, dataStart, recordEnd) != kOk) return false;
        e.m_dataSkip = uint32_t(dataStart - e.localOffset);
        span = {e.localOffset, dataStart + e.compressedSize};
        return true;
    };
    std::pair<uint64_t, uint64_t> span, last{0, 0};
    bool ordered = true;
    for (ZipEntry &e : m_entries) {
        if (!spanOf(e, span)) continue;
        if (span < last) {
            ordered = false;
            break;
        }
        if (span.first < last.second || span.second > cdActual) return true;
        last = span;
    }
    if (ordered) return false;
    std::vector<std::pair<uint64_t, uint64_t>> spans;
    spans.reserve(m_entries.size());
    for (ZipEntry &e : m_entries)
        if (spanOf(e, span)) spans.push_back(span);
    std::sort(spans.begin(), spans.end());
    for (std::size_t i = 0; i < spans.size(); ++i) {
        if (i > 0 && spans[i].first < spans[i - 1].second) return true;
        if (spans[i].second > cdActual) return true;
    }
    return false;
}

int ZipArchive::ReadRecord(const ZipEntry &e, ZipRecord &record) const {
    unsigned char h[46];
    if (!m_reader.ReadAt(e.recordOffset, h, 46)) return kErrCannotRead;
    if (Get32(h) != kCentralSig || Get32(h + 16) != e.crc) return kErrHeaderBroken;
    const std::size_t nameLen = Get16(h + 28), extraLen = Get16(h + 30), commentLen = Get16(h + 32);
    std::string bytes(nameLen + extraLen + commentLen, '\0');
    if (!m_reader.ReadAt(e.recordOffset + 46, bytes.data(), bytes.size())) return kErrCannotRead;
    record.versionNeeded = Get16(h + 6);
    record.internalAttributes = Get16(h + 36);
    record.storedName.assign(bytes, 0, nameLen);
    record.extra.clear();
    const auto *x = reinterpret_cast<const unsigned char *>(bytes.data()) + nameLen;
    ForEachExtraField(x, x + extraLen, [&](uint16_t id, const unsigned char *d, uint16_t len) {
        if (id != 0x0001) record.extra.append(reinterpret_cast<const char *>(d - 4), 4 + std::size_t(len));
    });
    record.comment.assign(bytes, nameLen + extraLen, commentLen);
    return kOk;
}

int ZipArchive::LocateData(const ZipEntry &e, uint64_t &dataStart, uint64_t &recordEnd) const {
    unsigned char h[30];
    if (!m_reader.ReadAt(e.localOffset, h, 30) || Get32(h) != kLocalSig) return kErrHeaderBroken;
    dataStart = e.localOffset + 30 + Get16(h + 26) + Get16(h + 28);
    if (dataStart > m_fileSize || e.compressedSize > m_fileSize - dataStart) return kErrEof;
    recordEnd = dataStart + e.compressedSize;
    if (e.HasDescriptor()) {
        unsigned char d[4];
        if (recordEnd + 4 <= m_fileSize && m_reader.ReadAt(recordEnd, d, 4) && Get32(d) == kDescriptorSig)
            recordEnd += 4;
        bool zip64 = e.size >= 0xFFFFFFFFu || e.compressedSize >= 0xFFFFFFFFu;
        // A ZIP64 local header (extra field 0x0001) makes the descriptor's sizes 8 bytes each.
        std::size_t extraLen = Get16(h + 28);
        std::vector<unsigned char> extra(extraLen);
        if (extraLen && m_reader.ReadAt(e.localOffset + 30 + Get16(h + 26), extra.data(), extraLen)) {
            for (std::size_t i = 0; i + 4 <= extraLen;) {
                uint16_t id = Get16(&extra[i]), len = Get16(&extra[i + 2]);
                if (id == 0x0001) zip64 = true;
                i += 4 + len;
            }
        }
        recordEnd = std::min(m_fileSize, recordEnd + (zip64 ? 20 : 12));
    }
    return kOk;
}

namespace {

// The whole-member decoder of the calling thread and its buffers, kept from member to member so
// that each member does not map and fault in fresh pages.
struct WholeDecoder {
    libdeflate_decompressor *d = libdeflate_alloc_decompressor();
    std::unique_ptr<unsigned char[]> packed, plain;
    std::size_t packedRoom = 0, plainRoom = 0;
    bool busy = false;  // a sink that runs events may start another member on this thread
    ~WholeDecoder() {
        if (d) libdeflate_free_decompressor(d);
    }
    static WholeDecoder &Get() {
        thread_local WholeDecoder decoder;
        return decoder;
    }
    void Reserve(std::size_t packedSize, std::size_t plainSize) {
        if (packedSize > packedRoom) packed.reset(new unsigned char[packedRoom = packedSize]);
        if (plainSize > plainRoom) plain.reset(new unsigned char[plainRoom = plainSize]);
    }
};

// The bzip2 decoder of the calling thread, its block memory (up to 4.5 MB) kept for the thread's
// next member: mapping it afresh for each member, and unmapping it (which every thread of the
// process feels), costs more than decoding a small one.  Only the pages a member touches are used.
struct ThreadBzip2 {
    Bzip2Decoder d;
    bool busy = false;  // a sink that runs events may start another member on this thread
    static ThreadBzip2 &Get() {
        thread_local ThreadBzip2 decoder;
        return decoder;
    }
};

}  // namespace

bool DecodedWhole(const ZipEntry &e) {
    return e.method == 8 && e.size <= kWholeMemberLimit && e.compressedSize <= kWholeMemberLimit;
}

int ZipArchive::Refusal(const ZipEntry &e, std::string &message) {
    if (e.IsEncrypted()) {
        message = platform::Sjis(" : 暗号化されているため展開できません (未対応)。");
        return kErrPassword;
    }
    if (!MethodSupported(e.method)) {
        message = platform::Sjis(" : 圧縮法 ") + MethodText(e.method) + platform::Sjis(" には対応していません。");
        return kErrMethod;
    }
    return kOk;
}

int ZipArchive::Extract(const ZipEntry &e, const Sink &sink, std::string &message) const {
    if (int r = Refusal(e, message)) return r;
    uint64_t dataStart = 0;
    int r = DataStart(e, dataStart);
    if (r != kOk) {
        message = platform::Sjis(" : ヘッダが壊れています。");
        return r;
    }
    MemberInput in(m_reader, dataStart, e.compressedSize);
    return Decode(e, in, sink, message);
}

int ZipArchive::DataStart(const ZipEntry &e, uint64_t &dataStart) const {
    if (e.m_dataSkip) {  // found when the archive was opened
        dataStart = e.localOffset + e.m_dataSkip;
        return kOk;
    }
    uint64_t recordEnd = 0;
    return LocateData(e, dataStart, recordEnd);
}

bool ZipArchive::Locate(const ZipEntry &e, uint64_t &dataStart) const {
    std::string message;
    return Refusal(e, message) == kOk && DataStart(e, dataStart) == kOk;
}

bool ZipArchive::ReadPacked(uint64_t dataStart, unsigned char *bytes, std::size_t size) const {
    return m_reader.ReadAt(dataStart, bytes, size);
}

int ZipArchive::Decode(const ZipEntry &e, uint64_t dataStart, const unsigned char *bytes, const Sink &sink,
                       std::string &message) const {
    if (bytes) {
        MemberInput in(bytes, std::size_t(e.compressedSize));
        return Decode(e, in, sink, message);
    }
    ArchiveReader own;  // this thread's: the archive's reader belongs to the calling thread
    own.Reset(m_file.get());
    MemberInput in(own, dataStart, e.compressedSize);
    return Decode(e, in, sink, message);
}

int ZipArchive::Decode(const ZipEntry &e, MemberInput &in, const Sink &sink, std::string &message) {
    uint32_t crc = 0;
    uint64_t produced = 0;
    bool sinkFailed = false, tooLong = false;
    auto emit = [&](const unsigned char *p, std::size_t n) {
        if (!n) return true;
        if (n > e.size - produced) {
            tooLong = true;
            return false;
        }
        crc = libdeflate_crc32(crc, p, n);
        produced += n;
        if (!sink(p, n)) {
            sinkFailed = true;
            return false;
        }
        return true;
    };
    std::unique_ptr<unsigned char[]> inBuf, outBuf;  // for the methods that need them
    bool streamError = false;
    if (e.method == 0 && in.Rest()) {
        emit(in.Rest(), std::size_t(in.Left()));
    } else if (e.method == 0) {
        inBuf.reset(new unsigned char[kChunk]);
        std::size_t n;
        while ((n = in.Next(inBuf.get(), kChunk)) > 0)
            if (!emit(inBuf.get(), n)) break;
    } else if (DecodedWhole(e) && WholeDecoder::Get().d && !WholeDecoder::Get().busy) {
        // The whole member in memory: one call of the faster decoder.
        WholeDecoder &whole = WholeDecoder::Get();
        whole.busy = true;
        whole.Reserve(in.Rest() ? 0 : std::size_t(e.compressedSize) + 1, std::size_t(e.size) + 1);
        const unsigned char *packed = in.Rest();
        unsigned char *plain = whole.plain.get();
        std::size_t got = std::size_t(in.Left()), n;
        if (!packed) {
            got = 0;
            while ((n = in.Next(whole.packed.get() + got, std::size_t(e.compressedSize) - got)) > 0) got += n;
            packed = whole.packed.get();
        }
        if (!in.Failed()) {
            std::size_t used = 0, made = 0;
            switch (libdeflate_deflate_decompress_ex(whole.d, packed, got, plain, std::size_t(e.size), &used, &made)) {
            case LIBDEFLATE_SUCCESS: emit(plain, made); break;
            case LIBDEFLATE_INSUFFICIENT_SPACE: tooLong = true; break;
            default: streamError = true; break;
            }
        }
        whole.busy = false;
    } else if (e.method == 8) {
        InflateDecoder d;
        auto read = [&](unsigned char *buf, std::size_t cap) { return in.Next(buf, cap); };
        streamError = !d.Run(read, emit) && !sinkFailed && !tooLong;
    } else if (e.method == 12) {
        ThreadBzip2 &own = ThreadBzip2::Get();
        std::unique_ptr<Bzip2Decoder> spare;  // when this thread's decoder is in a member already
        Bzip2Decoder &d = own.busy ? *(spare = std::make_unique<Bzip2Decoder>()) : own.d;
        const bool wasBusy = own.busy;
        own.busy = true;
        auto read = [&](unsigned char *buf, std::size_t cap) { return in.Next(buf, cap); };
        streamError = !d.Run(read, emit, e.compressedSize) && !sinkFailed && !tooLong;
        own.busy = wasBusy;
    } else {  // 9: Deflate64
        InflateDecoder d(true);
        auto read = [&](unsigned char *buf, std::size_t cap) { return in.Next(buf, cap); };
        streamError = !d.Run(read, emit) && !sinkFailed && !tooLong;
    }
    if (sinkFailed) {
        message = platform::Sjis(" : 書き込めません。");
        return kErrCannotWrite;
    }
    if (in.Failed()) {
        message = platform::Sjis(" : 書庫が途中で終わっています。");
        return kErrEof;
    }
    if (streamError || tooLong) {
        message = platform::Sjis(" : 圧縮データが壊れています。");
        return kErrHuffmanCode;
    }
    if (produced != e.size || crc != e.crc) {
        message = platform::Sjis(" : CRC が一致しません。");
        return kErrFileCrc;
    }
    return kOk;
}

}  // namespace unzip32
