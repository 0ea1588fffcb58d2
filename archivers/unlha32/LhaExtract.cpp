// l, t, x, e: listing, testing and extracting.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <optional>
#include <unordered_set>

#include "LhaArchive.h"
#include "LhaProgress.h"
#include "LhaSession.h"
#include "common/MemberFile.h"
#include "common/MemberPath.h"
#include "common/MemberPipeline.h"
#include "common/MemberPlace.h"
#include "common/Overwrite.h"
#include "platform/Cp932.h"
#include "platform/DosPath.h"
#include "platform/Files.h"

namespace unlha {

using namespace archivers;

namespace {

MemberSelection Select(const Session &s, const Archive &a, std::vector<bool> &used) {
    return SelectMembers(
        s, a.members.size(), [&](std::size_t i) { return a.members[i].Name(); }, &used);
}

// Opens the archive and reports a failure; false when nothing can be done.
bool Load(Session &s, Archive &a) {
    int rc = ReadArchive(s.archive, a);
    if (rc != 0) {
        s.Fail(rc, a.error);
        return false;
    }
    if (a.errorCode) {
        s.Fail(a.errorCode, a.error);
    }
    return true;
}

class NullSink : public lzh::ByteSink {
public:
    bool Write(const uint8_t *, std::size_t) override { return true; }
};

class FileSink : public lzh::ByteSink {
public:
    explicit FileSink(MemberFile &f) : m_file(f) {}
    bool Write(const uint8_t *data, std::size_t size) override { return m_file.Write(data, size); }

private:
    MemberFile &m_file;
};

// Workers for many small members: each makes, decodes and writes whole members.  Where the
// members are small the calling thread is the slow side and more workers only wait on each other
// (measured: 30,000 members of 80 bytes extract fastest on 2, test fastest on this thread alone;
// 8,859 man pages of 4.5 KB extract fastest on 2 or 4, test on 2 or 4; libraries on 4).
constexpr unsigned kLzhWorkers = 4;

// What the extraction of a run of members shares with the jobs of its members.
struct ExtractRun {
    Session &s;
    CommandProgress &progress;
    OverwritePolicy &policy;
    uint32_t umask;
    uint64_t done = 0;                         // members written
    std::unordered_set<std::string> inFlight;  // targets of the jobs not ended
    std::size_t stoppedAt = SIZE_MAX;          // a cancel: the place (MemberPlace::order) it met
};

// Whether rel (below dest) or a folder on its way is the target of a member still in flight.
bool MeetsInFlight(const std::unordered_set<std::string> &inFlight, const std::string &dest, std::string_view rel) {
    for (std::size_t i = 0; i <= rel.size(); ++i)
        if (i == rel.size() || (rel[i] == '\\' && !platform::IsTrailPosition(rel, i)))
            if (inFlight.count(JoinDosPath(dest, rel.substr(0, i)))) return true;
    return false;
}

// The attributes and Unix mode an extracted member's file gets.
uint32_t FileAttributes(const MemberHeader &h, uint32_t &unixMode) {
    unixMode = h.os != kOsMsDos ? h.UnixMode().value_or(0) : 0;
    // A Unix mode without the owner's write bit is read-only, whatever the attribute byte says.
    uint32_t attributes = h.attribute;
    if (unixMode && !(unixMode & 0200)) attributes |= platform::FILE_ATTRIBUTE_READONLY;
    return attributes;
}

using DecodeInto = std::function<int(lzh::ByteSink &, std::string &)>;

// Writes member h to name in folder (path: its DOS path) on this thread, file opened as OpenNew
// found it: where something stands the overwrite rules decide.  decode puts the member's bytes in a
// sink.  False: the command stops.
bool WriteMember(ExtractRun &run, const MemberHeader &h, int folder, const std::string &name, const std::string &path,
                 MemberFile &file, MemberFile::Opened opened, const DecodeInto &decode) {
    Session &s = run.s;
    std::string target = path;
    bool ready = opened == MemberFile::Opened::New;
    if (opened == MemberFile::Opened::Exists) {
        std::string note;
        OverwritePolicy::Action act = run.policy.Decide(target, h.mtime, note);
        if (act == OverwritePolicy::Action::Cancel) {
            s.Fail(kErrUserCancel, platform::Sjis("中止しました"));
            return false;
        }
        if (act == OverwritePolicy::Action::Skip) {
            if (!note.empty()) {
                s.out.Append(note);
                s.warning = true;
            }
            return true;
        }
        // A new name given for the member stays in the same folder.  It may not be the place of a
        // later member still being written on a worker (that file would be lost under this one).
        auto renamed = platform::Cp932ToUtf8Strict(platform::FileNamePart(target));
        ready = target == path
                    ? file.OpenReplacement(folder, name)
                    : renamed && !renamed->empty() && !run.inFlight.count(target) && file.Open(folder, *renamed);
    }
    if (!ready) {
        s.Fail(kErrFileOpen, platform::Sjis("ファイルを作れません: ") + target);
        return true;
    }
    FileSink fileSink(file);
    ProgressSink sink(fileSink, run.progress, h.Name());
    std::string err;
    int rc = decode(sink, err);
    if (run.progress.Cancelled()) {
        file.Discard();
        s.Fail(kErrUserCancel, platform::Sjis("中止しました"));
        return false;
    }
    if (rc) {
        file.Discard();
        s.Fail(rc, std::string(h.Name()) + " : " + err);
        return true;
    }
    uint32_t unixMode;
    const uint32_t attributes = FileAttributes(h, unixMode);
    if (!file.Commit(0, 0, attributes, true, unixMode, h.mtime)) {  // the exact time, not the DOS one
        s.Fail(kErrCannotWrite, platform::Sjis("書き込めません: ") + target);
        return true;
    }
    ++run.done;
    if (s.opt.progressLines > 0) s.Say(platform::Sjis("解凍: ") + target);
    return true;
}

// One member made, decoded, written and closed on a worker; the run's output, progress and result
// are given when the job ends, in member order, as the one-thread loop gives them.  Where something
// stands at its place already, the job ends on the calling thread, where the overwrite rules speak.
class MemberJob : public MemberPipeline::Job {
public:
    MemberJob(ExtractRun &run, const MemberHeader &h, const MemberPlace &place, std::vector<uint8_t> packed)
        : m_run(run), m_h(h), m_target(place.path), m_name(place.name), m_file(run.umask), m_folder(place.hold),
          m_order(place.order), m_packed(std::move(packed)) {
        m_run.inFlight.insert(m_target);
    }
    void Run(const std::atomic<bool> &stop) override {
        if (stop) return;
        m_opened = m_file.OpenNew(m_folder->fd, m_name);
        if (m_opened != MemberFile::Opened::New) return;  // the packed bytes are kept for the calling thread
        struct Sink : lzh::ByteSink {
            MemberFile &file;
            const std::atomic<bool> &stop;
            Sink(MemberFile &f, const std::atomic<bool> &s) : file(f), stop(s) {}
            bool Write(const uint8_t *data, std::size_t size) override {
                return !stop.load(std::memory_order_relaxed) && file.Write(data, size);
            }
        } sink(m_file, stop);
        lzh::MemorySource src(m_packed.data(), m_packed.size());
        m_result = DecodeMember(m_h, src, sink);
        std::vector<uint8_t>().swap(m_packed);
        if (DecodeOutcome(m_h, m_result, nullptr) == 0 && !stop) {
            uint32_t unixMode;
            const uint32_t attributes = FileAttributes(m_h, unixMode);
            m_finished = m_file.Finish(0, 0, attributes, true, unixMode, m_h.mtime);  // the exact time
        }
    }
    bool Done() override {
        Session &s = m_run.s;
        m_run.inFlight.erase(m_target);
        if (m_opened != MemberFile::Opened::New) {
            if (WriteMember(m_run, m_h, m_folder->fd, m_name, m_target, m_file, m_opened,
                            [&](lzh::ByteSink &sink, std::string &err) {
                                lzh::MemorySource src(m_packed.data(), m_packed.size());
                                return DecodeOutcome(m_h, DecodeMember(m_h, src, sink), &err);
                            }))
                return true;
            m_run.stoppedAt = m_order;
            return false;
        }
        if (m_result.written > 0 && !m_run.progress.Advance(m_h.Name(), m_result.written)) {
            m_run.stoppedAt = m_order;
            m_file.Discard();
            s.Fail(kErrUserCancel, platform::Sjis("中止しました"));
            return false;
        }
        std::string err;
        if (int rc = DecodeOutcome(m_h, m_result, &err)) {
            m_file.Discard();
            s.Fail(rc, std::string(m_h.Name()) + " : " + err);
        } else if (!m_finished || !m_file.Publish()) {
            s.Fail(kErrCannotWrite, platform::Sjis("書き込めません: ") + m_target);
        } else {
            ++m_run.done;
            if (s.opt.progressLines > 0) s.Say(platform::Sjis("解凍: ") + m_target);
        }
        return true;
    }
    void Discard() override {
        m_run.inFlight.erase(m_target);
        m_file.Discard();
    }

private:
    ExtractRun &m_run;
    const MemberHeader &m_h;
    std::string m_target, m_name;
    MemberFile m_file;
    FolderHold m_folder;  // the file's folder stays open while the job lives
    std::size_t m_order;  // of the member's place
    std::vector<uint8_t> m_packed;
    MemberFile::Opened m_opened = MemberFile::Opened::Failed;
    lzh::DecodeResult m_result;
    bool m_finished = false;
};

// One member decoded on a worker without being written: t.
class TestJob : public MemberPipeline::Job {
public:
    TestJob(Session &s, CommandProgress &progress, const MemberHeader &h, std::vector<uint8_t> packed)
        : m_s(s), m_progress(progress), m_h(h), m_packed(std::move(packed)) {}
    void Run(const std::atomic<bool> &stop) override {
        struct Sink : lzh::ByteSink {
            const std::atomic<bool> &stop;
            explicit Sink(const std::atomic<bool> &s) : stop(s) {}
            bool Write(const uint8_t *, std::size_t) override { return !stop.load(std::memory_order_relaxed); }
        } sink(stop);
        lzh::MemorySource src(m_packed.data(), m_packed.size());
        m_result = DecodeMember(m_h, src, sink);
        std::vector<uint8_t>().swap(m_packed);
    }
    bool Done() override {
        if (m_result.written > 0 && !m_progress.Advance(m_h.Name(), m_result.written)) {
            m_s.Fail(kErrUserCancel, platform::Sjis("中止しました"));
            return false;
        }
        std::string err;
        if (int rc = DecodeOutcome(m_h, m_result, &err))
            m_s.Fail(rc, std::string(m_h.Name()) + " : " + err);
        else if (m_s.opt.progressLines > 0)
            m_s.Say(std::string(m_h.Name()) + " : OK");
        return true;
    }
    void Discard() override {}

private:
    Session &m_s;
    CommandProgress &m_progress;
    const MemberHeader &m_h;
    std::vector<uint8_t> m_packed;
    lzh::DecodeResult m_result;
};

// The packed bytes of a member worth a worker; none when it is not (or they cannot be read here:
// the one-thread path tells why).
std::optional<std::vector<uint8_t>> PackedForWorker(ArchiveReader &reader, const MemberHeader &h) {
    if (!MemberPipeline::Suits(h.packedSize, h.originalSize) || h.method() == lzh::Method::Unknown) return {};
    std::vector<uint8_t> packed(h.packedSize);
    if (!packed.empty() && !reader.ReadAt(h.DataOffset(), packed.data(), packed.size())) return {};
    return packed;
}

void ReportUnmatched(Session &s, const std::vector<bool> &used) {
    for (std::size_t k = 0; k < used.size(); ++k)
        if (!used[k]) {
            s.Say(s.names[k].Full() + platform::Sjis(" : 書庫の中にありません"));
            s.warning = true;
        }
}

std::string Ratio(uint64_t packed, uint64_t original) {
    char buf[16];
    if (original == 0) return "  0.0%";
    std::snprintf(buf, sizeof buf, "%5.1f%%", static_cast<double>(packed) * 100.0 / static_cast<double>(original));
    return buf;
}

// "." (also ".\." and the like): a name that stands for the folder it is extracted into.
bool NamesCurrentFolder(const std::string &name) {
    bool dot = false;
    for (char c : name) {
        if (c == '.')
            dot = true;
        else if (c != '\\' && c != '/')
            return false;
    }
    return dot && name.find("..") == std::string::npos;
}

}  // namespace

int ListArchive(Session &s) {
    Archive a;
    if (!Load(s, a)) return s.result;
    std::vector<bool> used;
    auto sel = Select(s, a, used);
    s.Say(platform::Sjis("  元サイズ  圧縮後   率     日付     時刻   属性 方式  CRC   名前"));
    s.Say("---------- -------- ------ -------- -------- ---- ----- ---- ----------------");
    uint64_t total = 0, packed = 0;
    for (std::size_t i : sel) {
        const MemberHeader &h = a.members[i];
        char line[160];
        std::time_t t = static_cast<std::time_t>(h.mtime);
        std::tm tm{};
        localtime_r(&t, &tm);
        std::snprintf(line, sizeof line, "%10llu %8llu %s %02d-%02d-%02d %02d:%02d:%02d %s %s %04X ",
                      static_cast<unsigned long long>(h.originalSize), static_cast<unsigned long long>(h.packedSize),
                      Ratio(h.packedSize, h.originalSize).c_str(), tm.tm_year % 100, tm.tm_mon + 1, tm.tm_mday,
                      tm.tm_hour, tm.tm_min, tm.tm_sec, AttributeText(h.attribute).c_str(), h.methodId.c_str(), h.crc);
        std::string name = DisplayName(h.Name());
        if (h.IsDirectory()) name += '\\';
        if (h.IsSymlink()) name += " -> " + DisplayName(h.LinkTarget());
        s.Say(line + name);
        total += h.originalSize;
        packed += h.packedSize;
    }
    s.Say("---------- -------- ------ -------- -------- ---- ----- ---- ----------------");
    char line[120];
    std::snprintf(line, sizeof line, "%10llu %8llu %s  ", static_cast<unsigned long long>(total),
                  static_cast<unsigned long long>(packed), Ratio(packed, total).c_str());
    s.Say(line + std::to_string(sel.size()) + platform::Sjis(" ファイル"));
    ReportUnmatched(s, used);
    return s.result;
}

int TestArchive(Session &s) {
    Archive a;
    if (!Load(s, a)) return s.result;
    std::vector<bool> used;
    auto sel = Select(s, a, used);
    platform::UniqueFile f(platform::OpenFile(s.archive, "rb"));
    if (!f) return s.Fail(kErrArcFileOpen, platform::Sjis("書庫を開けません: ") + s.archive);
    ArchiveReader reader;
    reader.Reset(f.get());
    uint64_t total = 0;
    std::size_t files = 0;
    for (std::size_t i : sel) {
        total += a.members[i].originalSize;
        files += !a.members[i].IsDirectory() && !a.members[i].IsSymlink();
    }
    CommandProgress progress(s, platform::Sjis("検査中"), total);
    // Many small members are decoded on workers, their results told in member order.
    const unsigned workers = MemberPipeline::TestWorkers(files, total, kLzhWorkers);
    MemberPipeline pipeline(workers);
    for (std::size_t i : sel) {
        const MemberHeader &h = a.members[i];
        if (h.IsDirectory() || h.IsSymlink()) continue;
        if (workers)
            if (auto packed = PackedForWorker(reader, h)) {
                const std::size_t weight = packed->size() + 4096;
                if (!pipeline.Add(std::make_unique<TestJob>(s, progress, h, std::move(*packed)), weight)) break;
                continue;
            }
        if (!pipeline.Drain()) break;
        NullSink null;
        ProgressSink sink(null, progress, h.Name());
        std::string err;
        int rc = ExtractMemberData(reader, h, sink, err);
        if (progress.Cancelled()) {
            s.Fail(kErrUserCancel, platform::Sjis("中止しました"));
            break;
        }
        if (rc) {
            s.Fail(rc, std::string(h.Name()) + " : " + err);
        } else if (s.opt.progressLines > 0) {
            s.Say(std::string(h.Name()) + " : OK");
        }
    }
    pipeline.Drain();
    ReportUnmatched(s, used);
    if (s.result == kOk)
        s.Say(platform::Sjis("書庫は正常です (") + std::to_string(sel.size()) + platform::Sjis(" ファイル)"));
    return s.result;
}

int ExtractArchive(Session &s) {
    Archive a;
    if (!Load(s, a)) return s.result;
    std::vector<bool> used;
    auto sel = Select(s, a, used);
    platform::UniqueFile f(platform::OpenFile(s.archive, "rb"));
    if (!f) return s.Fail(kErrArcFileOpen, platform::Sjis("書庫を開けません: ") + s.archive);
    ArchiveReader reader;
    reader.Reset(f.get());
    const bool withPaths = s.opt.command == 'x';
    std::string dest = s.folder;

    OverwriteRules rules;
    rules.mode = (s.opt.yesToAll || !s.opt.askOverwrite) ? OverwriteMode::Always : OverwriteMode::Ask;
    if (s.opt.neverOverwrite) rules.mode = OverwriteMode::Never;
    rules.onlyNewer = !s.opt.noTimeCheck;
    rules.keepReadOnly = s.opt.keepReadOnly;
    rules.offerNewName = s.opt.askNewName && !s.opt.yesToAll;
    if (rules.mode == OverwriteMode::Ask && s.opt.quiet) rules.mode = OverwriteMode::Never;
    OverwritePolicy policy(s.owner, rules);

    if (!platform::IsDirectory(dest) &&
        !Confirm(s, s.opt.askMkDir, dest + platform::Sjis(" はありません。\n作成しますか？"), true))
        return s.Fail(kErrUserCancel, platform::Sjis("中止しました"));
    if (!CreateFolders(dest, "")) return s.Fail(kErrMakeDirectory, platform::Sjis("フォルダを作れません: ") + dest);
    uint64_t needed = 0;
    for (std::size_t i : sel) needed += a.members[i].originalSize;
    if (auto free = platform::GetDiskFreeBytes64(dest.substr(0, 3)); free && *free < needed) {
        std::string q = platform::Sjis("解凍先の空き容量が足りません (必要 ") + std::to_string(needed) +
                        platform::Sjis(" バイト, 空き ") + std::to_string(*free) + platform::Sjis(" バイト)。");
        if (!Confirm(s, s.opt.askDiskSpace, q + platform::Sjis("\n続けますか？"), false))
            return s.Fail(kErrDiskSpace, q);
    }

    struct FolderTime {
        std::string path;
        int64_t mtime;
    };
    std::vector<FolderTime> folderTimes;
    CommandProgress progress(s, platform::Sjis("解凍中"), needed);
    const uint32_t umask = CurrentUmask();  // read once for all the members
    ExtractRun run{s, progress, policy, umask, 0, {}};
    MemberPlaces places(dest);
    // Many small members: decoded and written on workers, everything else stays on this thread.
    // Before anything is said here, the jobs before it end (Drain), so the output keeps its order.
    std::size_t files = 0;
    for (std::size_t i : sel) files += !a.members[i].IsDirectory() && !a.members[i].IsSymlink();
    const unsigned workers = MemberPipeline::ExtractWorkers(files, needed, kLzhWorkers);
    MemberPipeline pipeline(workers);
    for (std::size_t i : sel) {
        const MemberHeader &h = a.members[i];
        if (!withPaths && h.IsDirectory()) continue;
        // Control characters never reach a file name on disk (nor the output text).
        const std::string stored = withPaths ? std::string(h.Name()) : platform::FileNamePart(h.Name());
        const std::string shown = DisplayName(h.Name());
        std::string name = DisplayName(stored);
        if (name != stored) {
            if (!pipeline.Drain()) break;
            s.Say(shown + platform::Sjis(" : 名前の制御文字を '_' に置き換えました。"));
            s.warning = true;
        }
        if (h.IsDirectory() && NamesCurrentFolder(name)) {
            // An archive made of "." holds a "." entry: the destination folder itself.
            if (!s.opt.skipFolderMembers) folderTimes.push_back({dest, h.mtime});
            continue;
        }
        auto confined = ConfineMemberPath(name);
        if (!confined) {
            if (!pipeline.Drain()) break;
            s.Say(RejectedNameNote(shown));
            s.warning = true;
            continue;
        }
        if (confined->changed) {
            if (!pipeline.Drain()) break;
            s.Say(ConfinementNote(shown, *confined));
            s.warning = true;
        }
        const std::string &rel = confined->path;
        // A member's file is made on a worker: a later member finds it as the one thread would.
        if (!run.inFlight.empty() && MeetsInFlight(run.inFlight, dest, rel) && !pipeline.Drain()) break;
        MemberPlace place = places.Prepare(rel, h.IsDirectory());
        if (place.result != MemberPlace::Result::Ready && !pipeline.Drain()) break;
        if (place.result == MemberPlace::Result::ThroughLink) {
            s.out.Append(ThroughLinkNote(shown, place.path));
            s.warning = true;
            continue;
        }
        if (place.result == MemberPlace::Result::NoFolder) {
            s.Fail(kErrMakeDirectory, platform::Sjis("フォルダを作れません: ") + place.path);
            continue;
        }
        std::string target = place.path;
        if (h.IsDirectory()) {
            if (!s.opt.skipFolderMembers) folderTimes.push_back({target, h.mtime});
            continue;
        }
        if (h.IsSymlink()) {
            if (!pipeline.Drain()) break;
            // Only links that stay below the destination by their text are made.
            const std::string link(h.LinkTarget());
            auto confinedLink = ConfineMemberPath(link);
            bool safe = confinedLink && !confinedLink->changed && link.find("..") == std::string::npos;
            auto nativeTarget = platform::ToNativePath(target);
            if (!safe || !nativeTarget) {
                s.Say(std::string(h.Name()) + " -> " + link +
                      platform::Sjis(" : 書き出し先の外を指すリンクは作りませんでした"));
                s.warning = true;
                continue;
            }
            std::string nativeLink = platform::Cp932ToUtf8(platform::ToBackslashes(link));
            for (char &c : nativeLink)
                if (c == '\\') c = '/';
            struct stat st;
            if (::lstat(nativeTarget->c_str(), &st) == 0) {
                // A link standing there is replaced; anything else is kept.
                if (!S_ISLNK(st.st_mode) || ::unlink(nativeTarget->c_str()) != 0) {
                    s.Say(target + platform::Sjis(" : 既に存在するため飛ばしました。"));
                    s.warning = true;
                    continue;
                }
            }
            if (::symlink(nativeLink.c_str(), nativeTarget->c_str()) != 0)
                s.Fail(kErrFileOpen, platform::Sjis("リンクを作れません: ") + target);
            continue;
        }
        if (workers)
            if (auto packed = PackedForWorker(reader, h)) {
                const std::size_t weight = packed->size() + 4096;
                if (!pipeline.Add(std::make_unique<MemberJob>(run, h, place, std::move(*packed)), weight)) break;
                continue;
            }
        if (!pipeline.Drain()) break;
        MemberFile file(umask);
        const MemberFile::Opened opened = file.OpenNew(place.folder, place.name);
        if (!WriteMember(
                run, h, place.folder, place.name, place.path, file, opened,
                [&](lzh::ByteSink &sink, std::string &err) { return ExtractMemberData(reader, h, sink, err); })) {
            run.stoppedAt = place.order;
            break;
        }
    }
    pipeline.Drain();
    // Folders made for the members from the cancel on go again where nothing was put in them.
    if (run.stoppedAt != SIZE_MAX) places.RemoveEmptyMadeSince(run.stoppedAt);
    // Folder times last: writing files into a folder changes its time.
    for (auto it = folderTimes.rbegin(); it != folderTimes.rend(); ++it) SetUnixTime(it->path, it->mtime);
    ReportUnmatched(s, used);
    if (s.result == kOk && s.opt.progressLines > 0)
        s.Say(std::to_string(run.done) + platform::Sjis(" ファイルを解凍しました"));
    return s.result;
}

}  // namespace unlha
