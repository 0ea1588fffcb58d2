// The main screen's commands: enable rules, key-guide feedback, dialogs and the archive
// operations they call.
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>

#include "archive/MemberBuffer.h"
#include "dialogs/CDlgAttrib.h"
#include "dialogs/CDlgColors.h"
#include "dialogs/CDlgExtract.h"
#include "dialogs/CDlgMakeSfx.h"
#include "dialogs/CDlgReorder.h"
#include "dialogs/CDlgSelectWild.h"
#include "dialogs/CDlgSort.h"
#include "dialogs/CDlgTimestamp.h"
#include "dialogs/OptionSheets.h"
#include "dialogs/ScreenFont.h"
#include "platform/Cp932.h"
#include "platform/MessageBox.h"
#include "platform/Shell.h"
#include "platform/qt/Clipboard.h"
#include "platform/qt/Commands.h"
#include "screen/TansuView.h"
#include "settings/AppSettings.h"

using platform::qt::CommandRouter;

namespace {

enum : int {
    kCmdView = 32771,
    kCmdOpen = 32772,
    kCmdAltOpen = 32808,
    kCmdTool = 32789,
    kCmdExtract = 32776,
    kCmdEdit = 32788,
    kCmdDelete = 32779,
    kCmdRename = 32780,
    kCmdSfx = 32778,
    kCmdRun = 32790,
    kCmdSort = 32777,
    kCmdSelect = 32806,
    kCmdInvert = 32795,
    kCmdTimeStamp = 32796,
    kCmdAttributes = 32797,
    kCmdReorder = 32798,
    kCmdDeleteTemp = 32775,
    kCmdCopy = 57634,
    kCmdToggleColumns = 32783,
    kCmdOneColumn = 32784,
    kCmdTwoColumns = 32785,
    kCmdArchiverSettings = 32786,
    kCmdEnvironment = 32787,
    kCmdFont = 32805,
    kCmdColors = 32807,
    kCmdRestoreWindowSize = 32799,
};

// Key-guide cells.
enum : int { kCellF3 = 1, kCellF6 = 2, kCellF7 = 3, kCellF8 = 4, kCellF9 = 5, kCellF10 = 6 };

// RegisterCommands() walks this table. An id added here also needs a case in its handler switch
// and in IsCommandEnabled(); without them it is registered with an empty function and stays
// disabled. kCmdRestoreWindowSize is absent because this view does not handle it; OnFont()
// executes it through the router.
constexpr int kViewCommands[] = {kCmdView,          kCmdOpen,
                                 kCmdAltOpen,       kCmdTool,
                                 kCmdExtract,       kCmdEdit,
                                 kCmdDelete,        kCmdRename,
                                 kCmdSfx,           kCmdRun,
                                 kCmdSort,          kCmdSelect,
                                 kCmdInvert,        kCmdTimeStamp,
                                 kCmdAttributes,    kCmdReorder,
                                 kCmdDeleteTemp,    kCmdCopy,
                                 kCmdToggleColumns, kCmdOneColumn,
                                 kCmdTwoColumns,    kCmdArchiverSettings,
                                 kCmdEnvironment,   kCmdFont,
                                 kCmdColors};

AppSettings &Settings() { return AppSettings::Global(); }

}  // namespace

// ---------------------------------------------------------------- rules

bool CTansuView::IsLzh() const { return m_doc && m_doc->GetMemberBuffer().ArchiveKind() == MemberBuffer::kLzh; }

bool CTansuView::IsArj() const { return m_doc && m_doc->GetMemberBuffer().ArchiveKind() == MemberBuffer::kArj; }

// Answers the router's enable query from the view's current state, so nothing has to be updated
// when a mode changes. The rules can be looser than the handlers: sorting is enabled while a
// viewer window is open, yet OnSort() returns in that case. For that reason the handlers test
// their own preconditions again.
bool CTansuView::IsCommandEnabled(int id) const {
    const int n = m_itemCount;
    const bool list = !m_textMode && !m_pictureMode;
    switch (id) {
    case kCmdView: return (n > 0 || m_textLoading) && !m_pictureMode;  // it cancels a load
    case kCmdOpen:
    case kCmdAltOpen: return true;
    case kCmdTool: return n > 0;
    case kCmdExtract:
    case kCmdInvert:
    case kCmdToggleColumns: return CanActOnList();
    case kCmdEdit:
    case kCmdDelete:
    case kCmdRename:
    case kCmdRun:
    case kCmdTimeStamp:
    case kCmdAttributes: return CanActOnList() && IsLzh();
    case kCmdSfx: return n > 0 && list && IsLzh();
    case kCmdSort:
    case kCmdSelect: return n >= 2 && list;
    case kCmdReorder: return n >= 2 && list && IsLzh();
    case kCmdDeleteTemp: return m_doc && m_doc->GetWorkArea().HasTempFiles() && n > 0 && list;
    case kCmdCopy:
        // In picture mode the picture decides. Otherwise the list is what gets copied, so it needs
        // at least one entry and is ruled out while text is shown.
        if (m_pictureMode) return CanCopyPicture();
        return n > 0 && !m_textMode;
    case kCmdOneColumn:
    case kCmdTwoColumns:
    case kCmdArchiverSettings:
    case kCmdEnvironment: return true;
    case kCmdFont:
    case kCmdColors: return list && !m_viewerWindow;
    default: return false;
    }
}

void CTansuView::RegisterCommands() {
    CommandRouter &router = CommandRouter::Main();
    // Maps an id to the function that runs it. The closures hold the raw view pointer, so they
    // must not be called after the view is gone.
    auto handler = [this](int id) -> std::function<void()> {
        switch (id) {
        case kCmdView: return [this] { OnView(); };
        case kCmdOpen: return [this] { OnOpen(); };
        case kCmdAltOpen: return [this] { OnAltOpen(); };
        case kCmdTool: return [this] { OnExternalTool(); };
        case kCmdExtract: return [this] { OnExtract(); };
        case kCmdEdit: return [this] { OnEdit(); };
        case kCmdDelete: return [this] { OnDeleteMembers(); };
        case kCmdRename: return [this] { OnRenameMembers(); };
        case kCmdSfx: return [this] { OnMakeSfx(); };
        case kCmdRun: return [this] { OnRunAssociated(); };
        case kCmdSort: return [this] { OnSort(); };
        case kCmdSelect: return [this] { OnSelectWild(); };
        case kCmdInvert: return [this] { OnInvertSelection(); };
        case kCmdTimeStamp: return [this] { OnTimeStamp(); };
        case kCmdAttributes: return [this] { OnAttributes(); };
        case kCmdReorder: return [this] { OnReorder(); };
        case kCmdDeleteTemp: return [this] { OnDeleteTempFiles(); };
        case kCmdCopy: return [this] { OnCopy(); };
        // Posts one of the two column commands instead of changing the layout here, so the toggle
        // shares their handlers: one column leads to kCmdTwoColumns, two or more to kCmdOneColumn.
        case kCmdToggleColumns: return [this] { PostCommand(m_columns < 2 ? kCmdTwoColumns : kCmdOneColumn); };
        case kCmdOneColumn: return [this] { SetOneColumn(); };
        case kCmdTwoColumns: return [this] { SetTwoColumns(); };
        case kCmdArchiverSettings: return [this] { OnArchiverSettings(); };
        case kCmdEnvironment: return [this] { OnEnvironmentSettings(); };
        case kCmdFont: return [this] { OnFont(); };
        case kCmdColors: return [this] { OnColors(); };
        default: return {};
        }
    };
    // The enable closure captures id by value; a reference would dangle once the loop has moved
    // on.
    for (int id : kViewCommands)
        router.Register(
            unsigned(id), handler(id), [this, id] { return IsCommandEnabled(id); }, this);
    // The view command doubles as the switch for text mode, so it appears checked while that mode
    // is on.
    router.SetCheckRule(kCmdView, [this] { return m_textMode; });
    RegisterPictureCommands();
    RegisterTextCommands();
}

// ---------------------------------------------------------------- key-guide feedback

void CTansuView::PressKey(int cell) { InvertKeyRect(cell); }

void CTansuView::ReleaseKey(int cell) {
    // A repaint that is still pending redraws the cell unpressed.
    PaintPending();
    // InvertKeyRect() is a toggle. If the paint above has already restored the cell, a second
    // inversion would make it look pressed again, hence the test.
    if (IsKeyRectInverted(cell)) InvertKeyRect(cell);
}

// ---------------------------------------------------------------- entries

bool CTansuView::IsEmptyCursorEntry() const {
    // False also covers a missing document and a cursor past the last entry, so it does not prove
    // that there is a member with data.
    return m_doc && m_cursor < m_itemCount && m_doc->GetUnpackedSize(m_cursor) == 0;
}

// Returns the row of the picture type table whose extension matches the entry's, compared without
// regard to case, or -1 for a bad index, no document, no extension or no match. If two rows hold
// the same extension, the lower row wins.
int CTansuView::PictureKind(int index) const {
    if (!m_doc || index < 0 || index >= m_itemCount) return -1;
    const std::optional<std::string> ext = m_doc->GetExtension(index);
    if (!ext || ext->empty()) return -1;
    const PictureTypeTable &types = Settings().LockPictureTypes();
    for (int k = 0; k < kPictureTypeCount; ++k) {
        const PictureTypeRecord &r = types[std::size_t(k)];
        // The extension field may fill its array with no terminating zero, so the length is
        // bounded by the field size. Unused rows give an empty name and are skipped.
        const std::string name(r.extension, strnlen(r.extension, sizeof r.extension));
        if (!name.empty() && platform::EqualNoCase(name, *ext)) return k;
    }
    return -1;
}

bool CTansuView::IsPictureEntry(int index) const { return PictureKind(index) >= 0; }

namespace {

// The extension is passed without its dot, as in "HLP". A member that has none never matches.
bool HasExtension(const CTansuDoc &doc, int index, const char *ext) {
    const std::optional<std::string> e = doc.GetExtension(index);
    return e && platform::EqualNoCase(*e, ext);
}

// Only the message depends on NoQuestion; the callers give up on the empty member either way.
void EmptyMemberMessage() {
    if (Settings().NoQuestion) return;
    platform::Warn(platform::Sjis("指定されたファイルは空です"));
}

// sendEvent() delivers before it returns, so the event can live on the stack. A posted event would
// have to be allocated on the heap.
void ForwardEnter(QWidget *viewer) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(viewer, &press);
}

}  // namespace

// ---------------------------------------------------------------- view and open

void CTansuView::OnView() {
    // A viewer window that is open and not minimized keeps this command from doing anything. A
    // minimized one is closed first, and the command then carries on with the current entry.
    if (m_viewerWindow) {
        if (!m_viewerWindow->isMinimized()) return;
        QPointer<QWidget> viewer = m_viewerWindow;
        viewer->close();
        viewer->deleteLater();
        // Waits for the old viewer to be destroyed before a new view starts. The QPointer turns
        // null at that moment and ends the loop; 1000 rounds is the limit if it never happens. The
        // explicit sendPostedEvents() is needed because processEvents() by itself does not carry
        // out deferred deletes posted at this loop level.
        for (int i = 0; viewer && i < 1000; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
        // If m_viewerWindow is still set after the wait, the view is notified directly with a null
        // viewer.
        if (m_viewerWindow) OnViewerNotify(nullptr, 0);
    }
    // Tested ahead of the pager and text mode branches, so a second press during a load cancels it
    // instead of starting a tool.
    if (m_textLoading) {
        LeaveTextMode();  // cancels the load
        return;
    }
    AppSettings &s = Settings();
    // With the built-in pager off, tool 2 gets the first try. If it cannot be launched, control
    // falls through to the built-in view with the F6 cell still pressed.
    if (!s.PagerEnabled) {
        PressKey(kCellF6);
        if (LaunchTool(2, 0)) {
            ReleaseKey(kCellF6);
            return;
        }
    }
    if (m_textMode) {
        LeaveTextMode();
        return;
    }
    PaintPending();
    // The cell may still be inverted from the failed launch above, and a second inversion would
    // show it released. If the paint just done has redrawn it, it is pressed again here.
    if (!IsKeyRectInverted(kCellF6)) PressKey(kCellF6);
    if (IsEmptyCursorEntry()) {
        EmptyMemberMessage();
        ReleaseKey(kCellF6);
        return;
    }
    if (s.UseYomite) {
        ShowMemberInViewer();
        ReleaseKey(kCellF6);
        return;
    }
    ReleaseKey(kCellF6);
    EnterTextMode();
}

// Opens the current entry by trying the cases in a fixed order: a visible viewer window, text
// mode, an empty member, a picture, a help file, a nested archive, and last a plain view or run.
// The first case that applies ends the command, so moving one changes what the later ones get to
// see.
void CTansuView::OnOpen() {
    if (m_itemCount <= 0) return;
    if (m_viewerWindow && !m_viewerWindow->isMinimized()) {
        ForwardEnter(m_viewerWindow);
        return;
    }
    AppSettings &s = Settings();
    if (m_textMode) {
        // With ActEditKey set, Enter goes to OnView(), which leaves text mode while the pager is
        // enabled. Without it, Enter goes to OnExternalTool(), which opens the editor at the
        // current line.
        PostCommand(s.ActEditKey ? kCmdView : kCmdTool);
        return;
    }
    if (IsEmptyCursorEntry()) {
        EmptyMemberMessage();
        return;
    }
    const int picture = DetectCursorPicture();
    if (picture >= 0) {
        // A picture is already on screen, so this press closes it. Tool 1 follows only when
        // ActEditKey is off.
        if (m_pictureMode) {
            LeavePictureMode();
            if (!s.ActEditKey) LaunchTool(1, 0);
            return;
        }
        // Handling 0 shows the picture here and turns to tool 1 only for CannotShow; other results
        // of ShowPicture() end the command. Handling 1 goes straight to the tool. Other values
        // fall through, and the entry is then treated like a member that is not a picture.
        const int handling = s.LockPictureTypes()[std::size_t(picture)].PictureHandling;
        if (handling == 0) {
            if (ShowPicture() == PictureResult::CannotShow) LaunchTool(1, 0);
            return;
        }
        if (handling == 1) {
            LaunchTool(1, 0);
            return;
        }
    }
    if (HasExtension(*m_doc, m_cursor, "HLP")) {
        OpenHelpMember();
        return;
    }
    if (m_doc->IsNestedArchive(m_cursor, true)) {
        StartNestedInstance();
        return;
    }
    // ActOnEnter selects between viewing and running, but a BAT member is viewed whatever the
    // setting, so Enter does not start a batch file.
    if (!s.ActOnEnter || HasExtension(*m_doc, m_cursor, "BAT")) {
        PostCommand(kCmdView);
    } else {
        // Set before the command is posted, so the flag is already in place when OnRunAssociated()
        // runs.
        m_fromEnter = true;
        PostCommand(kCmdRun);
    }
}

// The counterpart of OnOpen()'s last step with the setting reversed. With ActOnEnter on, a TXT
// member is run by OnOpen() and viewed here; with it off, the two swap. BAT members are viewed in
// both.
void CTansuView::OnAltOpen() {
    if (!CanActOnList()) return;
    if (Settings().ActOnEnter || HasExtension(*m_doc, m_cursor, "BAT")) {
        PostCommand(kCmdView);
    } else {
        m_fromEnter = true;
        PostCommand(kCmdRun);
    }
}

void CTansuView::OnExternalTool() {
    EndPathDisplay();
    if (m_itemCount <= 0) return;
    // Unlike OnOpen(), this also forwards Enter to a minimized viewer.
    if (m_viewerWindow) {
        ForwardEnter(m_viewerWindow);
        return;
    }
    InvalidateRect(m_infoLineRect, false);
    if (m_textMode) {
        // Not while the text loads (the right-button menu leaves the editor out then).
        if (m_textLoading) return;
        // The line has to be fetched before the launch, because the same call prepares the copy
        // that the editor opens. The copy's name serves this one launch and is cleared afterwards.
        const int line = EditorLineAndCopy();
        LaunchTool(0, line);
        m_text.toolFile.clear();
        return;
    }
    if (!m_pictureMode && !IsPictureEntry(m_cursor)) {
        // Tool 2 handles members that are not pictures. If it cannot be launched, the entry is
        // opened as if Enter had been pressed.
        if (!LaunchTool(2, 0)) PostCommand(kCmdOpen);
        return;
    }
    // Picture mode ends before tool 1 starts, so the main screen is back on the list while the
    // tool runs.
    if (m_pictureMode) LeavePictureMode();
    LaunchTool(1, 0);
}

// ---------------------------------------------------------------- archive operations

void CTansuView::OnExtract() {
    // The key cell stays pressed while the dialog and the extraction run. Each path through the
    // function reaches ReleaseKey(), so an early return added here would leave the cell inverted.
    PressKey(kCellF10);
    CDlgExtract dlg(this);
    // The document's own path is the proposed target. A dialog accepted with an empty folder
    // counts as cancelled.
    dlg.m_folder = m_doc->GetPathName();
    if (dlg.DoModal() == QDialog::Accepted && !dlg.m_folder.empty()) {
        const bool ok = m_doc->ExtractMembers(dlg.m_folder, m_cursor, dlg.m_noCheckTime != 0, dlg.m_withPath != 0,
                                              dlg.m_noInquiry != 0);
        // The folder is opened only after a successful extraction and if the dialog asked for it.
        if (ok && dlg.m_openFolder) platform::ShellOpen(dlg.m_folder, "", "");
    }
    ReleaseKey(kCellF10);
}

void CTansuView::OnMakeSfx() {
    // The tests run left to right, so ReleaseTempFiles() is not called unless the list can be
    // acted on. It can also refuse, and nothing has been pressed or changed by then.
    if (!CanActOnList() || !ReleaseTempFiles(true, true) || !IsLzh()) return;
    PressKey(kCellF9);
    CDlgMakeSfx dlg(this);
    dlg.m_folder = m_doc->GetPathName();
    if (dlg.DoModal() == QDialog::Accepted && !dlg.m_folder.empty()) m_doc->MakeSfx(dlg.m_folder, dlg.m_sfxKind);
    ReleaseKey(kCellF9);
}

// Asks for confirmation even when NoQuestion is set; that setting suppresses the question in
// OnEdit() but not this one.
void CTansuView::OnDeleteMembers() {
    if (!CanActOnList() || !IsLzh()) return;
    PressKey(kCellF8);
    platform::MessageBeep(platform::MB_ICONQUESTION);
    if (platform::MessageBox(platform::Sjis("登録ファイルを削除しますか？"),
                             platform::MB_YESNO | platform::MB_ICONQUESTION, platform::kProgramTitle,
                             static_cast<QWidget *>(this)) == platform::IDYES)
        m_doc->DeleteMembers(m_cursor);
    ReleaseKey(kCellF8);
}

// Temporary files are released before the question appears, so they are given up even if the user
// then answers no.
void CTansuView::OnRenameMembers() {
    if (!CanActOnList() || !ReleaseTempFiles(true, true) || !IsLzh()) return;
    platform::MessageBeep(platform::MB_ICONQUESTION);
    if (platform::MessageBox(platform::Sjis("登録ファイル名を変更しますか？"),
                             platform::MB_YESNO | platform::MB_ICONQUESTION, platform::kProgramTitle,
                             static_cast<QWidget *>(this)) == platform::IDYES)
        m_doc->RenameMembers(m_cursor);
}

void CTansuView::OnEdit() {
    if (!CanActOnList() || IsArj()) return;
    PressKey(kCellF7);
    // Chooses both the wording of the question and the tool: 1 for pictures, 0 for text.
    const bool picture = IsPictureEntry(m_cursor);
    // Stays true when NoQuestion suppresses the question, so the editor then starts at once.
    bool go = true;
    if (!Settings().NoQuestion) {
        platform::MessageBeep(platform::MB_ICONQUESTION);
        go = platform::MessageBox(platform::Sjis(picture ? "グラフィックエディターを起動しますか？"
                                                         : "テキストエディターを起動しますか？"),
                                  platform::MB_YESNO | platform::MB_ICONQUESTION, platform::kProgramTitle,
                                  static_cast<QWidget *>(this)) == platform::IDYES;
    }
    if (go) LaunchTool(picture ? 1 : 0, 0);
    ReleaseKey(kCellF7);
}

void CTansuView::OnTimeStamp() {
    EndPathDisplay();
    if (!CanActOnList() || !IsLzh() || !ReleaseTempFiles(true, true)) return;
    CDlgTimestamp dlg(this);
    // The dialog opens with the time taken from the current selection, and the archive is left
    // alone unless it is accepted.
    dlg.SetTime(m_doc->SelectionTime(m_cursor));
    if (dlg.DoModal() != QDialog::Accepted) return;
    m_doc->SetTimeStamp(m_cursor, dlg.GetTime());
    InvalidateRect();
}

void CTansuView::OnAttributes() {
    EndPathDisplay();
    if (!CanActOnList() || !IsLzh() || !ReleaseTempFiles(true, true)) return;
    CDlgAttrib dlg(this);
    // The same starting bits fill the dialog and are handed to MakeAttributes() afterwards, so the
    // result is built from what the selection had as well as from the user's choices.
    const int bits = m_doc->SelectionAttributes(m_cursor);
    dlg.SetAttributes(uint32_t(bits));
    if (dlg.DoModal() != QDialog::Accepted) return;
    m_doc->SetAttributes(m_cursor, int(dlg.MakeAttributes(uint32_t(bits))));
    InvalidateRect();
}

void CTansuView::OnReorder() {
    // At least two members are needed for a new order to mean anything. ReleaseTempFiles() stands
    // last so that it runs only once the cheaper tests have passed.
    if (m_itemCount < 2 || m_textMode || m_pictureMode || m_viewerWindow || !IsLzh() || !ReleaseTempFiles(true, true))
        return;
    // The entries are 16 bits wide and so hold values from 0 to 65535. The dialog works on data
    // filled in beforehand, and the archive is rewritten from GetOrder() only after acceptance.
    std::vector<uint16_t> order;
    std::vector<std::string> names;
    m_doc->GetOrderAndNames(order, names);
    CDlgReorder dlg(this);
    dlg.SetData(names, order);
    if (dlg.DoModal() != QDialog::Accepted) return;
    m_doc->ReorderMembers(dlg.GetOrder());
}

void CTansuView::OnDeleteTempFiles() {
    EndPathDisplay();
    if (m_textMode || m_pictureMode || m_viewerWindow || !m_doc->GetWorkArea().HasTempFiles()) return;
    // When the deletion reports failure, the confirmation below is skipped.
    if (!m_doc->GetWorkArea().DeleteTempFiles()) return;
    platform::MessageBeep(platform::MB_ICONINFORMATION);
    platform::MessageBox(platform::Sjis("一時ファイルを削除しました。"), platform::MB_OK | platform::MB_ICONINFORMATION,
                         platform::kProgramTitle, static_cast<QWidget *>(this));
}

void CTansuView::OnCopy() {
    EndPathDisplay();
    if (m_textMode || m_itemCount <= 0) return;
    if (m_pictureMode && !CanCopyPicture()) return;
    if (m_viewerWindow && !m_viewerWindow->isMinimized()) {
        // The viewer window runs its own copy command.
        if (m_viewerCommand) {
            // With a command callback installed, the viewer gets the command id itself. Otherwise
            // a Ctrl+C key press is sent, which is delivered before the stack event goes out of
            // scope.
            m_viewerCommand(m_viewerWindow, kCmdCopy);
        } else {
            QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
            QApplication::sendEvent(m_viewerWindow, &copy);
        }
        return;
    }
    // Stays false if the list text cannot be produced as well as if the clipboard or picture copy
    // fails, so one message at the end serves all three.
    bool made = false;
    if (m_pictureMode) {
        made = CopyPicture();
    } else if (std::optional<std::string> text = m_doc->GetListText()) {
        made = platform::qt::SetClipboardText(*text);
    }
    if (made) return;
    platform::MessageBeep(platform::MB_ICONSTOP);
    platform::MessageBox(platform::Sjis("必要なメモリーが確保できません。"), platform::MB_OK | platform::MB_ICONSTOP,
                         platform::kProgramTitle, static_cast<QWidget *>(this));
}

// ---------------------------------------------------------------- selection and sorting

void CTansuView::OnSelectWild() {
    if (!CanActOnList()) return;
    CDlgSelectWild dlg(this);
    // The first use proposes "*.*"; later ones propose the last accepted pattern. A cancelled or
    // empty entry leaves the remembered pattern as it was.
    dlg.m_wildcard = m_selectPattern.empty() ? std::string("*.*") : m_selectPattern;
    if (dlg.DoModal() != QDialog::Accepted || dlg.m_wildcard.empty()) return;
    m_selectPattern = dlg.m_wildcard;
    // The view keeps a running total, so SelectByPattern() must return the change in the number of
    // tags, not the number of matches. Counting members that were already tagged would inflate the
    // total.
    m_tagCount += m_doc->SelectByPattern(m_selectPattern);
    InvalidateTagColumn();
}

void CTansuView::OnInvertSelection() {
    if (!CanActOnList()) return;
    // The change may be negative. With 10 members and 3 tagged, inverting leaves 7, a change of
    // +4; with 8 tagged it leaves 2, a change of -6.
    m_tagCount += m_doc->InvertTags();
    InvalidateTagColumn();
}

// Key 4 is sorted with the descending flag forced to 0, whatever the dialog holds.
void CTansuView::OnSort() {
    if (m_itemCount < 2 || m_textMode || m_pictureMode || m_viewerWindow) return;
    CDlgSort dlg(this);
    if (dlg.DoModal() != QDialog::Accepted) return;
    // The catalogue notifies its views, which recount the tags they show.
    m_doc->Sort(dlg.m_key, dlg.m_key == 4 ? 0 : dlg.m_descending);
}

// ---------------------------------------------------------------- settings

void CTansuView::OnArchiverSettings() {
    EndPathDisplay();
    // The enable rule for this command is constantly true, so the modes that exclude it are tested
    // here.
    if (m_textMode || m_pictureMode || m_viewerWindow) return;
    RunArchiverSheet(this, Settings());
}

void CTansuView::OnEnvironmentSettings() {
    AppSettings &s = Settings();
    ViewDisplayOptions display = DisplayOptionsOf(s);
    // The fields below are overwritten with the view's live options, so the sheet starts from what
    // is on screen even where that differs from the saved settings.
    display.TabColumn = m_options.tabColumn;
    display.DispCrCode = m_options.dispCrCode ? 1 : 0;
    display.Language = m_options.language;
    display.DoubleLine = m_options.doubleLine ? 1 : 0;
    display.RoundRect = m_options.roundRect ? 1 : 0;
    display.TagMarkType = m_options.tagMarkType;
    if (RunEnvironmentSheet(this, s, display)) {
        m_options.tabColumn = display.TabColumn;
        m_options.dispCrCode = display.DispCrCode != 0;
        m_options.language = display.Language;
        m_options.doubleLine = display.DoubleLine != 0;
        m_options.roundRect = display.RoundRect != 0;
        m_options.tagMarkType = display.TagMarkType;
        // The values derived from the options are refreshed after all of them are copied back. A
        // tab column of 8 with cells 10 pixels wide gives a tab width of 80. Mark bitmaps and key
        // rectangles follow, since they would otherwise still reflect the old options.
        m_tabWidth = m_options.tabColumn * m_cellWidth;
        BuildMarkBitmaps();
        CalcKeyRects();
    }
    // Runs after a cancelled sheet too, where it just recomputes the same list area and repaints.
    CalcListRect();
    InvalidateRect();
}

void CTansuView::OnFont() {
    if (m_textMode || m_pictureMode || m_viewerWindow) return;
    AppSettings &s = Settings();
    CustomFont working;
    bool custom = m_options.customFont;
    // The dialog starts from the stored custom font. If none is in use or none can be read, it
    // starts from a description of the font now on the canvas.
    if (!custom || !s.GetCustomFont(working)) working = screen_font::DescriptionFromFont(m_canvas.Font());
    if (!screen_font::RunFontCommand(this, working, custom, s)) return;
    m_options.customFont = custom;
    // The font option is replaced only for a custom font; otherwise the old value stays, and the
    // customFont flag tells ReloadSettings() not to count on it.
    if (custom) m_options.font = screen_font::FontFromDescription(working);
    ReloadSettings(m_options, false);
    // The order matters: the new font is loaded first, then the window size is restored, and the
    // layout is computed last so that it works with both.
    CommandRouter::Main().Execute(kCmdRestoreWindowSize);
    RecalcLayout(false);
    InvalidateRect();
}

void CTansuView::OnColors() {
    if (m_textMode || m_pictureMode || m_viewerWindow) return;
    ColorScheme working;
    // The dialog edits a copy, so a cancelled one leaves the view's colors untouched. The copy is
    // written back only when RunColorCommand() returns true.
    for (int i = 0; i < ColorScheme::kCount; ++i) working[i] = m_options.colors[std::size_t(i)];
    if (CDlgColors::RunColorCommand(this, working, Settings()))
        for (int i = 0; i < ColorScheme::kCount; ++i) m_options.colors[std::size_t(i)] = working[i];
    InvalidateRect();
}
