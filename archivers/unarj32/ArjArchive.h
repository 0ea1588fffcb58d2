// Reading ARJ archives: main and local headers with their CRC-32, extended headers, the archive
// behind a self-extracting stub, and member data through the decoders of methods 0-4.
#pragma once
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/ArchiveBytes.h"
#include "common/TextPool.h"
#include "platform/Files.h"

namespace unarj32 {

enum ArjFlags : uint8_t { kGarbled = 0x01, kVolume = 0x04, kExtFile = 0x08, kPathSym = 0x10 };
enum ArjFileType : uint8_t { kBinary = 0, kText = 1, kComment = 2, kDirectory = 3, kVolumeLabel = 4, kChapter = 5 };

// One member header, kept for the whole run; its name and comment lie in the archive's pool.
struct ArjEntry {
    uint64_t dataOffset = 0;  // first byte of the compressed data

private:
    const char *m_name = "", *m_comment = "";
    int64_t m_unixTime = 0;

public:
    uint32_t compressedSize = 0, size = 0, crc = 0;
    uint16_t dosTime = 0, dosDate = 0;
    uint16_t accessMode = 0;

private:
    uint16_t m_nameLength = 0, m_commentLength = 0;

public:
    uint8_t version = 0, minVersion = 0, hostOs = 0, flags = 0, method = 0, fileType = 0;
    bool nameLossy = false;  // the UTF-8 name has characters without a CP932 form ('_' instead)

private:
    bool m_hasUnixTime = false;

public:
    // CP932, as shown and matched; valid while the archive is open.
    std::string_view Name() const { return {m_name, m_nameLength}; }
    std::string_view Comment() const { return {m_comment, m_commentLength}; }
    // The exact stamp ARJ for UNIX stores (seconds since 1970).
    std::optional<int64_t> UnixTime() const {
        return m_hasUnixTime ? std::optional<int64_t>(m_unixTime) : std::nullopt;
    }

    bool IsFolder() const { return fileType == kDirectory; }
    bool IsFile() const { return fileType == kBinary || fileType == kText; }
    uint32_t DosAttributes() const;

    friend class ArjArchive;
};

std::string MethodText(uint8_t method);

class ArjArchive {
public:
    // Result: archivers::kOk, kErrArcFileOpen, kErrNotArcFile, kErrHeaderCrc, kErrHeaderBroken, kErrEof.
    // A damaged local header ends the member list; what was read before it stays available.
    int Open(const std::string &dosPath);
    // A deque: the list grows without copies and without room kept in reserve.
    const std::deque<ArjEntry> &Entries() const { return m_entries; }
    int TrailingError() const { return m_trailingError; }  // error met after the last good member

    using Sink = std::function<bool(const unsigned char *, std::size_t)>;
    // Decodes one member into sink and checks its CRC.
    int Extract(const ArjEntry &e, const Sink &sink, std::string &message) const;

    // Decoding on other threads.  Decodable: false when the member is refused (Extract tells why).
    // ReadPacked reads bytes of the archive on the calling thread.  Decode decodes as Extract
    // does, from bytes read already or, where bytes is null, through a reader of its own; it may run
    // on any thread, on several at once.
    bool Decodable(const ArjEntry &e) const;
    bool ReadPacked(uint64_t at, unsigned char *bytes, std::size_t size) const;
    int Decode(const ArjEntry &e, const unsigned char *bytes, const Sink &sink, std::string &message) const;

private:
    int Refusal(const ArjEntry &e, std::string &message) const;
    static int Decode(const ArjEntry &e, archivers::MemberInput &in, const Sink &sink, std::string &message);
    struct HeaderText {
        std::string name, comment;  // name as shown
    };
    int ReadHeader(uint64_t pos, ArjEntry &e, HeaderText &text, uint64_t &next, bool &end) const;
    void Keep(ArjEntry &e, const HeaderText &text);  // the texts into the pool
    uint64_t FindMainHeader() const;
    platform::UniqueFile m_file;
    mutable archivers::ArchiveReader m_reader;
    uint64_t m_fileSize = 0;
    std::deque<ArjEntry> m_entries;
    archivers::TextPool m_texts;
    int m_trailingError = 0;
};

// Decoders on a byte source; produce exactly size bytes or fail.
using ArjRead = std::function<std::size_t(unsigned char *, std::size_t)>;
bool DecodeArjHuffman(const ArjRead &read, uint64_t size, const ArjArchive::Sink &emit);  // methods 1-3
bool DecodeArjFastest(const ArjRead &read, uint64_t size, const ArjArchive::Sink &emit);  // method 4

}  // namespace unarj32
