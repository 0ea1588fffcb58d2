// Operations of the document that run through the archiver libraries or the LZH rewriter.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "archive/ArchiveCommands.h"
#include "archive/ResponseFile.h"
#include "archive/TansuDoc.h"
#include "archive/UiHooks.h"
#include "lzh/LzhRewrite.h"
#include "platform/Cp932.h"
#include "platform/DosPath.h"
#include "platform/Files.h"
#include "platform/MessageBox.h"
#include "settings/AppSettings.h"
#include "settings/WorkArea.h"

namespace {

using platform::Sjis;

// "Archive Options", read afresh at each call.
ArchiveOptions Options() { return AppSettings::Global().GetArchiveOptions(); }

// Full name without a leading separator.
std::string WithoutLeadingSeparator(const std::string &name) {
    // A name of separators alone comes back empty. Scanning bytes from the front is sound for
    // double-byte text, because the loop stops at the first byte that is no separator and so never
    // reaches a trail byte equal to '\'.
    std::size_t i = 0;
    while (i < name.size() && (name[i] == '/' || name[i] == '\\')) ++i;
    return name.substr(i);
}

// Member name as a relative path inside a folder: separators as '\', no leading separator,
// no "." or ".." components and no drive letters; empty when nothing remains.
std::string ConfinedRelativePath(const std::string &name) {
    // After this conversion one separator has to be recognised below. Example: "/a/../C:/b/x.txt"
    // splits into an empty part, "a", "..", "C:", "b" and "x.txt", and comes out as "a\b\x.txt".
    const std::string path = platform::ToBackslashes(name);
    std::string out, part;
    // Ends one component. A rejected component is dropped as a whole, and ".." does not take back
    // the folder before it: "a\..\b" gives "a\b", not "b".
    auto flush = [&]() {
        if (!part.empty() && part != "." && part != ".." && part.find(':') == std::string::npos) {
            if (!out.empty()) out += '\\';
            out += part;
        }
        part.clear();
    };
    for (std::size_t i = 0; i < path.size();) {
        // The trail byte of a double-byte character can have the value of '\', so a separator
        // counts only when it is a character of length one.
        const std::size_t n = platform::CharLengthAt(path, i);
        if (n == 1 && path[i] == '\\')
            flush();
        else
            part.append(path, i, n);
        i += n;
    }
    // The last component has no separator behind it and is still waiting in part. After a name
    // that ends in a separator, part is empty here, so "a\b\" gives "a\b".
    flush();
    return out;
}

// Folder part of a confined relative path (up to and including the last '\'), or empty.
std::string FolderOf(const std::string &relative) {
    // "a\b\x.txt" gives "a\b\", and "x.txt" gives an empty string, which callers take as "no
    // folder to make".
    const std::size_t sep = platform::LastSeparator(relative);
    return sep == std::string::npos ? std::string() : relative.substr(0, sep + 1);
}

// True when a folder of relative (a folder path below dest, ending in '\') is a symbolic link.
// Nothing is written through such a link: the library refuses the member, and its folders are not
// made beforehand either.
bool LinkBelow(const std::string &dest, const std::string &relative) {
    // Tests the path in front of each separator, outermost first: for "a\b\" these are dest + "a"
    // and dest + "a\b". dest must already end in '\', and dest itself is not tested.
    for (std::size_t i = 0; i < relative.size(); i += platform::CharLengthAt(relative, i))
        if (relative[i] == '\\' && platform::IsSymbolicLink(dest + relative.substr(0, i))) return true;
    return false;
}

// Text up to (not including) the last '\' of s, double-byte aware; s itself when it has none.
std::string BeforeLastBackslash(const std::string &s) {
    // The search runs forward by whole characters and remembers the last hit. A search from the
    // end could not tell a separator from a trail byte with the same value.
    std::size_t last = std::string::npos;
    for (std::size_t i = 0; i < s.size(); i += platform::CharLengthAt(s, i))
        if (s[i] == '\\') last = i;
    return last == std::string::npos ? s : s.substr(0, last);
}

// "a.tar.gz" gives "a.tar". A name whose single dot comes first gives an empty string, and a name
// without a dot is returned whole.
std::string BeforeLastDot(const std::string &s) {
    std::size_t last = std::string::npos;
    for (std::size_t i = 0; i < s.size(); i += platform::CharLengthAt(s, i))
        if (s[i] == '.') last = i;
    return last == std::string::npos ? s : s.substr(0, last);
}

std::string Cut(const std::string &s, std::size_t n) { return s.substr(0, platform::SafeCut(s, n)); }

// A library's output text for a message box: line ends as '\n', blank lines dropped, the last
// lines only (the summary and the errors before it) so that the box fits on the screen.
std::string LastLinesOf(const std::string &output) {
    // Both limits matter for the message box: kLines bounds its height, and kLineBytes bounds its
    // width in bytes, not characters.
    constexpr std::size_t kLines = 20, kLineBytes = 120;
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        if (end == std::string::npos) end = output.size();
        std::string line = output.substr(start, end - start);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        // Blank lines are left out before the counting, so the last twenty lines kept are lines
        // with text.
        if (!line.empty()) lines.push_back(Cut(line, kLineBytes));
        // For a last line without '\n' this moves start past the end of output, which ends the
        // loop.
        start = end + 1;
    }
    std::string text;
    // With 25 lines the copy starts at index 5, with 20 or fewer at 0. The comparison has to come
    // before the subtraction, since the unsigned difference would wrap for a short list.
    for (std::size_t i = lines.size() > kLines ? lines.size() - kLines : 0; i < lines.size(); ++i)
        text += (text.empty() ? "" : "\n") + lines[i];
    return text;
}

}  // namespace

std::string CTansuDoc::WorkFolder() { return GetWorkArea().GetWorkFolder(); }

// Loads the archive again after its file was changed, then has the views redraw. The path is
// copied first so that the argument does not refer to m_pathName while the document is being
// loaded.
void CTansuDoc::Reread() {
    const std::string path = m_pathName;
    OnOpenDocument(path);
    UpdateAllViews(kHintSorted);
}

// Common route for commands that change, extract or test. Besides the result it leaves the
// library's code in m_lastLibraryResult, which OnTestArchive reads after a failure, so no other
// command may run in between.
bool CTansuDoc::RunArchiverCommand(const std::string &command, char *output, uint32_t size) {
    // With no library chosen yet, the first one in m_libraries takes the command.
    const int index = m_libIndex >= 0 ? m_libIndex : 0;
    ArchiverLibrary &lib = *m_libraries[index];
    bool ok;
    {
        // The inner block ends the wait cursor before the focus goes back to the owner window.
        archive_ui::WaitCursor wait;
        // The library gets the low 16 bits of the size: 32767 passes unchanged, while 65536 would
        // arrive as 0.
        ok = lib.Execute(m_ownerWindow, command, output, size & 0xFFFF);
        m_lastLibraryResult = lib.LastResult();
    }
    archive_ui::RestoreFocus(m_ownerWindow);
    return ok;
}

// Extracts the tagged members, or the one at cursor when none is tagged. False covers a missing
// precondition, too little disk space and a failed command alike; the space shortage is reported
// to the user here.
bool CTansuDoc::ExtractMembers(const std::string &destination, int cursor, bool noTime, bool withPaths, bool suppress) {
    if (m_count == 0 || m_libIndex < 0 || destination.empty()) return false;
    // Both paths are put between quotes on the command line, so a path that cannot be quoted ends
    // the call before anything is created.
    if (!IsQuotable(m_pathName) || !IsQuotable(destination)) return false;
    const std::string dest = archive_cmd::WithBackslash(destination);
    // Everything but the member selection. The code below appends a list file, a single quoted
    // name, or nothing, which stands for the whole archive.
    std::string command =
        archive_cmd::Extract(m_libIndex, Options(), noTime, withPaths, suppress, m_pathName, destination);
    const bool zipFolders = m_kind == kKindZip && withPaths;
    auto prepareFolder = [&](const ArchiveEntry &e) {
        if (!zipFolders) return;
        // The folder is derived from the confined name, so a member listed as "..\a\x.txt" leads
        // to the folder a below dest, not to one beside it.
        const std::string folder = FolderOf(ConfinedRelativePath(e.m_fullName));
        if (!folder.empty() && !LinkBelow(dest, folder) && !IsExistingFolder(dest + folder))
            CreateFolderPath(dest + folder);
    };

    ResponseFile response;
    if (!response.IsOpen()) return false;
    // The sum has 64 bits, so several large members cannot wrap it, although each size is added as
    // an unsigned 32-bit number.
    uint64_t total = 0;
    int tagged = 0;
    for (ArchiveEntry *e : m_display) {
        if (!e->m_tagged) continue;
        ++tagged;
        // A name the list refuses adds nothing to the size and gets no folder, but it has already
        // been counted in tagged.
        if (!response.AddQuoted(e->m_fullName)) continue;
        total += static_cast<uint32_t>(e->m_unpackedSize);
        prepareFolder(*e);
    }
    response.Finish();
    // Of 5 members, 2 tagged use the list file, 5 tagged run the command without names, and 0
    // tagged fall back to the cursor.
    if (tagged > 0 && tagged < m_count) {
        command += " @" + response.Path();
    } else {
        // The command will not refer to the list in these two cases.
        response.Delete();
        if (tagged == 0) {
            if (cursor < 0 || cursor >= m_count) return false;
            const ArchiveEntry &e = *m_display[cursor];
            if (!IsQuotable(e.m_fullName)) return false;
            total += static_cast<uint32_t>(e.m_unpackedSize);
            prepareFolder(e);
            command += " \"" + e.m_fullName + "\"";
        }
    }

    // The first byte of dest is taken as the drive letter. When the free space cannot be read it
    // counts as 0, and the extraction is refused.
    const uint64_t free = DriveFreeBytes64(dest[0]).value_or(0);
    // The comparison is strict: a total equal to the free space is refused too.
    if (!(total < free)) {
        char text[256];
        std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(total));
        std::string message = Sjis("解凍サイズ : ") + text + Sjis(" ﾊﾞｲﾄ, 空き容量 : ");
        std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(free));
        message += text + Sjis(" ﾊﾞｲﾄ\n解凍先ドライブに十分な空きがありません。");
        platform::Warn(message);
        return false;
    }
    return RunArchiverCommand(command);
}

// Fills paths with the places of the selected members in the work folder and runs the library only
// if a copy is missing there.
bool CTansuDoc::ExtractForDrop(int cursor, std::vector<std::string> &paths) {
    if (m_count == 0) return false;
    const std::string work = WorkFolder();
    if (work.empty()) return false;
    std::vector<std::string> missing;
    // Copies are recorded under the member's name as listed, the key the edited-copy check uses.
    auto add = [&](const ArchiveEntry &e) {
        const std::string name = WithoutLeadingSeparator(e.m_fullName);
        const std::string relative = ConfinedRelativePath(name);
        if (relative.empty()) return;
        paths.push_back(work + relative);
        // A false result puts the member on the missing list. The second call, with true, comes
        // after the extraction has succeeded, so a failed one does not get that far.
        if (!GetWorkArea().RecordTempFile(name, false)) missing.push_back(name);
    };
    bool any = false;
    for (ArchiveEntry *e : m_display)
        if (e->m_tagged) {
            any = true;
            add(*e);
        }
    if (!any) {
        if (cursor < 0 || cursor >= m_count) return false;
        add(*m_display[cursor]);
    }
    if (missing.empty()) return true;
    // ExtractMembers picks the members itself from the tags and the cursor, so the selection loop
    // above has to follow the same rule. Paths are kept, as the names in paths contain the
    // folders.
    if (!ExtractMembers(work, cursor, false, true, true)) return false;
    for (const std::string &name : missing) GetWorkArea().RecordTempFile(name, true);
    return true;
}

// An item is either a plain name or a base folder and a relative name joined by a quote, such as
// C:\data"sub\a.txt. The quote can divide them because Windows file names cannot contain one.
bool CTansuDoc::AddFiles(const std::vector<std::string> &items) {
    if (items.empty()) return false;
    CDocDialogs *dialogs = Dialogs();
    const ArchiveOptions o = Options();
    std::string archive = m_pathName;
    const bool creating = m_kind == kKindNone;
    if (creating) {
        const std::string &first = items.front();
        const std::size_t quote = first.find('"');
        std::string base = quote == std::string::npos ? std::string() : first.substr(0, quote);
        const std::string relative =
            quote == std::string::npos ? platform::FileNamePart(first) : first.substr(quote + 1);
        // Removes the final separator from "C:\data\" but keeps it in "C:\", where three bytes are
        // the drive root. The trail byte test protects a folder name whose last character merely
        // ends in that value.
        if (base.size() > 3 && base.back() == '\\' && !platform::IsTrailPosition(base, base.size() - 1))
            base.pop_back();
        SaveFileRequest request;
        request.title = Sjis("書庫の新規作成");
        request.filter = Sjis("書庫 ﾌｧｲﾙ (*.lzh) | *.lzh ||");
        request.defaultExt = "lzh";
        request.initialFolder = Cut(base, 255);
        // The top of the proposal comes from the first item: "docs\a.txt" suggests "docs.lzh", and
        // "a.txt" suggests "a.lzh".
        request.proposedName = Cut(BeforeLastDot(BeforeLastBackslash(relative)) + ".lzh", 259);
        std::string chosen;
        if (!dialogs || !dialogs->RunSaveFile(m_ownerWindow, request, chosen) || chosen.empty()) return false;
        archive = platform::GetFullPathName(chosen);
    } else if (m_kind != kKindLzh) {
        platform::Warn(Sjis("書庫への追加は LHA 形式のみサポートしています。"));
        return false;
    }
    // The settings are starting values for the dialog, and the user's answers replace them.
    // Deleting the source files starts switched off at each call, whatever was chosen last time.
    AddArchiveChoice choice;
    choice.method = o.ArchType;
    choice.savePath = o.WithPath;
    choice.timeStamp = o.UseTimeStump;
    choice.deleteSource = 0;
    if (!dialogs || !dialogs->RunAddArchive(m_ownerWindow, choice)) return false;
    if (!IsQuotable(archive)) return false;

    ResponseFile response;
    if (!response.IsOpen()) return false;
    // A name without a base folder belongs to the base folder of the items before it.
    std::string base;
    for (const std::string &item : items) {
        const std::size_t quote = item.find('"');
        if (quote != std::string::npos) base = item.substr(0, quote);
        const std::string relative = quote == std::string::npos ? item : item.substr(quote + 1);
        // Without a base the line holds one quoted name. With one it holds two, so C:\d"a.txt
        // followed by b.txt gives "C:\d" "a.txt" and then "C:\d" "b.txt".
        if (base.empty()) {
            response.AddQuoted(relative);
        } else if (IsQuotable(base) && IsQuotable(relative)) {
            response.AddLine("\"" + base + "\" \"" + relative + "\"");
        }
    }
    response.Finish();
    // When no name could be written there is nothing to add, and the library is not called.
    if (response.Lines() == 0) return false;
    // RunArchiverCommand picks the library by m_libIndex, so a new archive needs the LZH index
    // before the call. After a failure the old index returns, since no document was opened.
    const int previousLib = m_libIndex;
    if (creating) m_libIndex = kFormatLzh;
    const std::string command = archive_cmd::Add(o, choice.deleteSource != 0, choice.method, choice.savePath != 0,
                                                 choice.timeStamp != 0, archive, response.Path());
    if (RunArchiverCommand(command)) {
        OnOpenDocument(archive);
        UpdateAllViews(kHintSorted);
    } else if (creating) {
        m_libIndex = previousLib;
    }
    return true;
}

namespace {

// Tagged entries in display order, or the cursor entry when none is tagged; returns the lines written.
int WriteSelectionList(const std::vector<ArchiveEntry *> &display, int cursor, ResponseFile &response) {
    // A cursor outside the list with nothing tagged writes no line, and the callers stop on a
    // result of 0.
    bool any = false;
    for (ArchiveEntry *e : display)
        if (e->m_tagged) {
            any = true;
            response.AddQuoted(e->m_fullName);
        }
    if (!any && cursor >= 0 && cursor < static_cast<int>(display.size()))
        response.AddQuoted(display[static_cast<std::size_t>(cursor)]->m_fullName);
    response.Finish();
    // Counts lines written, not tags, so names the list refused are not included. DeleteMembers
    // relies on this to tell whether the archive was emptied.
    return response.Lines();
}

}  // namespace

void CTansuDoc::DeleteMembers(int cursor) {
    if (m_kind != kKindLzh || m_isSfx || m_count == 0 || !IsQuotable(m_pathName)) return;
    ResponseFile response;
    if (!response.IsOpen()) return;
    const int lines = WriteSelectionList(m_display, cursor, response);
    if (lines == 0) return;
    const std::string command = archive_cmd::Delete(Options(), m_pathName, response.Path());
    if (!RunArchiverCommand(command)) return;
    // With 3 lines for 3 members nothing is left to list, so the document is closed instead of
    // read again. A posted command is preferred where there is a receiver for it.
    if (lines == m_count) {
        if (m_postCommand)
            m_postCommand(kCmdCloseArchive);
        else
            CloseDocument();
    } else {
        Reread();
    }
}

void CTansuDoc::RenameMembers(int cursor) {
    if (m_kind != kKindLzh || m_isSfx || m_count == 0 || !IsQuotable(m_pathName)) return;
    ResponseFile response;
    if (!response.IsOpen()) return;
    if (WriteSelectionList(m_display, cursor, response) == 0) return;
    const std::string command = archive_cmd::Rename(Options(), m_pathName, response.Path());
    // The entries in memory still carry the old names, so they are loaded again from the file.
    if (RunArchiverCommand(command)) Reread();
}

void CTansuDoc::MakeSfx(const std::string &destination, int type) {
    if (m_kind != kKindLzh || destination.empty() || !IsQuotable(m_pathName) || !IsQuotable(destination)) return;
    // The open document stays on m_pathName; the self-extracting file is a separate result and is
    // not opened.
    RunArchiverCommand(archive_cmd::MakeSfx(Options(), type, m_pathName, destination));
}

void CTansuDoc::OnTestArchive() {
    if (m_count == 0 || m_libIndex < 0 || !IsQuotable(m_pathName)) return;
    platform::MessageBeep(platform::MB_ICONQUESTION);
    if (platform::MessageBox(Sjis("書庫の完全性をテストしますか？"), platform::MB_YESNO | platform::MB_ICONQUESTION) !=
        platform::IDYES)
        return;
    // The libraries show nothing themselves: their report comes back in the output text.
    std::vector<char> report(32768, '\0');
    // Passing 32767 of the 32768 bytes keeps the last one zero, so the report can be read as a
    // terminated string. The size also fits the 16 bits that are handed on.
    const bool ok = RunArchiverCommand(archive_cmd::Test(m_libIndex, m_pathName), report.data(),
                                       static_cast<uint32_t>(report.size() - 1));
    if (ok) {
        platform::MessageBox(Sjis("書庫は正常です。"), platform::MB_OK | platform::MB_ICONINFORMATION);
        return;
    }
    if (m_lastLibraryResult == 0) return;  // the library could not be used; loading told why
    char code[16];
    // Four hex digits at least, with leading zeros: 255 is shown as "00ffh".
    std::snprintf(code, sizeof code, "%04xh", static_cast<unsigned>(m_lastLibraryResult));
    if (m_kind == kKindZip) {
        platform::MessageBox(Sjis("      エラーコード: ") + code + Sjis("\n UNZIP.DLL がエラーを返しました。"),
                             platform::MB_OK | platform::MB_ICONSTOP);
        return;
    }
    std::string text = LastLinesOf(std::string(report.data()));
    if (!text.empty()) text += "\n\n";
    text += Sjis("      エラーコード: ") + code + "\n " +
            m_libraries[static_cast<std::size_t>(m_libIndex)]->FileName() + Sjis(" がエラーを返しました。");
    platform::MessageBeep(platform::MB_ICONSTOP);
    platform::MessageBox(text, platform::MB_OK | platform::MB_ICONSTOP);
}

// Extracts the whole archive to the work folder, moves the old file aside, packs the new one, and
// then either deletes the file set aside or moves it back. Up to that first move, leaving the
// method does not touch the archive file.
void CTansuDoc::OnRecompress() {
    if (m_kind != kKindLzh || m_count == 0 || !IsQuotable(m_pathName)) return;
    // Edited copies in the work folder would be overwritten by the extraction.
    if (HasEditedCopies()) {
        platform::MessageBeep(platform::MB_ICONEXCLAMATION);
        return;
    }
    const ArchiveOptions o = Options();
    RecompressChoice choice;
    choice.method = o.ArchType;
    choice.timeStamp = o.UseTimeStump;
    choice.applySort = 1;
    choice.noPath = 0;
    CDocDialogs *dialogs = Dialogs();
    if (!dialogs || !dialogs->RunRecompress(m_ownerWindow, choice)) return;

    const std::string oldPath = m_pathName;
    std::string newPath = oldPath;
    // A self-extracting archive becomes a plain one: "C:\a\tool.exe" turns into "C:\a\tool.LZH".
    // Three bytes are exchanged, which presumes an extension of that length.
    if (m_isSfx && newPath.size() >= 3) newPath = newPath.substr(0, newPath.size() - 3) + "LZH";
    // A file already under the new name is replaced only when the user says so.
    if (newPath != oldPath && platform::FileExists(newPath) &&
        platform::MessageBox(newPath + Sjis(" は既に存在します。\n上書きしますか？"),
                             platform::MB_YESNO | platform::MB_ICONQUESTION | platform::MB_DEFBUTTON2) !=
            platform::IDYES)
        return;
    if (!choice.applySort) {
        // Without the sort, the list goes back to the order of m_entries. The pointers are
        // borrowed; m_entries keeps ownership.
        m_display.clear();
        for (auto &e : m_entries) m_display.push_back(e.get());
    }
    // With everything tagged, ExtractMembers takes the whole archive and ignores the cursor
    // argument of 0.
    for (ArchiveEntry *e : m_display) e->m_tagged = true;
    ResponseFile response;
    if (!response.IsOpen()) return;
    // The list follows m_display, which is how the sorted order is passed to the new archive.
    for (ArchiveEntry *e : m_display) response.AddQuoted(e->m_fullName);
    response.Finish();
    const std::string work = WorkFolder();
    if (work.empty() || !ExtractMembers(work, 0, false, true, true)) return;

    // The old archive (and a file already under the new name) wait aside until the new one is built.
    const std::string folder = platform::FolderPart(oldPath);
    // The name lies in the archive's own folder, so moving the file there and back is a rename
    // within one volume.
    std::string oldAside = platform::GetTempFileName(folder, "TNS");
    if (oldAside.empty() || !platform::ReplaceFileByRename(oldPath, oldAside)) {
        if (!oldAside.empty()) platform::DeleteFile(oldAside);
        return;
    }
    std::string newAside;
    if (newPath != oldPath && platform::FileExists(newPath)) {
        newAside = platform::GetTempFileName(folder, "TNS");
        if (newAside.empty() || !platform::ReplaceFileByRename(newPath, newAside)) {
            if (!newAside.empty()) platform::DeleteFile(newAside);
            // The old archive has already been moved, so it must go back before this early return.
            platform::ReplaceFileByRename(oldAside, oldPath);
            return;
        }
    }
    const std::string command = archive_cmd::Recompress(choice.method, choice.noPath != 0, choice.timeStamp != 0, o,
                                                        newPath, work, response.Path());
    // The command's result alone is not enough: the old file is given up only once the new one is
    // there.
    if (RunArchiverCommand(command) && platform::FileExists(newPath)) {
        platform::DeleteFile(oldAside);
        if (!newAside.empty()) platform::DeleteFile(newAside);
        // Must come before Reread, which opens whatever m_pathName holds.
        m_pathName = newPath;
        Reread();
        return;
    }
    // Failed: put the old files back where they were.
    if (platform::FileExists(newPath)) platform::DeleteFile(newPath);
    bool restored = platform::ReplaceFileByRename(oldAside, oldPath);
    // The rename stands to the left of && so that it is tried even when the first one failed.
    if (!newAside.empty()) restored = platform::ReplaceFileByRename(newAside, newPath) && restored;
    // After an incomplete restore the archive may be missing from its path, so the document is
    // closed rather than read again.
    if (restored) {
        Reread();
    } else if (m_postCommand) {
        m_postCommand(kCmdCloseArchive);
    } else {
        CloseDocument();
    }
}

std::optional<std::string> CTansuDoc::GetListText() {
    if (m_count == 0 || m_libIndex < 0) return std::nullopt;
    ArchiverLibrary &lib = *m_libraries[m_libIndex];
    // The buffer grows until the whole listing fits.
    std::vector<char> buffer(32768, 0);
    bool fits = false, ok;
    {
        archive_ui::WaitCursor wait;
        // Calls the library directly, because RunArchiverCommand takes a buffer of fixed size and
        // this one has to be able to grow.
        ok = lib.ExecuteToFit(m_ownerWindow, archive_cmd::List(m_libIndex, m_pathName), buffer, fits);
        m_lastLibraryResult = lib.LastResult();
    }
    archive_ui::RestoreFocus(m_ownerWindow);
    if (!ok) return std::nullopt;
    const std::size_t length = strnlen(buffer.data(), buffer.size());
    std::string text;
    // Leaves a sixteenth more for the added '\r' bytes: 3200 bytes of listing reserve 3400.
    // Shorter lines merely make the string grow.
    text.reserve(length + length / 16);
    for (std::size_t i = 0; i < length; ++i) {
        // "a\nb" becomes "a\r\nb", 4 bytes instead of 3.
        if (buffer[i] == '\n') text += '\r';
        text += buffer[i];
    }
    return text;
}

int CTansuDoc::CopyState(const ArchiveEntry &entry) {
    const std::string name = WithoutLeadingSeparator(entry.m_fullName);
    const int64_t time = entry.CalendarTime();
    WorkArea &work = GetWorkArea();
    const int r = work.IsCopyChanged(name, time);
    // Results other than 1 pass through unchanged; HasEditedCopies gives negative ones a meaning
    // of their own.
    if (r != 1) return r;
    // The listing's stamp has two-second steps; a copy written with the exact time is unchanged.
    platform::FileTimes times;
    // A copy one second newer than the listed stamp counts as unchanged. One that is two seconds
    // newer, or one second older, stays changed, as does one whose times cannot be read.
    if (platform::GetFileTimes(work.CopyPath(name), times) && times.lastWrite - time >= 0 &&
        times.lastWrite - time <= 1)
        return 0;
    return 1;
}

bool CTansuDoc::HasEditedCopies() {
    if (m_count == 0 || m_kind == kKindArj) return false;
    bool changed = false;
    for (auto &e : m_entries) {
        const int r = CopyState(*e);
        // A negative state ends the check with false even if an earlier entry was changed. That is
        // why the loop does not stop at the first change.
        if (r < 0) return false;
        if (r > 0) changed = true;
    }
    return changed;
}

// Offers to put edited copies back into the archive. The path argument is ignored in favour of
// m_pathName, and the result is true on each way out, so declining or failing does not hold up the
// caller.
bool CTansuDoc::OnSaveDocument(const std::string &) {
    if (!HasEditedCopies()) return true;
    platform::MessageBeep(platform::MB_ICONQUESTION);
    if (platform::MessageBox(Sjis("書庫を更新しますか？"), platform::MB_YESNO | platform::MB_ICONQUESTION) !=
        platform::IDYES)
        return true;
    const std::string work = WorkFolder();
    if (work.empty() || !IsQuotable(m_pathName)) return true;
    ResponseFile response;
    if (!response.IsOpen()) return true;
    for (auto &e : m_entries) {
        const std::string name = WithoutLeadingSeparator(e->m_fullName);
        // The name goes in without its leading separator, the same form CopyState uses to find the
        // copy.
        if (CopyState(*e) == 1) response.AddQuoted(name);
    }
    response.Finish();
    if (response.Lines() == 0) return true;
    const std::string command = archive_cmd::Update(m_libIndex, Options(), m_pathName, work, response.Path());
    // While the frame is closing, the archive is not loaded again, since the document is about to
    // go away.
    if (RunArchiverCommand(command) && !m_closing) Reread();
    return true;
}

bool CTansuDoc::CanCloseFrame() {
    m_closing = true;
    // Has to run before the temporary files are deleted, because the update reads the edited
    // copies from the work folder.
    OnSaveDocument(m_pathName);
    if (!GetWorkArea().DeleteTempFiles()) {
        // The frame stays open, so later updates must load the archive again as usual.
        m_closing = false;
        return false;
    }
    return true;
}

// The two lists run in parallel: order[i] and names[i] describe the same displayed row. Order
// numbers are cut to 16 bits.
void CTansuDoc::GetOrderAndNames(std::vector<uint16_t> &order, std::vector<std::string> &names) const {
    order.clear();
    names.clear();
    for (const ArchiveEntry *e : m_display) {
        order.push_back(static_cast<uint16_t>(e->m_order));
        names.push_back(e->m_fullName);
    }
}

bool CTansuDoc::ReorderMembers(const std::vector<uint16_t> &newOrder) {
    if (m_kind != kKindLzh || m_count == 0) return false;
    if (!RewriteOrder(m_ownerWindow, m_pathName, newOrder, Options().UseTimeStump != 0)) return false;
    // The entries still hold the old order numbers, and later rewrites select members by them.
    Reread();
    return true;
}

namespace {

// The flags are indexed by archive order, not by display row. If the rows show members 2, 0, 1 and
// the cursor is on row 0 with nothing tagged, the result is 0, 0, 1.
std::vector<uint16_t> SelectionList(const std::vector<ArchiveEntry *> &display, std::size_t count, int cursor) {
    std::vector<uint16_t> selection(count, 0);
    bool any = false;
    for (const ArchiveEntry *e : display)
        if (e->m_tagged && e->m_order >= 0 && static_cast<std::size_t>(e->m_order) < count) {
            selection[static_cast<std::size_t>(e->m_order)] = 1;
            any = true;
        }
    if (!any && cursor >= 0 && static_cast<std::size_t>(cursor) < display.size())
        selection[static_cast<std::size_t>(display[static_cast<std::size_t>(cursor)]->m_order)] = 1;
    return selection;
}

}  // namespace

// Writes the time into the archive first and then into the entries in memory, using one selection
// for both so that they stay in step. The document is not read again, so display order and tags
// are kept.
bool CTansuDoc::SetTimeStamp(int cursor, int64_t calendarTime) {
    if (m_kind != kKindLzh || m_count == 0) return false;
    const std::vector<uint16_t> selection = SelectionList(m_display, m_entries.size(), cursor);
    bool ok;
    {
        archive_ui::WaitCursor wait;
        ok = RewriteTimeStamps(m_ownerWindow, m_pathName, selection, calendarTime, Options().UseTimeStump != 0);
    }
    // A failed rewrite leaves the entries as they were.
    if (!ok) return false;
    for (auto &e : m_entries)
        if (selection[static_cast<std::size_t>(e->m_order)]) e->SetDateTime(calendarTime);
    return true;
}

// Works like SetTimeStamp: the file comes first, then the same entries are updated in memory
// without a reread.
bool CTansuDoc::SetAttributes(int cursor, int bits) {
    if (m_kind != kKindLzh || m_count == 0) return false;
    const std::vector<uint16_t> selection = SelectionList(m_display, m_entries.size(), cursor);
    bool ok;
    {
        archive_ui::WaitCursor wait;
        ok = RewriteAttributes(m_ownerWindow, m_pathName, selection, bits, Options().UseTimeStump != 0);
    }
    if (!ok) return false;
    for (auto &e : m_entries)
        if (selection[static_cast<std::size_t>(e->m_order)]) e->SetAttributeBits(bits);
    return true;
}
