#include "MemberLoops.h"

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

// The texts said for every member, converted once.
struct Texts {
    const std::string cancelled = Msg("中止しました。\r\n"), extracted = Msg("  展開  "), tested = Msg("  テスト  "),
                      cannotWrite = Msg(" : 書き込めません。"), cannotMake = Msg(" : ファイルを作れません。\r\n"),
                      noFolder = Msg(" : フォルダを作れません。\r\n");
};
const Texts &Say() {
    static const Texts texts;
    return texts;
}

int Rank(int result) {
    if (result == kOk) return 0;
    if (result == TANSU_ARC_OK_WARNING) return 1;
    return result == kErrNotExist ? 2 : 3;
}

int Cancelled(OutputBuffer &out) {
    out.Append(Say().cancelled);
    return kErrUserCancel;
}

// Members decoded on workers: the calling thread reads their packed bytes and says, in member order,
// what they gave (three workers were as fast as four).
constexpr unsigned kWorkers = 3;
// A larger member streams on the calling thread, its progress shown as it goes; packed bytes of up to
// kReadHere are read by the calling thread, larger ones by the worker.
constexpr uint64_t kLargestOnWorker = 8 << 20;
constexpr uint64_t kReadHere = 256 << 10;
constexpr std::size_t kJobWeight = 4096;    // of a job beyond its packed bytes
constexpr std::size_t kInFlight = 1 << 20;  // weight of the jobs queued or running

std::pair<std::size_t, uint64_t> FilesAndBytes(const MemberSource &source, const std::vector<std::size_t> &picked) {
    std::size_t files = 0;
    uint64_t bytes = 0;
    for (std::size_t i : picked)
        if (source.Facts(i).kind == MemberFacts::Kind::File) {
            ++files;
            bytes += source.Size(i);
        }
    return {files, bytes};
}

// A member's packed bytes for a worker: read here when they are few, else by the worker.
struct Packed {
    PackedPlace place;
    std::vector<unsigned char> bytes;
    bool read = false;
    const unsigned char *Bytes() const { return read ? bytes.data() : nullptr; }
    std::size_t Weight() const { return kJobWeight + bytes.size(); }
};

// Whether member goes to a worker, with its packed bytes or their place in packed.
bool ForWorker(const MemberSource &source, std::size_t member, Packed &packed) {
    if (source.Size(member) > kLargestOnWorker || !source.Locate(member, packed.place)) return false;
    if (packed.place.size > kReadHere) return true;
    packed.bytes.resize(std::size_t(packed.place.size));
    packed.read = true;
    return packed.bytes.empty() || source.ReadPacked(packed.place, packed.bytes.data());
}

// What the jobs of one command share (used on the calling thread).
struct Shared {
    const MemberSource &source;
    Progress &progress;
    OutputBuffer &out;
    int &result;
    int errors = 0;                            // members that failed a test
    std::unordered_set<std::string> inFlight;  // targets of the extract jobs not ended
    std::size_t stoppedAt = SIZE_MAX;          // a cancel: the place (MemberPlace::order) it met
};

// One member decoded on a worker without being written (a test).
class TestJob : public MemberPipeline::Job {
public:
    TestJob(Shared &shared, std::size_t member, std::string_view name, Packed packed)
        : m_shared(shared), m_member(member), m_name(name), m_packed(std::move(packed)) {}
    void Run(const std::atomic<bool> &stop) override {
        m_result = m_shared.source.Decode(
            m_member, m_packed.place, m_packed.Bytes(),
            [&](const unsigned char *, std::size_t n) {
                m_produced += n;
                return !stop.load(std::memory_order_relaxed);
            },
            m_message);
        std::vector<unsigned char>().swap(m_packed.bytes);
    }
    bool Done() override {
        if (m_produced && !m_shared.progress.Advance(m_name, m_produced)) return false;
        if (m_result == kOk) {
            m_shared.out.Append(Say().tested + std::string(m_name) + "  OK\r\n");
        } else {
            m_shared.out.Append(std::string(m_name) + m_message + "\r\n");
            ++m_shared.errors;
            m_shared.result = WorseResult(m_shared.result, m_result);
        }
        return true;
    }
    void Discard() override {}

private:
    Shared &m_shared;
    std::size_t m_member;
    std::string_view m_name;  // lies in the archive, open for the whole command
    Packed m_packed;
    uint64_t m_produced = 0;
    int m_result = kOk;
    std::string m_message;
};

// One member decoded, written, closed and given its time on a worker; its line and result are
// given when it ends, in member order.
class ExtractJob : public MemberPipeline::Job {
public:
    ExtractJob(Shared &shared, std::size_t member, std::unique_ptr<MemberFile> file, const MemberPlace &place,
               const MemberFacts &facts, std::string target, std::string_view name, std::string rel, Packed packed)
        : m_shared(shared), m_member(member), m_file(std::move(file)), m_folder(place.hold), m_order(place.order),
          m_facts(facts), m_target(std::move(target)), m_name(name), m_rel(std::move(rel)),
          m_packed(std::move(packed)) {
        m_shared.inFlight.insert(m_target);
        // A DOS stamp becomes local time here rather than on a worker (mktime reads the time zone).
        if (!m_facts.exactTime) {
            uint16_t date = m_facts.dosDate, time = m_facts.dosTime;
            NormaliseDosDateTime(date, time);
            m_facts.exactTime = platform::DosDateTimeToUnix(date, time);
        }
    }
    void Run(const std::atomic<bool> &stop) override {
        if (stop) return;
        m_result = m_shared.source.Decode(
            m_member, m_packed.place, m_packed.Bytes(),
            [&](const unsigned char *p, std::size_t n) {
                m_produced += n;
                return !stop.load(std::memory_order_relaxed) && m_file->Write(p, n);
            },
            m_message);
        std::vector<unsigned char>().swap(m_packed.bytes);
        m_written = m_result == kOk && !stop &&
                    m_file->Finish(m_facts.dosDate, m_facts.dosTime, m_facts.dosAttributes, true, m_facts.unixMode,
                                   m_facts.exactTime);
    }
    bool Done() override {
        m_shared.inFlight.erase(m_target);
        if (m_produced && !m_shared.progress.Advance(m_name, m_produced)) {
            m_shared.stoppedAt = m_order;
            m_file->Discard();
            return false;
        }
        if (m_result != kOk) {
            m_file->Discard();
            m_shared.out.Append(std::string(m_name) + m_message + "\r\n");
            m_shared.result = WorseResult(m_shared.result, m_result);
        } else if (m_written && m_file->Publish()) {
            m_shared.out.Append(Say().extracted + m_rel + "\r\n");
        } else {
            m_file->Discard();
            m_shared.out.Append(std::string(m_name) + Say().cannotWrite + "\r\n");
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
    std::size_t m_member;
    std::unique_ptr<MemberFile> m_file;
    FolderHold m_folder;  // the file's folder stays open while the job lives
    std::size_t m_order;  // of the member's place
    MemberFacts m_facts;
    std::string m_target;
    std::string_view m_name;  // lies in the archive, open for the whole command
    std::string m_rel;
    Packed m_packed;
    uint64_t m_produced = 0;
    int m_result = kOk;
    std::string m_message;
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
    Progress progress(owner, Msg("テスト中"), TotalSize(source, picked));
    Shared shared{source, progress, out, result, 0, {}};
    // Members decoded on workers have their lines given in member order; before this thread says
    // anything, the jobs before it end (Drain).
    const auto [files, bytes] = FilesAndBytes(source, picked);
    const unsigned workers = MemberPipeline::TestWorkers(files, bytes, kWorkers);
    MemberPipeline pipeline(workers, kInFlight);
    std::string line;  // kept from member to member
    for (std::size_t i : picked) {
        if (source.Facts(i).kind != MemberFacts::Kind::File) continue;
        const std::string_view name = source.Name(i);
        if (workers) {
            Packed packed;
            if (ForWorker(source, i, packed)) {
                const std::size_t weight = packed.Weight();
                if (!pipeline.Add(std::make_unique<TestJob>(shared, i, name, std::move(packed)), weight))
                    return Cancelled(out);
                continue;
            }
            if (!pipeline.Drain()) return Cancelled(out);
        }
        std::string message;
        int er = source.Extract(
            i, [&](const unsigned char *, std::size_t n) { return progress.Advance(name, n); }, message);
        if (progress.Cancelled()) return Cancelled(out);
        if (er == kOk) {
            line.assign(Say().tested).append(name).append("  OK\r\n");
            out.Append(line);
        } else {
            out.Append(std::string(name) + message + "\r\n");
            ++shared.errors;
            result = WorseResult(result, er);
        }
    }
    if (!pipeline.Drain()) return Cancelled(out);
    result = source.Finish(result, out);
    if (result == kOk)
        out.Append(Msg("エラーはありません。\r\n"));
    else
        out.Append(std::to_string(shared.errors) + Msg(" 個のメンバにエラーがありました。\r\n"));
    return result;
}

int ExtractMembers(TansuWindow owner, const MemberSource &source, const std::vector<std::size_t> &picked,
                   const std::string &dest, const ExtractSettings &settings, int result, OutputBuffer &out) {
    OverwritePolicy policy(owner, settings.rules);
    Progress progress(owner, Msg("展開中"), TotalSize(source, picked));
    const uint32_t umask = CurrentUmask();
    MemberPlaces places(dest);
    auto fail = [&](int er) { result = WorseResult(result, er); };
    Shared shared{source, progress, out, result, 0, {}};
    // Members decoded and written on workers while the next ones are read here.  Before anything is
    // said here, the jobs before it end (drain), so the output keeps its order.
    const auto [files, bytes] = FilesAndBytes(source, picked);
    const unsigned workers = MemberPipeline::ExtractWorkers(files, bytes, kWorkers);
    MemberPipeline pipeline(workers, kInFlight);
    bool stopped = false;  // a job ended the command (a cancel)
    // Folders made for the members from the cancel on go again where nothing was put in them (the
    // jobs after it are discarded by then).
    auto cancel = [&] {
        if (shared.stoppedAt != SIZE_MAX) places.RemoveEmptyMadeSince(shared.stoppedAt);
        return Cancelled(out);
    };
    auto drain = [&] {
        stopped = stopped || !pipeline.Drain();
        return !stopped;
    };
    for (std::size_t i : picked) {
        const MemberFacts facts = source.Facts(i);
        if (facts.kind == MemberFacts::Kind::Other) continue;
        const std::string_view name = source.Name(i);
        auto confined = ConfineMemberPath(name);
        if ((!confined || confined->changed) && !drain()) return cancel();
        if (!confined) {
            out.Append(RejectedNameNote(name));
            fail(TANSU_ARC_OK_WARNING);
            continue;
        }
        if (confined->changed) {
            out.Append(ConfinementNote(name, *confined));
            fail(TANSU_ARC_OK_WARNING);
        }
        std::string rel = std::move(confined->path);
        const bool folderMember = facts.kind == MemberFacts::Kind::Folder;
        if (folderMember && !settings.withPaths) continue;
        if (!settings.withPaths) rel = platform::FileNamePart(rel);
        MemberPlace place = places.Prepare(rel, folderMember);
        if (place.result != MemberPlace::Result::Ready && !drain()) return cancel();
        if (place.result == MemberPlace::Result::ThroughLink) {
            out.Append(ThroughLinkNote(name, place.path));
            fail(TANSU_ARC_OK_WARNING);
            continue;
        }
        if (place.result == MemberPlace::Result::NoFolder) {
            out.Append(place.path + Say().noFolder);
            fail(kErrMakeDirectory);
            continue;
        }
        if (folderMember) {
            if (settings.stampFolders) {
                if (!drain()) return cancel();  // what is still put in place in it would change its time
                if (facts.exactTime)
                    SetUnixTime(place.path, *facts.exactTime);
                else
                    SetDosTime(place.path, facts.dosDate, facts.dosTime);
            }
            continue;
        }
        if (facts.refused) {
            if (!drain()) return cancel();
            std::string message;
            int er = source.Extract(
                i, [](const unsigned char *, std::size_t) { return false; }, message);
            out.Append(std::string(name) + message + "\r\n");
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
            if (shared.inFlight.count(target) && !drain()) return cancel();
            std::string note;
            uint16_t date = facts.dosDate, time = facts.dosTime;
            NormaliseDosDateTime(date, time);
            const int64_t memberTime = facts.exactTime ? *facts.exactTime : platform::DosDateTimeToUnix(date, time);
            auto action = policy.Decide(target, memberTime, note);
            if ((!note.empty() || action != OverwritePolicy::Action::Write) && !drain()) return cancel();
            if (!note.empty()) {
                out.Append(note);
                fail(TANSU_ARC_OK_WARNING);
            }
            if (action == OverwritePolicy::Action::Cancel) {
                shared.stoppedAt = place.order;
                return cancel();
            }
            if (action == OverwritePolicy::Action::Skip) continue;
            // A new name given for the member stays in the same folder.
            auto renamed = platform::Cp932ToUtf8Strict(platform::FileNamePart(target));
            ready = target == place.path ? file.OpenReplacement(place.folder, place.name)
                                         : renamed && !renamed->empty() && file.Open(place.folder, *renamed);
        }
        if (!ready) {
            if (!drain()) return cancel();
            out.Append(target + Say().cannotMake);
            fail(kErrFileOpen);
            continue;
        }
        if (workers) {
            Packed packed;
            if (ForWorker(source, i, packed)) {
                const std::size_t weight = packed.Weight();
                if (!pipeline.Add(std::make_unique<ExtractJob>(shared, i, std::move(owned), place, facts,
                                                               std::move(target), name, std::move(rel),
                                                               std::move(packed)),
                                  weight))
                    return cancel();
                continue;
            }
            if (!drain()) return cancel();
        }
        std::string message;
        int er = source.Extract(
            i, [&](const unsigned char *p, std::size_t n) { return file.Write(p, n) && progress.Advance(name, n); },
            message);
        if (progress.Cancelled()) {
            file.Discard();
            shared.stoppedAt = place.order;
            return cancel();
        }
        if (er == kOk &&
            !file.Commit(facts.dosDate, facts.dosTime, facts.dosAttributes, true, facts.unixMode, facts.exactTime)) {
            er = kErrCannotWrite;
            message = Say().cannotWrite;
        }
        if (er != kOk) {
            file.Discard();
            out.Append(std::string(name) + message + "\r\n");
            fail(er);
            continue;
        }
        out.Append(Say().extracted + rel + "\r\n");
    }
    if (!drain()) return cancel();
    return source.Finish(result, out);
}

}  // namespace archivers
