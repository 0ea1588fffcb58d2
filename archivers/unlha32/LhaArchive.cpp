/*
 * Reads the member headers of an LZH archive into an Archive, decodes and packs member data, and
 * writes new archives. ReadArchive walks from header to header without decoding anything; the
 * extraction functions later fetch the data by the offsets it stored. ArchiveWriter builds a
 * temporary file: Open comes first, then any mix of Add, AddFile and Copy, and at last Commit,
 * which renames the file over the target, or Abort, which deletes it. A failed write sets
 * m_failed, after which further writes are refused and Commit gives up.
 */
#include "LhaArchive.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "common/ErrorCodes.h"
#include "lzh/LzhCodec.h"
#include "lzh/LzhCrc.h"
#include "platform/Cp932.h"
#include "platform/DosPath.h"
#include "platform/Files.h"

namespace unlha {

using namespace archivers;

namespace {

bool Seek(std::FILE *f, uint64_t pos) { return fseeko(f, static_cast<off_t>(pos), SEEK_SET) == 0; }

// Moves a read stream forward to pos: short steps read over the bytes in the stream's buffer
// (a seek of the C library asks the system each time).
bool SkipTo(std::FILE *f, uint64_t pos) {
    constexpr uint64_t kShortStep = 16384;
    const off_t at = ftello(f);
    // A target behind the stream, an unknown position or a gap above 16384 bytes takes the real
    // seek. A gap of 0 reads nothing and succeeds.
    if (at < 0 || static_cast<uint64_t>(at) > pos || pos - static_cast<uint64_t>(at) > kShortStep) return Seek(f, pos);
    char scratch[kShortStep];
    const std::size_t n = static_cast<std::size_t>(pos - static_cast<uint64_t>(at));
    return std::fread(scratch, 1, n, f) == n || Seek(f, pos);
}

// The packed bytes of one member, through the run's reader.
class PlaceSource : public lzh::ByteSource {
public:
    PlaceSource(ArchiveReader &reader, uint64_t at, uint64_t size) : m_input(reader, at, size) {}
    std::size_t Read(uint8_t *buffer, std::size_t size) override { return m_input.Next(buffer, size); }

private:
    MemberInput m_input;
};

}  // namespace

// Returns an error only when no member could be read. If damage comes after whole members, the
// result is 0 and the members are kept, with a.error and a.errorCode telling of the damage, so
// callers that care must look at those too.
int ReadArchive(const std::string &dosPath, Archive &a) {
    a = Archive{};
    a.path = dosPath;
    // Headers of small members lie in one buffer (of up to 64 KiB, not filled in advance): the
    // seeks over their data stay in it. The buffer outlives the file.
    std::unique_ptr<char[]> buffer;
    platform::UniqueFile f(platform::OpenFile(dosPath, "rb"));
    if (!f) {
        a.error = platform::Sjis("書庫を開けません: ") + dosPath;
        return a.errorCode = kErrArcFileOpen;
    }
    struct stat st {};
    // A file of 1 to 65535 bytes gets a buffer of just its size, for example 300 bytes for 300; an
    // empty or larger one, or a failed fstat, gets 65536. The size comes from fstat because
    // setvbuf has to precede other operations on the stream.
    const std::size_t room =
        ::fstat(fileno(f.get()), &st) == 0 && st.st_size > 0 && st.st_size < (1 << 16) ? st.st_size : 1 << 16;
    buffer.reset(new char[room]);
    std::setvbuf(f.get(), buffer.get(), _IOFBF, room);
    fseeko(f.get(), 0, SEEK_END);
    a.fileSize = static_cast<uint64_t>(ftello(f.get()));
    auto first = FindFirstHeader(f.get());
    if (!first) {
        a.error = platform::Sjis("LZH 書庫ではありません: ") + dosPath;
        return a.errorCode = kErrNotArcFile;
    }
    a.firstHeader = *first;
    uint64_t pos = *first;
    // a.end follows the last whole member, or stays at the first header when there are none.
    a.end = pos;
    for (;;) {
        if (!SkipTo(f.get(), pos)) break;
        MemberHeader h;
        std::string err;
        HeaderStatus st = ReadHeader(f.get(), h, a.texts, err);
        if (st == HeaderStatus::End) break;
        if (st == HeaderStatus::Bad) {
            a.error = platform::Sjis("ヘッダが壊れています (") + err + ")";
            // The wording of ReadHeader's message picks the code: a text containing "CRC" gives
            // kErrHeaderCrc. Rewording those messages can change what callers get.
            a.errorCode = err.find("CRC") != std::string::npos ? kErrHeaderCrc : kErrHeaderBroken;
            return a.members.empty() ? a.errorCode : 0;
        }
        // Data may end exactly at the end of the file. With data at 100 and 50 packed bytes, a
        // file of 150 passes and one of 149 is cut short; such a member is not added.
        if (h.DataOffset() + h.packedSize > a.fileSize) {
            a.error = platform::Sjis("書庫が途中で切れています: ").append(h.Name());
            a.errorCode = kErrEof;
            return a.members.empty() ? a.errorCode : 0;
        }
        pos = h.DataOffset() + h.packedSize;
        a.end = pos;
        a.members.push_back(std::move(h));
    }
    return 0;
}

lzh::DecodeResult DecodeMember(const MemberHeader &h, lzh::ByteSource &src, lzh::ByteSink &sink) {
    return lzh::Decode(h.method(), src, h.packedSize, h.originalSize, sink);
}

// Turns a decoder status into an error code and a message; error may be null when only the code is
// wanted.
int DecodeOutcome(const MemberHeader &h, const lzh::DecodeResult &r, std::string *error) {
    auto say = [&](const char *utf8, bool method = false) {
        if (error) *error = platform::Sjis(utf8) + (method ? std::string(h.methodId.c_str()) : std::string());
    };
    switch (r.status) {
    case lzh::DecodeStatus::Ok: break;
    case lzh::DecodeStatus::Stopped: say("書き込めません"); return kErrCannotWrite;
    case lzh::DecodeStatus::Truncated: say("書庫が途中で切れています"); return kErrEof;
    case lzh::DecodeStatus::Unsupported: say("対応していない圧縮法です: ", true); return kErrMethod;
    default: say("圧縮データが壊れています"); return kErrHuffmanCode;
    }
    // Compared only after a complete decode. Lhd entries and headers that carry no CRC pass
    // without the comparison.
    if (h.method() != lzh::Method::Lhd && h.hasCrc && r.crc != h.crc) {
        say("CRC エラー");
        return kErrFileCrc;
    }
    return 0;
}

// An unknown method is refused before the sink gets a byte. The CRC is known only after decoding,
// so on other errors the sink may already hold output that the caller has to discard.
int ExtractMemberData(ArchiveReader &reader, const MemberHeader &h, lzh::ByteSink &sink, std::string &error) {
    if (h.method() == lzh::Method::Unknown) {
        error = platform::Sjis("対応していない圧縮法です: ") + h.methodId;
        return kErrMethod;
    }
    PlaceSource src(reader, h.DataOffset(), h.packedSize);
    return DecodeOutcome(h, DecodeMember(h, src, sink), &error);
}

void PackMember(lzh::Method method, const std::vector<uint8_t> &data, MemberHeader &h, std::vector<uint8_t> &packed,
                int threads) {
    h.originalSize = static_cast<uint32_t>(data.size());  // the caller refuses larger files
    h.crc = UpdateCrc16Fast(0, data.data(), data.size());
    h.hasCrc = true;
    if (method != lzh::Method::Lh0 && !data.empty()) {
        packed = lzh::Encode(method, data.data(), data.size(), threads);
        // Packing must gain at least one byte: 100 bytes that pack to 100 are stored as -lh0-.
        // Empty data is stored as well.
        if (packed.size() < data.size()) {
            h.methodId = lzh::MethodId(method);
            h.packedSize = static_cast<uint32_t>(packed.size());
            return;
        }
    }
    packed = data;
    h.methodId = "-lh0-";
    h.packedSize = static_cast<uint32_t>(packed.size());
}

bool ArchiveWriter::Open(const std::string &dosTarget) {
    m_target = dosTarget;
    // The temporary file lies in the target's folder because the rename in Commit cannot cross
    // file systems.
    m_temp = platform::GetTempFileName(platform::FolderPart(dosTarget), "TNS");
    if (m_temp.empty()) {
        m_error = platform::Sjis("作業ファイルを作れません: ") + platform::FolderPart(dosTarget);
        return false;
    }
    m_file = platform::OpenFile(m_temp, "wb");
    if (!m_file) {
        platform::DeleteFile(m_temp);
        m_temp.clear();
        m_error = platform::Sjis("作業ファイルを作れません: ") + platform::FolderPart(dosTarget);
        return false;
    }
    return true;
}

bool ArchiveWriter::WriteRaw(const void *data, std::size_t size) {
    if (!m_file || m_failed) return false;
    // Size 0 skips the fwrite, as an empty vector may have a null data pointer.
    if (size && std::fwrite(data, 1, size, m_file) != size) {
        m_failed = true;
        m_error = platform::Sjis("書き込めません (ディスクの空きが足りない可能性があります)");
    }
    return !m_failed;
}

// The header is built from h as it stands, so h.packedSize must already match packed, as
// PackMember leaves it.
bool ArchiveWriter::Add(const MemberHeader &h, const std::vector<uint8_t> &packed) {
    std::vector<uint8_t> header;
    if (!BuildHeader(h, header)) {
        m_failed = true;
        m_error = platform::Sjis("ファイル名が長すぎます: ").append(h.Name());
        return false;
    }
    return WriteRaw(header.data(), header.size()) && WriteRaw(packed.data(), packed.size());
}

bool ArchiveWriter::AddFile(MemberHeader &h, std::FILE *in, lzh::Method method,
                            const std::function<bool(uint64_t)> &progress, int &code) {
    // Preset for the failure paths that set no code of their own. The input must be seekable and
    // stand at its start, since a stored file is read a second time from offset 0.
    code = kErrCannotWrite;
    if (!m_file || m_failed) return false;
    // The header goes first with room for the sizes and CRC, which are filled in at the end.
    h.originalSize = h.packedSize = 0;
    h.crc = 0;
    h.hasCrc = true;
    h.methodId = lzh::MethodId(method == lzh::Method::Lh0 ? lzh::Method::Lh0 : method);
    std::vector<uint8_t> header;
    if (!BuildHeader(h, header)) {
        m_failed = true;
        m_error = platform::Sjis("ファイル名が長すぎます: ").append(h.Name());
        return false;
    }
    const off_t headerAt = ftello(m_file);
    if (headerAt < 0 || !WriteRaw(header.data(), header.size())) return false;
    const uint64_t dataAt = static_cast<uint64_t>(headerAt) + header.size();
    struct Source : lzh::ByteSource {
        std::FILE *f;
        const std::function<bool(uint64_t)> &progress;
        uint64_t read = 0;
        uint16_t crc = 0;
        int code = kOk;
        Source(std::FILE *file, const std::function<bool(uint64_t)> &p) : f(file), progress(p) {}
        std::size_t Read(uint8_t *buffer, std::size_t size) override {
            // Once a code is set, each read returns 0, which looks like the end of the input to
            // the encoder; the reason is picked up from source.code afterwards.
            if (code != kOk) return 0;
            const std::size_t n = std::fread(buffer, 1, size, f);
            if (std::ferror(f)) code = kErrCannotRead;
            if (read + n > 0xFFFFFFFFull) code = kErrNotSupport;  // grew past what a header holds
            if (!progress(n)) code = kErrUserCancel;
            if (code != kOk) return 0;
            read += n;
            crc = UpdateCrc16Fast(crc, buffer, n);
            return n;
        }
    } source(in, progress);
    struct Sink : lzh::ByteSink {
        ArchiveWriter &writer;
        uint64_t written = 0;
        explicit Sink(ArchiveWriter &w) : writer(w) {}
        bool Write(const uint8_t *data, std::size_t size) override {
            written += size;
            return writer.WriteRaw(data, size);
        }
    } sink(*this);
    bool packed = false;
    if (method != lzh::Method::Lh0) {
        if (!lzh::EncodeStream(method, source, sink) && m_failed) return false;
        // An empty file has 0 < 0 here and so ends up stored, like one that packing does not
        // shrink.
        packed = source.code == kOk && sink.written < source.read;
    } else {
        uint8_t buffer[1 << 16];
        // For Lh0 this pass only measures the file and computes its CRC; the bytes are written in
        // the stored branch below.
        while (source.Read(buffer, sizeof buffer) > 0) {}
    }
    if (source.code != kOk) {
        code = source.code;
        m_error = source.code == kErrNotSupport   ? platform::Sjis("4GB 以上のファイルは格納できません")
                  : source.code == kErrCannotRead ? platform::Sjis("読めません")
                                                  : platform::Sjis("中止しました");
        // Part of the member may already be in the temporary file, so the whole writer is marked
        // failed.
        m_failed = true;
        return false;
    }
    h.originalSize = static_cast<uint32_t>(source.read);  // a larger file stopped the source
    h.crc = source.crc;
    if (packed) {
        h.packedSize = static_cast<uint32_t>(sink.written);  // less than what was read
    } else {
        // Stored: the file once more, over what was written, and the rest cut off.
        h.methodId = "-lh0-";
        h.packedSize = static_cast<uint32_t>(source.read);
        if (std::fflush(m_file) != 0 || !Seek(m_file, dataAt) || std::fseek(in, 0, SEEK_SET) != 0) {
            m_failed = true;
            m_error = platform::Sjis("書き込めません");
            return false;
        }
        std::vector<uint8_t> buffer(1 << 16);
        // Copies just the count of the first pass: bytes appended to the file since then are left
        // out, and a file that has shrunk is an error.
        for (uint64_t left = source.read; left > 0;) {
            const std::size_t n = std::fread(buffer.data(), 1, std::min<uint64_t>(left, buffer.size()), in);
            if (n == 0) {
                code = kErrCannotRead;
                m_failed = true;
                m_error = platform::Sjis("読めません");
                return false;
            }
            if (!WriteRaw(buffer.data(), n)) return false;
            left -= n;
        }
        // Flushed first so that no buffered bytes land after the cut. With data at 40, 1000 bytes
        // read and 1010 written by the packing attempt, the file is cut at 1040.
        if (std::fflush(m_file) != 0 || ::ftruncate(fileno(m_file), static_cast<off_t>(dataAt + source.read)) != 0) {
            m_failed = true;
            m_error = platform::Sjis("書き込めません");
            return false;
        }
    }
    std::vector<uint8_t> final;
    // The final header must be as long as the placeholder, or it would overlap the data or leave a
    // gap. The last seek returns to the end, where the next member goes.
    if (!BuildHeader(h, final) || final.size() != header.size() || std::fflush(m_file) != 0 ||
        !Seek(m_file, static_cast<uint64_t>(headerAt)) || !WriteRaw(final.data(), final.size()) ||
        std::fflush(m_file) != 0 || fseeko(m_file, 0, SEEK_END) != 0) {
        m_failed = true;
        if (m_error.empty()) m_error = platform::Sjis("書き込めません");
        return false;
    }
    code = kOk;
    return true;
}

bool ArchiveWriter::CopyRange(std::FILE *from, uint64_t offset, uint64_t size) {
    if (!Seek(from, offset)) return false;
    std::vector<uint8_t> buf(1 << 16);
    while (size > 0) {
        // 150000 bytes go as 65536, 65536 and 18928. A short read fails the writer, since part of
        // the range is already written.
        std::size_t n = size < buf.size() ? static_cast<std::size_t>(size) : buf.size();
        if (std::fread(buf.data(), 1, n, from) != n) {
            m_failed = true;
            m_error = platform::Sjis("書庫を読めません");
            return false;
        }
        if (!WriteRaw(buf.data(), n)) return false;
        size -= n;
    }
    return true;
}

// Header and packed data move over unchanged, without decoding; h must have been read from the
// same file as from.
bool ArchiveWriter::Copy(std::FILE *from, const MemberHeader &h) {
    return CopyRange(from, h.headerOffset, uint64_t{h.HeaderLength()} + h.packedSize);
}

bool ArchiveWriter::Commit(bool endMark) {
    if (!m_file) return false;
    if (endMark) {
        uint8_t zero = 0;
        WriteRaw(&zero, 1);
    }
    bool ok = !m_failed && std::fflush(m_file) == 0;
    // fclose stands first in the condition so that the file is closed even after an earlier
    // failure; its own result counts because it can still write buffered data.
    ok = std::fclose(m_file) == 0 && ok;
    m_file = nullptr;
    if (!ok) {
        if (m_error.empty()) m_error = platform::Sjis("書き込めません");
        Abort();
        return false;
    }
    // The new file gets the old archive's permissions, or the usual ones of a new file.
    auto nativeTemp = platform::ToNativePath(m_temp), nativeTarget = platform::ToNativePath(m_target);
    if (nativeTemp && nativeTarget) {
        struct stat st;
        if (::stat(nativeTarget->c_str(), &st) == 0) {
            ::chmod(nativeTemp->c_str(), st.st_mode & 07777);
        } else {
            // The umask can be read only by setting one, hence the second call to put it back. A
            // mask of 027 gives the new file 0640.
            mode_t mask = ::umask(022);
            ::umask(mask);
            ::chmod(nativeTemp->c_str(), 0666 & ~mask);
        }
    }
    // Up to this rename the old archive is untouched, and the permissions are already in place
    // when the new one appears.
    if (!platform::ReplaceFileByRename(m_temp, m_target)) {
        m_error = platform::Sjis("書庫を置き換えられません: ") + m_target;
        Abort();
        return false;
    }
    m_temp.clear();
    return true;
}

// Does nothing after a successful Commit or a previous Abort, as both leave m_file null and m_temp
// empty.
void ArchiveWriter::Abort() {
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    if (!m_temp.empty()) {
        platform::DeleteFile(m_temp);
        m_temp.clear();
    }
}

}  // namespace unlha
