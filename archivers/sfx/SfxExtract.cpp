#include "SfxExtract.h"

#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <vector>

#include "LhaHeader.h"
#include "lzh/LzhCodec.h"

namespace sfx {

namespace {

bool IsLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

std::string ToUtf8(const std::string &sjis) {
    iconv_t cd = iconv_open("UTF-8", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1)) return sjis;
    std::string out(sjis.size() * 3 + 8, '\0');
    char *in = const_cast<char *>(sjis.data());
    std::size_t inLeft = sjis.size(), outLeft = out.size();
    char *o = out.data();
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &o, &outLeft) == static_cast<std::size_t>(-1)) {
            if (errno == E2BIG) break;
            *o++ = '_';  // an undecodable byte
            --outLeft;
            ++in;
            --inLeft;
        }
    }
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}

class FdSink : public lzh::ByteSink {
public:
    explicit FdSink(int fd) : m_fd(fd) {}
    bool Write(const uint8_t *data, std::size_t size) override {
        while (size > 0) {
            ssize_t n = ::write(m_fd, data, size);
            if (n <= 0) return false;
            data += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }

private:
    int m_fd;
};

class FileSource : public lzh::ByteSource {
public:
    explicit FileSource(std::FILE *f) : m_f(f) {}
    std::size_t Read(uint8_t *b, std::size_t n) override { return std::fread(b, 1, n, m_f); }

private:
    std::FILE *m_f;
};

class NullSink : public lzh::ByteSink {
public:
    bool Write(const uint8_t *, std::size_t) override { return true; }
};

bool MakeFolders(const std::string &dest, const std::string &rel) {
    std::string path = dest;
    std::size_t i = 0;
    while (i <= rel.size()) {
        std::size_t slash = rel.find('/', i);
        if (slash == std::string::npos) slash = rel.size();
        path += "/" + rel.substr(i, slash - i);
        struct stat st;
        if (::lstat(path.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) return false;  // a file or a link: never written through
        } else if (::mkdir(path.c_str(), 0777) != 0) {
            return false;
        }
        i = slash + 1;
    }
    return true;
}

bool Ask(const std::string &name) {
    std::fprintf(stderr, "%s は既に存在します。上書きしますか？ [y/N] ", name.c_str());
    char line[16];
    if (!std::fgets(line, sizeof line, stdin)) return false;
    return line[0] == 'y' || line[0] == 'Y';
}

}  // namespace

std::string SafeRelativePath(const std::string &name, bool &changed) {
    changed = false;
    std::vector<std::string> parts;
    std::string part;
    std::size_t i = 0;
    if (name.size() >= 2 && name[1] == ':') {
        i = 2;
        changed = true;
    }
    auto end = [&] {
        if (part == "..")
            changed = true;
        else if (!part.empty() && part != ".")
            parts.push_back(part);
        part.clear();
    };
    if (i < name.size() && (name[i] == '\\' || name[i] == '/')) changed = true;
    for (; i < name.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (IsLead(c) && i + 1 < name.size()) {
            part += name[i];
            part += name[++i];
        } else if (c == '\\' || c == '/') {
            end();
        } else {
            part += name[i];
        }
    }
    end();
    std::string out;
    for (auto &p : parts) out += (out.empty() ? "" : "/") + ToUtf8(p);
    return out;
}

int ExtractAppended(std::FILE *self, uint64_t firstHeader, const Settings &st) {
    int status = 0;
    if (!st.listOnly && !st.testOnly) {
        // The destination itself, part by part.
        for (std::size_t i = 1; i <= st.dest.size(); ++i)
            if (i == st.dest.size() || st.dest[i] == '/') ::mkdir(st.dest.substr(0, i).c_str(), 0777);
    }
    uint64_t pos = firstHeader;
    int count = 0;
    for (;;) {
        if (fseeko(self, static_cast<off_t>(pos), SEEK_SET) != 0) break;
        unlha::MemberHeader h;
        archivers::TextPool texts;  // of this member alone
        std::string err;
        unlha::HeaderStatus hs = unlha::ReadHeader(self, h, texts, err);
        if (hs == unlha::HeaderStatus::End) break;
        if (hs == unlha::HeaderStatus::Bad) {
            std::fprintf(stderr, "書庫が壊れています: %s\n", err.c_str());
            return 2;
        }
        pos = h.DataOffset() + h.packedSize;
        bool changed = false;
        const std::string name(h.Name());
        std::string rel = SafeRelativePath(st.withPaths ? name : name.substr(name.rfind('\\') + 1), changed);
        std::string shown = ToUtf8(name);
        if (st.listOnly) {
            std::printf("%10llu  %s  %s\n", static_cast<unsigned long long>(h.originalSize), h.methodId.c_str(),
                        shown.c_str());
            continue;
        }
        if (rel.empty()) {
            std::fprintf(stderr, "%s: 使えない名前のため飛ばしました\n", shown.c_str());
            status = std::max(status, 1);
            continue;
        }
        if (changed)
            std::fprintf(stderr, "%s -> %s (書き出し先の外に出ないように変えました)\n", shown.c_str(), rel.c_str());
        if (h.IsSymlink()) {
            std::fprintf(stderr, "%s: リンクは作りません\n", shown.c_str());
            status = std::max(status, 1);
            continue;
        }
        std::size_t slash = rel.rfind('/');
        if (!st.testOnly) {
            if (h.IsDirectory()) {
                if (!st.withPaths) continue;
                if (!MakeFolders(st.dest, rel)) {
                    std::fprintf(stderr, "%s: フォルダを作れません\n", rel.c_str());
                    status = 2;
                }
                continue;
            }
            if (slash != std::string::npos && !MakeFolders(st.dest, rel.substr(0, slash))) {
                std::fprintf(stderr, "%s: フォルダを作れません\n", rel.c_str());
                status = 2;
                continue;
            }
        } else if (h.IsDirectory()) {
            continue;
        }
        std::string target = st.dest + "/" + rel;
        struct stat existing;
        if (!st.testOnly && ::lstat(target.c_str(), &existing) == 0) {
            bool replace = st.overwrite || (st.askOverwrite && Ask(target));
            if (!replace || S_ISDIR(existing.st_mode)) {
                if (!st.quiet) std::fprintf(stderr, "%s: 既に存在するため飛ばしました\n", target.c_str());
                status = std::max(status, 1);
                continue;
            }
        }
        std::string temp = target + ".tansu-sfx-XXXXXX";
        int fd = -1;
        if (!st.testOnly) {
            fd = ::mkstemp(temp.data());
            if (fd < 0) {
                std::fprintf(stderr, "%s: 書き込めません\n", target.c_str());
                status = 2;
                continue;
            }
        }
        FileSource src(self);
        FdSink fileSink(fd);
        NullSink nullSink;
        fseeko(self, static_cast<off_t>(h.DataOffset()), SEEK_SET);
        lzh::DecodeResult r = lzh::Decode(h.method(), src, h.packedSize, h.originalSize,
                                          st.testOnly ? static_cast<lzh::ByteSink &>(nullSink) : fileSink);
        bool ok = r.status == lzh::DecodeStatus::Ok && (!h.hasCrc || r.crc == h.crc);
        if (st.testOnly) {
            if (!ok) {
                std::fprintf(stderr, "%s: CRC エラー\n", shown.c_str());
                status = 2;
            }
            ++count;
            continue;
        }
        if (::close(fd) != 0) ok = false;
        if (!ok) {
            ::unlink(temp.c_str());
            std::fprintf(stderr, "%s: 書庫が壊れています\n", shown.c_str());
            status = 2;
            continue;
        }
        mode_t mask = ::umask(022);
        ::umask(mask);
        // The stored permission bits (or 0666) through the umask; read-only loses every write bit.
        const mode_t stored = h.os != unlha::kOsMsDos ? (h.UnixMode().value_or(0) & 0777) : 0;
        mode_t mode = (stored ? stored : 0666) & ~mask;
        if (h.attribute & 0x01) mode &= ~0222;
        ::chmod(temp.c_str(), mode);
        struct timespec times[2] = {{static_cast<time_t>(h.mtime), 0}, {static_cast<time_t>(h.mtime), 0}};
        ::utimensat(AT_FDCWD, temp.c_str(), times, 0);
        if (::rename(temp.c_str(), target.c_str()) != 0) {
            ::unlink(temp.c_str());
            std::fprintf(stderr, "%s: 書き込めません\n", target.c_str());
            status = 2;
            continue;
        }
        if (!st.quiet) std::printf("%s\n", target.c_str());
        ++count;
    }
    if (st.testOnly && status == 0) std::printf("書庫は正常です (%d ファイル)\n", count);
    return status;
}

}  // namespace sfx
