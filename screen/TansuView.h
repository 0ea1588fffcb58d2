// The main screen: a text-terminal-like view of the open archive on a grid of
// fixed-pitch cells, painted into a back buffer.
#pragma once
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "archive/TansuDoc.h"
#include "lzh/MemoryBlock.h"
#include "platform/qt/Canvas.h"
#include "screen/ScreenOptions.h"
#include "screen/TextModeState.h"
#include "screen/ViewSeams.h"

class PicturePane;
class MemberTextBuffer;
class QMenu;
class QScrollBar;

class CTansuView : public QWidget, public CDocObserver {
    Q_OBJECT
public:
    explicit CTansuView(CTansuDoc *doc, QWidget *parent = nullptr);
    ~CTansuView() override;

    CTansuDoc *GetDocument() const { return m_doc; }

    // Settings.
    void ReloadSettings(const screen::ScreenOptions &options, bool apply);
    const screen::ScreenOptions &Options() const { return m_options; }

    // Document notification: non-zero hint = no archive open.
    void OnUpdate(int hint) override;

    // Layout.
    void RecalcLayout(bool chooseColumns);
    void CalcListRect();
    void CalcKeyRects();
    void UpdateScrollBars();
    void UpdateScrollPos();

    // Painting.
    void OnDraw(platform::Canvas &dc);
    void DrawScreenFrame(platform::Canvas &dc);
    void DrawEntryLine(platform::Canvas &dc, int screenIndex, int entryIndex);
    void RedrawTagCount();
    void InvalidateTagColumn();
    void InvertKeyRect(int i);
    bool IsKeyRectInverted(int i) const;
    // Schedules a repaint of r (the whole client when r is null) into the back buffer.
    void InvalidateRect(const QRect &r = QRect(), bool erase = true);
    // Runs a pending repaint now (the paint event does the same before copying the buffer).
    void PaintPending();

    // Clock (timer id 100, one second).
    void StartClock();
    void StopClock();
    bool IsClockRunning() const { return m_clockTimer != 0; }
    void DrawClock();

    // Path display (Shift).
    void EndPathDisplay();

    // The back buffer and its shadow grid.
    platform::Canvas &GetCanvas() { return m_canvas; }
    const platform::Canvas &GetCanvas() const { return m_canvas; }
    QRect ClientRect() const;
    QScrollBar *VerticalScrollBar() const { return m_vbar; }
    QScrollBar *HorizontalScrollBar() const { return m_hbar; }

    // Cursor model state.
    int CellWidth() const { return m_cellWidth; }
    int CellHeight() const { return m_cellHeight; }
    int ItemCount() const { return m_itemCount; }
    int Top() const { return m_top; }
    int Cursor() const { return m_cursor; }
    int LastRow() const { return m_lastRow; }
    int PageLast() const { return m_pageLast; }
    int Columns() const { return m_columns; }
    int HeaderRows() const { return m_headerRows; }
    int TagCount() const { return m_tagCount; }
    bool IsShowingPath() const { return m_showPath; }
    bool IsTextMode() const { return m_textMode; }
    bool IsPictureMode() const { return m_pictureMode; }
    // The picture pane (ViewPicture.cpp): the shown picture, its offsets, selection and mouse mode.
    PicturePane &Picture() { return *m_picture; }
    const PicturePane &Picture() const { return *m_picture; }
    bool HasViewerWindow() const { return m_viewerWindow != nullptr; }
    // The separate viewer window opened (nullptr: it closed); the clock stops while it is open.
    void SetViewerWindow(QWidget *viewer);
    bool CanActOnList() const;
    QRect ListRect() const { return m_listRect; }
    QRect InfoLineRect() const { return m_infoLineRect; }
    QRect KeyRect(int i) const { return m_keyRects[std::size_t(i)]; }
    int KeyRectCount() const { return m_textMode ? 6 : 7; }

    // Column layout commands (32784, 32785).
    void SetOneColumn();
    void SetTwoColumns();

    // The view's commands (ViewCommands.cpp): registered with the program's router, each with
    // its enable rule; the router drops a command whose rule is false, whatever its source.
    void RegisterCommands();
    bool IsCommandEnabled(int id) const;
    // Tools (LaunchTool.cpp). tool: 0 text editor, 1 graphic viewer, 2 text pager.
    bool LaunchTool(int tool, int line);
    // The cursor entry extracted to the work folder; "" on failure.
    std::string ExtractCursorMember();
    // Allows a rewriting command: false (with a warning beep when asked) while edited copies exist.
    bool ReleaseTempFiles(bool beep, bool deleteFiles);
    // Notification of the separate viewer window (see ViewerNotify).
    void OnViewerNotify(QWidget *viewer, int value);
    bool HasViewerContext() const { return m_viewerContext != nullptr; }
    // The stored selection pattern (empty until the first selection).
    const std::string &SelectionPattern() const { return m_selectPattern; }

    // Parts reached through seams (ViewSeams.h); unset = not available. The viewer window is the
    // program's own unless a test replaces it.
    ViewerOpener m_openViewer = OpenOutView;
    // Runs a command of the viewer window (the copy command forwarded to it); unset: Ctrl+C.
    std::function<void(QWidget *viewer, int command)> m_viewerCommand = RunOutViewCommand;
    // The program a nested archive is opened with (DOS path; empty: this program).
    std::string m_instanceProgram;

    // Commands posted by the view (key guide, menus): through the command router.
    void PostCommand(int id);
    // Exit of the program (posted to the main frame).
    void PostExit();

    // In-place text mode (TextMode.cpp, TextModeInput.cpp).
    // Leaves it; returns the source line of the current line (0 while a text is loading, which
    // is cancelled instead).
    int LeaveTextMode();
    bool IsTextLoading() const { return m_textLoading; }
    void DrawTextStatus();
    // Shows 1-based line n (the last line when n is past it) at the current-line marker.
    void GoToLine(int n);
    const screen::TextModeState &TextState() const { return m_text; }

    // The right-button menu for the current mode, built fresh; owned by the caller.
    QMenu *BuildContextMenu(QWidget *owner);
    // Shows the right-button menu at p (view coordinates).
    void OpenContextMenu(QPoint p);
    // Display names of the recent files (CP932) for the menu of an empty list.
    std::function<std::vector<std::string>()> m_recentFileNames;
    // Tests read the menu that was last opened (instead of its modal loop) when set.
    std::function<void(QMenu *)> m_menuHook;

    // Drag-out: paths to offer (tagged entries or the cursor entry), extracted to the work folder.
    bool ExtractForDrop(std::vector<std::string> &dosPaths);
    // Tests replace the real QDrag with this when set (receives native file URLs).
    std::function<void(const QList<QUrl> &)> m_dragHook;

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void timerEvent(QTimerEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void keyReleaseEvent(QKeyEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;

private:
    void OnSize();
    void ChooseColumns();
    void PlaceScrollBars();
    void OnVScroll(int action);
    void OnVThumbTrack(int pos);
    void BuildMarkBitmaps();
    void PrepareDC(platform::Canvas &dc) const;

    // Input (ViewInput.cpp).
    void OnKeyDown(int key, Qt::KeyboardModifiers mods, bool autoRepeat);
    void OnChar(char c);
    void RedrawStep(int previousCursor);
    void RedrawTwoLines(int previousCursor);
    void FullListRepaint(bool erase = false);
    void ToggleCursorTag();
    void KeyUp();
    void KeyDown(bool shift);
    void KeyLeft();
    void KeyRight();
    void KeyPageUp(int d);
    void KeyPageDown(int d);
    void OnLButtonDown(QPoint p, Qt::KeyboardModifiers mods);
    void OnDragMove(QPoint global);
    void StartDragOut();

    // Commands (ViewCommands.cpp, LaunchTool.cpp).
    void PressKey(int cell);
    void ReleaseKey(int cell);
    bool IsLzh() const;
    bool IsArj() const;
    bool IsPictureEntry(int index) const;
    int PictureKind(int index) const;
    bool IsEmptyCursorEntry() const;
    void OnView();
    void OnOpen();
    void OnAltOpen();
    void OnExternalTool();
    void OnExtract();
    void OnSort();
    void OnMakeSfx();
    void OnDeleteMembers();
    void OnRenameMembers();
    void OnEdit();
    void OnRunAssociated();
    void OnSelectWild();
    void OnInvertSelection();
    void OnTimeStamp();
    void OnAttributes();
    void OnReorder();
    void OnDeleteTempFiles();
    void OnCopy();
    void OnArchiverSettings();
    void OnEnvironmentSettings();
    void OnFont();
    void OnColors();
    bool OpenViewerWindow(MemoryBlock data, int64_t kind, const std::string &nameOrPath);
    void ShowMemberInViewer();
    void EnterTextMode();
    // Picture mode (ViewPicture.cpp).
    enum class PictureResult { Shown, CannotShow, Cancelled };
    int DetectCursorPicture();
    PictureResult ShowPicture();
    MemberTextBuffer *TextBuffer() const;
    bool LoadText();
    void ResplitText();
    void OnTextModeSize();
    void DrawTextScreen(platform::Canvas &dc);
    void DrawTextFrame(platform::Canvas &dc);
    void DrawTextLine(platform::Canvas &dc, int row, int line);
    void DrawUnderline(platform::Canvas &dc, bool on);
    void RepaintText();
    void TextStepRedraw();
    void ScrollTextRows(int rows);
    void OnTextKeyDown(int key, Qt::KeyboardModifiers mods);
    void OnTextChar(char c);
    void ScrollContinuously(int key, bool up);
    void OnTextClick(QPoint p);
    void OnTextThumbTrack(int p);
    void OnTextThumbEnd();
    void RegisterTextCommands();
    bool IsTextCommandEnabled(int id) const;
    void OnGoToLineCommand();
    void OnFindCommand();
    void OnSearch(bool up);
    int EditorLineAndCopy();
    void LeavePictureMode();
    void RegisterPictureCommands();
    void UpdatePictureBars();
    void FitWindowToPicture();
    void RestorePrePictureSize();
    void PaintPicture(platform::Canvas &dc);
    void OnPictureKey(int key);
    void OnPictureScrolled();
    void OnPictureThumbEnd();
    void OnPictureButtonDown(QPoint p);
    void OnPictureMouseMove(QPoint p);
    void OnPictureButtonUp();
    bool CanCopyPicture() const;
    bool CopyPicture();
    void OpenHelpMember();
    void StartNestedInstance();

    CTansuDoc *m_doc;
    screen::ScreenOptions m_options;
    platform::Canvas m_canvas;
    QScrollBar *m_vbar = nullptr;
    QScrollBar *m_hbar = nullptr;

    int m_cellWidth = 8, m_cellHeight = 16;
    int m_headerRows = 4;
    int m_lastRow = 0;
    int m_columns = 0;
    int m_pageLast = 0;
    int m_itemCount = 0, m_top = 0, m_cursor = 0;
    int m_tagCount = 0;
    QRect m_client;
    QRect m_listRect, m_infoLineRect;
    std::array<QRect, 7> m_keyRects{};
    int m_tabWidth = 0;
    QImage m_arrowBitmap, m_returnBitmap;
    bool m_ready = false;
    bool m_textMode = false, m_pictureMode = false, m_showPath = false;
    bool m_textLoading = false;
    bool m_vbarShown = false, m_hbarShown = false;
    int m_clockTimer = 0;
    std::string m_archiveName;
    QPointer<QWidget> m_viewerWindow;
    std::unique_ptr<ViewerContext> m_viewerContext;
    bool m_fromEnter = false;
    std::string m_selectPattern;
    std::unique_ptr<PicturePane> m_picture;
    screen::TextModeState m_text;

    platform::PendingArea m_pending;  // what the next paint draws into the canvas

    // Mouse capture and drag-out.
    bool m_captured = false;
    bool m_dragStarted = false;
};
