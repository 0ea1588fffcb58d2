// Exports of UNARJ32.so.
#include "ArjArchive.h"
#include "ArjCommands.h"
#include "common/LibraryExports.h"
#include "platform/ArchiverApi.h"

namespace {

// Supplies what LibraryExports needs for this format: the archive type, which entries count as
// members, how an entry becomes a MemberInfo, and how a command line is run. The exports below add
// no logic of their own.
struct ArjFormat {
    using Archive = unarj32::ArjArchive;
    static bool Listed(const unarj32::ArjEntry &e) { return e.IsFile() || e.IsFolder(); }  // no labels
    // A folder's name gets a trailing slash, so "DOC" is reported as "DOC/" and can be told from a
    // file of that name.
    static void FillInfo(const unarj32::ArjEntry &e, MemberInfo *info) {
        archivers::FillMemberInfo(info, e.IsFolder() ? std::string(e.Name()) + "/" : std::string(e.Name()), e.size,
                                  e.compressedSize, e.crc, e.dosDate, e.dosTime, e.DosAttributes(),
                                  unarj32::MethodText(e.method));
        // Set after the shared fill, so these two hold the header's raw values whatever the fill
        // put there.
        info->flag = e.flags;
        info->os_type = e.hostOs;
    }
    static int RunCommand(TansuWindow owner, std::string_view command, archivers::OutputBuffer &out) {
        return unarj32::RunCommand(owner, command, out);
    }
};
using Exports = archivers::LibraryExports<ArjFormat>;

}  // namespace

extern "C" {

TANSU_EXPORT int UNARJ(TansuWindow owner, const char *command, char *output, uint32_t size) {
    return Exports::Command(owner, command, output, size);
}
TANSU_EXPORT uint16_t UNARJGetVersion(void) { return Exports::GetVersion(); }
TANSU_EXPORT int UNARJGetRunning(void) { return Exports::GetRunning(); }
TANSU_EXPORT int UNARJGetBackGroundMode(void) { return Exports::GetBackGroundMode(); }
TANSU_EXPORT int UNARJSetBackGroundMode(int mode) { return Exports::SetBackGroundMode(mode); }
TANSU_EXPORT int UNARJSetCursorMode(int mode) { return Exports::SetCursorMode(mode); }
// The mode is ignored: each value gets the same check.
TANSU_EXPORT int UNARJCheckArchive(const char *path, int /*mode*/) { return Exports::CheckArchive(path); }
// Owner and mode are ignored too; the path alone decides the result.
TANSU_EXPORT TansuArchive UNARJOpenArchive(TansuWindow /*owner*/, const char *path, uint32_t /*mode*/) {
    return Exports::OpenArchive(path);
}
TANSU_EXPORT int UNARJCloseArchive(TansuArchive archive) { return Exports::CloseArchive(archive); }
TANSU_EXPORT int UNARJFindFirst(TansuArchive archive, const char *pattern, MemberInfo *info) {
    return Exports::FindFirst(archive, pattern, info);
}
TANSU_EXPORT int UNARJFindNext(TansuArchive archive, MemberInfo *info) { return Exports::FindNext(archive, info); }

}  // extern "C"
