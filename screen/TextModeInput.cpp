// Keys, mouse, scroll bar and commands of the main screen's in-place text mode: paging,
// continuous scroll, go to line, find and search.
#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QThread>
#include <algorithm>

#include "archive/MemberTextBuffer.h"
#include "archive/TextLines.h"
#include "dialogs/CDlgFindMain.h"
#include "dialogs/CDlgGotoLine.h"
#include "platform/Events.h"
#include "platform/MessageBox.h"
#include "platform/qt/Commands.h"
#include "screen/TansuView.h"
#include "settings/AppSettings.h"

using platform::qt::CommandRouter;
using namespace screen;

namespace {

// Moves through the text shown by the main screen and searches it. Keys, key-guide clicks and the
// scroll bar change m_top, the first line shown, and m_cursor, which mainly tells TextStepRedraw
// whether a step leaves the page; the line the user works on is m_top plus the marker row. Small
// moves shift the canvas pixels and draw just the uncovered rows, while larger ones repaint the
// text area. Letters post commands through the router, whose handlers open the dialogs, and a
// search ends in GoToLine, which brings the hit under the marker.
enum : int { kCmdView = 32771, kCmdGotoLine = 32791, kCmdFind = 32792, kCmdSearchUp = 32793, kCmdSearchDown = 32794 };

// Keys the key-guide cells of text mode stand for (the sixth, F1, does nothing).
constexpr int kGuideKeys[5] = {Qt::Key_Escape, Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Home, Qt::Key_End};

// Watches the keyboard while the text scrolls on its own: the held arrow's release ends it,
// further presses are dropped.
class HeldKeyWatch : public QObject {
public:
    // Installed on the application, so it sees the key events wherever they are sent. It must live
    // no longer than the scroll loop, as it swallows key presses.
    explicit HeldKeyWatch(int key) : m_key(key) { qApp->installEventFilter(this); }
    ~HeldKeyWatch() override { qApp->removeEventFilter(this); }
    bool held = true;

protected:
    bool eventFilter(QObject *, QEvent *e) override {
        if (e->type() == QEvent::KeyRelease) {
            auto *k = static_cast<QKeyEvent *>(e);
            // Auto-repeat also produces releases while the key is still down, so those are
            // ignored. Releasing Shift ends the scroll too, since it was started with Shift and an
            // arrow.
            if (!k->isAutoRepeat() && (k->key() == m_key || k->key() == Qt::Key_Shift)) held = false;
            return true;
        }
        // Swallowing presses keeps the held arrow's repeats from starting another scroll inside
        // the running one.
        if (e->type() == QEvent::KeyPress) return true;
        // After a loss of focus the release may go to another window, and the loop would wait for
        // it without end.
        if (e->type() == QEvent::WindowDeactivate || e->type() == QEvent::FocusOut) held = false;
        return false;
    }

private:
    int m_key;
};

}  // namespace

// ---------------------------------------------------------------- repaint helpers

void CTansuView::RepaintText() {
    UpdateScrollPos();
    InvalidateRect(m_listRect, false);
    DrawTextStatus();
}

// Moves the text area's pixels by rows (positive: the text moves down).
void CTansuView::ScrollTextRows(int rows) { m_canvas.ScrollRect(m_listRect, rows * m_cellHeight); }

void CTansuView::TextStepRedraw() {
    // Pending areas are painted first, while m_top still matches the pixels about to be shifted.
    PaintPending();
    PrepareDC(m_canvas);
    // The marker is fixed to the screen, so it is erased before the shift; otherwise its dots
    // would travel with the text.
    DrawUnderline(m_canvas, false);
    if (m_cursor > m_top + m_pageLast) {
        m_top += 1;
        ScrollTextRows(-1);
    } else if (m_cursor < m_top) {
        m_top -= 1;
        ScrollTextRows(1);
    }
    DrawTextLine(m_canvas, m_cursor - m_top, m_cursor);
    DrawUnderline(m_canvas, true);
    update(m_listRect);
    DrawTextStatus();
    UpdateScrollPos();
}

// ---------------------------------------------------------------- keys

void CTansuView::OnTextKeyDown(int key, Qt::KeyboardModifiers mods) {
    MemberTextBuffer *buffer = TextBuffer();
    if (!buffer) return;
    const bool shift = mods & Qt::ShiftModifier, ctrl = mods & Qt::ControlModifier;
    // P is the number of rows on a page and N the number of lines.
    const int P = m_pageLast + 1, N = m_itemCount;
    const int oldTop = m_top, oldCursor = m_cursor;
    auto pageMoved = [&] {
        // Keeps the cursor at the same distance from the top after a page move.
        m_cursor = m_top + (oldCursor - oldTop);
        RepaintText();
    };
    auto moveMarker = [&](int row) {
        PaintPending();
        PrepareDC(m_canvas);
        // DrawUnderline does nothing while the marker is off, so it is switched on first. Erasing
        // then still uses the old row.
        m_text.underlineOn = true;
        DrawUnderline(m_canvas, false);
        m_text.underlineRow = row;
        DrawUnderline(m_canvas, true);
        update(m_listRect);
        DrawTextStatus();
    };
    // With no text row visible there is nothing to move over, but leaving, exiting and switching
    // the display mode still work.
    if (m_pageLast < 0 && key != Qt::Key_Escape && key != Qt::Key_Backspace && key != Qt::Key_Tab) return;
    const int lastRow = std::max(0, std::min(m_pageLast, N - 1));
    switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        if (m_textLoading) return;
        buffer->ToggleMode();
        // The same member has different rows in text and hex form, so a line number or match of
        // one means nothing in the other.
        m_cursor = m_top = 0;
        m_itemCount = buffer->GetLineCount();
        m_text.underlineRow = std::min(m_text.underlineRow, std::max(0, std::min(m_pageLast, m_itemCount - 1)));
        m_text.lastMatchLine = m_text.lastMatchColumn = -1;
        UpdateScrollBars();
        InvalidateRect();
        return;
    case Qt::Key_Escape: PostCommand(kCmdView); return;
    case Qt::Key_Backspace:
        if (!m_textLoading) PostExit();
        return;
    case Qt::Key_Up:
        if (ctrl) {
            moveMarker(m_text.underlineRow <= 0 ? lastRow : m_text.underlineRow - 1);
            return;
        }
        // Puts the cursor on the top edge, so that the step below scrolls the page at once instead
        // of first walking up through it.
        m_cursor = m_top;
        // The continuous scroll moves the cursor along with the top, so the single step that
        // follows carries on from where it ended.
        if (shift) ScrollContinuously(key, true);
        if (m_cursor > 0) {
            m_cursor -= 1;
            TextStepRedraw();
        }
        return;
    case Qt::Key_Down:
        if (ctrl) {
            moveMarker(m_text.underlineRow >= lastRow ? 0 : m_text.underlineRow + 1);
            return;
        }
        // The same at the bottom edge. A text of 10 lines on a page with last row 22 fails the
        // test below and stays put.
        m_cursor = m_top + m_pageLast;
        if (shift) ScrollContinuously(key, false);
        if (m_cursor + 1 < N) {
            m_cursor += 1;
            TextStepRedraw();
        }
        return;
    case Qt::Key_PageUp:
    case Qt::Key_Left:
        // At the first line the top cannot change, and just the cursor goes to the page's first
        // line.
        m_top = std::max(0, m_top - P);
        if (m_top != oldTop) {
            pageMoved();
        } else {
            m_cursor = m_top;
            if (m_cursor != oldCursor) TextStepRedraw();
        }
        return;
    case Qt::Key_PageDown:
    case Qt::Key_Right:
        if (m_top + 2 * P - 1 < N)
            m_top += P;
        else if (N - P > 0)
            m_top = N - P;
        if (m_top != oldTop) {
            pageMoved();
        } else {
            m_cursor = std::max(N - 1, 0);
            if (m_cursor != oldCursor) TextStepRedraw();
        }
        return;
    case Qt::Key_Home:
        if (m_cursor > 0) {
            m_cursor = m_top = 0;
            if (m_top != oldTop)
                RepaintText();
            else
                TextStepRedraw();
        }
        return;
    case Qt::Key_End:
        // A text that fits on one page has no later page, so the key does nothing.
        if (N - P > 0) {
            m_top = N - P;
            m_cursor = N - 1;
            if (m_top != oldTop)
                RepaintText();
            else
                TextStepRedraw();
        }
        return;
    default: return;
    }
}

// Runs its own event loop inside the key handler until the key is released, focus is lost, an end
// of the text is reached or text mode ends. The marker is hidden meanwhile and drawn again
// afterwards, together with the status.
void CTansuView::ScrollContinuously(int key, bool up) {
    PaintPending();
    PrepareDC(m_canvas);
    DrawUnderline(m_canvas, false);
    update(m_listRect);
    HeldKeyWatch watch(key);
    while (watch.held && m_textMode) {
        QApplication::processEvents();
        // An event just handled may have left text mode; m_top then belongs to the list and must
        // not be moved.
        if (!m_textMode) return;
        if (up ? m_top <= 0 : m_top + m_pageLast + 1 >= m_itemCount) break;
        const int step = up ? -1 : 1;
        m_top += step;
        m_cursor += step;
        // Events handled above may have drawn into the same canvas, so its drawing state is set
        // again for each step.
        PrepareDC(m_canvas);
        ScrollTextRows(-step);
        DrawTextLine(m_canvas, up ? 0 : m_pageLast, up ? m_top : m_top + m_pageLast);
        update(m_listRect);
        UpdateScrollPos();
        // The pause holds the speed to at most 125 rows a second.
        QThread::msleep(8);
    }
    PrepareDC(m_canvas);
    DrawUnderline(m_canvas, true);
    update(m_listRect);
    DrawTextStatus();
}

void CTansuView::OnTextChar(char c) {
    // The same limit of two lines as in IsTextCommandEnabled.
    if (m_itemCount < 2) return;
    switch (c) {
    case 'B':
    case 'b':
        // Just preselects the direction in the find dialog; the user can still change it there.
        m_text.searchForward = false;
        PostCommand(kCmdFind);
        break;
    case 'F':
    case 'f':
        m_text.searchForward = true;
        PostCommand(kCmdFind);
        break;
    case 'H':
    case 'h': PostCommand(kCmdSearchUp); break;
    case 'J':
    case 'j': PostCommand(kCmdGotoLine); break;
    case 'L':
    case 'l': PostCommand(kCmdSearchDown); break;
    default: break;
    }
}

// ---------------------------------------------------------------- mouse and scroll bar

void CTansuView::OnTextClick(QPoint p) {
    for (int i = 0; i < 5; ++i) {
        if (!m_keyRects[std::size_t(i)].contains(p)) continue;
        // The cell is shown inverted while its key is handled. That key may repaint the frame and
        // so undo the inversion, hence the test before inverting back: a second inversion would
        // leave the cell highlighted.
        InvertKeyRect(i);
        OnKeyDown(kGuideKeys[i], Qt::NoModifier, false);
        PaintPending();
        if (IsKeyRectInverted(i)) InvertKeyRect(i);
        return;
    }
}

void CTansuView::OnTextThumbTrack(int p) {
    if (m_itemCount <= 0 || m_pageLast < 0) return;
    // The highest top shows a full last page: 60 lines and page last 22 give 37. A text shorter
    // than a page gives 0.
    p = std::clamp(p, 0, std::max(0, m_itemCount - m_pageLast - 1));
    const int change = p - m_top;
    if (change == 0) return;
    m_cursor = m_top = p;
    // When almost no row stays visible, shifting pixels saves nothing.
    if (std::abs(change) >= m_pageLast) {
        RepaintText();
        return;
    }
    PaintPending();
    PrepareDC(m_canvas);
    if (m_text.underlineOn) {
        // Erase first, then clear underlineOn, as the erase is skipped once the flag is off.
        // dragMarker records that the marker has to come back when the drag ends.
        DrawUnderline(m_canvas, false);
        m_text.dragMarker = true;
        m_text.underlineOn = false;
    }
    ScrollTextRows(-change);
    // Draws the uncovered rows: with page last 22, a change of 3 draws rows 20 to 22 and a change
    // of -3 draws rows 0 to 2.
    if (change > 0) {
        for (int row = m_pageLast - change + 1; row <= m_pageLast; ++row) DrawTextLine(m_canvas, row, m_top + row);
    } else {
        for (int row = 0; row < -change; ++row) DrawTextLine(m_canvas, row, m_top + row);
    }
    update(m_listRect);
    DrawTextStatus();
}

void CTansuView::OnTextThumbEnd() {
    // Set when a drag hid a visible marker, so one that was already off stays off.
    if (!m_text.dragMarker) return;
    m_text.dragMarker = false;
    m_text.underlineOn = true;
    PaintPending();
    PrepareDC(m_canvas);
    DrawUnderline(m_canvas, true);
    update(m_listRect);
}

// ---------------------------------------------------------------- commands

bool CTansuView::IsTextCommandEnabled(int id) const {
    const bool text = m_textMode && m_itemCount >= 2;
    switch (id) {
    // Also enabled without a text while the viewer window is open, because the command is then
    // passed on to it.
    case kCmdGotoLine: return m_viewerWindow || text;
    case kCmdFind: return text && !m_pictureMode;
    case kCmdSearchUp:
    case kCmdSearchDown: return text;
    default: return false;
    }
}

void CTansuView::RegisterTextCommands() {
    CommandRouter &router = CommandRouter::Main();
    // Builds one rule per command. The id is captured by value, since the rule outlives this call.
    auto rule = [this](int id) { return [this, id] { return IsTextCommandEnabled(id); }; };
    router.Register(
        unsigned(kCmdGotoLine), [this] { OnGoToLineCommand(); }, rule(kCmdGotoLine), this);
    router.Register(
        unsigned(kCmdFind), [this] { OnFindCommand(); }, rule(kCmdFind), this);
    router.Register(
        unsigned(kCmdSearchUp), [this] { OnSearch(true); }, rule(kCmdSearchUp), this);
    router.Register(
        unsigned(kCmdSearchDown), [this] { OnSearch(false); }, rule(kCmdSearchDown), this);
}

void CTansuView::OnGoToLineCommand() {
    if (m_viewerWindow) {
        // The viewer gets the command as a press of J. sendEvent delivers it before returning, so
        // an event on the stack will do.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_J, Qt::NoModifier, QStringLiteral("j"));
        QApplication::sendEvent(m_viewerWindow, &press);
        return;
    }
    if (!m_textMode) return;
    CDlgGotoLine dlg(this);
    dlg.m_line = m_top + m_text.underlineRow + 1;
    // The dialog runs its own event loop, in which text mode may end, so the mode is checked
    // again.
    if (dlg.DoModal() == QDialog::Accepted && m_textMode) GoToLine(dlg.m_line);
}

void CTansuView::GoToLine(int n) {
    const int count = m_itemCount;
    if (!m_textMode || count <= 0) return;
    // Turns the 1-based number into an index: 0 or less gives the first line, a number past the
    // end the last.
    const int a = std::max(0, n > count ? count - 1 : n - 1);
    // With 100 lines and last row 22, lines from index 80 on show the page starting at 77, and the
    // marker moves to the line: index 89 is in row 12.
    if (a > count - m_lastRow + 1) {
        // Near the end the last page is shown (never above the first line).
        m_top = m_cursor = std::max(0, count - m_lastRow - 1);
        m_text.underlineRow = a - m_top;
    } else {
        // Elsewhere the marker keeps its row and the text moves under it: index 49 with the marker
        // in row 10 gives top 39. Near the start the row shrinks, so index 2 gives row 2 and top
        // 0.
        m_text.underlineRow = std::min(m_text.underlineRow, a);
        m_top = m_cursor = a - m_text.underlineRow;
    }
    InvalidateRect(m_listRect, false);
    DrawTextStatus();
    UpdateScrollPos();
}

void CTansuView::OnFindCommand() {
    if (!m_textMode) return;
    AppSettings &s = AppSettings::Global();
    CDlgFindMain dlg(this);
    dlg.m_history = &s.m_searchHistory;
    dlg.m_proposeDown = m_text.searchForward ? 1 : 0;
    dlg.m_caseSensitive = m_text.searchIgnoreCase ? 0 : 1;
    // The direction is used up by this dialog; the next one proposes down again unless B or an
    // upward search asks otherwise.
    m_text.searchForward = true;
    if (dlg.DoModal() != QDialog::Accepted || dlg.m_text.empty() || !m_textMode) return;
    m_text.searchIgnoreCase = dlg.m_caseSensitive == 0;
    std::vector<std::string> &history = s.m_searchHistory;
    // Removing an equal entry before inserting keeps the pattern from appearing twice. It must end
    // up in front, because OnSearch takes its pattern from there.
    history.erase(std::remove(history.begin(), history.end(), dlg.m_text), history.end());
    history.insert(history.begin(), dlg.m_text);
    PostCommand(dlg.m_up ? kCmdSearchUp : kCmdSearchDown);
}

// Searches from the marker's line for the newest pattern in the history, without wrapping round at
// the ends. A repeated search continues from the last match as long as the marker is still on its
// line.
void CTansuView::OnSearch(bool up) {
    MemberTextBuffer *buffer = TextBuffer();
    if (!m_textMode || !buffer) return;
    const std::vector<std::string> &history = AppSettings::Global().m_searchHistory;
    if (history.empty() || history.front().empty()) {
        m_text.searchForward = !up;
        PostCommand(kCmdFind);
        return;
    }
    const std::string pattern = history.front();
    const int L = int(pattern.size());
    const int s = m_top + m_text.underlineRow;
    // Once the marker has left the matched line, its whole line is searched again.
    if (s != m_text.lastMatchLine) m_text.lastMatchLine = m_text.lastMatchColumn = -1;
    const bool ignoreCase = m_text.searchIgnoreCase;
    platform::WaitCursor wait;
    int foundLine = -1, foundColumn = -1;
    std::string text;
    auto fetch = [&](int line) {
        const textlines::TextRow *r = buffer->GetLine(line);
        text = r ? r->cells : std::string();
    };
    if (!up) {
        for (int line = std::max(s, 0); line < m_itemCount && foundLine < 0; ++line) {
            fetch(line);
            // On the line of the last match the hit must lie beyond that column; -1 sets no limit.
            const int after = line == m_text.lastMatchLine ? m_text.lastMatchColumn : -1;
            const int at = textlines::FindInRow(text, pattern, ignoreCase, false, after);
            if (at >= 0) foundLine = line, foundColumn = at;
        }
    } else {
        for (int line = std::min(s, m_itemCount - 1); line >= 0 && foundLine < 0; --line) {
            fetch(line);
            if (line == m_text.lastMatchLine) {
                if (m_text.lastMatchColumn == 0) continue;
                // Cuts the row so that a hit must begin before the last one: column 10 and a
                // pattern of 3 bytes keep 12 bytes, so the latest possible start is 9. After a
                // match in column 0 the line has nothing left to search.
                const std::size_t cut = std::size_t(m_text.lastMatchColumn + L - 1);
                if (text.size() > cut) text.resize(cut);
            }
            const int at = textlines::FindInRow(text, pattern, ignoreCase, true);
            if (at >= 0) foundLine = line, foundColumn = at;
        }
    }
    if (foundLine < 0) {
        platform::MessageBeep(0);
        return;
    }
    m_text.lastMatchLine = foundLine;
    m_text.lastMatchColumn = foundColumn;
    if (!m_text.underlineOn) {
        m_text.underlineOn = true;
        // GoToLine keeps the marker's row where it can, so a marker switched on here puts the hit
        // near the middle of the screen.
        m_text.underlineRow = m_lastRow / 2;
    }
    GoToLine(foundLine + 1);
    // The backward search may have shortened the text, so the whole row is fetched again.
    fetch(foundLine);
    const std::string_view cells(text);
    // Columns are measured with tabs expanded. With tab stops every 8 cells, a hit of 3 bytes
    // after one leading tab runs from cell 8 to 11.
    const int x0 = int(ExpandTabs(cells.substr(0, std::size_t(foundColumn)), m_options.tabColumn).size());
    const int x1 = int(
        ExpandTabs(cells.substr(0, std::min(cells.size(), std::size_t(foundColumn + L))), m_options.tabColumn).size());
    // Set after GoToLine, which may change the marker's row. The repaint it scheduled has yet to
    // run and will invert this rectangle.
    m_text.matchRect =
        QRect(x0 * m_cellWidth, (m_text.underlineRow + 1) * m_cellHeight, (x1 - x0) * m_cellWidth, m_cellHeight);
}
