// unzip32: the ZIP library's commands from a shell.
#include "ZipCommands.h"
#include "common/CommandFront.h"
#include "common/Running.h"

int main(int argc, char **argv) {
    return archivers::RunCommandFront(
        argc, argv, archivers::FrontSyntax{false, {"-x", "-u"}},
        "usage: unzip32 -l|-t|-x|-u [-j] [-o|-n] ARCHIVE [DEST/] [NAMES...|@RESPONSE]\n"
        "  -l list   -t test   -x extract   -u extract newer only\n"
        "  -j keep folders   -o overwrite   -n never overwrite\n"
        "exit status: 0 done, 1 done but something skipped or a name not in the archive, 2 error\n",
        [](TansuWindow owner, const char *cmd, archivers::OutputBuffer &out) {
            return unzip32::RunCommand(owner, cmd, out);
        });
}
