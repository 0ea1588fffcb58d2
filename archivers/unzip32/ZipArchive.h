// Reading ZIP archives: central directory (also behind a self-extracting stub), ZIP64 records,
// names (UTF-8 flag and Unicode path fields to CP932), member data through the decoders.
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/ArchiveBytes.h"
#include "common/ErrorCodes.h"
#include "common/TextPool.h"
#include "platform/Files.h"

namespace unzip32 {

// One member of the central directory, kept for the whole run: its shown name lies in the
// archive's pool, and what only an update copies (stored name, extra fields, comment) is read
// back from the directory then (ZipArchive::ReadRecord).
struct ZipEntry {
    uint64_t compressedSize = 0, size = 0;
    uint64_t localOffset = 0;   // of the local header, in the file (stub included)
    uint64_t recordOffset = 0;  // of the central record, in the file

private:
    const char *m_name = "";
    int64_t m_mtime = 0;

public:
    uint32_t crc = 0;
    uint32_t externalAttributes = 0;
    uint16_t versionMadeBy = 0, flags = 0, method = 0, dosTime = 0, dosDate = 0;

private:
    uint16_t m_nameLength = 0;
    uint32_t m_dataSkip = 0;  // from the local header to the data, once found (0: not yet)
    bool m_hasMtime = false, m_folderName = false;

public:
    bool nameLossy = false;  // the stored Unicode name has characters without a CP932 form

    // CP932, as shown and matched ('/' separators kept); valid while the archive is open.
    std::string_view Name() const { return {m_name, m_nameLength}; }
    // Seconds since 1970 from an extended-timestamp or NTFS field.
    std::optional<int64_t> Mtime() const { return m_hasMtime ? std::optional<int64_t>(m_mtime) : std::nullopt; }

    bool IsFolder() const;
    bool IsEncrypted() const { return flags & 1; }
    bool HasDescriptor() const { return flags & 8; }
    uint32_t DosAttributes() const;  // read-only/hidden/system/archive/folder

    friend class ZipArchive;
};

// The parts of a central record that only an update copies.
struct ZipRecord {
    std::string storedName;  // bytes as stored
    std::string extra;       // central extra fields (ZIP64 field removed)
    std::string comment;
    uint16_t versionNeeded = 0, internalAttributes = 0;
};

// Deflate members up to this size (packed and unpacked) are decoded whole in memory; larger ones
// are decoded as a stream.  Both give the same bytes and the same results.
constexpr uint64_t kWholeMemberLimit = 512u << 10;
bool DecodedWhole(const ZipEntry &e);

// Method text of the listing (at most 7 characters).
std::string MethodText(uint16_t method);
bool MethodSupported(uint16_t method);

class ZipArchive {
public:
    // Reads the directory.  Result: archivers::kOk, kErrArcFileOpen, kErrNotArcFile, kErrHeaderBroken.
    // Members whose data overlap (one stretch of compressed data counted for several members) make
    // the archive refused with kErrHeaderBroken and Overlapping() set.
    int Open(const std::string &dosPath);
    bool Overlapping() const { return m_overlapping; }
    const std::vector<ZipEntry> &Entries() const { return m_entries; }
    std::FILE *File() const { return m_file.get(); }
    uint64_t FileSize() const { return m_fileSize; }
    uint64_t PrefixSize() const { return m_prefix; }  // bytes before the first member (stub)
    const std::string &Comment() const { return m_comment; }

    // The member's central record read back from the file; kErrHeaderBroken when it is no longer
    // the record that was read (the file changed), kErrCannotRead when it cannot be read.
    int ReadRecord(const ZipEntry &e, ZipRecord &record) const;

    // Position of the member's data and the end of its record (data descriptor included).
    int LocateData(const ZipEntry &e, uint64_t &dataStart, uint64_t &recordEnd) const;

    // Decodes a member into sink (false from sink stops with kErrCannotWrite) and checks size and
    // CRC.  Encrypted members and methods without a decoder are refused before any output.
    using Sink = std::function<bool(const unsigned char *, std::size_t)>;
    int Extract(const ZipEntry &e, const Sink &sink, std::string &message) const;

    // Decoding on other threads.  Locate: where the member's data start; false when it is refused
    // or its header is damaged (Extract tells why).  ReadPacked reads them on the calling thread.
    // Decode decodes as Extract does, from bytes read already or, where bytes is null, through a
    // reader of its own; it may run on any thread, on several at once.
    bool Locate(const ZipEntry &e, uint64_t &dataStart) const;
    bool ReadPacked(uint64_t dataStart, unsigned char *bytes, std::size_t size) const;
    int Decode(const ZipEntry &e, uint64_t dataStart, const unsigned char *bytes, const Sink &sink,
               std::string &message) const;

private:
    static int Refusal(const ZipEntry &e, std::string &message);
    static int Decode(const ZipEntry &e, archivers::MemberInput &in, const Sink &sink, std::string &message);
    int ReadDirectory(uint64_t cdOffset, uint64_t cdSize, uint64_t entries, uint64_t cdActual);
    bool MembersOverlap(uint64_t cdActual);  // also notes where each member's data start
    int DataStart(const ZipEntry &e, uint64_t &dataStart) const;
    platform::UniqueFile m_file;
    mutable archivers::ArchiveReader m_reader;
    uint64_t m_fileSize = 0, m_prefix = 0;
    std::vector<ZipEntry> m_entries;
    archivers::TextPool m_names;
    std::string m_comment;
    bool m_overlapping = false;
};

using archivers::ArchiveReader;
using archivers::Get16;
using archivers::Get32;
using archivers::Get64;

}  // namespace unzip32
