// The main screen's in-place text mode: entering and leaving, layout, frame and painting.
// The member's display lines come from the document's member text buffer.
#include <QEvent>
#include <QPointer>
#include <QScrollBar>
#include <algorithm>
#include <cstdio>
#include <functional>

#include "archive/MemberTextBuffer.h"
#include "platform/Cp932.h"
#include "screen/TansuView.h"
#include "settings/AppSettings.h"

using namespace screen;

namespace {

// Shows one archive member as scrollable text inside the list window and restores the list
// afterwards. EnterTextMode saves the list position and borrows the list's top, cursor, row and
// count fields for text lines, so list code must not run on them until LeaveTextMode puts them
// back. LoadText and ResplitText have the buffer produce lines while a progress hook draws the
// status, and m_textLoading turns a leave request into a cancel meanwhile. DrawTextScreen then
// paints frame, rows, marker and search hit from the buffer into the canvas.
AppSettings &Settings() { return AppSettings::Global(); }

// While a text loads: closing or hiding the main window cancels the load, so that the
// program does not go on splitting a text nobody sees.
class LoadCloseWatch : public QObject {
public:
    // The cancel callback runs from inside the load, when the window handles events, so it must be
    // able to cope with m_textLoading being set. LeaveTextMode does so by just requesting the
    // cancel.
    LoadCloseWatch(QWidget *window, std::function<void()> cancel) : m_window(window), m_cancel(std::move(cancel)) {
        if (m_window) m_window->installEventFilter(this);
    }
    ~LoadCloseWatch() override {
        if (m_window) m_window->removeEventFilter(this);
    }

protected:
    // Returning false lets the close or hide go on as usual; the filter merely listens.
    bool eventFilter(QObject *, QEvent *e) override {
        if (e->type() == QEvent::Close || e->type() == QEvent::Hide) m_cancel();
        return false;
    }

private:
    // A QPointer, because the window may be destroyed before the watch is, and the destructor then
    // has no filter to remove.
    QPointer<QWidget> m_window;
    std::function<void()> m_cancel;
};

}  // namespace

// Null when there is no document or its member buffer is of another type, so callers test the
// result before use.
MemberTextBuffer *CTansuView::TextBuffer() const {
    return m_doc ? dynamic_cast<MemberTextBuffer *>(&m_doc->GetMemberBuffer()) : nullptr;
}

// ---------------------------------------------------------------- entering and leaving

void CTansuView::EnterTextMode() {
    MemberTextBuffer *buffer = TextBuffer();
    if (!buffer || m_cursor < 0 || m_cursor >= m_itemCount) {
        // A document without a text buffer shows its members in the viewer window.
        ShowMemberInViewer();
        return;
    }
    EndPathDisplay();
    // m_cursor and m_top count text lines from here on. The saved pair is the sole record of the
    // entry shown, and LoadText, EditorLineAndCopy and LeaveTextMode rely on it.
    m_text.savedCursor = m_cursor;
    m_text.savedTop = m_top;
    m_textMode = true;
    m_headerRows = 1;
    m_top = 0;
    m_itemCount = 0;
    // The header shrinks from four rows to one, which gives three more text rows: a last row of 19
    // becomes 22. LeaveTextMode subtracts the same 3, so both places must change together.
    m_lastRow += 3;
    m_pageLast = m_cursor = m_lastRow;
    AppSettings &s = Settings();
    // A scroll bar will take width once the text is longer than a page, so its width is left out
    // beforehand. With a client of 656 pixels, a bar of 16 and cells of 8 the margin is 80.
    // Without this the bar's arrival would change the margin and force a second split.
    if (s.MarginMode == 0 && !m_vbarShown && m_cellWidth > 0) {
        const int margin = std::max(1, (m_client.width() - m_vbar->sizeHint().width()) / m_cellWidth);
        if (margin != s.RightMargin) s.RightMargin = margin;
    }
    // These fields are cleared before the load, because the split paints rows while it runs and
    // would otherwise show the marker or match of the previous text.
    m_text.painted = false;
    m_text.resplitPending = false;
    m_text.underlineOn = s.UnderLine != 0;
    m_text.underlineRow = 0;
    m_text.lastMatchLine = m_text.lastMatchColumn = -1;
    m_text.matchRect = QRect();
    CalcListRect();
    CalcKeyRects();
    UpdateScrollBars();
    buffer->SetVisibleRows(m_lastRow);
    // The View command has released F6; a load without lines ends text mode silently.
    if (LoadText() && m_text.resplitPending) ResplitText();
}

// Loads the cursor member into the buffer; false (and back in list mode) when it gave no lines.
bool CTansuView::LoadText() {
    MemberTextBuffer *buffer = TextBuffer();
    m_textLoading = true;
    m_text.cancelRequested = false;
    // A cancel that came while the member was extracted also stops the split that follows.
    buffer->m_progressHook = [this, buffer] {
        if (m_text.cancelRequested) buffer->CancelLoad();
        DrawTextStatus();
    };
    // The split repaints as it goes: the whole screen first.
    InvalidateRect();
    LoadCloseWatch watch(window(), [this] { LeaveTextMode(); });
    // The entry index comes from savedCursor, as m_cursor is already a row of the text screen. The
    // flag is tested as well, so that a cancelled load counts as failed even if the buffer reports
    // success.
    const bool loaded = buffer->LoadMember(window(), m_doc->GetPathName(), m_doc->GetFullName(m_text.savedCursor)) &&
                        !m_text.cancelRequested;
    buffer->m_progressHook = nullptr;
    // Must be cleared before the LeaveTextMode call below, which would otherwise take the load as
    // still running and just request another cancel.
    m_textLoading = false;
    if (!m_textMode) {
        // The document was re-read while the text loaded.
        buffer->FreeText();
        return false;
    }
    if (!loaded || buffer->GetLineCount() < 1) {
        LeaveTextMode();
        return false;
    }
    m_itemCount = buffer->GetLineCount();
    m_text.underlineRow = 0;
    CalcListRect();
    UpdateScrollBars();
    CalcKeyRects();
    m_text.lastMatchLine = m_text.lastMatchColumn = -1;
    DrawTextStatus();
    // If the split has already painted rows, the screen is left as it is; a full repaint is needed
    // when no row was drawn during the load.
    if (!m_text.painted) InvalidateRect();
    return true;
}

// Called during a load it changes no layout and returns 0; the loading method calls it again after
// the buffer has stopped.
int CTansuView::LeaveTextMode() {
    if (!m_textMode) return 0;
    MemberTextBuffer *buffer = TextBuffer();
    if (m_textLoading) {
        m_text.cancelRequested = true;
        if (buffer) buffer->CancelLoad();
        return 0;
    }
    // Read before m_top is restored and before FreeText drops the lines, since it needs both.
    const int line = buffer ? buffer->SourceLine(m_top + m_text.underlineRow) : 0;
    m_textMode = false;
    m_cursor = m_text.savedCursor;
    m_top = m_text.savedTop;
    m_lastRow -= 3;
    m_headerRows = 4;
    // Index of the last entry on a page. With two columns and a last row of 19 it is 39, that is
    // 40 entries.
    m_pageLast = m_columns < 2 ? m_lastRow : m_lastRow * m_columns + 1;
    // The window may have become lower while the text was shown.
    if (m_columns < 2) {
        // Scrolls just far enough to show the cursor: top 10, last row 15 and cursor 30 give top
        // 15.
        if (m_top + m_lastRow < m_cursor) m_top = m_cursor - m_lastRow;
    } else if (m_pageLast >= 0) {
        // Several columns move by whole pages, so the top is the start of the cursor's page: with
        // 40 entries per page, cursor 55 gives 40 * (55 / 40) = 40.
        m_top = (m_pageLast + 1) * (m_cursor / (m_pageLast + 1));
    }
    m_top = std::max(m_top, 0);
    if (buffer) buffer->FreeText();
    // The count held text lines until now; it has to be the entry count again before the scroll
    // bars are recomputed.
    m_itemCount = m_doc ? m_doc->GetCount() : 0;
    m_text.matchRect = QRect();
    UpdateScrollBars();
    CalcKeyRects();
    CalcListRect();
    InvalidateRect();
    return line;
}

// The editor's copy of the member and the source line of the current line; leaves text mode.
int CTansuView::EditorLineAndCopy() {
    // The copy is made from the bytes in memory and must precede LeaveTextMode, which frees them.
    // The entry's name, time and attributes go with it, and the resulting path is kept in
    // toolFile. While a text loads the result is 0 and text mode stays.
    MemberTextBuffer *buffer = TextBuffer();
    if (!buffer || m_textLoading) return 0;
    const int line = buffer->SourceLine(m_top + m_text.underlineRow);
    const int entry = m_text.savedCursor;
    if (buffer->Data() && entry >= 0 && entry < m_doc->GetCount()) {
        ArchiveEntry &e = m_doc->GetEntry(entry);
        m_text.toolFile = m_doc->GetWorkArea().WriteMemoryCopy(buffer->Data(), e.m_fullName, buffer->DataSize(),
                                                               e.CalendarTime(), uint32_t(e.AttributeBits()));
    }
    LeaveTextMode();
    return line;
}

// ---------------------------------------------------------------- margin

// After a size change: the marker stays on a text row; the right margin follows the width.
void CTansuView::OnTextModeSize() {
    // A lower window can leave the marker below the last row. The outer max keeps the range valid
    // when no row fits.
    if (m_textMode) m_text.underlineRow = std::clamp(m_text.underlineRow, 0, std::max(m_lastRow, 0));
    AppSettings &s = Settings();
    if (s.MarginMode != 0 || m_cellWidth <= 0) return;
    // The bar's width is subtracted while it is hidden; when shown, the client is already narrower
    // by it. The margin thus stays equal whether or not the bar is visible.
    const int width = m_client.width() - (m_vbarShown ? 0 : m_vbar->sizeHint().width());
    const int margin = std::max(1, width / m_cellWidth);
    if (margin == s.RightMargin) return;
    // Stored outside text mode too, so that the next text opened is split at the current width.
    s.RightMargin = margin;
    if (!m_textMode) return;
    if (m_textLoading) {
        // Split again once the running split has ended.
        m_text.resplitPending = true;
        return;
    }
    ResplitText();
}

// Splits the loaded member again at the current margin without extracting it. Line numbers change
// with the margin, so the view returns to the first line and forgets the last match, while the
// marker keeps its row if the text reaches that far.
void CTansuView::ResplitText() {
    MemberTextBuffer *buffer = TextBuffer();
    if (!buffer) return;
    m_text.resplitPending = false;
    m_cursor = m_top = 0;
    m_text.painted = false;
    m_text.lastMatchLine = m_text.lastMatchColumn = -1;
    m_textLoading = true;
    m_text.cancelRequested = false;
    buffer->m_progressHook = [this] { DrawTextStatus(); };
    InvalidateRect();
    LoadCloseWatch watch(window(), [this] { LeaveTextMode(); });
    const bool done = buffer->BuildLines() && !m_text.cancelRequested;
    buffer->m_progressHook = nullptr;
    m_textLoading = false;
    if (!m_textMode) return;
    if (!done || buffer->GetLineCount() < 1) {
        LeaveTextMode();
        return;
    }
    m_itemCount = buffer->GetLineCount();
    // The marker may stand on the last row that holds text: with 5 lines and a page last of 22 it
    // is held to rows 0 to 4.
    m_text.underlineRow = std::min(m_text.underlineRow, std::max(0, std::min(m_pageLast, m_itemCount - 1)));
    UpdateScrollBars();
    CalcListRect();
    DrawTextStatus();
    if (!m_text.painted) InvalidateRect();
    // The width changed again during this split, so the lines just made already have an outdated
    // margin.
    if (m_text.resplitPending) ResplitText();
}

// ---------------------------------------------------------------- painting

void CTansuView::DrawTextScreen(platform::Canvas &dc) {
    MemberTextBuffer *buffer = TextBuffer();
    if (!buffer) return;
    // While the scroll bar's slider is held the frame stays unchanged and just the text rows are
    // drawn.
    if (!m_vbar->isSliderDown()) {
        DrawTextFrame(dc);
        m_itemCount = buffer->GetLineCount();
        if (!m_vbarShown && m_itemCount > 0 && m_pageLast + 1 < m_itemCount) {
            // The bar narrows the client: lay out again, which repaints.
            UpdateScrollBars();
            OnSize();
            return;
        }
    }
    // The marker is wiped before the rows and drawn after them, because each row's background
    // would cover it.
    DrawUnderline(dc, false);
    bool drawn = false;
    for (int row = 0; row <= m_lastRow && m_top + row < m_itemCount; ++row) {
        DrawTextLine(dc, row, m_top + row);
        drawn = true;
    }
    DrawUnderline(dc, true);
    if (!m_text.matchRect.isEmpty()) {
        // The hit is inverted in one paint and then forgotten, so the next repaint of the area
        // shows it in normal colours.
        dc.InvertRect(m_text.matchRect);
        m_text.matchRect = QRect();
    }
    DrawTextStatus();
    if (drawn) m_text.painted = true;
}

// The border lines run through the middle of their rows, and the title and key labels are then
// written over them. The text colour is put back at the end.
void CTansuView::DrawTextFrame(platform::Canvas &dc) {
    const TextKeyGuide &g = TextGuide(m_options.language);
    const int w = m_cellWidth, h = m_cellHeight;
    const int R = m_client.width() - w / 2;
    const int yb = (m_lastRow + 2) * h + h / 2;
    // Where the client is wide enough, the top border is left open under the status cells, which
    // DrawTextStatus redraws on its own during loading and scrolling.
    const bool gap = m_client.width() > kTextStatusEndColumn * w;
    dc.SetPen(m_options.Color(kLineColor), 0);
    auto top = [&](int y) {
        if (gap) {
            dc.Line(w / 2, y, kTextStatusColumn * w, y);
            dc.Line(kTextStatusEndColumn * w, y, R, y);
        } else {
            dc.Line(w / 2, y, R, y);
        }
    };
    if (!m_options.doubleLine) {
        top(h / 2);
        dc.Line(w / 2, yb, R, yb);
    } else {
        // The two lines lie a sixth of a cell width to each side of the middle: with 8 by 16 cells
        // they are at y 7 and 9.
        const int e = w / 6;
        top(h / 2 - e);
        top(h / 2 + e);
        dc.Line(w / 2, yb - e, R, yb - e);
        dc.Line(w / 2, yb + e, R, yb + e);
    }
    const QColor fg = dc.TextColor();
    auto text = [&](int col, int row, const std::string &s, int color) {
        dc.SetTextColor(m_options.Color(color));
        dc.TextOut(col * w, row * h, s);
    };
    MemberTextBuffer *buffer = TextBuffer();
    char title[128];
    std::snprintf(title, sizeof title, g.title.c_str(), buffer ? buffer->GetShortTitle().c_str() : "");
    text(kTextTitleColumn, 0, title, kTitleColor);
    const int keyRow = m_lastRow + 2;
    text(g.keyColumns[0] - 1, keyRow, " ", kInfoTitle);
    for (std::size_t i = 0; i < g.keyNames.size(); ++i) {
        dc.SetBkColor(m_options.Color(kKeyGuidBG));
        text(g.keyColumns[i], keyRow, g.keyNames[i], kKeyGuidFG);
        dc.SetBkColor(m_options.Color(kBackGround));
        text(g.labelColumns[i], keyRow, g.keyLabels[i], kWindowText);
    }
    dc.SetTextColor(fg);
}

void CTansuView::DrawTextLine(platform::Canvas &dc, int row, int line) {
    MemberTextBuffer *buffer = TextBuffer();
    if (!buffer || row < 0 || row > m_lastRow) return;
    const int w = m_cellWidth, h = m_cellHeight;
    const int y = (1 + row) * h;
    // Rounded up, so that a partly visible last cell is filled too: a width of 653 with cells of 8
    // gives 82 columns.
    const int columns = (m_client.width() + w - 1) / w;
    const QColor fg = dc.TextColor(), bk = dc.BkColor();
    dc.SetBkColor(m_options.Color(kBackGround));
    const textlines::TextRow *r = buffer->GetLine(line);
    // A line past the end is written as blanks, which wipes what was scrolled or drawn there
    // before.
    if (!r) {
        dc.TextOut(0, y, std::string(std::size_t(std::max(columns, 0)), ' '));
        dc.SetTextColor(fg);
        dc.SetBkColor(bk);
        return;
    }
    if (r->IsEof()) {
        std::string band = "[EOF]";
        band.resize(std::size_t(std::max(columns, 5)), ' ');
        dc.SetTextColor(m_options.Color(kCrEofMark));
        dc.TextOut(0, y, band);
        dc.SetTextColor(fg);
        dc.SetBkColor(bk);
        return;
    }
    // The first margin + 1 cells (a hex row whole), cut at a character boundary.
    const std::size_t wanted = buffer->IsTextMode() ? std::size_t(buffer->WrapWidth() + 1)
                                                    : std::max<std::size_t>(std::size_t(buffer->WrapWidth() + 1), 80);
    const std::string_view cells(r->cells);
    std::string_view shown = cells.substr(0, platform::SafeCut(cells, std::min(wanted, cells.size())));
    std::string out = r->hasTab ? ExpandTabs(shown, m_options.tabColumn) : std::string(shown);
    // Padding with spaces to the full width overwrites the remains of a longer line.
    if (int(out.size()) < columns) out.resize(std::size_t(columns), ' ');
    dc.SetTextColor(m_options.Color(kViewText));
    dc.TextOut(0, y, out);
    if (m_options.dispCrCode && r->breakCell >= 0 && !m_returnBitmap.isNull()) {
        // The mark's x is the display width of the cells before it, with tabs expanded. Without
        // tabs, breakCell 11 takes 10 cells and gives x 80 with cells of 8.
        const std::size_t before = std::size_t(std::max(r->breakCell - 1, 0));
        const int x = int(ExpandTabs(cells.substr(0, std::min(before, cells.size())), m_options.tabColumn).size()) * w;
        dc.SetTextColor(m_options.Color(kCrEofMark));
        dc.DrawMonoBitmap(x, y, m_returnBitmap);
    }
    dc.SetTextColor(fg);
    dc.SetBkColor(bk);
}

// Erasing draws the same dots in the background colour, so it must happen while underlineRow and
// underlineOn still hold the old state. The line uses the bottom pixel of its row: row 0 with
// cells 16 high gives y 31, below the header row.
void CTansuView::DrawUnderline(platform::Canvas &dc, bool on) {
    if (!m_text.underlineOn) return;
    const int y = (m_text.underlineRow + 2) * m_cellHeight - 1;
    dc.SetPen(m_options.Color(on ? kUnderLine : kBackGround), 1);
    dc.DottedLine(m_listRect.left(), y, m_listRect.right() + 1, y);
    dc.SetPen(m_options.Color(kLineColor), 0);
}

// Draws directly into the canvas and updates just its own strip, so it can serve as the progress
// hook. During a load it also refreshes m_itemCount from the buffer, which lets other methods see
// the lines made so far.
void CTansuView::DrawTextStatus() {
    if (!m_textMode || !m_ready) return;
    MemberTextBuffer *buffer = TextBuffer();
    if (m_textLoading && buffer) m_itemCount = buffer->GetLineCount();
    char status[64];
    // The line number is 1-based and follows the marker, not m_cursor: top 40 with the marker on
    // row 2 shows 43.
    std::snprintf(status, sizeof status, " %-2d%5d/%5d ", m_options.tabColumn, m_top + m_text.underlineRow + 1,
                  m_itemCount);
    PrepareDC(m_canvas);
    m_canvas.SetTextColor(m_options.Color(kTitleColor));
    const int x = kTextStatusColumn * m_cellWidth;
    const int cells = m_canvas.TextOut(x, 0, status);
    update(QRect(x, 0, cells * m_cellWidth, m_cellHeight));
}
