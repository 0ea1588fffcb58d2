// Command line -> Session -> the command.
#include <cctype>
#include <cstdlib>

#include "LhaSession.h"
#include "common/Overwrite.h"
#include "common/Wildcard.h"
#include "platform/Cp932.h"
#include "platform/DosPath.h"
#include "platform/Files.h"

namespace unlha {

using namespace archivers;

namespace {

std::string_view FileNameOf(std::string_view memberName) {
    std::size_t sep = platform::LastSeparator(memberName);
    return sep == std::string_view::npos ? memberName : memberName.substr(sep + 1);
}

bool HasSeparator(std::string_view s) { return platform::LastSeparator(s) != std::string_view::npos; }

// A CP932 double-byte character can have 0x5C as its second byte, so a last byte equal to a
// backslash is cut only when it is not a trail position. The loop takes a whole run of separators,
// and a name made only of them becomes empty.
std::string_view WithoutFinalSeparators(std::string_view s) {
    while (!s.empty() && s.back() == '\\' && !platform::IsTrailPosition(s, s.size() - 1)) s.remove_suffix(1);
    return s;
}

// A plain name selects that member only (a folder's tree needs "dir\*.*"); a pattern matches as
// the wildcard rules say.
bool MatchName(std::string_view pattern, std::string_view member) {
    if (HasWildcard(pattern)) return MatchWildcard(pattern, member);
    return MatchWildcard(WithoutFinalSeparators(pattern), WithoutFinalSeparators(member));
}

// With pathMatch 0 a pattern without a separator is also tried on the last part of the member
// name, so "a.txt" finds "dir\a.txt". With another pathMatch, or with a separator in the pattern,
// the whole member name has to match.
bool MatchOne(int pathMatch, std::string_view pattern, std::string_view member) {
    if (MatchName(pattern, member)) return true;
    return pathMatch == 0 && !HasSeparator(pattern) && MatchName(pattern, FileNameOf(member));
}

// The extension is added only when the file name has no dot and no file stands at the path as
// typed, so an existing archive called "backup" is opened under that name.
std::string DefaultExtension(std::string path) {
    std::string file = platform::FileNamePart(path);
    if (file.find('.') == std::string::npos && !platform::FileExists(path)) path += ".lzh";
    return path;
}

}  // namespace

// Without names on the command every member is selected and nameUsed ends up empty. The flags in
// nameUsed run parallel to s.names, so callers can report a name by the same index.
MemberSelection SelectMembers(const Session &s, std::size_t count,
                              const std::function<std::string_view(std::size_t)> &name, std::vector<bool> *nameUsed) {
    if (nameUsed) nameUsed->assign(s.names.size(), false);
    if (s.names.empty()) return MemberSelection::Every(count);
    std::vector<std::string> patterns;
    for (const NameSpec &n : s.names) patterns.push_back(platform::ToBackslashes(n.Full()));
    MemberSelection out;
    for (std::size_t i = 0; i < count; ++i) {
        bool hit = false;
        // The loop goes on after a hit because each pattern that matches has to be marked in
        // nameUsed; the member itself is still added once.
        for (std::size_t k = 0; k < patterns.size(); ++k) {
            if (MatchOne(s.opt.pathMatch, patterns[k], name(i))) {
                hit = true;
                if (nameUsed) (*nameUsed)[k] = true;
            }
        }
        if (hit) out.Add(i);
    }
    return out;
}

// True means go on. Where a question is due but no Qt dialog can be shown, the caller's
// noGuiAnswer decides: extraction passes true for creating the destination folder and false for
// too little disk space.
bool Confirm(Session &s, bool ask, const std::string &question, bool noGuiAnswer) {
    if (!ask || !s.Questions()) return true;
    if (!QtDialogsAvailable()) return noGuiAnswer;
    return archivers::QtConfirm(s.owner, question);
}

int RunCommand(TansuWindow owner, const std::string &line, OutputBuffer &out) {
    Session s(owner, out);
    ParsedCommand cmd;
    std::string error;
    if (!ParseCommandLine(line, Syntax::CommandWord, cmd, error)) return s.Fail(kErrResponseRead, error);
    if (cmd.command.size() != 1) {
        out.Append(HelpText());
        if (!cmd.command.empty()) return s.Fail(kErrCommandName, platform::Sjis("不明なコマンドです: ") + cmd.command);
        return s.Fail(kErrCommandName, platform::Sjis("コマンドがありません"));
    }
    // The cast keeps tolower defined: a CP932 byte above 0x7F would be negative in a signed char.
    s.opt.command = static_cast<char>(std::tolower(static_cast<unsigned char>(cmd.command[0])));
    if (std::string("lvtxeaumdns").find(s.opt.command) == std::string::npos) {
        out.Append(HelpText());
        return s.Fail(kErrCommandName, platform::Sjis("不明なコマンドです: ") + cmd.command);
    }
    // The environment's switches are applied before those of the command line, so the command line
    // has the last word on a setting both touch. "-+" on the command line leaves the environment
    // out; tokens there that do not start with '-' are passed over.
    if (!cmd.HasSwitch("-+")) {
        if (const char *env = std::getenv("UNLHA32")) {
            for (const Token &t : Tokenize(env))
                if (t.text.size() > 1 && t.text[0] == '-' && !ApplySwitch(t.text, s.opt, error)) {
                    out.Append(HelpText());
                    return s.Fail(kErrCommandName, error);
                }
        }
    }
    for (const std::string &sw : cmd.switches)
        if (!ApplySwitch(sw, s.opt, error)) {
            out.Append(HelpText());
            return s.Fail(kErrCommandName, error);
        }
    // These defaults depend on the Given flags, so they can be settled only after both sources of
    // switches have been read.
    if (s.opt.method == lzh::Method::Lh1 && !s.opt.headerLevelGiven) s.opt.headerLevel = 1;
    if (s.opt.command == 'a' || s.opt.command == 'u' || s.opt.command == 'm') {
        if (!s.opt.storePathsGiven) s.opt.storePaths = false;
    }

    if (cmd.operands.empty()) return s.Fail(kErrNotFilename, platform::Sjis("書庫名がありません"));
    s.archive = DefaultExtension(platform::GetFullPathName(cmd.operands[0].text));
    std::size_t next = 1;
    // An unquoted archive path with blanks ("l C:\My Files\a.lzh") is joined again when that names a file.
    if (!platform::FileExists(s.archive) && !cmd.operands[0].quoted) {
        // For `l C:\My Files\a.lzh` the first operand is "C:\My"; adding the second after one
        // blank gives the file's path. The search ends at the first quoted operand and takes the
        // shortest join that names a file.
        std::string joined = cmd.operands[0].text;
        for (std::size_t k = 1; k < cmd.operands.size() && !cmd.operands[k].quoted; ++k) {
            joined += " " + cmd.operands[k].text;
            std::string candidate = DefaultExtension(platform::GetFullPathName(joined));
            if (platform::FileExists(candidate) && !platform::IsDirectory(candidate)) {
                s.archive = candidate;
                // The joined pieces are consumed here; otherwise "Files\a.lzh" would be taken for
                // a member name afterwards.
                next = k + 1;
                break;
            }
        }
    }
    const bool takesFolder = std::string("xesaum").find(s.opt.command) != std::string::npos;
    // Only an operand directly after the archive, ending in a separator and without a base part,
    // is the folder. For the other commands the same text stays a member name.
    if (takesFolder && next < cmd.operands.size() && cmd.operands[next].baseLength == 0 &&
        EndsWithSeparator(cmd.operands[next].text)) {
        s.folder = platform::GetFullPathName(cmd.operands[next].text);
        ++next;
    }
    if (s.folder.empty()) s.folder = platform::GetCurrentDirectory();
    if (!s.folder.empty() && !EndsWithSeparator(s.folder)) s.folder += '\\';
    for (; next < cmd.operands.size(); ++next) {
        const Token &t = cmd.operands[next];
        // baseLength marks where the base folder ends inside the text, so the two pieces together
        // give the operand back.
        if (t.baseLength > 0)
            s.names.push_back({t.text.substr(0, t.baseLength), t.text.substr(t.baseLength)});
        else
            s.names.push_back({"", t.text});
    }
    for (const NameSpec &n : cmd.responseNames) s.names.push_back(n);

    switch (s.opt.command) {
    case 'l':
    case 'v': ListArchive(s); break;
    case 't': TestArchive(s); break;
    case 'x':
    case 'e': ExtractArchive(s); break;
    case 'a':
    case 'u':
    case 'm': AddToArchive(s); break;
    case 'd': DeleteFromArchive(s); break;
    case 'n': RenameInArchive(s); break;
    case 's': MakeSelfExtracting(s); break;
    }
    // A warning changes only a successful result; an error code already recorded is returned as it
    // is.
    if (s.result == kOk && s.warning) return TANSU_ARC_OK_WARNING;
    return s.result;
}

}  // namespace unlha
