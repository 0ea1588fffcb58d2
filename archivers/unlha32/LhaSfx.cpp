// s: a self-extracting archive = the tansu-sfx stub + mark + the archive, written as NAME.exe.
#include <dlfcn.h>
#include <sys/stat.h>

#include "LhaArchive.h"
#include "LhaSession.h"
#include "SfxFormat.h"
#include "platform/Cp932.h"
#include "platform/DosPath.h"
#include "platform/Files.h"

namespace unlha {

using namespace archivers;

namespace {

// The stub lies beside this library (or the program), else on the program search path.
std::optional<std::string> FindStub() {
    // dladdr maps the address of this very function to the file it was loaded from. A file name
    // without a slash, or a candidate without a DOS path, falls through to the search path.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&FindStub), &info) && info.dli_fname) {
        std::string self = info.dli_fname;
        std::size_t slash = self.rfind('/');
        if (slash != std::string::npos) {
            std::string candidate = self.substr(0, slash + 1) + "tansu-sfx";
            struct stat st;
            if (::stat(candidate.c_str(), &st) == 0)
                if (auto dos = platform::ToDosPath(candidate)) return dos;
        }
    }
    return platform::SearchProgramPath("tansu-sfx");
}

}  // namespace

int MakeSelfExtracting(Session &s) {
    Archive a;
    int rc = ReadArchive(s.archive, a);
    if (rc) return s.Fail(rc, a.error);
    if (a.errorCode) return s.Fail(a.errorCode, a.error + platform::Sjis(" : 壊れた書庫からは作りません"));
    auto stub = FindStub();
    if (!stub) return s.Fail(kErrFileOpen, platform::Sjis("自己解凍の実行部 tansu-sfx が見つかりません"));
    // sfxWindow is tested first, so -jw wins when -x1 is given too.
    SfxVariant variant = s.opt.sfxWindow    ? SfxVariant::Desktop
                         : s.opt.storePaths ? SfxVariant::Large
                                            : SfxVariant::Small;

    std::string file = platform::FileNamePart(s.archive);
    std::size_t dot = file.rfind('.');
    // Cuts the last extension only: "data.tar.lzh" becomes "data.tar.exe". A name whose only dot
    // comes first keeps it, ".lzh" giving ".lzh.exe".
    if (dot != std::string::npos && dot > 0) file.resize(dot);
    std::string target = s.folder + file + ".exe";

    platform::UniqueFile stubFile(platform::OpenFile(*stub, "rb"));
    platform::UniqueFile source(platform::OpenFile(s.archive, "rb"));
    if (!stubFile || !source)
        return s.Fail(kErrArcFileOpen, platform::Sjis("読めません: ") + (stubFile ? s.archive : *stub));
    fseeko(stubFile.get(), 0, SEEK_END);
    uint64_t stubSize = static_cast<uint64_t>(ftello(stubFile.get()));

    ArchiveWriter w;
    if (!w.Open(target)) return s.Fail(kErrFileOpen, w.m_error);
    uint8_t mark[kSfxMarkSize];
    MakeSfxMark(variant, mark);
    // a.end is the offset of the end mark. With end 500 and fileSize 520, pack copies up to 501
    // and drops the rest, otherwise up to 520. If the file stops at 500, the limit below applies
    // and a mark is added after the copy.
    uint64_t archiveEnd = s.opt.pack ? a.end + 1 : a.fileSize;
    if (archiveEnd > a.fileSize) archiveEnd = a.fileSize;
    // Copying starts at firstHeader, so a stub already in front of the source archive is left out.
    bool ok = w.CopyRange(stubFile.get(), 0, stubSize) && w.WriteRaw(mark, sizeof mark) &&
              w.CopyRange(source.get(), a.firstHeader, archiveEnd - a.firstHeader);
    if (ok && a.end + 1 > a.fileSize) {
        uint8_t zero = 0;  // the end mark was missing
        ok = w.WriteRaw(&zero, 1);
    }
    if (!ok) {
        w.Abort();
        return s.Fail(kErrCannotWrite, w.m_error);
    }
    if (!w.Commit(false)) return s.Fail(kErrCannotWrite, w.m_error);
    if (auto native = platform::ToNativePath(target)) {
        // The umask can be read only by setting it, so it is put back at once. A mask of 022 gives
        // the program mode 0755.
        mode_t mask = ::umask(022);
        ::umask(mask);
        ::chmod(native->c_str(), 0777 & ~mask);
    }
    const char *kind = variant == SfxVariant::Desktop ? "Desktop" : variant == SfxVariant::Large ? "Large" : "Small";
    s.Say(platform::Sjis("自己解凍書庫を作りました (") + kind + "): " + target);
    return s.result;
}

}  // namespace unlha
