// One run of the main entry: its options, names, output text and result.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "LhaOptions.h"
#include "common/CommandLine.h"
#include "common/ErrorCodes.h"
#include "common/OutputBuffer.h"
#include "platform/ArchiverApi.h"

namespace unlha {

struct Session {
    Session(TansuWindow w, archivers::OutputBuffer &o) : owner(w), out(o) {}
    TansuWindow owner;
    archivers::OutputBuffer &out;
    Options opt;
    std::string archive;  // DOS path, absolute
    std::string folder;   // x/e/s: destination; a/u/m: base for names without one
    std::vector<archivers::NameSpec> names;
    int result = archivers::kOk;
    bool warning = false;  // something was skipped: 0x8008 instead of 0

    void Say(const std::string &cp932Line) { out.Append(cp932Line + "\r\n"); }
    // Records an error (the first one decides the result) and its message.
    int Fail(int code, const std::string &message) {
        if (result == archivers::kOk) result = code;
        Say(message);
        return result;
    }
    bool Questions() const { return !opt.yesToAll && !opt.quiet; }
};

// A yes/no question through the owner window; without a GUI (or with questions off) the answer
// is noGuiAnswer.
bool Confirm(Session &s, bool ask, const std::string &question, bool noGuiAnswer);

// Entry of the command language; returns the result code.
int RunCommand(TansuWindow owner, const std::string &line, archivers::OutputBuffer &out);

int ListArchive(Session &s);
int TestArchive(Session &s);
int ExtractArchive(Session &s);
int AddToArchive(Session &s);
int DeleteFromArchive(Session &s);
int RenameInArchive(Session &s);
int MakeSelfExtracting(Session &s);

// Member selection by the command's names (all members when none are given).
std::vector<std::size_t> SelectMembers(const Session &s, const std::vector<std::string> &memberNames,
                                       std::vector<bool> *nameUsed = nullptr);
// The same over count names given by name(i), without a copy of them.
std::vector<std::size_t> SelectMembers(const Session &s, std::size_t count,
                                       const std::function<const std::string &(std::size_t)> &name,
                                       std::vector<bool> *nameUsed = nullptr);

}  // namespace unlha
