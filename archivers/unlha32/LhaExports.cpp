// The exported C entries of Unlha32.so.
#include <algorithm>
#include <cstring>
#include <memory>

#include "LhaArchive.h"
#include "LhaSession.h"
#include "common/MemberFile.h"
#include "common/MemberPath.h"
#include "common/OutputBuffer.h"
#include "common/Running.h"
#include "common/Wildcard.h"
#include "platform/ArchiverApi.h"
#include "platform/Cp932.h"
#include "platform/DosPath.h"

using namespace archivers;

namespace {

// Shared by all the entries of the library in the process: the running flag that keeps commands
// apart and the two mode values.
LibraryState g_state;

// The object behind a TansuArchive handle. It keeps the member list together with the pattern and
// place of the current walk, so one handle carries one walk at a time.
struct OpenedArchive {
    unlha::Archive archive;
    std::string pattern;
    std::size_t next = 0;
};

// The structure is cleared first and each text copy leaves its last byte alone, so the strings
// stay terminated. Sizes are cut to 32 bits.
void Fill(const unlha::MemberHeader &h, MemberInfo *info) {
    *info = MemberInfo{};
    info->original_size = static_cast<uint32_t>(h.originalSize);
    info->compressed_size = static_cast<uint32_t>(h.packedSize);
    info->crc = h.crc;
    info->os_type = h.os;
    // The ratio is in thousandths: 500 bytes packed from 2000 give 250. It is capped at 65535 for
    // data that grew, and an empty member gives 0 instead of a division by zero.
    info->ratio =
        h.originalSize ? static_cast<uint16_t>(std::min<uint64_t>(h.packedSize * 1000 / h.originalSize, 65535)) : 0;
    info->date = h.DosDate();
    info->time = h.DosTime();
    std::string name = DisplayName(h.Name());
    if (h.IsDirectory()) name += '\\';
    std::size_t n = platform::SafeCut(name, sizeof info->file_name - 1);
    std::memcpy(info->file_name, name.data(), n);
    std::string attr = AttributeText(h.attribute);
    std::memcpy(info->attribute, attr.data(), std::min(attr.size(), sizeof info->attribute - 1));
    std::memcpy(info->mode, h.methodId.data(), std::min(h.methodId.size(), sizeof info->mode - 1));
}

int Advance(OpenedArchive *a, MemberInfo *info) {
    while (a->next < a->archive.members.size()) {
        // next moves on before the test, so the following call continues behind this member
        // whether or not it matched.
        const unlha::MemberHeader &h = a->archive.members[a->next++];
        if (a->pattern.empty() || a->pattern == "*" || a->pattern == "*.*" || MatchMemberName(a->pattern, h.Name())) {
            if (info) Fill(h, info);
            return 0;
        }
    }
    // A walk that stopped at damage ends with its error code instead of -1.
    return a->archive.errorCode != 0 ? a->archive.errorCode : -1;
}

}  // namespace

extern "C" {

TANSU_EXPORT int Unlha(TansuWindow owner, const char *command, char *output, uint32_t size) {
    OutputBuffer out(output, size, false);  // only the caller's buffer is read
    // Held until the function returns, so a second command started meanwhile is turned away before
    // it touches anything.
    RunningGuard guard(g_state.running);
    if (!guard.Acquired()) {
        out.Append(platform::Sjis("他のコマンドを実行中です"));
        return kErrAlreadyRunning;
    }
    if (!command) {
        out.Append(unlha::HelpText());
        return kErrCommandName;
    }
    return unlha::RunCommand(owner, command, out);
}

TANSU_EXPORT uint16_t UnlhaGetVersion(void) { return 100; }
TANSU_EXPORT int UnlhaGetRunning(void) { return g_state.running.IsRunning() ? 1 : 0; }
TANSU_EXPORT int UnlhaGetBackGroundMode(void) { return g_state.backgroundMode; }
TANSU_EXPORT int UnlhaSetBackGroundMode(int mode) {
    g_state.backgroundMode = mode;
    return 1;
}
TANSU_EXPORT int UnlhaSetCursorMode(int mode) {
    g_state.cursorMode = mode;
    return 1;
}

TANSU_EXPORT int UnlhaCheckArchive(const char *path, int /*mode*/) {
    if (!path) return 0;
    unlha::Archive a;
    // Stricter than UnlhaOpenArchive: a list without members or cut short by damage fails here,
    // whereas opening accepts both so that the readable members can still be walked.
    return unlha::ReadArchive(path, a) == 0 && !a.members.empty() && a.errorCode == 0 ? 1 : 0;
}

TANSU_EXPORT TansuArchive UnlhaOpenArchive(TansuWindow /*owner*/, const char *path, uint32_t /*mode*/) {
    if (!path) return nullptr;
    auto a = std::make_unique<OpenedArchive>();
    if (unlha::ReadArchive(path, a->archive) != 0) return nullptr;
    // Ownership passes to the caller, who ends it with UnlhaCloseArchive.
    return a.release();
}

TANSU_EXPORT int UnlhaCloseArchive(TansuArchive archive) {
    delete static_cast<OpenedArchive *>(archive);
    return 0;
}

TANSU_EXPORT int UnlhaFindFirst(TansuArchive archive, const char *pattern, MemberInfo *info) {
    auto *a = static_cast<OpenedArchive *>(archive);
    if (!a) return kErrNotArcFile;
    // A null pattern becomes an empty one, which Advance takes as matching every member. Starting
    // again on the same handle rewinds the walk.
    a->pattern = pattern ? platform::ToBackslashes(pattern) : "";
    a->next = 0;
    return Advance(a, info);
}

TANSU_EXPORT int UnlhaFindNext(TansuArchive archive, MemberInfo *info) {
    auto *a = static_cast<OpenedArchive *>(archive);
    if (!a) return kErrNotArcFile;
    // Called without UnlhaFindFirst, this starts at the first member with no pattern; after the
    // end it keeps returning the end code.
    return Advance(a, info);
}

}  // extern "C"
