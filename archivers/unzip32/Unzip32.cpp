// Exports of UNZIP32.so.
#include "ZipArchive.h"
#include "ZipCommands.h"
#include "common/LibraryExports.h"
#include "platform/ArchiverApi.h"

namespace {

struct ZipFormat {
    using Archive = unzip32::ZipArchive;
    static bool Listed(const unzip32::ZipEntry &) { return true; }
    static void FillInfo(const unzip32::ZipEntry &e, MemberInfo *info) {
        archivers::FillMemberInfo(info, e.Name(), e.size, e.compressedSize, e.crc, e.dosDate, e.dosTime,
                                  e.DosAttributes(), unzip32::MethodText(e.method));
        info->os_type = e.versionMadeBy >> 8;
    }
    static int RunCommand(TansuWindow owner, std::string_view command, archivers::OutputBuffer &out) {
        return unzip32::RunCommand(owner, command, out);
    }
};
using Exports = archivers::LibraryExports<ZipFormat>;

}  // namespace

extern "C" {

TANSU_EXPORT int UNZIP(TansuWindow owner, const char *command, char *output, uint32_t size) {
    return Exports::Command(owner, command, output, size);
}
TANSU_EXPORT uint16_t UNZIPGetVersion(void) { return Exports::GetVersion(); }
TANSU_EXPORT int UNZIPGetRunning(void) { return Exports::GetRunning(); }
TANSU_EXPORT int UNZIPGetBackGroundMode(void) { return Exports::GetBackGroundMode(); }
TANSU_EXPORT int UNZIPSetBackGroundMode(int mode) { return Exports::SetBackGroundMode(mode); }
TANSU_EXPORT int UNZIPSetCursorMode(int mode) { return Exports::SetCursorMode(mode); }
TANSU_EXPORT int UNZIPCheckArchive(const char *path, int /*mode*/) { return Exports::CheckArchive(path); }
TANSU_EXPORT TansuArchive UNZIPOpenArchive(TansuWindow /*owner*/, const char *path, uint32_t /*mode*/) {
    return Exports::OpenArchive(path);
}
TANSU_EXPORT int UNZIPCloseArchive(TansuArchive archive) { return Exports::CloseArchive(archive); }
TANSU_EXPORT int UNZIPFindFirst(TansuArchive archive, const char *pattern, MemberInfo *info) {
    return Exports::FindFirst(archive, pattern, info);
}
TANSU_EXPORT int UNZIPFindNext(TansuArchive archive, MemberInfo *info) { return Exports::FindNext(archive, info); }

}  // extern "C"
