// The update batch: add or replace files in a ZIP archive, writing a complete new archive next to
// the old one and putting it in place with one rename.
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "ZipArchive.h"
#include "ZipCommands.h"
#include "common/CommandLine.h"
#include "common/ErrorCodes.h"
#include "common/MemberPath.h"
#include "common/Wildcard.h"
#include "platform/Cp932.h"
#include "platform/DosPath.h"
#include "platform/Files.h"

namespace unzip32 {

using namespace archivers;

namespace {

std::string Msg(std::string_view utf8) { return platform::Sjis(utf8); }

void Put16(std::string &s, uint16_t v) {
    s.push_back(char(v & 0xFF));
    s.push_back(char(v >> 8));
}
void Put32(std::string &s, uint32_t v) {
    Put16(s, uint16_t(v));
    Put16(s, uint16_t(v >> 16));
}
void Put64(std::string &s, uint64_t v) {
    Put32(s, uint32_t(v));
    Put32(s, uint32_t(v >> 32));
}

struct OutEntry {
    std::string rawName;
    uint16_t versionMadeBy, versionNeeded, flags, method, dosTime, dosDate;
    uint32_t crc;
    uint64_t compressedSize, size, offset;
    uint16_t internalAttributes;
    uint32_t externalAttributes;
    std::string extra, comment;
};

class Writer {
public:
    explicit Writer(std::FILE *f) : m_f(f) {}
    bool Write(const void *p, std::size_t n) {
        if (n && std::fwrite(p, 1, n, m_f) != n) m_ok = false;
        m_pos += n;
        return m_ok;
    }
    bool Write(const std::string &s) { return Write(s.data(), s.size()); }
    uint64_t Pos() const { return m_pos; }
    bool Ok() const { return m_ok; }
    void Fail() { m_ok = false; }
    std::FILE *File() const { return m_f; }
    void SetPos(uint64_t p) { m_pos = p; }

private:
    std::FILE *m_f;
    uint64_t m_pos = 0;
    bool m_ok = true;
};

bool CopyRange(std::FILE *in, uint64_t from, uint64_t to, Writer &w) {
    if (fseeko(in, off_t(from), SEEK_SET) != 0) return false;
    std::unique_ptr<char[]> buf(new char[1 << 16]);
    uint64_t left = to - from;
    while (left) {
        std::size_t n = std::size_t(std::min<uint64_t>(left, 1 << 16));
        if (std::fread(buf.get(), 1, n, in) != n) return false;
        if (!w.Write(buf.get(), n)) return false;
        left -= n;
    }
    return true;
}

// Writes a local header and the deflated file; fills e.
int AddFile(const std::string &source, const std::string &storedName, Writer &w, OutEntry &e) {
    platform::UniqueFile in(platform::OpenFile(source, "rb"));
    if (!in) return kErrFileOpen;
    auto size = platform::GetFileSize(source);
    platform::FileTimes times;
    platform::GetFileTimes(source, times);
    uint16_t date = 0, time = 0;
    platform::UnixToDosDateTime(times.lastWrite, date, time);
    uint32_t attrs = platform::GetFileAttributes(source);
    bool zip64 = size && *size >= 0xFFFF0000u;
    e = OutEntry{};
    bool ascii = std::all_of(storedName.begin(), storedName.end(), [](char c) { return (unsigned char)c < 0x80; });
    std::optional<std::string> utf8;
    if (!ascii) {
        std::string u = platform::Cp932ToUtf8(storedName);
        utf8 = u;
    }
    e.rawName = utf8 ? *utf8 : storedName;
    e.versionMadeBy = (3 << 8) | 30;
    e.versionNeeded = zip64 ? 45 : 20;
    e.flags = utf8 ? 0x800 : 0;
    e.method = (size && *size == 0) ? 0 : 8;
    e.dosTime = time;
    e.dosDate = date;
    uint32_t mode = 0100000 | ((attrs & platform::FILE_ATTRIBUTE_READONLY) ? 0444 : 0644);
    e.externalAttributes = (mode << 16) | (attrs & 0x27);
    e.offset = w.Pos();
    std::string h;
    Put32(h, 0x04034b50);
    Put16(h, e.versionNeeded);
    Put16(h, e.flags);
    Put16(h, e.method);
    Put16(h, e.dosTime);
    Put16(h, e.dosDate);
    Put32(h, 0);
    Put32(h, zip64 ? 0xFFFFFFFFu : 0);
    Put32(h, zip64 ? 0xFFFFFFFFu : 0);
    Put16(h, uint16_t(e.rawName.size()));
    Put16(h, zip64 ? 20 : 0);
    h += e.rawName;
    if (zip64) {
        Put16(h, 1);
        Put16(h, 16);
        Put64(h, 0);
        Put64(h, 0);
    }
    if (!w.Write(h)) return kErrCannotWrite;
    uint64_t dataStart = w.Pos();
    std::unique_ptr<unsigned char[]> inBuf(new unsigned char[1 << 16]), outBuf(new unsigned char[1 << 16]);
    uint32_t crc = 0;
    uint64_t total = 0;
    if (e.method == 8) {
        z_stream z{};
        if (deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return kErrNoMemory;
        int flush = Z_NO_FLUSH;
        do {
            std::size_t n = std::fread(inBuf.get(), 1, 1 << 16, in.get());
            if (std::ferror(in.get())) {
                deflateEnd(&z);
                return kErrCannotRead;
            }
            crc = uint32_t(crc32(crc, inBuf.get(), uInt(n)));
            total += n;
            flush = n == 0 ? Z_FINISH : Z_NO_FLUSH;
            z.next_in = inBuf.get();
            z.avail_in = uInt(n);
            do {
                z.next_out = outBuf.get();
                z.avail_out = 1 << 16;
                deflate(&z, flush);
                if (!w.Write(outBuf.get(), (1 << 16) - z.avail_out)) {
                    deflateEnd(&z);
                    return kErrCannotWrite;
                }
            } while (z.avail_out == 0);
        } while (flush != Z_FINISH);
        deflateEnd(&z);
    }
    e.crc = crc;
    e.size = total;
    e.compressedSize = w.Pos() - dataStart;
    if (!zip64 && (e.size >= 0xFFFFFFFFu || e.compressedSize >= 0xFFFFFFFFu)) return kErrNotSupport;
    // Patch CRC and sizes into the local header.
    std::string fix;
    Put32(fix, e.crc);
    if (zip64) {
        Put32(fix, 0xFFFFFFFFu);
        Put32(fix, 0xFFFFFFFFu);
    } else {
        Put32(fix, uint32_t(e.compressedSize));
        Put32(fix, uint32_t(e.size));
    }
    if (fseeko(w.File(), off_t(e.offset + 14), SEEK_SET) != 0 || std::fwrite(fix.data(), 1, 12, w.File()) != 12)
        return kErrCannotWrite;
    if (zip64) {
        std::string z;
        Put64(z, e.size);
        Put64(z, e.compressedSize);
        if (fseeko(w.File(), off_t(e.offset + 30 + e.rawName.size() + 4), SEEK_SET) != 0 ||
            std::fwrite(z.data(), 1, 16, w.File()) != 16)
            return kErrCannotWrite;
    }
    if (fseeko(w.File(), 0, SEEK_END) != 0) return kErrCannotWrite;
    return kOk;
}

bool WriteDirectory(const std::vector<OutEntry> &entries, Writer &w, const std::string &comment) {
    uint64_t cdStart = w.Pos();
    bool anyZip64 = entries.size() >= 0xFFFF;
    for (const auto &e : entries) {
        bool bigSize = e.size >= 0xFFFFFFFFu, bigPacked = e.compressedSize >= 0xFFFFFFFFu,
             bigOffset = e.offset >= 0xFFFFFFFFu;
        std::string z64;
        if (bigSize) Put64(z64, e.size);
        if (bigPacked) Put64(z64, e.compressedSize);
        if (bigOffset) Put64(z64, e.offset);
        std::string extra;
        if (!z64.empty()) {
            anyZip64 = true;
            Put16(extra, 1);
            Put16(extra, uint16_t(z64.size()));
            extra += z64;
        }
        extra += e.extra;
        std::string h;
        Put32(h, 0x02014b50);
        Put16(h, e.versionMadeBy);
        Put16(h, z64.empty() ? e.versionNeeded : std::max<uint16_t>(e.versionNeeded, 45));
        Put16(h, e.flags);
        Put16(h, e.method);
        Put16(h, e.dosTime);
        Put16(h, e.dosDate);
        Put32(h, e.crc);
        Put32(h, bigPacked ? 0xFFFFFFFFu : uint32_t(e.compressedSize));
        Put32(h, bigSize ? 0xFFFFFFFFu : uint32_t(e.size));
        Put16(h, uint16_t(e.rawName.size()));
        Put16(h, uint16_t(std::min<std::size_t>(extra.size(), 0xFFFF)));
        Put16(h, uint16_t(std::min<std::size_t>(e.comment.size(), 0xFFFF)));
        Put16(h, 0);
        Put16(h, e.internalAttributes);
        Put32(h, e.externalAttributes);
        Put32(h, bigOffset ? 0xFFFFFFFFu : uint32_t(e.offset));
        h += e.rawName;
        h.append(extra, 0, 0xFFFF);
        h.append(e.comment, 0, 0xFFFF);
        if (!w.Write(h)) return false;
    }
    uint64_t cdSize = w.Pos() - cdStart;
    if (cdStart >= 0xFFFFFFFFu || cdSize >= 0xFFFFFFFFu) anyZip64 = true;
    std::string t;
    if (anyZip64) {
        uint64_t z64Pos = w.Pos();
        Put32(t, 0x06064b50);
        Put64(t, 44);
        Put16(t, (3 << 8) | 45);
        Put16(t, 45);
        Put32(t, 0);
        Put32(t, 0);
        Put64(t, entries.size());
        Put64(t, entries.size());
        Put64(t, cdSize);
        Put64(t, cdStart);
        Put32(t, 0x07064b50);
        Put32(t, 0);
        Put64(t, z64Pos);
        Put32(t, 1);
    }
    Put32(t, 0x06054b50);
    Put16(t, 0);
    Put16(t, 0);
    uint16_t count = uint16_t(std::min<std::size_t>(entries.size(), 0xFFFF));
    Put16(t, count);
    Put16(t, count);
    Put32(t, cdSize >= 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(cdSize));
    Put32(t, cdStart >= 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(cdStart));
    Put16(t, uint16_t(std::min<std::size_t>(comment.size(), 0xFFFF)));
    t.append(comment, 0, 0xFFFF);
    return w.Write(t);
}

std::string Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return std::string(s);
}

bool SameName(std::string_view a, std::string_view b) {
    return EqualsNoCase(platform::ToBackslashes(a), platform::ToBackslashes(b));
}

}  // namespace

int RunUpdateBatch(std::string_view batch, OutputBuffer &out) {
    std::string folder = platform::GetCurrentDirectory();
    std::string zipLine;
    std::size_t start = 0;
    while (start <= batch.size()) {
        std::size_t end = batch.find('\n', start);
        if (end == std::string_view::npos) end = batch.size();
        std::string line = Trim(batch.substr(start, end - start));
        start = end + 1;
        if (line.empty()) continue;
        if (line.size() == 2 && line[1] == ':') continue;  // drive change: the cd line carries the drive
        if (line.size() > 3 && EqualsNoCase(line.substr(0, 3), "cd ")) {
            auto t = Tokenize(line.substr(3));
            std::string f = Trim(line.substr(3));
            if (!f.empty() && f.front() == '"' && !t.empty()) f = t[0].text;
            folder = f;
            continue;
        }
        if (line.size() > 6 && EqualsNoCase(line.substr(0, 6), "pkzip ")) {
            zipLine = line.substr(6);
            continue;
        }
        out.Append(line + Msg(" : 解釈できない行です。\r\n"));
        return kErrCommandName;
    }
    ParsedCommand cmd;
    std::string error;
    if (zipLine.empty()) {
        out.Append(Msg("更新コマンドがありません。\r\n"));
        return kErrCommandName;
    }
    if (!ParseCommandLine(zipLine, Syntax::SwitchesOnly, cmd, error)) {
        out.Append(error + "\r\n");
        return kErrResponseRead;
    }
    enum { Update, Freshen, Add } mode = Add;
    bool withPaths = false, recurse = false;
    for (const auto &s : cmd.switches) {
        if (EqualsNoCase(s, "-u"))
            mode = Update;
        else if (EqualsNoCase(s, "-f"))
            mode = Freshen;
        else if (EqualsNoCase(s, "-a"))
            mode = Add;
        else if (s == "-P" || s == "-p")
            withPaths = true;
        else if (EqualsNoCase(s, "-r"))
            recurse = true;
        else {
            out.Append(s + Msg(" : 知らないスイッチです。\r\n"));
            return kErrCommandName;
        }
    }
    // The archive name runs up to the response file or the names (it may contain blanks).
    std::string archive;
    std::size_t i = 0;
    archive = TakeExistingPath(cmd.operands, i, ".zip");
    if (archive.empty()) {
        out.Append(Msg("書庫の名前がありません。\r\n"));
        return kErrNotFilename;
    }
    if (!platform::FileExists(archive) && i < cmd.operands.size() && !cmd.operands[0].quoted) {
        // A new archive with blanks in its name: everything before the response file is the name.
        for (; i < cmd.operands.size(); ++i) archive += " " + cmd.operands[i].text;
    }
    std::vector<NameSpec> specs = cmd.responseNames;
    for (; i < cmd.operands.size(); ++i) specs.push_back({"", cmd.operands[i].text});
    if (specs.empty()) {
        out.Append(Msg("追加するファイルの名前がありません。\r\n"));
        return kErrNotFilename;
    }

    ZipArchive arc;
    bool existing = platform::FileExists(archive);
    if (existing) {
        int r = arc.Open(archive);
        if (r != kOk) {
            out.Append(archive + Msg(" : ZIP 書庫として読めません。\r\n"));
            return r;
        }
    }
    // Files to add: (source DOS path, stored name with '/').
    struct Item {
        std::string source, stored;
    };
    std::vector<Item> items;
    for (const auto &request : specs) {
        std::string base = request.base.empty() ? folder : request.base;
        std::vector<std::string> files = CollectFiles(base, request.name, recurse);
        if (files.empty()) {
            out.Append(request.Full() + Msg(" : ファイルがありません。\r\n"));
            return kErrNotExist;
        }
        for (auto &rel : files) {
            std::string stored = withPaths ? rel : platform::FileNamePart(rel);
            // Stored names stay relative: no drive, no leading separator, no "..".
            auto confined = ConfineMemberPath(stored);
            if (!confined) continue;
            if (confined->changed) out.Append(ConfinementNote(stored, *confined));
            stored = confined->path;
            std::string source = base;
            if (!source.empty() && !EndsWithSeparator(source)) source += "\\";
            source += rel;
            std::string s;
            for (std::size_t k = 0; k < stored.size(); k += platform::CharLengthAt(stored, k)) {
                std::size_t len = platform::CharLengthAt(stored, k);
                s.append(len == 1 && stored[k] == '\\' ? "/" : stored.substr(k, len));
            }
            auto dup = std::find_if(items.begin(), items.end(), [&](const Item &it) { return SameName(it.stored, s); });
            if (dup == items.end()) items.push_back({source, s});
        }
    }

    std::string temp = platform::GetTempFileName(platform::FolderPart(platform::GetFullPathName(archive)), "TNS");
    if (temp.empty()) {
        out.Append(archive + Msg(" : 作業ファイルを作れません。\r\n"));
        return kErrFileOpen;
    }
    platform::UniqueFile tf(platform::OpenFile(temp, "wb"));
    if (!tf) {
        platform::DeleteFile(temp);
        out.Append(archive + Msg(" : 作業ファイルを作れません。\r\n"));
        return kErrFileOpen;
    }
    Writer w(tf.get());
    int result = kOk;
    std::vector<OutEntry> entries;
    std::vector<bool> used(items.size(), false);
    auto fileNewer = [](const std::string &source, uint16_t date, uint16_t time) {
        platform::FileTimes t;
        if (!platform::GetFileTimes(source, t)) return true;
        uint16_t d = 0, tm = 0;
        platform::UnixToDosDateTime(t.lastWrite, d, tm);
        return ((uint32_t(d) << 16) | tm) > ((uint32_t(date) << 16) | time);
    };
    if (existing && arc.PrefixSize() && !CopyRange(arc.File(), 0, arc.PrefixSize(), w)) result = kErrCannotWrite;
    static const std::vector<ZipEntry> none;
    for (const auto &old : existing ? arc.Entries() : none) {
        if (result != kOk) break;
        auto it = std::find_if(items.begin(), items.end(),
                               [&](const Item &item) { return SameName(item.stored, old.Name()); });
        std::size_t k = std::size_t(it - items.begin());
        bool replace = it != items.end() && (mode == Add || fileNewer(it->source, old.dosDate, old.dosTime));
        if (it != items.end()) used[k] = true;
        if (replace) {
            OutEntry e;
            int r = AddFile(it->source, it->stored, w, e);
            if (r != kOk) {
                result = r;
                out.Append(it->source + Msg(" : 読めないか書けません。\r\n"));
                break;
            }
            entries.push_back(e);
            out.Append(Msg("  更新  ") + it->stored + "\r\n");
            continue;
        }
        uint64_t dataStart, recordEnd;
        ZipRecord record;
        if (arc.LocateData(old, dataStart, recordEnd) != kOk || arc.ReadRecord(old, record) != kOk) {
            out.Append(std::string(old.Name()) + Msg(" : 書庫のこのメンバが壊れているため更新しませんでした。\r\n"));
            result = kErrHeaderBroken;
            break;
        }
        OutEntry e{std::move(record.storedName),
                   old.versionMadeBy,
                   record.versionNeeded,
                   old.flags,
                   old.method,
                   old.dosTime,
                   old.dosDate,
                   old.crc,
                   old.compressedSize,
                   old.size,
                   w.Pos(),
                   record.internalAttributes,
                   old.externalAttributes,
                   std::move(record.extra),
                   std::move(record.comment)};
        if (!CopyRange(arc.File(), old.localOffset, recordEnd, w)) {
            result = kErrCannotWrite;
            break;
        }
        entries.push_back(e);
    }
    for (std::size_t k = 0; k < items.size() && result == kOk; ++k) {
        if (used[k]) continue;
        if (mode == Freshen) continue;
        OutEntry e;
        int r = AddFile(items[k].source, items[k].stored, w, e);
        if (r != kOk) {
            result = r;
            out.Append(items[k].source + Msg(" : 読めないか書けません。\r\n"));
            break;
        }
        entries.push_back(e);
        out.Append(Msg("  追加  ") + items[k].stored + "\r\n");
    }
    if (result == kOk && !WriteDirectory(entries, w, existing ? arc.Comment() : std::string()))
        result = kErrCannotWrite;
    if (result == kOk && !w.Ok()) result = kErrCannotWrite;
    bool closed = std::fclose(tf.release()) == 0;
    if (result == kOk && !closed) result = kErrCannotWrite;
    if (result == kOk) {
        // The reader must accept what was written before it replaces the archive.
        ZipArchive check;
        if (check.Open(temp) != kOk || check.Entries().size() != entries.size()) result = kErrCannotWrite;
    }
    if (result != kOk) {
        platform::DeleteFile(temp);
        if (result == kErrCannotWrite)
            out.Append(archive + Msg(" : 新しい書庫を書けませんでした。元の書庫はそのままです。\r\n"));
        return result;
    }
    arc = ZipArchive();
    // The new archive keeps the old one's permissions (the temporary file is private).
    auto nativeOld = platform::ToNativePath(archive), nativeNew = platform::ToNativePath(temp);
    struct stat st;
    if (existing && nativeOld && nativeNew && ::stat(nativeOld->c_str(), &st) == 0)
        ::chmod(nativeNew->c_str(), st.st_mode & 07777);
    else if (nativeNew) {
        mode_t mask = ::umask(0);
        ::umask(mask);
        ::chmod(nativeNew->c_str(), 0666 & ~mask);
    }
    if (!platform::ReplaceFileByRename(temp, archive)) {
        platform::DeleteFile(temp);
        out.Append(archive + Msg(" : 書庫を置き換えられません。\r\n"));
        return kErrCannotWrite;
    }
    return kOk;
}

}  // namespace unzip32
