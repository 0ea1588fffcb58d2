// The C entries of an archiver library over one format: the main entry with its running guard, the
// modes, the archive check and the member search of the open-archive handle.  A library defines a
// format and forwards each of its exported names to one of these functions.
//
// Format: `using Archive` (default-constructible, `int Open(const std::string &)`, `Entries()`),
// `static bool Listed(const Entry &)` (what the member search shows), optionally `int TrailingError()`
// on the archive (an error met after the last good member, 0 when none), `static void FillInfo(const
// Entry &, MemberInfo *)`, `static int RunCommand(TansuWindow, std::string_view, OutputBuffer &)`.
#pragma once
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "common/ErrorCodes.h"
#include "common/OutputBuffer.h"
#include "common/Running.h"
#include "common/Wildcard.h"
#include "platform/ArchiverApi.h"

namespace archivers {

// The fields every format fills alike; sizes above 32 bits are cut to 0xFFFFFFFF.
void FillMemberInfo(MemberInfo *info, std::string_view name, uint64_t size, uint64_t packed, uint32_t crc,
                    uint16_t dosDate, uint16_t dosTime, uint32_t dosAttributes, std::string_view method);

using CommandCore = int (*)(TansuWindow owner, std::string_view command, OutputBuffer &out);
// The main entry: one command at a time, out of memory reported in the output text.
int RunGuarded(LibraryState &state, CommandCore core, TansuWindow owner, const char *command, char *output,
               uint32_t size);

template <class Format>
class LibraryExports {
public:
    static int Command(TansuWindow owner, const char *command, char *output, uint32_t size) {
        return RunGuarded(s_state, &Format::RunCommand, owner, command, output, size);
    }
    static uint16_t GetVersion() { return 101; }
    static int GetRunning() { return s_state.running.IsRunning() ? 1 : 0; }
    static int GetBackGroundMode() { return s_state.backgroundMode; }
    static int SetBackGroundMode(int mode) {
        s_state.backgroundMode = mode ? 1 : 0;  // commands always finish before they return
        return 1;
    }
    static int SetCursorMode(int mode) {
        s_state.cursorMode = mode;
        return 1;
    }

    static int CheckArchive(const char *path) {
        if (!path) return 0;
        try {
            typename Format::Archive archive;
            return archive.Open(path) == kOk ? 1 : 0;
        } catch (const std::bad_alloc &) {
            return 0;
        }
    }

    static TansuArchive OpenArchive(const char *path) {
        if (!path) return nullptr;
        try {
            auto open = std::make_unique<Open>();
            if (open->archive.Open(path) != kOk) return nullptr;
            return open.release();
        } catch (const std::bad_alloc &) {
            return nullptr;
        }
    }

    static int CloseArchive(TansuArchive archive) {
        delete static_cast<Open *>(archive);
        return 0;
    }

    static int FindFirst(TansuArchive archive, const char *pattern, MemberInfo *info) {
        auto *open = static_cast<Open *>(archive);
        if (!open) return kErrNotSupport;
        open->patterns.clear();
        if (pattern && *pattern) open->patterns.push_back(pattern);
        open->next = 0;
        return FindNext(archive, info);
    }

    static int FindNext(TansuArchive archive, MemberInfo *info) {
        auto *open = static_cast<Open *>(archive);
        if (!open) return kErrNotSupport;
        const auto &entries = open->archive.Entries();
        while (open->next < entries.size()) {
            const auto &e = entries[open->next++];
            if (!Format::Listed(e)) continue;
            if (!MatchesAny(open->patterns, e.Name())) continue;
            if (info) Format::FillInfo(e, info);
            return 0;
        }
        // A walk that stopped at damage ends with the error it met instead of the end mark.
        if constexpr (requires { open->archive.TrailingError(); }) {
            if (const int error = open->archive.TrailingError(); error != 0) return error;
        }
        return -1;
    }

private:
    struct Open {
        typename Format::Archive archive;
        std::vector<std::string> patterns;
        std::size_t next = 0;
    };
    static inline LibraryState s_state;
};

}  // namespace archivers
