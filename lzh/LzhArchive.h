// Walks an LZH archive header by header; in rewrite mode copies it into a work file.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "LzhCrc.h"
#include "LzhHeader.h"

class RewriteProgress;

class LzhArchive {
public:
    static constexpr int kHeaderBufferSize = kLzhHeaderBufferSize;
    static constexpr std::size_t kCopyChunk = 327680;

    LzhArchive();
    ~LzhArchive();
    LzhArchive(const LzhArchive &) = delete;
    LzhArchive &operator=(const LzhArchive &) = delete;

    // path: DOS path. In rewrite mode also creates the work file (after a free-space check);
    // stampArchive: the finished archive takes its newest member's time.
    bool Open(const std::string &path, bool rewrite, bool stampArchive = false);
    // Reads the next header into m_header. false at the end (error 0) or on an error (1..5).
    bool ReadHeader(int &error, bool copying);
    // Writes the current header bytes to the work file.
    bool WriteHeader();
    // Composes a header from m_header into m_headerBuffer; false when it cannot be represented.
    bool BuildHeader();
    // Copies count bytes from the archive's position to the work file; false on a write error.
    bool CopyData(uint64_t count, RewriteProgress *progress);
    void Close();

    static uint8_t HeaderChecksum(const uint8_t *buffer);
    uint16_t Crc16(const uint8_t *buffer, std::size_t length) const;
    // Header checksum (levels 0, 1) and header CRC (when present) of the bytes in m_headerBuffer.
    void SealHeader();

    bool SeekSource(uint64_t position);
    uint64_t SourcePosition();
    bool WriteWork(const void *data, std::size_t length);

    std::string m_sourcePath;
    std::string m_workPath;
    std::FILE *m_source = nullptr;
    std::FILE *m_work = nullptr;
    uint64_t m_length = 0;
    uint64_t m_firstHeader = 0;
    uint64_t m_nextHeader = 0;
    std::vector<uint8_t> m_headerBuffer;
    int m_headerBytes = 0;
    CrcTable m_crcTable{};
    bool m_stampArchive = false;
    int64_t m_newest = 0;
    bool m_writeFailed = false;
    RewriteProgress *m_progress = nullptr;  // shown while ReadHeader copies member data
    LzhHeader m_header;

private:
    void FindFirstHeader();
    std::size_t ReadSource(void *data, std::size_t length);

    std::vector<uint8_t> m_copyBuffer;
};
