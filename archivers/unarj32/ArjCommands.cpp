/*
 * Parses a command line for an ARJ archive and lists, tests or extracts, with messages going to
 * the output buffer and an error code to the caller. RunCommand turns switches into settings, then
 * takes archive, destination and names from the operands in that order. Test and Extract open the
 * archive, let Select turn names into member indexes and pass these to the shared member loops,
 * which reach the archive through ArjMembers. A name without a match is carried along in result,
 * so the other members are still processed.
 */
#include "ArjCommands.h"

#include <algorithm>
#include <cstdio>

#include "ArjArchive.h"
#include "common/CommandLine.h"
#include "common/ErrorCodes.h"
#include "common/MemberFile.h"
#include "common/MemberLoops.h"
#include "common/Wildcard.h"
#include "platform/Cp932.h"
#include "platform/DosPath.h"
#include "platform/Files.h"

namespace unarj32 {

using namespace archivers;

namespace {

std::string Msg(std::string_view utf8) { return platform::Sjis(utf8); }

// Every failure but that of opening the file is reported as not being an ARJ archive. The loop
// needs no check of r, since a failed Open leaves the member list empty.
int OpenFor(ArjArchive &arc, const std::string &path, OutputBuffer &out) {
    int r = arc.Open(path);
    if (r == kErrArcFileOpen)
        out.Append(path + Msg(" : 書庫を開けません。\r\n"));
    else if (r != kOk)
        out.Append(path + Msg(" : ARJ 書庫ではありません。\r\n"));
    for (const auto &e : arc.Entries())
        if (e.nameLossy)
            out.Append(std::string(e.Name()) +
                       Msg(" : 名前に Shift-JIS で表せない文字があり '_' に置き換えました。\r\n"));
    return r;
}

// A damaged header after the last good member is an error of the whole command.
int ReportTrailing(const ArjArchive &arc, OutputBuffer &out, int result) {
    if (!arc.TrailingError()) return result;
    out.Append(Msg("書庫のヘッダが壊れているか、書庫が途中で終わっています。\r\n"));
    return WorseResult(result, arc.TrailingError());
}

// Unpacks the DOS bit fields: years count from 1980 and seconds are stored halved, so time 0x68BD
// prints 13:05:58. Fields are not checked for range; a date of zero prints as 1980-00-00.
std::string DateText(uint16_t d, uint16_t t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u", (d >> 9) + 1980u, (d >> 5) & 15u, d & 31u, t >> 11,
                  (t >> 5) & 63u, (t & 31u) * 2);
    return buf;
}

int List(const std::string &path, bool verbose, OutputBuffer &out) {
    ArjArchive arc;
    int r = OpenFor(arc, path, out);
    if (r != kOk) return r;
    out.Append(Msg("書庫: ") + path + "\r\n");
    out.Append("Filename\r\n  Original Compressed Ratio DateTime modified   CRC-32   Attr Method\r\n");
    out.Append("------------------------------------------------------------------------\r\n");
    uint64_t size = 0, packed = 0;
    std::size_t files = 0;
    for (const auto &e : arc.Entries()) {
        char line[160];
        // The ratio is held in thousandths: 500 bytes packed from 2000 give 250, printed as 0.250.
        // The product needs 64 bits, the cap keeps the figure at 9.999 or below, and an empty
        // member gives 0.000 instead of a division by zero.
        unsigned ratio = e.size ? unsigned(std::min<uint64_t>(9999, uint64_t(e.compressedSize) * 1000 / e.size)) : 0;
        std::snprintf(line, sizeof line, "%10u %10u %u.%03u %s %08X %s %s%s\r\n", e.size, e.compressedSize,
                      ratio / 1000, ratio % 1000, DateText(e.dosDate, e.dosTime).c_str(), e.crc,
                      AttributeText(e.DosAttributes()).c_str(), MethodText(e.method).c_str(),
                      (e.flags & kGarbled) ? " *" : "");
        // The name is joined as a string and not printed into line, so its length does not count
        // against that fixed buffer.
        out.Append(std::string(e.Name()) + (e.IsFolder() ? "/" : "") + "\r\n" + line);
        if (verbose && !e.Comment().empty()) out.Append("  " + std::string(e.Comment()) + "\r\n");
        size += e.size;
        packed += e.compressedSize;
        ++files;
    }
    out.Append("------------------------------------------------------------------------\r\n");
    char total[96];
    std::snprintf(total, sizeof total, "%zu file(s) %llu %llu\r\n", files, static_cast<unsigned long long>(size),
                  static_cast<unsigned long long>(packed));
    out.Append(total);
    return ReportTrailing(arc, out, kOk);
}

// Returns indexes into Entries() in archive order, each once even when several names match it. A
// second pass over the names finds those that match no member.
std::vector<std::size_t> Select(const ArjArchive &arc, const std::vector<std::string> &names, OutputBuffer &out,
                                int &result) {
    std::vector<std::size_t> picked;
    const auto &entries = arc.Entries();
    if (names.empty()) picked.reserve(entries.size());  // every member: no room to spare
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (MatchesAny(names, entries[i].Name())) picked.push_back(i);
    for (const auto &n : names) {
        bool any = std::any_of(entries.begin(), entries.end(),
                               [&](const ArjEntry &e) { return MatchMemberName(n, e.Name()); });
        if (!any) {
            out.Append(n + Msg(" : 書庫の中にありません。\r\n"));
            // An error that was there before is kept; a missing name only replaces success.
            if (result == kOk) result = kErrNotExist;
        }
    }
    return picked;
}

// The ARJ side of the shared member loops.
class ArjMembers : public MemberSource {
public:
    // Only a reference is held, so the archive must outlive this object and not be reopened
    // meanwhile. The index i is the position in Entries(), as Select returns it.
    explicit ArjMembers(const ArjArchive &arc) : m_arc(arc) {}
    std::string_view Name(std::size_t i) const override { return m_arc.Entries()[i].Name(); }
    uint64_t Size(std::size_t i) const override { return m_arc.Entries()[i].size; }
    MemberFacts Facts(std::size_t i) const override {
        const ArjEntry &e = m_arc.Entries()[i];
        MemberFacts f;
        f.kind = e.IsFile()     ? MemberFacts::Kind::File
                 : e.IsFolder() ? MemberFacts::Kind::Folder
                                : MemberFacts::Kind::Other;
        // Repeats the flag and method tests of ArjArchive::Refusal, so the two must change
        // together. Data cut off by the end of the file is not covered here; it shows up in Locate
        // and Extract.
        f.refused = (e.flags & (kGarbled | kVolume | kExtFile)) || e.method > 4;
        f.dosDate = e.dosDate;
        f.dosTime = e.dosTime;
        f.dosAttributes = e.DosAttributes();
        f.unixMode = e.hostOs == 2 ? e.accessMode : 0u;
        f.exactTime = e.UnixTime();
        return f;
    }
    int Extract(std::size_t i, const Sink &sink, std::string &message) const override {
        return m_arc.Extract(m_arc.Entries()[i], sink, message);
    }
    bool Locate(std::size_t i, PackedPlace &place) const override {
        const ArjEntry &e = m_arc.Entries()[i];
        // The place is filled in for refused members too; the return value tells whether it may be
        // used.
        place = {e.dataOffset, e.compressedSize};
        return m_arc.Decodable(e);
    }
    bool ReadPacked(const PackedPlace &place, unsigned char *bytes) const override {
        return m_arc.ReadPacked(place.at, bytes, std::size_t(place.size));
    }
    int Decode(std::size_t i, const PackedPlace &, const unsigned char *bytes, const Sink &sink,
               std::string &message) const override {
        return m_arc.Decode(m_arc.Entries()[i], bytes, sink, message);
    }
    int Finish(int result, OutputBuffer &out) const override { return ReportTrailing(m_arc, out, result); }

private:
    const ArjArchive &m_arc;
};

int Test(TansuWindow owner, const std::string &path, const std::vector<std::string> &names, OutputBuffer &out) {
    ArjArchive arc;
    int r = OpenFor(arc, path, out);
    if (r != kOk) return r;
    int result = kOk;
    auto picked = Select(arc, names, out, result);
    return TestMembers(owner, ArjMembers(arc), picked, result, out);
}

struct Questions {
    bool mkDir = true;      // -jyc: ask before creating a missing destination
    bool diskSpace = true;  // -jyk: ask when the destination lacks room
};

int Extract(TansuWindow owner, const std::string &path, const std::string &dest, const std::vector<std::string> &names,
            const ExtractSettings &settings, const Questions &ask, OutputBuffer &out) {
    ArjArchive arc;
    int r = OpenFor(arc, path, out);
    if (r != kOk) return r;
    // Comes after opening and before any folder is made, so neither a bad archive nor a declined
    // question leaves an empty destination behind. With the question switched off, a missing
    // folder is created silently.
    if (!platform::IsDirectory(dest) && ask.mkDir &&
        !Confirm(owner, dest + Msg(" はありません。\n作成しますか？"), true)) {
        out.Append(Msg("中止しました。\r\n"));
        return kErrUserCancel;
    }
    if (!CreateFolders(dest, "")) {
        out.Append(dest + Msg(" : 展開先フォルダを作れません。\r\n"));
        return kErrMakeDirectory;
    }
    int result = kOk;
    auto picked = Select(arc, names, out, result);
    ArjMembers members(arc);
    uint64_t total = TotalSize(members, picked);
    // The first three characters of the full path name the drive: C:\out\new gives C:\.
    std::string root = platform::GetFullPathName(dest).substr(0, 3);
    // When the free space cannot be found out, the check is skipped. The need is counted from
    // unpacked sizes, without credit for files that will be replaced. With the question switched
    // off, extraction goes ahead and the note is not shown.
    if (auto free = platform::GetDiskFreeBytes64(root); free && *free < total) {
        std::string note = Msg("展開先の空き容量が足りません (必要 ") + std::to_string(total) + Msg(" バイト, 空き ") +
                           std::to_string(*free) + Msg(" バイト)。");
        if (ask.diskSpace && !Confirm(owner, note + Msg("\n続けますか？"), false)) {
            out.Append(note + "\r\n");
            return archivers::kErrDiskSpace;
        }
    }
    return ExtractMembers(owner, members, picked, dest, settings, result, out);
}

}  // namespace

int RunCommand(TansuWindow owner, std::string_view command, OutputBuffer &out) {
    ParsedCommand cmd;
    std::string error;
    if (!ParseCommandLine(command, Syntax::CommandWord, cmd, error)) {
        out.Append(error + "\r\n");
        return kErrResponseRead;
    }
    ExtractSettings settings;
    OverwriteRules &rules = settings.rules;
    rules.onlyNewer = true;  // without -c an existing file is replaced only by a newer member
    rules.keepReadOnly = true;
    bool yesToAll = false;
    bool neverOverwrite = false;
    Questions ask;
    // Switches apply in order, so the later of -jyo and -jyo- wins. -y and -n are only noted here
    // and applied after the loop, which makes their position irrelevant.
    for (const auto &s : cmd.switches) {
        std::string sw = s;
        std::transform(sw.begin(), sw.end(), sw.begin(),
                       [](char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; });
        if (sw == "-c")
            rules.onlyNewer = false;
        else if (sw == "-y")
            yesToAll = true;
        else if (sw == "-ha")
            rules.keepReadOnly = false;
        else if (sw == "-jyo+" || sw == "-jyo")
            rules.mode = OverwriteMode::Always;
        else if (sw == "-jyo-")
            rules.mode = OverwriteMode::Ask;
        else if (sw == "-jyn+" || sw == "-jyn")
            rules.offerNewName = false;
        else if (sw == "-jyn-")
            rules.offerNewName = true;
        else if (sw == "-n")
            neverOverwrite = true;
        else if (sw == "-jyc+" || sw == "-jyc")
            ask.mkDir = false;
        else if (sw == "-jyc-")
            ask.mkDir = true;
        else if (sw == "-jyk+" || sw == "-jyk")
            ask.diskSpace = false;
        else if (sw == "-jyk-")
            ask.diskSpace = true;
        else if (sw == "-p" || sw == "-hk" || sw.rfind("-jyd", 0) == 0)
            continue;  // full-path matching is the rule; nothing is deleted
        else {
            out.Append(s + Msg(" : 知らないスイッチです。\r\n"));
            return kErrCommandName;
        }
    }
    // Overrides -jyo-, -jyn-, -jyc- and -jyk- wherever they stood. onlyNewer is left alone, so
    // replacing a newer file still takes -c.
    if (yesToAll) {
        rules.mode = OverwriteMode::Always;
        rules.offerNewName = false;
        ask = Questions{false, false};
    }
    // -n wins over -y: "answer yes to everything, but never overwrite".
    if (neverOverwrite) rules.mode = OverwriteMode::Never;
    std::string verb = cmd.command;
    std::transform(verb.begin(), verb.end(), verb.begin(),
                   [](char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; });
    // This index is shared by the steps that take operands, so their order must stay: archive,
    // destination, member names.
    std::size_t i = 0;
    std::string archive = TakeExistingPath(cmd.operands, i, ".arj");
    if (verb.empty() || archive.empty()) {
        out.Append(Msg("使い方: x|e|t|l|lv [スイッチ] 書庫 [展開先\\] [名前...]\r\n"));
        return kErrCommandName;
    }
    // Listing leaves before names are taken, so it shows the whole archive whatever operands
    // follow.
    if (verb == "l" || verb == "lv" || verb == "v") return List(archive, verb != "l", out);
    std::string dest;
    bool extract = verb == "x" || verb == "e";
    if (!extract && verb != "t") {
        out.Append(verb + Msg(" : 知らないコマンドです。\r\n"));
        return kErrCommandName;
    }
    // Only extraction has a destination; for t, what follows the archive is left to be read as
    // member names.
    if (extract) dest = TakeDestination(cmd.operands, i);
    std::vector<std::string> names;
    bool allUnquoted = true;
    if (!TakeMemberNames(cmd, i, names, allUnquoted, error)) {
        out.Append(error + "\r\n");
        return kErrNotFilename;
    }
    if (verb == "t") return Test(owner, archive, names, out);
    settings.withPaths = verb == "x";
    settings.stampFolders = true;
    return Extract(owner, archive, dest, names, settings, ask, out);
}

}  // namespace unarj32
