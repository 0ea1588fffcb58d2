// The viewer window: a top-level window that pages through one file as wrapped text or as a
// hex dump, on a grid of fixed-pitch cells painted into a back buffer, with search, go to line,
// copy and the hand-off to the text editor.
#pragma once
#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <array>
#include <functional>
#include <string>

#include "archive/TextLines.h"
#include "lzh/MemoryBlock.h"
#include "platform/qt/Canvas.h"
#include "platform/qt/Commands.h"
#include "viewer/ViewerOptions.h"

class QMenu;
class QScrollBar;
class QTimer;
class ViewerSurface;

// Notification to the main screen: (viewer, 0) once it opened, (nullptr, 0) when it is being
// destroyed, (nullptr, line >= 1) when the user asks for the editor at that source line.
using ViewerNotifyProc = std::function<void(QWidget *viewer, int value)>;

// The viewer's command ids.
enum ViewerCommand : unsigned {
    kCmdViewerClose = 32800,
    kCmdViewerCopy = 57634,
    kCmdViewerCopyQuote = 32802,
    kCmdViewerQuoteSettings = 32803,
    kCmdViewerEditor = 32804,
    kCmdViewerGotoLine = 32791,
    kCmdViewerFind = 32792,
    kCmdViewerSearchUp = 32793,
    kCmdViewerSearchDown = 32794,
};

// Selected cells: from (startLine, startColumn) to (endLine, endColumn) inclusive.
struct ViewerSelection {
    int startLine = 0, startColumn = 0, endLine = 0, endColumn = 0;
    bool active = false;
};

class COutView : public QMainWindow {
    Q_OBJECT
public:
    // Opens a viewer on path; with a data block (size bytes followed by a zero byte) the block
    // is shown and owned, otherwise the file is loaded. Returns nullptr when nothing is shown
    // (the window has then destroyed itself).
    static COutView *Open(QWidget *parent, const std::string &path, MemoryBlock data, uint32_t size,
                          ViewerNotifyProc notify = {});

    ~COutView() override;

    // State for the main screen and the tests.
    platform::Canvas &GetCanvas() { return m_canvas; }
    QWidget *Surface() const;
    QScrollBar *VerticalScrollBar() const { return m_vbar; }
    platform::qt::CommandRouter &Commands() { return m_commands; }
    int Columns() const { return m_nColumns; }
    int Rows() const { return m_nRows; }
    int TopLine() const { return m_nTopLine; }
    int UnderlineRow() const { return m_nUnderlineRow; }
    bool IsUnderlineShown() const { return m_bUnderline; }
    int LineCount() const { return m_index.Count(); }
    int DisplayCount() const { return m_displayCount; }
    bool IsTextMode() const { return m_bTextMode; }
    bool HasControlCodes() const { return m_index.hasControlCodes; }
    bool IsIndexing() const { return m_indexing; }
    int TabWidth() const { return m_tabWidth; }
    const ViewerSelection &Selection() const { return m_selection; }
    QRect KeyRect(int i) const { return m_keyRects[std::size_t(i)]; }
    QRect TextArea() const { return m_textArea; }
    int CellWidth() const { return m_cellWidth; }
    int CellHeight() const { return m_cellHeight; }
    QWidget *FindDialog() const { return m_findDialog; }
    // The right-button menu for the current state, built fresh; owned by the caller.
    QMenu *BuildContextMenu();
    // Tests read the menu that was last opened (instead of its modal loop) when set.
    std::function<void(QMenu *)> m_menuHook;

    // Commands.
    void Copy(bool withQuote);
    void QuoteSettings();
    void Find(bool proposeUp);
    void Search(bool up);
    void GotoLineCommand();
    void GoToLine(int n);
    void RequestEditor();
    void Close();

    // Runs a pending repaint into the back buffer now.
    void PaintPending();

protected:
    void closeEvent(QCloseEvent *e) override;
    void moveEvent(QMoveEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void timerEvent(QTimerEvent *e) override;

private:
    friend class ViewerSurface;
    COutView(const std::string &path, ViewerNotifyProc notify);

    // Open steps.
    // The outer rectangle at open from the saved one (empty: the default size).
    QRect FrameRect(const QRect &saved) const;
    QSize FrameExtra() const;  // window frame around the window's own area
    bool LoadFile();
    void BuildMenu();
    void RegisterCommands();
    void MakeCrMark();
    void CalcGeometry();
    void CalcKeyRects();
    void RecordRect();

    void OnSurfaceResized();

    // Indexing.
    bool BuildLineIndex();
    bool OnIndexProgress(int lineCount);

    // Painting (OutViewPaint.cpp).
    void InvalidateRect(const QRect &r = QRect(), bool erase = true);
    void OnDraw(platform::Canvas &dc);
    void DrawFrame(platform::Canvas &dc);
    void DrawKeyGuide(platform::Canvas &dc);
    void DrawRow(platform::Canvas &dc, int k);
    void DrawStatus();
    void DrawClock();
    void DrawUnderline(bool on);
    void ComposeRow(int line, textlines::TextRow &row, textlines::CellMap *map = nullptr);
    void FlushArea(const QRect &r);
    bool SelectedCells(int line, const textlines::TextRow &row, int &from, int &to) const;

    // Scrolling and input (OutViewInput.cpp).
    void OnKeyDown(int key, Qt::KeyboardModifiers mods, bool autoRepeat);
    void OnKeyUp(int key, bool autoRepeat);
    void OnChar(char c);
    void ScrollLines(int delta, bool updateBar = true);
    void SetTop(int top);
    void RepaintText();
    void UpdateScrollBar();
    void ToggleMode();
    void SetTabWidth(int width);
    void ContinuousStep();
    void OnVScroll(int action);
    void OnThumbTrack(int pos);
    void OnMousePress(QPoint p, Qt::MouseButton button);
    void OnMouseMove(QPoint p);
    void OnMouseRelease(QPoint p);
    void OnDoubleClick(QPoint p);
    void OpenContextMenu(QPoint p);
    int KeyItemAt(QPoint p) const;
    void ClickKeyItem(int item);
    void DragTo(QPoint p);
    void DragStep();
    void EndSelection();
    void RedrawLines(int first, int last);

    // Commands (OutViewCommands.cpp).
    std::string SelectedBytes(bool &hasControl) const;
    bool TakeCopyText(std::string &text);
    uint32_t CellByte(int line, int column, bool end) const;

    std::string m_path;
    std::string m_title;
    MemoryBlock m_data;
    uint32_t m_size = 0;
    ViewerNotifyProc m_notify;
    QPointer<QWidget> m_mainWindow;

    textlines::LineIndex m_index;
    int m_displayCount = 0;

    ViewerOptions m_options;
    int m_tabWidth = 4;
    platform::Canvas m_canvas;
    ViewerSurface *m_surface = nullptr;
    QScrollBar *m_vbar = nullptr;
    platform::qt::CommandRouter m_commands;
    QAction *m_editorAction = nullptr;
    QImage m_crMark;

    int m_cellWidth = 8, m_cellHeight = 16;
    int m_nColumns = 0, m_nRows = 0;
    int m_clockX = 0, m_statusX = 0;
    QRect m_textArea;
    std::array<QRect, 6> m_keyRects{};
    int m_nTopLine = 0, m_nUnderlineRow = 0;
    bool m_bUnderline = false;
    bool m_bTextMode = true;
    bool m_bStop = false;
    bool m_indexing = false;
    bool m_opening = false;
    QElapsedTimer m_pumpClock;  // since the last pump of an indexing run
    bool m_contextMenuOpen = false;
    bool m_editorRequested = false;
    bool m_closing = false;
    bool m_keyHandled = false;  // the last key press was a viewer key
    bool m_opened = false;
    int m_clockTimer = 0;

    platform::PendingArea m_pending;  // what the next paint draws into the canvas

    // Selection drag.
    ViewerSelection m_selection;
    bool m_dragging = false;
    int m_anchorLine = 0, m_anchorColumn = 0;
    int m_dragLine = -1, m_dragColumn = -1;
    QPoint m_dragPoint;
    QTimer *m_dragTimer = nullptr;

    // Continuous scroll (Shift+Up/Down).
    QTimer *m_scrollTimer = nullptr;
    int m_scrollDirection = 0;
    int m_scrollSteps = 0;

    // Thumb drag.
    bool m_thumbDrag = false;
    bool m_underlineBeforeDrag = false;

    // Search.
    int m_lastHitColumn = -1, m_lastHitLine = -1;
    bool m_lastSearchUp = false;
    bool m_proposeUp = false;
    bool m_ignoreCase = false;
    QRect m_hitRect;
    QPointer<QWidget> m_findDialog;

    // Rows composed while painting and searching.
    textlines::TextRow m_row;
};
