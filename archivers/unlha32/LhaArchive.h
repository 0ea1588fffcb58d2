// An LZH archive on disk: reading its member list, extracting member data, writing a new copy.
#pragma once
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "LhaHeader.h"
#include "common/ArchiveBytes.h"
#include "lzh/LzhCodec.h"

namespace unlha {

struct Archive {
    std::string path;          // DOS path
    uint64_t firstHeader = 0;  // > 0: behind a self-extracting stub
    uint64_t end = 0;          // position after the last member (before the end mark)
    uint64_t fileSize = 0;
    std::deque<MemberHeader> members;  // grows without moving what was read (a peak of one list)
    archivers::TextPool texts;         // the members' names and link targets
    std::string error;                 // set when the member list ended at damage
    int errorCode = 0;
};

// Reads the member list. Returns 0 or an error code; a list cut short by damage keeps the members
// read so far, with a.error and a.errorCode set.
int ReadArchive(const std::string &dosPath, Archive &a);

// Decodes one member of the archive that reader reads into sink; returns 0 or an error code.
// One reader for a run of members: small members next to each other cost one read.
int ExtractMemberData(archivers::ArchiveReader &reader, const MemberHeader &h, lzh::ByteSink &sink, std::string &error);
// The same in two steps, for members decoded on another thread: DecodeMember decodes the packed
// bytes src gives (the method known), DecodeOutcome tells 0 or the error code and, when error is
// given, its text.
lzh::DecodeResult DecodeMember(const MemberHeader &h, lzh::ByteSource &src, lzh::ByteSink &sink);
int DecodeOutcome(const MemberHeader &h, const lzh::DecodeResult &r, std::string *error);

// Compresses data into h (method, sizes, CRC) and packed; falls back to storing when that is smaller.
// Lh5..Lh7 use up to `threads` threads (0: every core); the bytes do not depend on the number.
void PackMember(lzh::Method method, const std::vector<uint8_t> &data, MemberHeader &h, std::vector<uint8_t> &packed,
                int threads = 0);

// Writes a new archive into a temporary file beside the target and renames it into place.
class ArchiveWriter {
public:
    ~ArchiveWriter() { Abort(); }
    bool Open(const std::string &dosTarget);
    bool Add(const MemberHeader &h, const std::vector<uint8_t> &packed);
    // Compresses the open file `in` straight into the archive through bounded buffers (stored when
    // that is not smaller, by reading it again) and completes h's sizes, method and CRC. progress
    // gets the bytes read and stops with false. On failure code is the reason (m_error its text).
    bool AddFile(MemberHeader &h, std::FILE *in, lzh::Method method, const std::function<bool(uint64_t)> &progress,
                 int &code);
    // Copies a member (header as stored and data) from the open archive it was read from.
    bool Copy(std::FILE *from, const MemberHeader &h);
    // Raw bytes, e.g. a self-extracting stub before the first member or data after the end mark.
    bool WriteRaw(const void *data, std::size_t size);
    bool CopyRange(std::FILE *from, uint64_t offset, uint64_t size);
    // Writes the end mark, closes and renames the new file over the target.
    bool Commit(bool endMark = true);
    void Abort();
    std::string m_error;

private:
    std::FILE *m_file = nullptr;
    std::string m_temp, m_target;
    bool m_failed = false;
};

}  // namespace unlha
