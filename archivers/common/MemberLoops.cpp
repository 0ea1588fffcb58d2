#include "MemberLoops.h"

#include <chrono>
#include <unordered_set>

#include "common/ErrorCodes.h"
#include "common/MemberFile.h"
#include "common/MemberPath.h"
#include "common/MemberPipeline.h"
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

// Workers that only write: the calling thread, which decodes, is the slower side.  The decoded
// bytes wait for them: members of up to 256 KiB, 1 MiB of them in flight.
constexpr unsigned kWriteWorkers = 2;
constexpr uint64_t kLargestWritten = 256 << 10;
constexpr std::size_t kWrittenInFlight = 1 << 20;
// Members decoded here take tens of microseconds, a file's writing and closing about as long; where
// the first members take longer on average, the writing is not worth handing over.
constexpr std::size_t kJudgedAfter = 32;
constexpr auto kSlowDecode = std::chrono::microseconds(120);

// A member decoded here and written, closed and given its time on a worker: the decoder of a format
// runs on the calling thread only.  Its line and result are given when it ends, in member order.
class WriteJob : public MemberPipeline::Job {
public:
    struct Shared {
        OutputBuffer &out;
        int &result;
        std::unordered_set<std::string> inFlight;  // targets of the jobs not ended
    };
    WriteJob(Shared &shared, std::unique_ptr<MemberFile> file, FolderHold folder, const MemberFacts &facts,
             std::string target, std::string name, std::string rel, std::vector<unsigned char> bytes,
             std::vector<std::size_t> pieces)
        : m_shared(shared), m_file(std::move(file)), m_folder(std::move(folder)), m_facts(facts),
          m_target(std::move(target)), m_name(std::move(name)), m_rel(std::move(rel)), m_bytes(std::move(bytes)),
          m_pieces(std::move(pieces)) {
        m_shared.inFlight.insert(m_target);
        // A DOS stamp becomes local time here rather than on a worker (mktime reads the time zone).
        if (!m_facts.exactTime) {
            uint16_t date = m_facts.dosDate, time = m_facts.dosTime;
            NormaliseDosDateTime(date, time);
            m_facts.exactTime = platform::DosDateTimeToUnix(date, time);
        }
    }
    void Run(const std::atomic<bool> &stop) override {
        // Written in the pieces the decoder gave, as the one-thread loop writes them.
        std::size_t at = 0;
        bool ok = true;
        for (std::size_t n : m_pieces) {
            if (stop || !m_file->Write(m_bytes.data() + at, n)) {
                ok = false;
                break;
            }
            at += n;
        }
        std::vector<unsigned char>().swap(m_bytes);
        m_written = ok && !stop &&
                    m_file->Finish(m_facts.dosDate, m_facts.dosTime, m_facts.dosAttributes, true, m_facts.unixMode,
                                   m_facts.exactTime);
    }
    bool Done() override {
        m_shared.inFlight.erase(m_target);
        if (m_written && m_file->Publish()) {
            m_shared.out.Append(Msg("  展開  ") + m_rel + "\r\n");
        } else {
            m_file->Discard();
            m_shared.out.Append(m_name + Msg(" : 書き込めません。") + "\r\n");
            m_shared.result = WorseResult(m_shared.result, kErrCannotWrite);
        }
        return true;
    }
    void Discard() override {
        m_shared.inFlight.erase(m_target);
        m_file->Discard();
    }

private:
    Shared &m_shared;
    std::unique_ptr<MemberFile> m_file;
    FolderHold m_folder;  // the file's folder stays open while the job lives
    MemberFacts m_facts;
    std::string m_target, m_name, m_rel;
    std::vector<unsigned char> m_bytes;
    std::vector<std::size_t> m_pieces;
    bool m_written = false;
};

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
    // Many small members: written on workers while the next ones decode here.  Before anything is
    // said here, the jobs before it end (Drain), so the output keeps its order.
    std::size_t files = 0;
    for (std::size_t i : picked) files += source.Facts(i).kind == MemberFacts::Kind::File;
    const unsigned workers = MemberPipeline::WorkersFor(files, kWriteWorkers);
    bool writeOnWorkers = workers > 0;
    std::chrono::steady_clock::duration decoding{};
    std::size_t decoded = 0;
    WriteJob::Shared shared{out, result, {}};
    MemberPipeline pipeline(workers, kWrittenInFlight);
    for (std::size_t i : picked) {
        const MemberFacts facts = source.Facts(i);
        if (facts.kind == MemberFacts::Kind::Other) continue;
        const std::string name(source.Name(i));
        auto confined = ConfineMemberPath(name);
        if (!confined || confined->changed) pipeline.Drain();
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
        if (place.result != MemberPlace::Result::Ready) pipeline.Drain();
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
                pipeline.Drain();  // what is still put in place in it would change its time
                if (facts.exactTime)
                    SetUnixTime(place.path, *facts.exactTime);
                else
                    SetDosTime(place.path, facts.dosDate, facts.dosTime);
            }
            continue;
        }
        if (facts.refused) {
            pipeline.Drain();
            std::string message;
            int er = source.Extract(
                i, [](const unsigned char *, std::size_t) { return false; }, message);
            out.Append(name + message + "\r\n");
            fail(er == kOk ? kErrNotSupport : er);
            continue;
        }
        // A new file is created at once; the overwrite rules speak only when something stands there.
        auto owned = std::make_unique<MemberFile>(umask);
        MemberFile &file = *owned;
        std::string target = place.path;
        const MemberFile::Opened opened = file.OpenNew(place.folder, place.name);
        bool ready = opened == MemberFile::Opened::New;
        if (opened == MemberFile::Opened::Exists) {
            // A file of an earlier member still being written is judged once it is whole.
            if (shared.inFlight.count(target)) pipeline.Drain();
            std::string note;
            uint16_t date = facts.dosDate, time = facts.dosTime;
            NormaliseDosDateTime(date, time);
            const int64_t memberTime = facts.exactTime ? *facts.exactTime : platform::DosDateTimeToUnix(date, time);
            auto action = policy.Decide(target, memberTime, note);
            if (!note.empty() || action != OverwritePolicy::Action::Write) pipeline.Drain();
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
            pipeline.Drain();
            out.Append(target + Msg(" : ファイルを作れません。\r\n"));
            fail(kErrFileOpen);
            continue;
        }
        std::string message;
        if (writeOnWorkers && source.Size(i) <= kLargestWritten) {
            const auto started = std::chrono::steady_clock::now();
            std::vector<unsigned char> bytes;
            std::vector<std::size_t> pieces;
            bytes.reserve(std::size_t(source.Size(i)));
            int er = source.Extract(
                i,
                [&](const unsigned char *p, std::size_t n) {
                    bytes.insert(bytes.end(), p, p + n);
                    pieces.push_back(n);
                    return progress.Advance(name, n);
                },
                message);
            decoding += std::chrono::steady_clock::now() - started;
            // A slow decoder (bzip2) leaves the workers nothing to hide: the rest is written here.
            if (++decoded == kJudgedAfter && decoding > kJudgedAfter * kSlowDecode) writeOnWorkers = false;
            if (er == kOk && !progress.Cancelled()) {
                const std::size_t weight = bytes.size() + 4096;
                pipeline.Add(std::make_unique<WriteJob>(shared, std::move(owned), place.hold, facts, target, name, rel,
                                                        std::move(bytes), std::move(pieces)),
                             weight);
                continue;
            }
            pipeline.Drain();
            if (progress.Cancelled()) {
                file.Discard();
                return Cancelled(out);
            }
            file.Discard();
            out.Append(name + message + "\r\n");
            fail(er);
            continue;
        }
        pipeline.Drain();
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
    pipeline.Drain();
    return source.Finish(result, out);
}

}  // namespace archivers
