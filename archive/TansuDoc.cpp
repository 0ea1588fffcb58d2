// Catalogue side of the document: opening, listing, queries, sorting.
#include "archive/TansuDoc.h"

#include <algorithm>
#include <new>

#include "archive/MemberTextBuffer.h"
#include "archive/Selection.h"
#include "archive/UiHooks.h"
#include "platform/Cp932.h"
#include "platform/DosPath.h"
#include "platform/Files.h"
#include "platform/MessageBox.h"
#include "settings/AppSettings.h"
#include "settings/WorkArea.h"

void MemberBufferDeleter::operator()(MemberBuffer *buffer) const { delete buffer; }

namespace {

CDocDialogs *g_dialogs = nullptr;

// Case-insensitive comparison of CP932 byte strings: single-byte ASCII letters fold; the trail
// byte of a double-byte character is compared as it is.
int CompareNoCase(const std::string &a, const std::string &b) {
    const std::size_t n = std::min(a.size(), b.size());
    bool trail = false;
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (!trail) {
            if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
            if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        }
        if (x != y) return x < y ? -1 : 1;
        trail = !trail && platform::IsLeadByte(x);
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool EqualsNoCase(const std::string &a, const char *b) { return CompareNoCase(a, b) == 0; }

// Positions of '\' in a DOS path, skipping trail bytes of double-byte characters.
std::vector<std::size_t> BackslashPositions(const std::string &path) {
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < path.size(); i += platform::CharLengthAt(path, i))
        if (path[i] == '\\') at.push_back(i);
    return at;
}

// Extension of a file name (after its last '.'), when it has one.
std::optional<std::string> FileExtension(const std::string &dosPath) {
    const std::string name = platform::FileNamePart(dosPath);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) return std::nullopt;
    return name.substr(dot + 1);
}

// Text of the base name from its first dot on.
std::string ExtensionForSort(const ArchiveEntry &e) {
    const std::string base = e.BaseName();
    const std::size_t dot = base.find('.');
    return dot == std::string::npos ? std::string() : base.substr(dot);
}

bool Greater(const ArchiveEntry &a, const ArchiveEntry &b, int key) {
    switch (key) {
    case 3:
        if (static_cast<uint32_t>(a.m_unpackedSize) != static_cast<uint32_t>(b.m_unpackedSize))
            return static_cast<uint32_t>(a.m_unpackedSize) > static_cast<uint32_t>(b.m_unpackedSize);
        [[fallthrough]];
    case 2: {
        const uint32_t x = (uint32_t{a.m_date} << 16) | a.m_time, y = (uint32_t{b.m_date} << 16) | b.m_time;
        if (x != y) return x > y;
        [[fallthrough]];
    }
    case 1: {
        const int c = CompareNoCase(ExtensionForSort(a), ExtensionForSort(b));
        if (c != 0) return c > 0;
        [[fallthrough]];
    }
    default: return CompareNoCase(a.BaseName(), b.BaseName()) > 0;
    }
}

}  // namespace

CDocDialogs *DocDialogs() { return g_dialogs; }
CDocDialogs *SetDocDialogs(CDocDialogs *dialogs) {
    CDocDialogs *previous = g_dialogs;
    g_dialogs = dialogs;
    return previous;
}

CTansuDoc::CTansuDoc() {
    m_libraries[0] = std::make_unique<LhaLibrary>();
    m_libraries[1] = std::make_unique<ZipLibrary>();
    m_libraries[2] = std::make_unique<ArjLibrary>();
    m_memberBuffer.reset(new MemberTextBuffer());
}

WorkArea &CTansuDoc::GetWorkArea() { return m_memberBuffer->GetWorkArea(); }

CTansuDoc::~CTansuDoc() {
    if (m_memberBuffer && GetWorkArea().DeleteTempFiles()) GetWorkArea().DeleteWorkFolder();
    for (auto &lib : m_libraries)
        if (AppSettings::Global().m_currentLibrary == lib.get()) AppSettings::Global().m_currentLibrary = nullptr;
    m_display.clear();
    m_entries.clear();
}

CDocDialogs *CTansuDoc::Dialogs() const { return m_dialogs ? m_dialogs : DocDialogs(); }

void CTansuDoc::AddView(CDocObserver *view) {
    if (view && std::find(m_views.begin(), m_views.end(), view) == m_views.end()) m_views.push_back(view);
}

void CTansuDoc::RemoveView(CDocObserver *view) { std::erase(m_views, view); }

void CTansuDoc::UpdateAllViews(int hint) {
    const std::vector<CDocObserver *> views = m_views;
    for (CDocObserver *v : views) v->OnUpdate(hint);
}

bool CTansuDoc::OnNewDocument() {
    DeleteContents();
    m_pathName.clear();
    m_modified = false;
    m_kind = kKindNone;
    m_count = 0;
    m_archiveSize = 0;
    m_isSfx = false;
    m_closing = false;
    return true;
}

void CTansuDoc::DeleteContents() {
    m_kind = kKindNone;
    m_count = 0;
    m_archiveSize = 0;
    m_isSfx = false;
    m_display.clear();
    m_entries.clear();
    if (m_memberBuffer) {
        GetWorkArea().DeleteTempFiles();
        m_memberBuffer->AttachLibrary(kKindNone, nullptr);
        m_memberBuffer->SetArchiveKind(kKindNone);
    }
}

void CTansuDoc::CloseDocument() {
    DeleteContents();
    m_pathName.clear();
    m_libIndex = -1;
    m_closing = false;
    UpdateAllViews(kHintReloading);
}

bool CTansuDoc::OnOpenDocument(const std::string &givenPath) {
    const std::string dosPath = givenPath.empty() ? givenPath : platform::GetFullPathName(givenPath);
    m_openFailedSilently = false;
    if (dosPath.empty() || !platform::FileExists(dosPath)) {
        platform::Warn(platform::Sjis("指定されたファイルは存在しません"));
        return false;
    }
    m_opening = true;
    const std::optional<std::string> ext = FileExtension(dosPath);
    int kind = kKindNone;
    bool sfx = false;
    if (ext) {
        if (EqualsNoCase(*ext, "lzh"))
            kind = kKindLzh;
        else if (EqualsNoCase(*ext, "zip"))
            kind = kKindZip;
        else if (EqualsNoCase(*ext, "arj"))
            kind = kKindArj;
        else {
            for (int i = 0; i < 3 && kind == kKindNone; ++i)
                if (m_libraries[i]->CheckArchive(dosPath, 0)) kind = i + 1;
            sfx = kind != kKindNone && EqualsNoCase(*ext, "exe");
        }
    }
    if (kind == kKindNone) {
        m_opening = false;
        m_openFailedSilently = true;
        return false;
    }
    const int previousLib = m_libIndex;
    const bool rereading = dosPath == m_pathName;
    m_libIndex = kind - 1;
    bool deleted = false, damaged = false;
    const bool listed = ListArchive(dosPath, deleted, damaged);
    if (listed) {
        m_display.clear();
        for (auto &e : m_entries) m_display.push_back(e.get());
        m_kind = static_cast<ArchiveKind>(kind);
        m_isSfx = sfx;
        m_memberBuffer->AttachLibrary(kind, m_libraries[m_libIndex].get());
        m_memberBuffer->SetArchiveKind(kind);
        SetCurrentArchiverLibrary(m_libraries[m_libIndex].get());
        AppSettings::Global().m_currentLibrary = m_libraries[m_libIndex].get();
        m_pathName = dosPath;
        // Said once: not again when the open archive is read anew (as after an operation).
        if (damaged && !(rereading && m_damageReportedPath == dosPath))
            platform::Warn(platform::Sjis("書庫が壊れています。壊れている所より前のファイルだけを表示します。"));
        m_damageReportedPath = damaged ? dosPath : std::string();
    } else if (deleted) {
        m_pathName.clear();
        m_libIndex = -1;
    } else {
        m_libIndex = previousLib;
    }
    m_opening = false;
    return listed;
}

bool CTansuDoc::ListArchive(const std::string &path, bool &deleted, bool &stoppedAtDamage) {
    ArchiverLibrary &lib = *m_libraries[m_libIndex];
    if (!lib.EnsureLoaded(true)) return false;
    if (AppSettings::Global().GetArchiveOptions().CheckHeaderCRC && !lib.CheckArchive(path, 0)) {
        platform::MessageBeep(platform::MB_ICONSTOP);
        platform::MessageBox(platform::Sjis("指定されたファイルは書庫ではありません。"),
                             platform::MB_OK | platform::MB_ICONSTOP);
        return false;
    }
    DeleteContents();
    deleted = true;
    UpdateAllViews(kHintReloading);
    if (!lib.OpenArchive(m_ownerWindow, path, 0x20000002)) {
        lib.CloseArchive();
        m_openFailedSilently = true;
        return false;
    }
    bool anyLong = false;
    {
        archive_ui::WaitCursor wait;
        try {
            MemberInfo info{};
            m_entries.reserve(128);
            int r = lib.FindFirst("*.*", &info);
            while (r == 0) {
                auto entry = std::make_unique<ArchiveEntry>(info, static_cast<int>(m_entries.size()), m_libIndex);
                anyLong = anyLong || entry->m_longNameFlag;
                m_entries.push_back(std::move(entry));
                info = MemberInfo{};
                r = lib.FindNext(&info);
            }
            // An error code instead of the end (-1): the library's walk stopped at damage.
            stoppedAtDamage = r != -1 && !m_entries.empty();
        } catch (const std::bad_alloc &) {
            lib.CloseArchive();
            m_entries.clear();
            platform::Warn(platform::Sjis("メモリーの獲得に失敗しました。"));
            return false;
        }
        lib.CloseArchive();
        m_entries.shrink_to_fit();
    }
    if (anyLong)
        for (auto &e : m_entries) e->SetLongNameFlag(true);
    const std::optional<uint64_t> size = platform::GetFileSize(path);
    m_archiveSize = size ? static_cast<uint32_t>(std::min<uint64_t>(*size, UINT32_MAX)) : 0;
    m_count = static_cast<int>(m_entries.size());
    m_openFailedSilently = m_count == 0 && !lib.ListingFailureReported();
    return m_count > 0;
}

const char *CTansuDoc::GetKindName() const {
    switch (m_kind) {
    case kKindLzh: return m_isSfx ? "LHA-SFX" : "LHA";
    case kKindZip: return m_isSfx ? "ZIP-SFX" : "PKZIP";
    case kKindArj: return m_isSfx ? "ARJ-SFX" : "ARJ";
    default: return "None";
    }
}

int CTansuDoc::SelectByPattern(const std::string &pattern) {
    const std::string upper = UpperCaseSjis(pattern);
    int added = 0;
    for (auto *e : m_display) {
        if (e->m_tagged || !MatchSelectionPattern(upper, UpperCaseSjis(e->BaseName()))) continue;
        e->m_tagged = true;
        ++added;
    }
    return added;
}

int CTansuDoc::InvertTags() {
    int delta = 0;
    for (auto *e : m_display) {
        e->m_tagged = !e->m_tagged;
        delta += e->m_tagged ? 1 : -1;
    }
    return delta;
}

int CTansuDoc::TagAllOrNone() {
    bool any = false;
    for (auto *e : m_display) any = any || e->m_tagged;
    for (auto *e : m_display) e->m_tagged = !any;
    return any ? 0 : m_count;
}

std::string CTansuDoc::GetDirectoryPart(int i) const {
    const ArchiveEntry &e = *m_display[i];
    if (e.m_pathKind == 0) return {};
    const std::size_t sep = platform::LastSeparator(e.m_fullName);
    std::string part = e.m_fullName.substr(0, sep + 1);
    std::replace(part.begin(), part.end(), '/', '\\');
    return part;
}

std::optional<std::string> CTansuDoc::GetExtension(int i) const {
    const std::string &name = m_display[i]->m_fullName;
    const std::size_t sep = platform::LastSeparator(name);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) return std::nullopt;
    return name.substr(dot + 1);
}

const char *CTansuDoc::FormatLine(int i, int wide) {
    if (wide == 1) return m_display[i]->FormatEntryLine(m_lineBuffer);
    return m_display[i]->FormatEntryLineShort(m_lineBuffer);
}

std::string CTansuDoc::GetDisplayTitle() const {
    const std::string &p = m_pathName;
    if (p.size() <= 35) return p;
    std::vector<std::size_t> at = BackslashPositions(p);
    std::erase(at, std::size_t{0});
    // Without a folder between the first and the last separator nothing can be elided.
    if (at.size() < 2) return p;
    return p.substr(0, at[1] + 1) + "...." + p.substr(at.back());
}

int CTansuDoc::IsNestedArchive(int i, bool cursorOnly) {
    if (m_count == 0) return 0;
    if (!cursorOnly) {
        for (int k = 0; k < m_count; ++k)
            if (m_display[k]->m_tagged) {
                i = k;
                break;
            }
    }
    if (i < 0 || i >= m_count) return 0;
    const std::optional<std::string> ext = GetExtension(i);
    if (!ext) return 0;
    int kind = 0;
    if (EqualsNoCase(*ext, "lzh"))
        kind = kKindLzh;
    else if (EqualsNoCase(*ext, "arj"))
        kind = kKindArj;
    else
        return 0;
    return m_libraries[kind - 1]->IsFound() ? kind : 0;
}

int64_t CTansuDoc::SelectionTime(int cursor) const {
    if (m_count == 0) return 0;
    for (auto *e : m_display)
        if (e->m_tagged) return e->CalendarTime();
    if (cursor < 0 || cursor >= m_count) return 0;
    return m_display[cursor]->CalendarTime();
}

int CTansuDoc::SelectionAttributes(int cursor) const {
    if (m_count == 0) return 0;
    for (auto *e : m_display)
        if (e->m_tagged) return e->AttributeBits();
    if (cursor < 0 || cursor >= m_count) return 0;
    return m_display[cursor]->AttributeBits();
}

void CTansuDoc::Sort(int key, int direction) {
    {
        archive_ui::WaitCursor wait;
        if (key == 4) {
            m_display.clear();
            for (auto &e : m_entries) m_display.push_back(e.get());
        } else if (key >= 0 && key <= 3) {
            // The insertion sort's result in n log n: ascending puts an entry in front of the
            // entries equal to it (so equal entries end up reversed), descending behind them.
            if (direction == 1) {
                std::stable_sort(m_display.begin(), m_display.end(),
                                 [key](const ArchiveEntry *a, const ArchiveEntry *b) { return Greater(*a, *b, key); });
            } else {
                std::reverse(m_display.begin(), m_display.end());
                std::stable_sort(m_display.begin(), m_display.end(),
                                 [key](const ArchiveEntry *a, const ArchiveEntry *b) { return Greater(*b, *a, key); });
            }
        }
    }
    UpdateAllViews(kHintSorted);
}

bool CTansuDoc::OnCommand(int id) {
    switch (id) {
    case kCmdUpdateArchive:
        if (CanUpdateArchive()) OnSaveDocument(m_pathName);
        return true;
    case kCmdTestArchive:
        if (CanTestArchive()) OnTestArchive();
        return true;
    case kCmdRecompress:
        if (CanRecompress()) OnRecompress();
        return true;
    case kCmdCloseArchive:
        if (CanCloseArchive()) CloseDocument();
        return true;
    default: return false;
    }
}
