// The archive document: one open archive, its catalogue, and the operations on it.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/ArchiveEntry.h"
#include "archive/ArchiverLibrary.h"
#include "archive/DocDialogs.h"

class MemberBuffer;
class WorkArea;
struct MemberBufferDeleter {
    void operator()(MemberBuffer *buffer) const;
};

enum ArchiveKind : int { kKindNone = 0, kKindLzh = 1, kKindZip = 2, kKindArj = 3 };

// Update hints.
enum : int { kHintSorted = 0, kHintReloading = 1 };

// Command ids the document handles or posts.
enum : int {
    kCmdCloseArchive = 57600,
    kCmdUpdateArchive = 57603,
    kCmdTestArchive = 32781,
    kCmdRecompress = 32782,
};

class CDocObserver {
public:
    virtual ~CDocObserver() = default;
    virtual void OnUpdate(int hint) = 0;
};

class CTansuDoc {
public:
    CTansuDoc();
    virtual ~CTansuDoc();
    CTansuDoc(const CTansuDoc &) = delete;
    CTansuDoc &operator=(const CTansuDoc &) = delete;

    // Views.
    void AddView(CDocObserver *view);
    void RemoveView(CDocObserver *view);
    void UpdateAllViews(int hint);

    // Framework side.
    bool OnNewDocument();
    bool OnOpenDocument(const std::string &dosPath);
    // The last OnOpenDocument failed without a message of its own: no library recognised the
    // file, or the library could not list it, or it holds no member. The caller tells the user.
    bool OpenFailedSilently() const { return m_openFailedSilently; }
    void DeleteContents();
    // Empties the document (the close-archive command).
    void CloseDocument();
    bool CanCloseFrame();
    bool OnSaveDocument(const std::string &dosPath);
    const std::string &GetPathName() const { return m_pathName; }
    void SetPathName(const std::string &dosPath) { m_pathName = dosPath; }
    bool IsModified() const { return m_modified; }
    void SetModifiedFlag(bool modified = true) { m_modified = modified; }
    // Main frame's window, handed to the libraries as owner (a QWidget*).
    void SetOwnerWindow(void *window) { m_ownerWindow = window; }
    void *GetOwnerWindow() const { return m_ownerWindow; }
    // Posts a command to the main window (the router); without one the document closes itself.
    void SetCommandPoster(std::function<void(int)> poster) { m_postCommand = std::move(poster); }
    // Dialogs for this document (nullptr: the process-wide DocDialogs()).
    void SetDialogs(CDocDialogs *dialogs) { m_dialogs = dialogs; }

    // Catalogue queries; i is a display index.
    int GetCount() const { return m_count; }
    ArchiveKind GetKind() const { return m_kind; }
    bool IsSfx() const { return m_isSfx; }
    int GetLibIndex() const { return m_libIndex; }
    uint32_t GetArchiveSize() const { return m_archiveSize; }
    const char *GetKindName() const;
    int GetPathKind(int i) const { return m_display[i]->m_pathKind; }
    int32_t GetUnpackedSize(int i) const { return m_display[i]->m_unpackedSize; }
    const std::string &GetFullName(int i) const { return m_display[i]->m_fullName; }
    bool IsTagged(int i) const { return m_display[i]->m_tagged; }
    ArchiveEntry &GetEntry(int i) { return *m_display[i]; }
    bool ToggleTag(int i) { return m_display[i]->ToggleTag(); }
    int TagAllOrNone();
    // Tags the untagged entries whose base name matches pattern (case-insensitive); returns how many.
    int SelectByPattern(const std::string &pattern);
    // Toggles every tag; returns the change of the tagged count.
    int InvertTags();
    std::string GetDirectoryPart(int i) const;
    std::optional<std::string> GetExtension(int i) const;
    const char *FormatLine(int i, int wide);
    std::string GetDisplayTitle() const;
    int IsNestedArchive(int i, bool cursorOnly);
    int64_t SelectionTime(int cursor) const;
    int SelectionAttributes(int cursor) const;
    // key 0 name, 1 ext, 2 date, 3 size, 4 archive order; direction 0 ascending, 1 descending.
    // The order is that of an insertion sort which moves an entry in front of its predecessors
    // while it does not come after them (equal entries reverse when ascending, stay when descending).
    void Sort(int key, int direction);
    bool IsOpening() const { return m_opening; }
    ArchiverLibrary &Library(int index) { return *m_libraries[index]; }
    MemberBuffer &GetMemberBuffer() { return *m_memberBuffer; }
    // Installs a member buffer of a derived kind (owned from now on); before any archive is opened.
    void ReplaceMemberBuffer(MemberBuffer *buffer) {
        if (buffer) m_memberBuffer.reset(buffer);
    }
    int32_t LastLibraryResult() const { return m_lastLibraryResult; }
    // The work folder's temporary copies.
    WorkArea &GetWorkArea();

    // Operations through the libraries.
    bool RunArchiverCommand(const std::string &command, char *output = nullptr, uint32_t size = 0);
    bool ExtractMembers(const std::string &destination, int cursor, bool noTime, bool withPaths, bool suppress);
    bool ExtractForDrop(int cursor, std::vector<std::string> &paths);
    bool AddFiles(const std::vector<std::string> &items);
    void DeleteMembers(int cursor);
    void RenameMembers(int cursor);
    void MakeSfx(const std::string &destination, int type);  // 0 Small, 1 Large, 2 Windows
    void OnTestArchive();
    void OnRecompress();
    std::optional<std::string> GetListText();  // CR LF text, or none
    bool HasEditedCopies();

    // Direct LZH rewriting.
    void GetOrderAndNames(std::vector<uint16_t> &order, std::vector<std::string> &names) const;
    bool ReorderMembers(const std::vector<uint16_t> &newOrder);
    bool SetTimeStamp(int cursor, int64_t calendarTime);
    bool SetAttributes(int cursor, int bits);

    // Enable rules of the document's commands.
    bool CanUpdateArchive() { return HasEditedCopies(); }
    bool CanTestArchive() const { return m_count > 0; }
    bool CanRecompress() const { return m_count > 0 && m_kind == kKindLzh; }
    bool CanCloseArchive() const { return m_count > 0 && !m_opening; }
    // Runs one of the document's commands when its enable rule holds; false when not handled.
    bool OnCommand(int id);

    // Display order and archive order (for views and tests).
    std::vector<std::unique_ptr<ArchiveEntry>> m_entries;
    std::vector<ArchiveEntry *> m_display;
    int m_count = 0;
    uint32_t m_archiveSize = 0;
    ArchiveKind m_kind = kKindNone;
    int m_libIndex = -1;
    bool m_isSfx = false;

private:
    bool ListArchive(const std::string &path, bool &deleted, bool &stoppedAtDamage);
    void Reread();
    CDocDialogs *Dialogs() const;
    std::string CurrentPath() const { return m_pathName; }
    std::string WorkFolder();
    int CopyState(const ArchiveEntry &entry);  // as WorkArea::IsCopyChanged

    std::unique_ptr<ArchiverLibrary> m_libraries[3];
    std::unique_ptr<MemberBuffer, MemberBufferDeleter> m_memberBuffer;
    char m_lineBuffer[ArchiveEntry::kLineBufferSize] = {};
    bool m_opening = false;
    bool m_openFailedSilently = false;
    // The open archive's listing stopped early at damage and this was reported.
    std::string m_damageReportedPath;
    bool m_closing = false;
    bool m_modified = false;
    int32_t m_lastLibraryResult = 0;
    std::string m_pathName;
    void *m_ownerWindow = nullptr;
    std::vector<CDocObserver *> m_views;
    std::function<void(int)> m_postCommand;
    CDocDialogs *m_dialogs = nullptr;
};
