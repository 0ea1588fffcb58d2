// unlha32: the LHA library's commands from a shell; the output text is printed as UTF-8.
#include "LhaSession.h"
#include "common/CommandFront.h"
#include "common/OutputBuffer.h"

int main(int argc, char **argv) {
    return archivers::RunCommandFront(
        argc, argv, archivers::FrontSyntax{true, {"x", "e"}, {"a", "u", "m"}},
        "usage: unlha32 COMMAND [-SWITCHES] ARCHIVE [DEST/ | BASE/] [NAMES...|@RESPONSE]\n"
        "  l/v list   t test   x extract with folders   e extract without\n"
        "  a add   u add newer   m move into the archive   d delete   n rename   s self-extracting\n"
        "  files to add are named relative to the current folder (or BASE/)\n"
        "exit status: 0 done, 1 done but something skipped or a name not in the archive, 2 error\n",
        [](TansuWindow owner, const char *cmd, archivers::OutputBuffer &out) {
            return unlha::RunCommand(owner, cmd, out);
        });
}
