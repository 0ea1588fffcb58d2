#include "LzhRewrite.h"

#include <cctype>
#include <cstring>
#include <memory>

#include "FileCommit.h"
#include "LzhArchive.h"
#include "LzhHost.h"
#include "LzhTime.h"
#include "LzhUi.h"
#include "platform/Cp932.h"
#include "platform/DosPath.h"
#include "platform/Files.h"
#include "platform/MessageBox.h"

namespace {

void Put32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

class SilentProgress : public RewriteProgress {
public:
    void SetCaption(std::string_view, std::string_view) override {}
    void Step(bool, std::string_view, uint32_t, uint32_t) override {}
    bool IsCancelled() const override { return false; }
    void Close() override {}
};

void ShowError(std::string_view text) {
    platform::MessageBeep(platform::MB_ICONSTOP);
    platform::MessageBox(text, platform::MB_OK | platform::MB_ICONSTOP);
}

// After each header: progress, cancel test, pending events.
bool StepAfterHeader(LzhArchive &archive, RewriteProgress &progress) {
    progress.Step(true, archive.m_header.m_name, static_cast<uint32_t>(archive.m_length),
                  static_cast<uint32_t>(archive.SourcePosition()));
    if (progress.IsCancelled()) return false;
    lzhhost::PumpEvents();
    return true;
}

template <class Change>
bool RunHeaderWalk(RewriteProgress &progress, const std::string &archivePath, const char *caption,
                   const std::vector<uint16_t> &selection, bool stampArchive, Change change) {
    LzhArchive archive;
    if (!archive.Open(archivePath, true, stampArchive)) {
        progress.Close();
        return false;
    }
    archive.m_progress = &progress;
    progress.SetCaption(platform::Sjis(caption), archivePath);
    int error = 0;
    for (std::size_t i = 0; i < selection.size(); ++i) {
        if (!archive.ReadHeader(error, true)) break;
        if (selection[i] && !change(archive)) {
            error = kLzhMalformed;
            break;
        }
        if (!archive.WriteHeader()) {
            error = kRewriteWriteFailed;
            break;
        }
        if (!StepAfterHeader(archive, progress)) {
            error = kRewriteCancelled;
            break;
        }
    }
    if (error == 0 && archive.m_writeFailed) error = kRewriteWriteFailed;
    const bool ok = CommitRewrite(archive, error, progress);
    progress.Close();
    return ok;
}

std::unique_ptr<RewriteProgress> CreateProgress(void *owner) {
    const auto &hooks = GetLzhUiHooks();
    if (hooks.createProgress)
        if (auto progress = hooks.createProgress(owner)) return progress;
    return std::make_unique<SilentProgress>();
}

void RestoreFocus(void *owner) {
    const auto &hooks = GetLzhUiHooks();
    if (hooks.restoreFocus) hooks.restoreFocus(owner);
}

// Copies the finished work file next to the archive; returns its path or "" on failure.
std::string CopyBesideArchive(LzhArchive &archive, RewriteProgress &progress) {
    const std::string target = platform::FolderPart(archive.m_sourcePath) + "TNTMP)1(" + ".LZH";
    platform::UniqueFile in(platform::OpenFile(archive.m_workPath, "rb"));
    platform::UniqueFile out(in ? platform::OpenFile(target, "wb") : nullptr);
    if (!out) return {};
    std::vector<uint8_t> buffer(LzhArchive::kCopyChunk);
    const uint64_t total = platform::GetFileSize(archive.m_workPath).value_or(0);
    uint64_t done = 0;
    bool ok = true;
    for (;;) {
        const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), in.get());
        lzhhost::PumpEvents();
        if (got == 0) break;
        if (std::fwrite(buffer.data(), 1, got, out.get()) != got) {
            ok = false;
            break;
        }
        done += got;
        progress.Step(false, {}, static_cast<uint32_t>(total), static_cast<uint32_t>(done));
        lzhhost::PumpEvents();
    }
    ok = ok && !std::ferror(in.get()) && done == total && FlushToDisk(out.get());
    if (std::fclose(out.release()) != 0) ok = false;
    if (!ok) {
        platform::DeleteFile(target);
        return {};
    }
    return target;
}

bool SameDrive(const std::string &a, const std::string &b) {
    return a.size() >= 2 && b.size() >= 2 && a[1] == ':' && b[1] == ':' &&
           std::toupper(static_cast<unsigned char>(a[0])) == std::toupper(static_cast<unsigned char>(b[0]));
}

}  // namespace

bool CommitRewrite(LzhArchive &archive, int error, RewriteProgress &progress) {
    const std::string workPath = archive.m_workPath;
    auto fail = [&](std::string_view text) {
        archive.Close();
        if (!workPath.empty()) platform::DeleteFile(workPath);
        ShowError(text);
        return false;
    };
    if (error == kRewriteCancelled) return fail(platform::Sjis(" ユーザー指示により中断されました。"));
    if (error == kRewriteWriteFailed) return fail(platform::Sjis("データ転送中にエラーが発生しました。"));
    if (error != 0) {
        char text[128];
        std::snprintf(text, sizeof text, platform::Sjis(" %d: 実行中にエラーが発生しました。").c_str(), error);
        return fail(text);
    }

    const uint64_t position = archive.SourcePosition();
    if (position < archive.m_length) archive.CopyData(archive.m_length - position, &progress);
    if (archive.m_writeFailed || !FlushToDisk(archive.m_work))
        return fail(platform::Sjis("データ転送中にエラーが発生しました。"));
    const bool stamp = archive.m_stampArchive;
    const int64_t newest = archive.m_newest;
    archive.Close();
    if (archive.m_writeFailed) return fail(platform::Sjis("データ転送中にエラーが発生しました。"));

    const std::string &archivePath = archive.m_sourcePath;
    bool replaced = false;
    if (SameDrive(archivePath, workPath)) {
        CopyPermissions(archivePath, workPath);
        replaced = platform::ReplaceFileByRename(workPath, archivePath);
    }
    if (!replaced) {
        progress.SetCaption(platform::Sjis("書庫の更新"), archivePath);
        if (platform::GetFileSize(workPath).value_or(0) == 0)
            return fail(platform::Sjis("データ転送中にエラーが発生しました。"));
        const std::string copy = CopyBesideArchive(archive, progress);
        if (copy.empty()) return fail(platform::Sjis("データ転送中にエラーが発生しました。"));
        CopyPermissions(archivePath, copy);
        if (!platform::ReplaceFileByRename(copy, archivePath)) {
            platform::DeleteFile(copy);
            return fail(platform::Sjis("データ転送中にエラーが発生しました。"));
        }
        platform::DeleteFile(workPath);
    }

    if (stamp) {
        platform::FileTimes times;
        platform::GetFileTimes(archivePath, times);
        times.lastWrite = newest;
        platform::SetFileTimes(archivePath, times);
    }
    return true;
}

bool RewriteTimeStamps(RewriteProgress &progress, const std::string &archivePath,
                       const std::vector<uint16_t> &selection, int64_t time, bool stampArchive) {
    return RunHeaderWalk(progress, archivePath, "タイムスタンプの変更", selection, stampArchive,
                         [time](LzhArchive &archive) {
                             auto &h = archive.m_header;
                             uint8_t *b = archive.m_headerBuffer.data();
                             h.m_stamp = time;
                             if (h.m_level == 2) {
                                 Put32(b + 15, static_cast<uint32_t>(time));
                             } else {
                                 h.m_dosStamp = CalendarToDosStamp(time);
                                 Put32(b + 15, h.m_dosStamp);
                             }
                             archive.SealHeader();
                             return true;
                         });
}

bool RewriteAttributes(RewriteProgress &progress, const std::string &archivePath,
                       const std::vector<uint16_t> &selection, int bits, bool stampArchive) {
    return RunHeaderWalk(progress, archivePath, "ファイル属性の変更", selection, stampArchive,
                         [bits](LzhArchive &archive) {
                             auto &h = archive.m_header;
                             h.m_attributeBits = bits & 0xFF;
                             if (!archive.BuildHeader()) return false;
                             uint32_t sizeField = h.m_packedSize;
                             if (h.m_level == 1) sizeField += static_cast<uint32_t>(h.m_headerLength - h.m_baseLength);
                             Put32(archive.m_headerBuffer.data() + 7, sizeField);
                             archive.SealHeader();
                             return true;
                         });
}

bool RewriteOrder(RewriteProgress &progress, const std::string &archivePath, const std::vector<uint16_t> &newOrder,
                  bool stampArchive) {
    LzhArchive archive;
    if (!archive.Open(archivePath, true, stampArchive)) {
        progress.Close();
        return false;
    }
    progress.SetCaption(platform::Sjis("書庫の調査"), archivePath);
    const auto count = static_cast<uint32_t>(newOrder.size());
    std::vector<uint64_t> positions;
    int error = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t at = archive.m_nextHeader;
        if (!archive.ReadHeader(error, false)) break;
        positions.push_back(at);
        progress.Step(true, archive.m_header.m_name, count, i + 1);
        if (progress.IsCancelled()) {
            error = kRewriteCancelled;
            break;
        }
        lzhhost::PumpEvents();
    }
    if (error == 0) {
        // The new order must name every member exactly once, or members would be lost.
        std::vector<bool> seen(positions.size(), false);
        bool complete = positions.size() == newOrder.size();
        for (uint16_t index : newOrder) {
            if (index >= seen.size() || seen[index]) {
                complete = false;
                break;
            }
            seen[index] = true;
        }
        int more = 0;
        if (complete && archive.ReadHeader(more, false)) complete = false;
        if (!complete) error = kLzhMalformed;
    }
    if (error == 0) {
        progress.Step(false, {}, static_cast<uint32_t>(archive.m_length), 0);
        progress.SetCaption(platform::Sjis("書庫の並び換え"), archivePath);
        MakeCrcTable(archive.m_crcTable);
        archive.SeekSource(0);
        if (archive.m_firstHeader > 0 && !archive.CopyData(archive.m_firstHeader, &progress))
            error = kRewriteWriteFailed;
        for (uint32_t j = 0; error == 0 && j < count; ++j) {
            archive.m_nextHeader = positions[newOrder[j]];
            if (!archive.ReadHeader(error, false)) {
                if (error == 0) error = kLzhMalformed;
                break;
            }
            if (!archive.WriteHeader()) {
                error = kRewriteWriteFailed;
                break;
            }
            const std::string name = archive.m_header.m_name;
            progress.Step(true, name, static_cast<uint32_t>(archive.m_length),
                          static_cast<uint32_t>(archive.SourcePosition()));
            const uint64_t from = archive.SourcePosition();
            if (archive.m_nextHeader > from && !archive.CopyData(archive.m_nextHeader - from, &progress)) {
                error = kRewriteWriteFailed;
                break;
            }
            progress.Step(true, name, static_cast<uint32_t>(archive.m_length),
                          static_cast<uint32_t>(archive.SourcePosition()));
            if (progress.IsCancelled()) {
                error = kRewriteCancelled;
                break;
            }
            lzhhost::PumpEvents();
        }
        if (error == 0) {
            const uint8_t end = 0;
            if (!archive.WriteWork(&end, 1)) error = kRewriteWriteFailed;
            archive.SeekSource(archive.m_length);
        }
    }
    const bool ok = CommitRewrite(archive, error, progress);
    progress.Close();
    return ok;
}

bool RewriteTimeStamps(void *owner, const std::string &archivePath, const std::vector<uint16_t> &selection,
                       int64_t time, bool stampArchive) {
    auto progress = CreateProgress(owner);
    const bool ok = RewriteTimeStamps(*progress, archivePath, selection, time, stampArchive);
    RestoreFocus(owner);
    return ok;
}

bool RewriteAttributes(void *owner, const std::string &archivePath, const std::vector<uint16_t> &selection, int bits,
                       bool stampArchive) {
    auto progress = CreateProgress(owner);
    const bool ok = RewriteAttributes(*progress, archivePath, selection, bits, stampArchive);
    RestoreFocus(owner);
    return ok;
}

bool RewriteOrder(void *owner, const std::string &archivePath, const std::vector<uint16_t> &newOrder,
                  bool stampArchive) {
    auto progress = CreateProgress(owner);
    const bool ok = RewriteOrder(*progress, archivePath, newOrder, stampArchive);
    RestoreFocus(owner);
    return ok;
}
