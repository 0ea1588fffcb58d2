/*
 * Holds the part of the library entries that does not depend on the archive format. FillMemberInfo
 * turns one member's values into the fixed-size record, and RunGuarded puts the running check and
 * the out-of-memory answer around a format's command core.
 */
#include "LibraryExports.h"

#include <algorithm>
#include <cstring>

#include "common/MemberFile.h"
#include "platform/Cp932.h"

namespace archivers {

void FillMemberInfo(MemberInfo *info, std::string_view name, uint64_t size, uint64_t packed, uint32_t crc,
                    uint16_t dosDate, uint16_t dosTime, uint32_t dosAttributes, std::string_view method) {
    std::memset(info, 0, sizeof *info);
    info->original_size = uint32_t(std::min<uint64_t>(size, 0xFFFFFFFFu));
    info->compressed_size = uint32_t(std::min<uint64_t>(packed, 0xFFFFFFFFu));
    info->crc = crc;
    // In thousandths: 300 packed bytes of 1200 give 250. A member that grew stops at 1000, and an
    // empty one gives 0 without dividing.
    info->ratio = uint16_t(size ? std::min<uint64_t>(1000, packed * 1000 / size) : 0);
    info->date = dosDate;
    info->time = dosTime;
    // One byte is held back in each text field, so the zero fill above leaves a terminator.
    std::size_t n = platform::SafeCut(name, sizeof info->file_name - 1);
    std::memcpy(info->file_name, name.data(), n);
    std::string attr = AttributeText(dosAttributes);
    std::memcpy(info->attribute, attr.data(), std::min(attr.size(), sizeof info->attribute - 1));
    std::memcpy(info->mode, method.data(), std::min(method.size(), sizeof info->mode - 1));
}

int RunGuarded(LibraryState &state, CommandCore core, TansuWindow owner, const char *command, char *output,
               uint32_t size) {
    OutputBuffer out(output, size, false);  // only the caller's buffer is read
    RunningGuard guard(state.running);
    if (!guard.Acquired()) return kErrAlreadyRunning;
    if (!command) return kErrCommandName;
    try {
        return core(owner, command, out);
    } catch (const std::bad_alloc &) {
        out.Append(platform::Sjis("メモリが足りません。\r\n"));
        return kErrNoMemory;
    }
}

}  // namespace archivers
