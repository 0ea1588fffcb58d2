// unarj32: the ARJ library's commands from a shell.
#include "ArjCommands.h"
#include "common/CommandFront.h"

// The callback hands the command to the same unarj32::RunCommand that the UNARJ export reaches
// through ArjFormat, so a change to a command there shows in the shell and in the library.
int main(int argc, char **argv) {
    return archivers::RunCommandFront(
        argc, argv, archivers::FrontSyntax{true, {"x", "e"}},
        "usage: unarj32 x|e|t|l|lv [-c] [-y] [-jyo+|-jyo-] [-n] [-ha] ARCHIVE [DEST/] [NAMES...|@RESPONSE]\n"
        "  x extract with folders   e extract without folders   t test   l/lv list\n"
        "exit status: 0 done, 1 done but something skipped or a name not in the archive, 2 error\n",
        [](TansuWindow owner, const char *cmd, archivers::OutputBuffer &out) {
            return unarj32::RunCommand(owner, cmd, out);
        });
}
