#include "MemberLoops.h"

#include "common/ErrorCodes.h"
#include "common/MemberFile.h"
#include "common/MemberPath.h"
#include "common/MemberPlace.h"
#include "common/Progress.h"
#include "platform/Cp932.h"
#include "platform/DosPath.h"
#include "platform/Files.h"

namespace archivers {

namespace {

std::string Msg(std::string_view utf8) { return platform::Sjis(utf8); }

int Rank(int result) {
    if (result == kOk) return 0;
    if (result == TANSU_ARC_OK_WARNING) return 1;
    return result == kErrNotExist ? 2 : 3;
}

int Cancelled(OutputBuffer &out) {
    out.Append(Msg("中止しました。\r\n"));
    return kErrUserCancel;
}

}  // namespace

int WorseResult(int result, int next) { return Rank(next) > Rank(result) ? next : result; }

uint64_t TotalSize(const MemberSource &source, const std::vector<std::size_t> &picked) {
    uint64_t total = 0;
    for (std::size_t i : picked) total += source.Size(i);
    return total;
}

int TestMembers(TansuWindow owner, const MemberSource &source, const std::vector<std::size_t> &picked, int result,
                OutputBuffer &out) {
    int errors = 0;
    Progress progress(owner, Msg("テスト中"), TotalSize(source, picked));
    for (std::size_t i : picked) {
        if (source.Facts(i).kind != MemberFacts::Kind::File) continue;
        const std::string name(source.Name(i));
        std::string message;
        int er = source.Extract(
            i, [&](const unsigned char *, std::size_t n) { return progress.Advance(name, n); }, message);
        if (progress.Cancelled()) return Cancelled(out);
        if (er == kOk) {
            out.Append(Msg("  テスト  ") + name + "  OK\r\n");
        } else {
            out.Append(name + message + "\r\n");
            ++errors;
            result = WorseResult(result, er);
        }
    }
    result = source.Finish(result, out);
    if (result == kOk)
        out.Append(Msg("エラーはありません。\r\n"));
    else
        out.Append(std::to_string(errors) + Msg(" 個のメンバにエラーがありました。\r\n"));
    return result;
}

int ExtractMembers(TansuWindow owner, const MemberSource &source, const std::vector<std::size_t> &picked,
                   const std::string &dest, const ExtractSettings &settings, int result, OutputBuffer &out) {
    OverwritePolicy policy(owner, settings.rules);
    Progress progress(owner, Msg("展開中"), TotalSize(source, picked));
    const uint32_t umask = CurrentUmask();
    MemberPlaces places(dest);
    auto fail = [&](int er) { result = WorseResult(result, er); };
    for (std::size_t i : picked) {
        const MemberFacts facts = source.Facts(i);
        if (facts.kind == MemberFacts::Kind::Other) continue;
        const std::string name(source.Name(i));
        auto confined = ConfineMemberPath(name);
        if (!confined) {
            out.Append(RejectedNameNote(name));
            fail(TANSU_ARC_OK_WARNING);
            continue;
        }
        if (confined->changed) {
            out.Append(ConfinementNote(name, *confined));
            fail(TANSU_ARC_OK_WARNING);
        }
        std::string rel = confined->path;
        const bool folderMember = facts.kind == MemberFacts::Kind::Folder;
        if (folderMember && !settings.withPaths) continue;
        if (!settings.withPaths) rel = platform::FileNamePart(rel);
        MemberPlace place = places.Prepare(rel, folderMember);
        if (place.result == MemberPlace::Result::ThroughLink) {
            out.Append(ThroughLinkNote(name, place.path));
            fail(TANSU_ARC_OK_WARNING);
            continue;
        }
        if (place.result == MemberPlace::Result::NoFolder) {
            out.Append(place.path + Msg(" : フォルダを作れません。\r\n"));
            fail(kErrMakeDirectory);
            continue;
        }
        if (folderMember) {
            if (settings.stampFolders) {
                if (facts.exactTime)
                    SetUnixTime(place.path, *facts.exactTime);
                else
                    SetDosTime(place.path, facts.dosDate, facts.dosTime);
            }
            continue;
        }
        if (facts.refused) {
            std::string message;
            int er = source.Extract(
                i, [](const unsigned char *, std::size_t) { return false; }, message);
            out.Append(name + message + "\r\n");
            fail(er == kOk ? kErrNotSupport : er);
            continue;
        }
        // A new file is created at once; the overwrite rules speak only when something stands there.
        MemberFile file(umask);
        std::string target = place.path;
        const MemberFile::Opened opened = file.OpenNew(place.folder, place.name);
        bool ready = opened == MemberFile::Opened::New;
        if (opened == MemberFile::Opened::Exists) {
            std::string note;
            uint16_t date = facts.dosDate, time = facts.dosTime;
            NormaliseDosDateTime(date, time);
            const int64_t memberTime = facts.exactTime ? *facts.exactTime : platform::DosDateTimeToUnix(date, time);
            auto action = policy.Decide(target, memberTime, note);
            if (!note.empty()) {
                out.Append(note);
                fail(TANSU_ARC_OK_WARNING);
            }
            if (action == OverwritePolicy::Action::Cancel) return Cancelled(out);
            if (action == OverwritePolicy::Action::Skip) continue;
            // A new name given for the member stays in the same folder.
            auto renamed = platform::Cp932ToUtf8Strict(platform::FileNamePart(target));
            ready = target == place.path ? file.OpenReplacement(place.folder, place.name)
                                         : renamed && !renamed->empty() && file.Open(place.folder, *renamed);
        }
        if (!ready) {
            out.Append(target + Msg(" : ファイルを作れません。\r\n"));
            fail(kErrFileOpen);
            continue;
        }
        std::string message;
        int er = source.Extract(
            i, [&](const unsigned char *p, std::size_t n) { return file.Write(p, n) && progress.Advance(name, n); },
            message);
        if (progress.Cancelled()) {
            file.Discard();
            return Cancelled(out);
        }
        if (er == kOk &&
            !file.Commit(facts.dosDate, facts.dosTime, facts.dosAttributes, true, facts.unixMode, facts.exactTime)) {
            er = kErrCannotWrite;
            message = Msg(" : 書き込めません。");
        }
        if (er != kOk) {
            file.Discard();
            out.Append(name + message + "\r\n");
            fail(er);
            continue;
        }
        out.Append(Msg("  展開  ") + rel + "\r\n");
    }
    return source.Finish(result, out);
}

}  // namespace archivers
