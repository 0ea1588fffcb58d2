#include "ZipCommands.h"

#include <algorithm>

#include "ZipArchive.h"
#include "ZipListing.h"
#include "common/CommandLine.h"
#include "common/ErrorCodes.h"
#include "common/MemberFile.h"
#include "common/MemberLoops.h"
#include "common/Wildcard.h"
#include "platform/Cp932.h"

namespace unzip32 {

using namespace archivers;

namespace {

std::string Msg(std::string_view utf8) { return platform::Sjis(utf8); }

int OpenArchiveFor(ZipArchive &arc, const std::string &path, OutputBuffer &out) {
    int r = arc.Open(path);
    if (r == kErrArcFileOpen)
        out.Append(path + Msg(" : 書庫を開けません。\r\n"));
    else if (r == kErrNotArcFile)
        out.Append(path + Msg(" : ZIP 書庫ではありません。\r\n"));
    else if (arc.Overlapping())
        out.Append(path +
                   Msg(" : 複数のメンバが同じ圧縮データを指しています (データの重なり)。この書庫は扱いません。\r\n"));
    else if (r != kOk)
        out.Append(path + Msg(" : 書庫の中央ディレクトリが壊れています。\r\n"));
    return r;
}

void ReportLossyNames(const ZipArchive &arc, OutputBuffer &out) {
    for (const auto &e : arc.Entries())
        if (e.nameLossy)
            out.Append(std::string(e.Name()) +
                       Msg(" : 名前に Shift-JIS で表せない文字があり '_' に置き換えました。\r\n"));
}

// Members selected by the names (all when there are none).  Names that match nothing are reported.
std::vector<std::size_t> Select(const ZipArchive &arc, std::vector<std::string> names, bool allUnquoted,
                                OutputBuffer &out, int &result) {
    const auto &entries = arc.Entries();
    // The program's listing reader drops a name's trailing blanks, so it names such members without them.
    auto hit = [](const std::string &pattern, std::string_view name) {
        if (MatchMemberName(pattern, name)) return true;
        std::size_t end = name.find_last_not_of(' ');
        return end != std::string::npos && end + 1 < name.size() && MatchMemberName(pattern, name.substr(0, end + 1));
    };
    auto matches = [&](const std::string &pattern) {
        for (const auto &e : entries)
            if (hit(pattern, e.Name())) return true;
        return false;
    };
    // A member name given without quotes may have been split at its blanks.
    if (allUnquoted && names.size() > 1) {
        std::string joined;
        for (const auto &n : names) joined += (joined.empty() ? "" : " ") + n;
        bool anyMissing = std::any_of(names.begin(), names.end(), [&](const std::string &n) { return !matches(n); });
        if (anyMissing && matches(joined)) names = {joined};
    }
    std::vector<std::size_t> picked;
    if (names.empty()) picked.reserve(entries.size());  // every member: no room to spare
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (names.empty() ||
            std::any_of(names.begin(), names.end(), [&](const std::string &n) { return hit(n, entries[i].Name()); }))
            picked.push_back(i);
    for (const auto &n : names)
        if (!matches(n)) {
            out.Append(n + Msg(" : 書庫の中にありません。\r\n"));
            if (result == kOk) result = kErrNotExist;
        }
    return picked;
}

int List(const std::string &path, OutputBuffer &out) {
    ZipArchive arc;
    int r = OpenArchiveFor(arc, path, out);
    if (r != kOk) return r;
    out.SetFillWhole(true);
    out.Append(ListingHeader());
    uint64_t size = 0, packed = 0;
    for (const auto &e : arc.Entries()) {
        out.Append(ListingLine(e));
        size += e.size;
        packed += e.compressedSize;
    }
    out.Append(ListingFooter(arc.Entries().size(), size, packed));
    out.Append(Msg("書庫: ") + path + "\r\n");
    ReportLossyNames(arc, out);
    return kOk;
}

// The ZIP side of the shared member loops.
class ZipMembers : public MemberSource {
public:
    explicit ZipMembers(const ZipArchive &arc) : m_arc(arc) {}
    std::string_view Name(std::size_t i) const override { return m_arc.Entries()[i].Name(); }
    uint64_t Size(std::size_t i) const override { return m_arc.Entries()[i].size; }
    MemberFacts Facts(std::size_t i) const override {
        const ZipEntry &e = m_arc.Entries()[i];
        MemberFacts f;
        f.kind = e.IsFolder() ? MemberFacts::Kind::Folder : MemberFacts::Kind::File;
        f.refused = e.IsEncrypted() || !MethodSupported(e.method);
        f.dosDate = e.dosDate;
        f.dosTime = e.dosTime;
        f.dosAttributes = e.DosAttributes();
        f.unixMode = (e.versionMadeBy >> 8) == 3 ? e.externalAttributes >> 16 : 0;
        f.exactTime = e.Mtime();
        return f;
    }
    int Extract(std::size_t i, const Sink &sink, std::string &message) const override {
        return m_arc.Extract(m_arc.Entries()[i], sink, message);
    }
    bool Locate(std::size_t i, PackedPlace &place) const override {
        const ZipEntry &e = m_arc.Entries()[i];
        place.size = e.compressedSize;
        return m_arc.Locate(e, place.at);
    }
    bool ReadPacked(const PackedPlace &place, unsigned char *bytes) const override {
        return m_arc.ReadPacked(place.at, bytes, std::size_t(place.size));
    }
    int Decode(std::size_t i, const PackedPlace &place, const unsigned char *bytes, const Sink &sink,
               std::string &message) const override {
        return m_arc.Decode(m_arc.Entries()[i], place.at, bytes, sink, message);
    }

private:
    const ZipArchive &m_arc;
};

int Test(TansuWindow owner, const std::string &path, const std::vector<std::string> &names, bool allUnquoted,
         OutputBuffer &out) {
    ZipArchive arc;
    int r = OpenArchiveFor(arc, path, out);
    if (r != kOk) return r;
    int result = kOk;
    auto picked = Select(arc, names, allUnquoted, out, result);
    return TestMembers(owner, ZipMembers(arc), picked, result, out);
}

int Extract(TansuWindow owner, const std::string &path, std::string dest, const std::vector<std::string> &names,
            bool allUnquoted, const ExtractSettings &settings, OutputBuffer &out) {
    ZipArchive arc;
    int r = OpenArchiveFor(arc, path, out);
    if (r != kOk) return r;
    ReportLossyNames(arc, out);
    if (!CreateFolders(dest, "")) {
        out.Append(dest + Msg(" : 展開先フォルダを作れません。\r\n"));
        return kErrMakeDirectory;
    }
    int result = kOk;
    auto picked = Select(arc, names, allUnquoted, out, result);
    return ExtractMembers(owner, ZipMembers(arc), picked, dest, settings, result, out);
}

}  // namespace

int RunCommand(TansuWindow owner, std::string_view command, OutputBuffer &out) {
    if (command.find('\n') != std::string_view::npos) return RunUpdateBatch(command, out);
    ParsedCommand cmd;
    std::string error;
    if (!ParseCommandLine(command, Syntax::SwitchesOnly, cmd, error)) {
        out.Append(error + "\r\n");
        return kErrResponseRead;
    }
    enum { None, ListCmd, TestCmd, ExtractCmd } action = None;
    ExtractSettings opt;
    bool timeCheck = false;
    for (const auto &s : cmd.switches) {
        if (EqualsNoCase(s, "-l") || EqualsNoCase(s, "-v"))
            action = ListCmd;
        else if (EqualsNoCase(s, "-t"))
            action = TestCmd;
        else if (EqualsNoCase(s, "-x")) {
            action = ExtractCmd;
            timeCheck = false;
        } else if (EqualsNoCase(s, "-u")) {
            action = ExtractCmd;
            timeCheck = true;
        } else if (EqualsNoCase(s, "-j"))
            opt.withPaths = true;
        else if (EqualsNoCase(s, "-o"))
            opt.rules.mode = OverwriteMode::Always;
        else if (EqualsNoCase(s, "-n"))
            opt.rules.mode = OverwriteMode::Never;
        else {
            out.Append(s + Msg(" : 知らないスイッチです。\r\n"));
            return kErrCommandName;
        }
    }
    opt.rules.onlyNewer = timeCheck;
    if (action == None) {
        out.Append(Msg("コマンド (-l, -t, -x, -u) がありません。\r\n"));
        return kErrCommandName;
    }
    std::size_t i = 0;
    std::string archive = TakeExistingPath(cmd.operands, i, ".zip");
    if (archive.empty()) {
        out.Append(Msg("書庫の名前がありません。\r\n"));
        return kErrNotFilename;
    }
    if (action == ListCmd) return List(archive, out);
    std::string dest;
    if (action == ExtractCmd) dest = TakeDestination(cmd.operands, i);
    std::vector<std::string> names;
    bool allUnquoted = true;
    if (!TakeMemberNames(cmd, i, names, allUnquoted, error)) {
        out.Append(error + "\r\n");
        return kErrNotFilename;
    }
    if (action == TestCmd) return Test(owner, archive, names, allUnquoted, out);
    return Extract(owner, archive, dest, names, allUnquoted, opt, out);
}

}  // namespace unzip32
