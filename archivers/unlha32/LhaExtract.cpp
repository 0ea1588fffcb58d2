// l, t, x, e: listing, testing and extracting.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

#include "LhaArchive.h"
#include "LhaProgress.h"
#include "LhaSession.h"
#include "common/MemberFile.h"
#include "common/MemberPath.h"
#include "common/MemberPlace.h"
#include "common/Overwrite.h"
#include "platform/Cp932.h"
#include "platform/DosPath.h"
#include "platform/Files.h"

namespace unlha {

using namespace archivers;

namespace {

std::vector<std::size_t> Select(const Session &s, const Archive &a, std::vector<bool> &used) {
    return SelectMembers(
        s, a.members.size(), [&](std::size_t i) -> const std::string & { return a.members[i].name; }, &used);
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
        std::string name = DisplayName(h.name);
        if (h.IsDirectory()) name += '\\';
        if (h.IsSymlink()) name += " -> " + DisplayName(h.linkTarget);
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
    int bad = 0;
    uint64_t total = 0;
    for (std::size_t i : sel) total += a.members[i].originalSize;
    CommandProgress progress(s, platform::Sjis("検査中"), total);
    for (std::size_t i : sel) {
        const MemberHeader &h = a.members[i];
        if (h.IsDirectory() || h.IsSymlink()) continue;
        NullSink null;
        ProgressSink sink(null, progress, h.name);
        std::string err;
        int rc = ExtractMemberData(reader, h, sink, err);
        if (progress.Cancelled()) {
            s.Fail(kErrUserCancel, platform::Sjis("中止しました"));
            break;
        }
        if (rc) {
            ++bad;
            s.Fail(rc, h.name + " : " + err);
        } else if (s.opt.progressLines > 0) {
            s.Say(h.name + " : OK");
        }
    }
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
    uint64_t done = 0;
    CommandProgress progress(s, platform::Sjis("解凍中"), needed);
    MemberPlaces places(dest);
    const uint32_t umask = CurrentUmask();  // read once for all the members
    for (std::size_t i : sel) {
        const MemberHeader &h = a.members[i];
        if (!withPaths && h.IsDirectory()) continue;
        // Control characters never reach a file name on disk (nor the output text).
        const std::string stored = withPaths ? h.name : platform::FileNamePart(h.name);
        const std::string shown = DisplayName(h.name);
        std::string name = DisplayName(stored);
        if (name != stored) {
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
            s.Say(RejectedNameNote(shown));
            s.warning = true;
            continue;
        }
        if (confined->changed) {
            s.Say(ConfinementNote(shown, *confined));
            s.warning = true;
        }
        const std::string &rel = confined->path;
        MemberPlace place = places.Prepare(rel, h.IsDirectory());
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
            // Only links that stay below the destination by their text are made.
            const std::string &link = h.linkTarget;
            auto confinedLink = ConfineMemberPath(link);
            bool safe = confinedLink && !confinedLink->changed && link.find("..") == std::string::npos;
            auto nativeTarget = platform::ToNativePath(target);
            if (!safe || !nativeTarget) {
                s.Say(h.name + " -> " + link + platform::Sjis(" : 書き出し先の外を指すリンクは作りませんでした"));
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
        // A new file is created at once; the overwrite rules speak only when something stands there.
        MemberFile file(umask);
        const MemberFile::Opened opened = file.OpenNew(place.folder, place.name);
        bool ready = opened == MemberFile::Opened::New;
        if (opened == MemberFile::Opened::Exists) {
            std::string note;
            OverwritePolicy::Action act = policy.Decide(target, h.mtime, note);
            if (act == OverwritePolicy::Action::Cancel) {
                s.Fail(kErrUserCancel, platform::Sjis("中止しました"));
                break;
            }
            if (act == OverwritePolicy::Action::Skip) {
                if (!note.empty()) {
                    s.out.Append(note);
                    s.warning = true;
                }
                continue;
            }
            // A new name given for the member stays in the same folder.
            auto renamed = platform::Cp932ToUtf8Strict(platform::FileNamePart(target));
            ready = target == place.path ? file.OpenReplacement(place.folder, place.name)
                                         : renamed && !renamed->empty() && file.Open(place.folder, *renamed);
        }
        if (!ready) {
            s.Fail(kErrFileOpen, platform::Sjis("ファイルを作れません: ") + target);
            continue;
        }
        FileSink fileSink(file);
        ProgressSink sink(fileSink, progress, h.name);
        std::string err;
        int rc = ExtractMemberData(reader, h, sink, err);
        if (progress.Cancelled()) {
            file.Discard();
            s.Fail(kErrUserCancel, platform::Sjis("中止しました"));
            break;
        }
        if (rc) {
            file.Discard();
            s.Fail(rc, h.name + " : " + err);
            continue;
        }
        const uint32_t unixMode = h.unixMode && h.os != kOsMsDos ? *h.unixMode : 0;
        // A Unix mode without the owner's write bit is read-only, whatever the attribute byte says.
        uint32_t attributes = h.attribute;
        if (unixMode && !(unixMode & 0200)) attributes |= platform::FILE_ATTRIBUTE_READONLY;
        if (!file.Commit(h.dosDate, h.dosTime, attributes, true, unixMode, h.mtime)) {
            s.Fail(kErrCannotWrite, platform::Sjis("書き込めません: ") + target);
            continue;
        }
        ++done;
        if (s.opt.progressLines > 0) s.Say(platform::Sjis("解凍: ") + target);
    }
    // Folder times last: writing files into a folder changes its time.
    for (auto it = folderTimes.rbegin(); it != folderTimes.rend(); ++it) SetUnixTime(it->path, it->mtime);
    ReportUnmatched(s, used);
    if (s.result == kOk && s.opt.progressLines > 0)
        s.Say(std::to_string(done) + platform::Sjis(" ファイルを解凍しました"));
    return s.result;
}

}  // namespace unlha
