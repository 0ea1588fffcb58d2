// The test and extract loops over the picked members of an archive, shared by the libraries.
// A format describes its members and decodes them through MemberSource; the loops do the rest:
// progress, name confinement, folders, refused members, the overwrite decision, the member file with
// its time and attributes, the output lines and the result code.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/OutputBuffer.h"
#include "common/Overwrite.h"
#include "platform/ArchiverApi.h"

namespace archivers {

struct MemberFacts {
    enum class Kind { File, Folder, Other };  // Other (labels and the like) is passed over
    Kind kind = Kind::File;
    bool refused = false;  // the decoder turns it down before any output (encrypted, unknown method)
    uint16_t dosDate = 0, dosTime = 0;
    uint32_t dosAttributes = 0;
    uint32_t unixMode = 0;             // permission bits from a Unix host; 0 = none
    std::optional<int64_t> exactTime;  // modification time in seconds since 1970, when the archive has it
};

// Where a member's packed bytes lie in the archive.
struct PackedPlace {
    uint64_t at = 0, size = 0;
};

class MemberSource {
public:
    using Sink = std::function<bool(const unsigned char *, std::size_t)>;
    virtual ~MemberSource() = default;
    virtual std::string_view Name(std::size_t member) const = 0;
    virtual uint64_t Size(std::size_t member) const = 0;
    virtual MemberFacts Facts(std::size_t member) const = 0;
    // Decodes one member into sink (false from sink stops it); message gets " : ..." on failure.
    virtual int Extract(std::size_t member, const Sink &sink, std::string &message) const = 0;
    // Decoding on workers, where the format allows it.  Locate (on the calling thread): where the
    // member's packed bytes lie; false when it is decoded only by Extract (refused, damaged header,
    // a source that cannot).  ReadPacked reads them into bytes on the calling thread.  Decode gives
    // what Extract gives, from those bytes or, where bytes is null, reading them itself; it runs on
    // any thread, on several at once.
    virtual bool Locate(std::size_t, PackedPlace &) const { return false; }
    virtual bool ReadPacked(const PackedPlace &, unsigned char *) const { return false; }
    virtual int Decode(std::size_t member, const PackedPlace &, const unsigned char *, const Sink &sink,
                       std::string &message) const {
        return Extract(member, sink, message);
    }
    // The result once every picked member is done (the test summary follows it).
    virtual int Finish(int result, OutputBuffer &) const { return result; }
};

// The result of a command so far with one more outcome: a failure outweighs a name that matched
// nothing, which outweighs "done, something skipped" (0x8008); the first failure stays.
int WorseResult(int result, int next);

uint64_t TotalSize(const MemberSource &source, const std::vector<std::size_t> &picked);

// Decodes the picked members without writing them and ends with the summary line.  result: the
// code so far (names that matched nothing).
int TestMembers(TansuWindow owner, const MemberSource &source, const std::vector<std::size_t> &picked, int result,
                OutputBuffer &out);

struct ExtractSettings {
    bool withPaths = false;     // keep the members' folders
    bool stampFolders = false;  // folder members give their folders their time
    OverwriteRules rules;
};

// Writes the picked members below dest (which exists) by the rule of MemberPlace.h.  Something
// skipped (an existing file kept, a name changed or refused, a link on the way) gives 0x8008
// unless a failure came up.
int ExtractMembers(TansuWindow owner, const MemberSource &source, const std::vector<std::size_t> &picked,
                   const std::string &dest, const ExtractSettings &settings, int result, OutputBuffer &out);

}  // namespace archivers
