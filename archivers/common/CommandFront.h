// Command-line fronts of the libraries: native arguments -> one DOS-style command line.
#pragma once
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "common/OutputBuffer.h"
#include "platform/ArchiverApi.h"

namespace archivers {

// How a library's command language places paths among its arguments.
struct FrontSyntax {
    bool commandWord = false;  // the first argument that is no switch is the command word
    // Commands (the command word, or a switch when there is none) after whose archive a
    // destination folder may follow; compared without regard to case.
    std::vector<std::string> extractCommands;
    // Commands whose operands after the archive name files to add: a following operand that ends
    // in '/' is the base folder (a DOS path); the files stay relative to the current folder (DOS
    // separators, CP932), an absolute one becomes a DOS path.
    std::vector<std::string> addCommands;
};

// Exit status of a front: 0 success, 1 done with something skipped (0x8008) or a named member
// not in the archive, 2 any other failure (and a usage or argument error).
int FrontExitStatus(int result);

// Builds the command line: switches and the command word pass as they are; the archive (the first
// operand) and, for an extract command, a following operand that ends in '/' or is an existing
// folder (the destination) become DOS paths, and "@file" response files are converted as paths.
// For an add command the operands after the archive are files (see FrontSyntax::addCommands).
// Everything else is a member name (UTF-8 -> CP932, quoted).  False with error set when an
// argument has no DOS or CP932 form.
bool BuildFrontCommand(const std::vector<std::string> &args, const FrontSyntax &syntax, std::string &line,
                       std::string &error);

// Writes a library's CP932 text as UTF-8 without carriage returns.
void WriteFrontText(std::string_view cp932, std::FILE *to);

// A library's CP932 text arriving in pieces, written as UTF-8 (WriteFrontText) a line at a time as
// each line is complete; like text read from a buffer it ends at a NUL.
class FrontTextStream {
public:
    explicit FrontTextStream(std::FILE *to);
    FrontTextStream(const FrontTextStream &) = delete;
    FrontTextStream &operator=(const FrontTextStream &) = delete;
    void Write(std::string_view cp932);
    void Finish();  // writes a last line that has no end

private:
    std::FILE *m_to;
    std::string m_pending;
    bool m_ended = false;
};

// Runs entry on the built line with its text streamed to standard output as UTF-8 and returns
// FrontExitStatus of its result.
int RunCommandFront(int argc, char **argv, const FrontSyntax &syntax, const char *usage,
                    const std::function<int(TansuWindow, const char *, OutputBuffer &)> &entry);

}  // namespace archivers
