// a, u, m, d, n: commands that write a new copy of the archive.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "LhaArchive.h"
#include "LhaProgress.h"
#include "LhaSession.h"
#include "common/MemberFile.h"
#include "common/MemberPath.h"
#include "common/Overwrite.h"
#include "common/Wildcard.h"
#include "lzh/LzhCodec.h"
#include "platform/Cp932.h"
#include "platform/DosPath.h"
#include "platform/Files.h"

namespace unlha {

using namespace archivers;

namespace {

// 8 MiB; a file of exactly that size is still packed in memory.
constexpr uint64_t kStreamAbove = 8u << 20;  // files larger than this are compressed as they are written

// Makes the key under which names are compared without regard to ASCII case. The maps in this file
// depend on both sides of a lookup going through it.
std::string Upper(std::string_view s) {
    std::string r(s);
    for (std::size_t i = 0; i < r.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(r[i]);
        // The second byte of a double-byte character can lie in the range of 'a' to 'z'. Without
        // the skip, 0x83 0x61 (ヂ) would become 0x83 0x41 (ア), and two different names would share
        // one key.
        if (platform::IsLeadByte(c) && i + 1 < r.size()) {
            ++i;
            continue;
        }
        if (c >= 'a' && c <= 'z') r[i] = static_cast<char>(c - 32);
    }
    return r;
}

// Reads an existing archive for rewriting. A missing file is an empty archive when allowed.
bool LoadForUpdate(Session &s, Archive &a, bool mayBeNew) {
    if (mayBeNew && !platform::FileExists(s.archive)) {
        a = Archive{};
        a.path = s.archive;
        return true;
    }
    int rc = ReadArchive(s.archive, a);
    if (rc != 0) {
        // The result is recorded here, so after false a caller just returns s.result.
        s.Fail(rc, a.error);
        return false;
    }
    if (a.errorCode) {
        // A damaged archive is not rewritten: what follows the damage would be lost.
        s.Fail(a.errorCode, a.error + platform::Sjis(" : 壊れた書庫は書き換えません"));
        return false;
    }
    return true;
}

// Writes stub, members and what follows the end mark into a new copy, then sets the archive time.
struct Rewrite {
    Session &s;
    Archive &a;
    std::FILE *source = nullptr;
    ArchiveWriter writer;
    // Stays 0 when no noted member is later than 1970; the archive time is then left alone.
    int64_t newest = 0;

    bool Begin() {
        if (!writer.Open(s.archive)) {
            s.Fail(kErrFileOpen, writer.m_error);
            return false;
        }
        // Keeps whatever lies before the first header, such as a self-extractor stub. source is
        // null for a new archive, which has nothing to keep.
        if (source && a.firstHeader > 0 && !writer.CopyRange(source, 0, a.firstHeader)) {
            s.Fail(kErrCannotWrite, writer.m_error);
            return false;
        }
        return true;
    }
    // Has to be called for kept members as well as new ones, or -t1 would miss the newest of them.
    void Note(const MemberHeader &h) { newest = std::max(newest, h.mtime); }
};

bool CopyTrailer(Session &s, Archive &a, std::FILE *source, ArchiveWriter &w) {
    // Callers write a fresh end mark first, so copying starts behind the old one: with end 500 and
    // fileSize 520 it takes 19 bytes from offset 501. True also means there was nothing to copy.
    if (!source || s.opt.pack || a.fileSize <= a.end + 1) return true;
    return w.CopyRange(source, a.end + 1, a.fileSize - a.end - 1);
}

struct Source {
    std::string path;        // DOS path of the file or folder
    std::string memberName;  // name inside the archive
    bool folder = false;
    platform::FindData info;  // attributes, size and times when it was found
};

}  // namespace

int AddToArchive(Session &s) {
    const char cmd = s.opt.command;
    // Collect the files.
    std::vector<Source> sources;
    std::map<std::string, std::size_t> byName;
    // Compared with each source path below, so that a wildcard covering the archive's own folder
    // does not pack the archive into itself.
    std::string archiveUpper = Upper(platform::GetFullPathName(s.archive));
    if (s.names.empty()) return s.Fail(kErrNotFilename, platform::Sjis("格納するファイルの指定がありません"));
    for (const NameSpec &n : s.names) {
        std::string base = n.base.empty() ? s.folder : platform::GetFullPathName(n.base);
        std::string named = platform::ToBackslashes(n.name);
        // A drive or a leading backslash makes the name complete by itself; putting the base
        // folder in front would spoil the path.
        bool absolute = named.size() >= 2 && (named[1] == ':' || named[0] == '\\');
        if (absolute) base.clear();
        bool recurse = s.opt.recurse >= 1;
        std::vector<std::string> found;
        bool plainFolder = !HasWildcard(named) && platform::IsDirectory(base + named);
        // Below -r2 a folder name stands for its own entry, without the contents.
        if (plainFolder && s.opt.recurse < 2) {
            found.push_back(named);  // the folder alone
        } else {
            std::vector<std::string> unmapped;
            found = CollectFiles(base, named, recurse, s.opt.storePaths, &unmapped);
            for (const std::string &u : unmapped) {
                s.Say(UnmappedNameText(u) + platform::Sjis(" : 名前を Shift-JIS で表せないため格納しませんでした"));
                s.warning = true;
            }
            // "dir\*.*" stands for the folder itself too.
            std::size_t sep = platform::LastSeparator(named);
            std::string last = sep == std::string::npos ? named : named.substr(sep + 1);
            if (s.opt.storePaths && sep != std::string::npos && sep > 0 && (last == "*.*" || last == "*") &&
                platform::IsDirectory(base + named.substr(0, sep)))
                found.insert(found.begin(), named.substr(0, sep + 1));
        }
        if (found.empty()) {
            s.Say(n.Full() + platform::Sjis(" : ファイルが見つかりません"));
            s.warning = true;
            continue;
        }
        for (std::string rel : found) {
            // A final separator marks a folder, as in the entry inserted above for "dir\*.*". It
            // is noted before the trimming, because stored names have none.
            const bool markedFolder = EndsWithSeparator(rel);
            while (EndsWithSeparator(rel)) rel.pop_back();
            std::string path = platform::GetFullPathName(base + rel);
            if (Upper(path) == archiveUpper) continue;
            platform::FindData info;
            if (!platform::GetFileInfo(path, info)) continue;
            const uint32_t attrs = info.attributes;
            const bool folder = markedFolder || (attrs & platform::FILE_ATTRIBUTE_DIRECTORY);
            if (!s.opt.allAttributes && (attrs & (platform::FILE_ATTRIBUTE_HIDDEN | platform::FILE_ATTRIBUTE_SYSTEM)))
                continue;
            // Without stored paths a folder entry would serve no member, so it is left out.
            if (folder && !s.opt.storePaths) continue;
            std::string stored = s.opt.storePaths ? rel : platform::FileNamePart(rel);
            auto confined = ConfineMemberPath(stored);
            if (!confined) continue;
            std::string key = Upper(confined->path);
            // The first file with a given stored name wins. Without -x1, "a\x.txt" and "b\X.TXT"
            // both map to X.TXT and the second is dropped. The code below relies on these keys
            // being unique.
            if (byName.count(key)) continue;
            byName[key] = sources.size();
            sources.push_back({path, confined->path, folder, std::move(info)});
        }
    }
    if (sources.empty()) return s.Fail(kErrNotFilename, platform::Sjis("格納するファイルがありません"));

    Archive a;
    if (!LoadForUpdate(s, a, true)) return s.result;
    platform::UniqueFile source;
    // Stays null when there are neither members nor a stub; Begin and CopyTrailer accept that.
    if (!a.members.empty() || a.firstHeader) {
        source.reset(platform::OpenFile(s.archive, "rb"));
        if (!source) return s.Fail(kErrArcFileOpen, platform::Sjis("書庫を開けません: ") + s.archive);
    }

    // Decide per source: add, replace (index of the old member) or skip.
    std::map<std::string, std::size_t> existing;
    // If the archive holds a name twice, the later member is the one found and replaced; the
    // earlier is copied unchanged.
    for (std::size_t i = 0; i < a.members.size(); ++i) existing[Upper(a.members[i].Name())] = i;
    // A large file is compressed while the archive is written (bounded buffers, no copy in memory).
    struct Planned {
        std::size_t source;
        MemberHeader header;
        std::vector<uint8_t> packed;
        bool streamed = false;
    };
    // Runs parallel to a.members: a null entry means the old member is kept. The Planned objects
    // live on the heap because plannedOrder, packs and order point to them while the owning
    // pointers are moved.
    std::vector<std::unique_ptr<Planned>> replaced(a.members.size());
    std::vector<std::unique_ptr<Planned>> added;
    // The headers only point into this pool, so it must live until the last of them is written.
    TextPool names;                  // of the planned headers
    std::vector<std::string> moved;  // files to delete after a move
    uint64_t total = 0;
    for (const Source &src : sources) total += src.folder ? 0 : src.info.size;
    CommandProgress progress(s, platform::Sjis("圧縮中"), total);
    // Headers first; the files are then read and compressed on every core, each into its own
    // buffer, and taken in order here, so the archive is the same whatever the number of cores.
    struct Pack {
        Planned *planned = nullptr;
        int code = kOk;  // why the file could not be packed, with error
        std::string error;
        bool done = false;
    };
    std::vector<Planned *> plannedOrder;
    std::vector<Pack> packs;
    for (std::size_t k = 0; k < sources.size(); ++k) {
        const Source &src = sources[k];
        const platform::FileTimes &times = src.info.times;
        auto it = existing.find(Upper(src.memberName));
        // One second of slack allows for DOS times, which count in steps of two. An archived time
        // of 100 counts as current for a file of 101, but not for one of 102. With -c1 the times
        // are not compared.
        if (it != existing.end() && cmd == 'u' && !s.opt.noTimeCheck &&
            a.members[it->second].mtime + 1 >= times.lastWrite) {
            continue;  // the archive's copy is as new
        }
        auto p = std::make_unique<Planned>();
        p->source = k;
        MemberHeader &h = p->header;
        h.SetTexts(names, src.memberName);  // a name that a header cannot hold fails when it is written
        h.mtime = times.lastWrite;
        h.level = s.opt.headerLevel;
        if (h.level == 2 && (h.mtime < 0 || h.mtime > int64_t{0xFFFFFFFF})) {
            // A level-2 header holds 32-bit seconds since 1970: a later time would wrap around.
            h.mtime = std::clamp<int64_t>(h.mtime, 0, int64_t{0xFFFFFFFF});
            s.Say(src.memberName + platform::Sjis(" : 時刻を書庫に記録できる範囲 (1970〜2106 年) に丸めました"));
            s.warning = true;
        }
        h.os = kOsMsDos;
        const uint32_t attrs = src.info.attributes;
        h.attribute =
            static_cast<uint8_t>(attrs & (platform::FILE_ATTRIBUTE_READONLY | platform::FILE_ATTRIBUTE_HIDDEN |
                                          platform::FILE_ATTRIBUTE_SYSTEM | platform::FILE_ATTRIBUTE_ARCHIVE));
        // A folder is a header without data: its method is "-lhd-", its sizes stay 0, and the
        // workers pass it over.
        if (src.folder) {
            h.attribute |= platform::FILE_ATTRIBUTE_DIRECTORY;
            h.methodId = "-lhd-";
            h.crc = 0;
        }
        // Taken before p gives up ownership; the object itself does not move. Since source names
        // are unique, no slot of replaced is filled twice, which would leave a dangling pointer
        // here.
        plannedOrder.push_back(p.get());
        if (it != existing.end())
            replaced[it->second] = std::move(p);
        else
            added.push_back(std::move(p));
    }
    // Sized once, before the threads start: they hold references to the elements, so the vector
    // must not grow afterwards.
    packs.resize(plannedOrder.size());
    std::size_t fileCount = 0;
    for (std::size_t i = 0; i < plannedOrder.size(); ++i) {
        packs[i].planned = plannedOrder[i];
        if (!sources[plannedOrder[i]->source].folder) ++fileCount;
    }
    // Guards the done flags. A worker fills in code, error and the header before it sets done
    // under this lock, so the main thread may read them once it has seen done.
    std::mutex lock;
    std::condition_variable finished;
    std::atomic<std::size_t> nextPack{0};
    std::atomic<bool> stop{false};
    const lzh::Method method = s.opt.method;
    // Runs on several threads at once, so it may touch its own job and Planned but not s or
    // progress; messages go into the job and the main thread reports them.
    auto packOne = [&](Pack &job) {
        Planned &p = *job.planned;
        const Source &src = sources[p.source];
        MemberHeader &h = p.header;
        // The sizes a header holds are 32 bits: a larger file is refused before it is read.
        const uint64_t size = platform::GetFileSize(src.path).value_or(0);
        if (size > 0xFFFFFFFFull) {
            job.code = kErrNotSupport;
            job.error = platform::Sjis("4GB 以上のファイルは格納できません: ") + src.path;
            return;
        }
        // Only marked here: writePlanned compresses it straight into the archive, since buffering
        // many such files could take a great deal of memory.
        if (size > kStreamAbove) {
            p.streamed = true;
            return;
        }
        platform::UniqueFile in(platform::OpenFile(src.path, "rb"));
        if (!in) {
            job.code = kErrCannotRead;
            job.error = platform::Sjis("読めません: ") + src.path;
            return;
        }
        // Read whole into a buffer of the size found, then whatever the file grew by.
        std::vector<uint8_t> data(static_cast<std::size_t>(size));
        // A file that has shrunk gives a short read, and data is cut to what really arrived.
        if (!data.empty()) data.resize(std::fread(data.data(), 1, data.size(), in.get()));
        uint8_t buf[1 << 16];
        std::size_t n;
        // Runs until fread returns 0, which means either end of file or an error; ferror tells
        // them apart afterwards.
        while ((n = std::fread(buf, 1, sizeof buf, in.get())) > 0) {
            if (data.size() + n > 0xFFFFFFFFull) {  // grew while being read
                job.code = kErrNotSupport;
                job.error = platform::Sjis("4GB 以上のファイルは格納できません: ") + src.path;
                return;
            }
            data.insert(data.end(), buf, buf + n);
        }
        if (std::ferror(in.get())) {
            job.code = kErrCannotRead;
            job.error = platform::Sjis("読めません: ") + src.path;
            return;
        }
        // Small files are one job each; a large one is also split among the cores.
        PackMember(method, data, h, p.packed, fileCount > 1 && data.size() < (std::size_t{4} << 20) ? 1 : 0);
        // A file with none of the kept attribute bits is stored with the archive bit; writePlanned
        // does the same for streamed files.
        if (h.attribute == 0) h.attribute = platform::FILE_ATTRIBUTE_ARCHIVE;
    };
    auto worker = [&] {
        // The atomic increment gives an index to one worker only. stop is looked at between files,
        // so a file already begun is finished.
        for (std::size_t i; !stop && (i = nextPack++) < packs.size();) {
            if (!sources[packs[i].planned->source].folder) packOne(packs[i]);
            std::lock_guard<std::mutex> g(lock);
            // Set for folders and failed files too, because the main thread waits for every entry
            // it reaches.
            packs[i].done = true;
            finished.notify_all();
        }
    };
    const std::size_t cores = static_cast<std::size_t>(lzh::UsableCores());
    std::vector<std::thread> pool;
    // One thread a file at most, since further ones would find no work.
    for (std::size_t t = 0; t < std::min(cores, fileCount); ++t) pool.emplace_back(worker);
    // With nothing but folders there are no threads; the worker then runs here to set the done
    // flags, without which the loop below would wait for ever.
    if (pool.empty()) worker();
    for (std::size_t i = 0; i < packs.size(); ++i) {
        const Planned &p = *packs[i].planned;
        // Adding 0 bytes counts nothing, but it can show the name and notices a cancel before the
        // wait.
        if (!progress.Advance(p.header.Name(), 0)) break;
        {
            std::unique_lock<std::mutex> g(lock);
            finished.wait(g, [&] { return packs[i].done; });
        }
        if (packs[i].code != kOk) {
            s.Fail(packs[i].code, packs[i].error);
            // Goes on to the next file, so every unreadable one is listed; the first still decides
            // the result.
            continue;
        }
        // Streamed files are counted while they are written, and counting them here would count
        // them twice.
        if (!sources[p.source].folder && !p.streamed && !progress.Advance(p.header.Name(), p.header.originalSize))
            break;
    }
    // The threads use locals of this function, so they are told to stop and joined before any of
    // the returns below.
    stop = true;
    for (std::thread &t : pool) t.join();
    // Nothing is written when a file could not be read or the user cancelled.
    if (progress.Cancelled()) return s.Fail(kErrUserCancel, platform::Sjis("中止しました"));
    if (s.result != kOk) return s.result;

    Rewrite rw{s, a, source.get(), {}, 0};
    if (!rw.Begin()) return s.result;
    // When every member is replaced, the names given decide the order.
    bool allReplaced =
        !a.members.empty() && std::all_of(replaced.begin(), replaced.end(), [](const auto &p) { return p != nullptr; });
    std::vector<Planned *> order;
    if (allReplaced) {
        for (auto &p : replaced) order.push_back(p.get());
        for (auto &p : added) order.push_back(p.get());
        // Source indices follow the order in which files were named: with members a and b, adding
        // "b a" stores b first. If some old member stays, this is skipped, replacements keep the
        // old places and new files go to the end.
        std::stable_sort(order.begin(), order.end(),
                         [](const Planned *x, const Planned *y) { return x->source < y->source; });
    }
    // Read only after a failure. It starts as the write error, so just the steps that fail for
    // another reason have to change it.
    int streamError = kErrCannotWrite;  // why a streamed file failed
    auto writePlanned = [&](Planned &p) {
        rw.Note(p.header);
        if (p.streamed) {
            const std::string &path = sources[p.source].path;
            platform::UniqueFile in(platform::OpenFile(path, "rb"));
            if (!in) {
                streamError = kErrCannotRead;
                // The failure is reported from the writer's m_error, so an unreadable source has
                // to leave its text there.
                rw.writer.m_error = platform::Sjis("読めません: ") + path;
                return false;
            }
            if (p.header.attribute == 0) p.header.attribute = platform::FILE_ATTRIBUTE_ARCHIVE;
            auto advance = [&](uint64_t n) { return progress.Advance(p.header.Name(), n); };
            if (!rw.writer.AddFile(p.header, in.get(), s.opt.method, advance, streamError)) {
                if (streamError != kErrCannotWrite) rw.writer.m_error += ": " + path;
                return false;
            }
        } else if (!rw.writer.Add(p.header, p.packed)) {
            return false;
        }
        // Entered only after the member was written. The list names the originals that m deletes,
        // and if empty tells that nothing was stored.
        moved.push_back(sources[p.source].path);
        if (s.opt.progressLines > 0)
            s.Say(platform::Sjis("格納: ").append(p.header.Name()) + " (" + p.header.methodId + ")");
        return true;
    };
    bool ok = true;
    if (allReplaced) {
        for (Planned *p : order) ok = ok && writePlanned(*p);
    } else {
        // Old members are walked in archive order, so a replacement takes the place of the member
        // it replaces.
        for (std::size_t i = 0; i < a.members.size() && ok; ++i) {
            if (replaced[i]) {
                ok = writePlanned(*replaced[i]);
            } else {
                rw.Note(a.members[i]);
                ok = rw.writer.Copy(source.get(), a.members[i]);
            }
        }
        for (auto &p : added) ok = ok && writePlanned(*p);
    }
    if (!ok) {
        rw.writer.Abort();
        return s.Fail(streamError, rw.writer.m_error);
    }
    // A single zero byte where the next header would begin ends the member list. It comes before
    // the trailer, which CopyTrailer takes from behind the old mark.
    uint8_t zero = 0;
    if (!rw.writer.WriteRaw(&zero, 1) || !CopyTrailer(s, a, source.get(), rw.writer)) {
        rw.writer.Abort();
        return s.Fail(kErrCannotWrite, rw.writer.m_error);
    }
    // Closed first, because Commit puts the new copy in place of the file this handle reads.
    source.reset();
    if (!rw.writer.Commit(false)) return s.Fail(kErrCannotWrite, rw.writer.m_error);
    if (s.opt.archiveTimeNewest && rw.newest > 0) {
        platform::FileTimes t;
        t.lastWrite = t.lastAccess = t.creation = rw.newest;
        platform::SetFileTimes(s.archive, t);
    }
    // Asked only after Commit succeeded, so a failed write never costs the originals. Where no
    // question can be asked, or questions are off, the answer is yes and the files are deleted.
    if (cmd == 'm' && !moved.empty() &&
        !Confirm(s, s.opt.askRemove, platform::Sjis("格納した元のファイルを削除しますか？"), true)) {
        s.Say(platform::Sjis("元のファイルは削除しませんでした"));
        return s.result;
    }
    if (cmd == 'm') {
        // Files first, then the folders they were in (deepest first) when they became empty.
        std::vector<std::string> folders;
        for (const std::string &p : moved) {
            if (platform::IsDirectory(p)) {
                folders.push_back(p);
            } else if (!platform::DeleteFile(p)) {
                s.Say(platform::Sjis("削除できません: ") + p);
                s.warning = true;
            }
        }
        // A folder's path is longer than that of its parent, so sorting by length removes "C:\a\b"
        // before "C:\a".
        std::sort(folders.begin(), folders.end(),
                  [](const std::string &x, const std::string &y) { return x.size() > y.size(); });
        // The result is ignored on purpose: a folder that still holds other files stays, without a
        // warning.
        for (const std::string &d : folders) platform::RemoveDirectory(d);
    }
    if (moved.empty()) s.Say(platform::Sjis("更新するファイルはありませんでした"));
    return s.result;
}

int DeleteFromArchive(Session &s) {
    if (s.names.empty()) return s.Fail(kErrNotFilename, platform::Sjis("削除するファイルの指定がありません"));
    Archive a;
    if (!LoadForUpdate(s, a, false)) return s.result;
    std::vector<bool> used;
    auto sel = SelectMembers(
        s, a.members.size(), [&](std::size_t i) { return a.members[i].Name(); }, &used);
    // A name that matched no member gives a warning, and the members chosen by the other names are
    // still deleted.
    for (std::size_t k = 0; k < used.size(); ++k)
        if (!used[k]) {
            s.Say(s.names[k].Full() + platform::Sjis(" : 書庫の中にありません"));
            s.warning = true;
        }
    if (sel.empty()) return s.Fail(kErrNotExist, platform::Sjis("削除するファイルがありません"));
    std::vector<bool> drop(a.members.size(), false);
    for (std::size_t i : sel) drop[i] = true;
    // With a stub in front the file is kept and rewritten as stub plus end mark, because it is
    // more than an empty archive.
    if (sel.size() == a.members.size() && a.firstHeader == 0) {
        // Nothing left: an archive without members is removed.
        if (!platform::DeleteFile(s.archive))
            return s.Fail(kErrCannotWrite, platform::Sjis("書庫を削除できません: ") + s.archive);
        s.Say(platform::Sjis("すべてのファイルを削除したので書庫を削除しました"));
        return s.result;
    }
    platform::UniqueFile source(platform::OpenFile(s.archive, "rb"));
    if (!source) return s.Fail(kErrArcFileOpen, platform::Sjis("書庫を開けません: ") + s.archive);
    Rewrite rw{s, a, source.get(), {}, 0};
    if (!rw.Begin()) return s.result;
    bool ok = true;
    for (std::size_t i = 0; i < a.members.size() && ok; ++i) {
        if (drop[i]) {
            if (s.opt.progressLines > 0) s.Say(platform::Sjis("削除: ").append(a.members[i].Name()));
            continue;
        }
        rw.Note(a.members[i]);
        ok = rw.writer.Copy(source.get(), a.members[i]);
    }
    uint8_t zero = 0;
    // The && chain stops at the first failure, so neither mark nor trailer follows a member that
    // was not copied whole.
    ok = ok && rw.writer.WriteRaw(&zero, 1) && CopyTrailer(s, a, source.get(), rw.writer);
    source.reset();
    // Commit is reached only when everything was written; Abort also follows a Commit that failed.
    if (!ok || !rw.writer.Commit(false)) {
        rw.writer.Abort();
        return s.Fail(kErrCannotWrite, rw.writer.m_error);
    }
    if (s.opt.archiveTimeNewest && rw.newest > 0) {
        platform::FileTimes t;
        t.lastWrite = t.lastAccess = t.creation = rw.newest;
        platform::SetFileTimes(s.archive, t);
    }
    return s.result;
}

int RenameInArchive(Session &s) {
    Archive a;
    if (!LoadForUpdate(s, a, false)) return s.result;
    std::vector<bool> used;
    auto sel = SelectMembers(
        s, a.members.size(), [&](std::size_t i) { return a.members[i].Name(); }, &used);
    if (sel.empty()) return s.Fail(kErrNotExist, platform::Sjis("名前を変えるファイルがありません"));
    // Kept up to date during the loop, so answers are checked against names already changed. With
    // members a and b, renaming a to c and then b to a works; asking for b to a first is refused.
    std::map<std::string, std::size_t> taken;
    for (std::size_t i = 0; i < a.members.size(); ++i) taken[Upper(a.members[i].Name())] = i;
    std::vector<std::string> newNames(a.members.size());
    bool changed = false;
    for (std::size_t i : sel) {
        std::optional<std::string> answer = AskNewName(s.owner, a.members[i].Name());
        if (!answer) {
            // No answer while dialogs are available means the user cancelled. The command ends
            // before anything is written, so names already entered are dropped too.
            if (QtDialogsAvailable()) {
                s.Fail(kErrUserCancel, platform::Sjis("中止しました"));
                return s.result;
            }
            continue;  // no one to ask: the name stays
        }
        auto confined = ConfineMemberPath(*answer);
        if (!confined) {
            s.Say(*answer + platform::Sjis(" : 使えない名前です"));
            s.warning = true;
            continue;
        }
        if (confined->changed) s.Say(ConfinementNote(*answer, *confined));
        std::string key = Upper(confined->path);
        auto t = taken.find(key);
        // A member may meet its own key, which allows a change of case alone, such as "readme.txt"
        // to "README.TXT".
        if (t != taken.end() && t->second != i) {
            s.Say(confined->path + platform::Sjis(" : 同じ名前のファイルが書庫にあります"));
            s.warning = true;
            continue;
        }
        if (confined->path == a.members[i].Name()) continue;
        // Erase first, then insert: when only the case changes both keys are equal, and the other
        // order would remove the new entry.
        taken.erase(Upper(a.members[i].Name()));
        taken[key] = i;
        // An entry left empty marks a member whose name stays; the writing loop copies it as it
        // is.
        newNames[i] = confined->path;
        changed = true;
    }
    if (!changed) return s.result;
    platform::UniqueFile source(platform::OpenFile(s.archive, "rb"));
    if (!source) return s.Fail(kErrArcFileOpen, platform::Sjis("書庫を開けません: ") + s.archive);
    Rewrite rw{s, a, source.get(), {}, 0};
    if (!rw.Begin()) return s.result;
    bool ok = true;
    for (std::size_t i = 0; i < a.members.size() && ok; ++i) {
        MemberHeader &h = a.members[i];
        rw.Note(h);
        if (newNames[i].empty()) {
            ok = rw.writer.Copy(source.get(), h);
            continue;
        }
        // A copy is changed because h is still needed for the old data offset, the link target and
        // the old name in the message.
        MemberHeader nh = h;
        if (nh.level < 0) nh.level = 0;
        if (nh.level == 0 && h.IsSymlink()) nh.level = 2;  // level 0 holds no mode: the link would be lost
        std::vector<uint8_t> header;
        bool fits = nh.SetTexts(a.texts, newNames[i], h.LinkTarget());  // the link stays
        // A name that does not fit the member's own level is tried again at level 2. When SetTexts
        // has refused the texts there is no second try, since they are too long for a header of
        // any level.
        if (fits && !BuildHeader(nh, header)) {
            nh.level = 2;
            fits = BuildHeader(nh, header);
        }
        if (!fits) {
            ok = false;
            break;
        }
        // Only the header is new; the compressed bytes are copied from their old place, so nothing
        // is unpacked.
        ok = rw.writer.WriteRaw(header.data(), header.size()) &&
             rw.writer.CopyRange(source.get(), h.DataOffset(), h.packedSize);
        if (ok) s.Say(std::string(h.Name()) + " -> " + newNames[i]);
    }
    uint8_t zero = 0;
    ok = ok && rw.writer.WriteRaw(&zero, 1) && CopyTrailer(s, a, source.get(), rw.writer);
    source.reset();
    if (!ok || !rw.writer.Commit(false)) {
        rw.writer.Abort();
        // A name that fits no header ends the loop without a writer error, so a general message
        // stands in for the empty text.
        return s.Fail(kErrCannotWrite,
                      rw.writer.m_error.empty() ? platform::Sjis("書き込めません") : rw.writer.m_error);
    }
    if (s.opt.archiveTimeNewest && rw.newest > 0) {
        platform::FileTimes t;
        t.lastWrite = t.lastAccess = t.creation = rw.newest;
        platform::SetFileTimes(s.archive, t);
    }
    return s.result;
}

}  // namespace unlha
