// Reading archive files: little-endian fields and reads at an offset.
#pragma once
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

namespace archivers {

inline uint16_t Get16(const unsigned char *p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t Get32(const unsigned char *p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint64_t Get64(const unsigned char *p) { return uint64_t(Get32(p)) | (uint64_t(Get32(p + 4)) << 32); }

// Reads at offsets of an open archive through one window of its bytes, without moving the file's
// position: headers and the data of small members next to each other cost one system call, large
// reads go straight into the caller's buffer.
class ArchiveReader {
public:
    static constexpr std::size_t kWindow = 1 << 17;
    void Reset(std::FILE *f) {
        m_fd = f ? fileno(f) : -1;
        m_length = 0;
    }
    // Exactly n bytes at offset.
    bool ReadAt(uint64_t offset, void *buf, std::size_t n) {
        auto *out = static_cast<unsigned char *>(buf);
        if (offset >= m_start && offset - m_start <= m_length && n <= m_length - (offset - m_start)) {
            std::memcpy(out, m_window.get() + (offset - m_start), n);
            return true;
        }
        if (n >= kWindow / 2) return Pread(offset, out, n) == n;
        if (!m_window) m_window.reset(new unsigned char[kWindow]);
        m_start = offset;
        m_length = Pread(offset, m_window.get(), kWindow);
        if (m_length < n) return false;
        std::memcpy(out, m_window.get(), n);
        return true;
    }

private:
    std::size_t Pread(uint64_t offset, unsigned char *p, std::size_t n) const {
        std::size_t done = 0;
        while (done < n) {
            ssize_t r = ::pread(m_fd, p + done, n - done, off_t(offset + done));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) break;
            done += std::size_t(r);
        }
        return done;
    }
    int m_fd = -1;
    std::unique_ptr<unsigned char[]> m_window;
    uint64_t m_start = 0;
    std::size_t m_length = 0;
};

// Reads the packed bytes of one member in chunks, from the archive or from bytes read already.
class MemberInput {
public:
    MemberInput(ArchiveReader &reader, uint64_t start, uint64_t size) : m_reader(&reader), m_pos(start), m_left(size) {}
    MemberInput(const unsigned char *bytes, std::size_t size) : m_bytes(bytes), m_left(size) {}
    // Next chunk; empty at the end or on a read error (see Failed()).
    std::size_t Next(unsigned char *buf, std::size_t cap) {
        if (!m_ok || m_left == 0) return 0;
        const std::size_t want = cap < m_left ? cap : std::size_t(m_left);
        if (m_bytes) {
            std::memcpy(buf, m_bytes + m_pos, want);
        } else if (!m_reader->ReadAt(m_pos, buf, want)) {
            m_ok = false;
            return 0;
        }
        m_pos += want;
        m_left -= want;
        return want;
    }
    // The bytes not read yet, where they lie in memory; null for a member read from the archive.
    const unsigned char *Rest() const { return m_bytes ? m_bytes + m_pos : nullptr; }
    bool Failed() const { return !m_ok; }
    uint64_t Left() const { return m_left; }

private:
    ArchiveReader *m_reader = nullptr;
    const unsigned char *m_bytes = nullptr;
    uint64_t m_pos = 0, m_left;
    bool m_ok = true;
};

}  // namespace archivers
