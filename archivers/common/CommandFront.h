// Command-line fronts of the libraries: native arguments -> one DOS-style command line.
#pragma once
#include <functional>
#include <string>

#include "platform/ArchiverApi.h"

namespace archivers {

// argv: switches are passed as they are; the first operand after the command word (when
// commandWord is set) is the archive, the next one is the destination folder when it ends in '/'
// or is a folder; both are converted to DOS paths.  The rest are member names (UTF-8 -> CP932),
// "@file" response files converted as paths.  Runs entry with a large buffer, prints its text as
// UTF-8 and returns 0 on success, 1 otherwise.
int RunCommandFront(int argc, char **argv, bool commandWord, const char *usage,
                    const std::function<int(TansuWindow, const char *, char *, uint32_t)> &entry);

}  // namespace archivers
