// Input of the viewer window: keys, characters, scroll bar, mouse, selection drag.
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>

#include "viewer/OutView.h"
#include "viewer/ViewerSurface.h"

// ---------------------------------------------------------------- the surface

ViewerSurface::ViewerSurface(COutView *view, QWidget *parent) : QWidget(parent), m_view(view) {
    // Qt does not erase the background, because paintEvent covers the whole exposed area from the
    // canvas. Erasing first would flicker.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
    // Move events arrive only while a button is held, which is all a selection drag needs.
    setMouseTracking(false);
    setCursor(Qt::ArrowCursor);
}

// The canvas has the pixel size of the widget, so paintEvent can use one rectangle as both source
// and target.
void ViewerSurface::ResizeCanvas() { m_view->m_canvas.Resize(width(), height(), m_view->m_options.backGround); }

void ViewerSurface::paintEvent(QPaintEvent *e) {
    // Outstanding drawing goes into the canvas first; the widget itself just copies pixels from
    // it.
    m_view->PaintPending();
    QPainter p(this);
    p.drawImage(e->rect(), m_view->m_canvas.Image(), e->rect());
}

void ViewerSurface::resizeEvent(QResizeEvent *) {
    // The canvas is resized first, because InvalidateRect measures the pending area against the
    // canvas size.
    ResizeCanvas();
    m_view->InvalidateRect();
    m_view->OnSurfaceResized();
}

void ViewerSurface::keyPressEvent(QKeyEvent *e) {
    m_view->OnKeyDown(e->key(), e->modifiers(), e->isAutoRepeat());
    // OnKeyDown sets this flag on each call. Keys it leaves alone reach OnChar if they give one
    // printable ASCII character, which excludes the control characters that Ctrl with a letter
    // produces.
    if (m_view->m_keyHandled) return;
    const QString text = e->text();
    if (text.size() == 1 && text[0].unicode() >= 0x20 && text[0].unicode() < 0x7F)
        m_view->OnChar(char(text[0].unicode()));
}

void ViewerSurface::keyReleaseEvent(QKeyEvent *e) { m_view->OnKeyUp(e->key(), e->isAutoRepeat()); }

void ViewerSurface::mousePressEvent(QMouseEvent *e) { m_view->OnMousePress(e->position().toPoint(), e->button()); }

void ViewerSurface::mouseMoveEvent(QMouseEvent *e) { m_view->OnMouseMove(e->position().toPoint()); }

void ViewerSurface::mouseReleaseEvent(QMouseEvent *e) {
    if (e->button() == Qt::LeftButton) m_view->OnMouseRelease(e->position().toPoint());
}

void ViewerSurface::mouseDoubleClickEvent(QMouseEvent *e) {
    if (e->button() == Qt::LeftButton) m_view->OnDoubleClick(e->position().toPoint());
}

void ViewerSurface::wheelEvent(QWheelEvent *e) {
    // One notch is 120 units and moves three lines: a delta of -240 is -2 notches and sends
    // Key_Down six times, with the same end checks as the keyboard.
    const int notches = e->angleDelta().y() / 120;
    for (int i = 0; i < std::abs(notches) * 3; ++i)
        m_view->OnKeyDown(notches > 0 ? Qt::Key_Up : Qt::Key_Down, {}, false);
}

QWidget *COutView::Surface() const { return m_surface; }

// ---------------------------------------------------------------- keys

void COutView::OnKeyDown(int key, Qt::KeyboardModifiers mods, bool autoRepeat) {
    // Set first, so that the early returns count as handled. It is taken back at the end for keys
    // without a case and for C without Ctrl.
    m_keyHandled = true;
    const bool shift = mods & Qt::ShiftModifier, ctrl = mods & Qt::ControlModifier;
    if (m_closing) return;
    // While the index is being built these keys stop the building instead of closing the window.
    if (m_indexing && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape)) {
        m_bStop = true;
        return;
    }
    // Key repeats are dropped while a continuous scroll runs.
    if (m_scrollDirection != 0 && autoRepeat) return;
    const int R = m_nRows, count = m_displayCount;
    switch (key) {
    case Qt::Key_Tab:
        if (!m_indexing) ToggleMode();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // With actEditKey 0, Enter opens the editor. With another value Enter closes the viewer
        // and Shift+Enter opens the editor.
        if (m_options.actEditKey == 0 || shift)
            m_commands.Execute(kCmdViewerEditor);
        else
            Close();
        return;
    case Qt::Key_Escape: Close(); return;
    case Qt::Key_Space: m_commands.Execute(m_lastSearchUp ? kCmdViewerSearchUp : kCmdViewerSearchDown); return;
    case Qt::Key_PageUp:
    case Qt::Key_Left: SetTop(std::max(0, m_nTopLine - R)); return;
    case Qt::Key_PageDown:
    case Qt::Key_Right:
        // A full page is turned only if the next page can be filled: with 100 lines and 20 rows,
        // top 60 goes to 80, while top 61 stops at 80 as well. Data that fits on one page does not
        // move.
        if (m_nTopLine + 2 * R - 1 < count)
            SetTop(m_nTopLine + R);
        else if (count - R > 0)
            SetTop(count - R);
        return;
    case Qt::Key_End:
        if (count - R > 0) SetTop(count - R);
        return;
    case Qt::Key_Home: SetTop(0); return;
    case Qt::Key_Up:
    case Qt::Key_Down: {
        const bool up = key == Qt::Key_Up;
        if (ctrl) {
            // The lowest row that can carry the underline: the last row of the window, or the last
            // line if the data is shorter.
            const int last = std::max(std::min(R - 1, count - 1), 0);
            if (up) {
                // Ctrl with the arrows moves the underline in a ring that includes a hidden state:
                // up from row 0 hides it, and the next press shows it on the lowest row.
                if (m_nUnderlineRow == 0) {
                    if (m_bUnderline) {
                        DrawUnderline(false);
                        m_bUnderline = false;
                    } else {
                        m_nUnderlineRow = last;
                        m_bUnderline = true;
                        DrawUnderline(true);
                    }
                } else {
                    DrawUnderline(false);
                    --m_nUnderlineRow;
                    m_bUnderline = true;
                    DrawUnderline(true);
                }
            } else if (!m_bUnderline) {
                m_bUnderline = true;
                DrawUnderline(true);
            } else {
                DrawUnderline(false);
                // Moving below the lowest row hides the underline and resets the row, so the next
                // Ctrl+Down shows it at the top.
                if (m_nUnderlineRow >= last) {
                    m_bUnderline = false;
                    m_nUnderlineRow = 0;
                } else {
                    ++m_nUnderlineRow;
                    DrawUnderline(true);
                }
            }
            DrawStatus();
            return;
        }
        if (shift) {
            m_scrollDirection = up ? -1 : 1;
            m_scrollSteps = 0;
            // The first step is made at once. At the end of the data it resets the direction, and
            // then the timer must not start.
            ContinuousStep();
            if (m_scrollDirection != 0) m_scrollTimer->start();
            return;
        }
        if (up && m_nTopLine > 0)
            ScrollLines(-1);
        else if (!up && m_nTopLine + R < count)
            ScrollLines(1);
        return;
    }
    case Qt::Key_F1: return;
    case Qt::Key_C:
        if (ctrl) {
            m_commands.Execute(kCmdViewerCopy);
            return;
        }
        break;
    default: break;
    }
    m_keyHandled = false;
}

void COutView::OnKeyUp(int key, bool autoRepeat) {
    // A held key can deliver release events as it repeats; those must not end the continuous
    // scroll.
    if (autoRepeat || m_scrollDirection == 0) return;
    if (key == Qt::Key_Shift || key == Qt::Key_Up || key == Qt::Key_Down) {
        m_scrollDirection = 0;
        m_scrollTimer->stop();
        UpdateScrollBar();
    }
}

void COutView::ContinuousStep() {
    const bool up = m_scrollDirection < 0;
    const bool canMove = up ? m_nTopLine > 0 : m_nTopLine + m_nRows < m_displayCount;
    // Reaching either end stops the scroll as a key release does, including the scroll bar update
    // that the steps mostly skip.
    if (m_scrollDirection == 0 || !canMove || m_closing) {
        m_scrollDirection = 0;
        m_scrollTimer->stop();
        UpdateScrollBar();
        return;
    }
    ScrollLines(up ? -1 : 1, false);
    // The bar follows at steps 5, 10, 15 and so on, which keeps the single steps cheap.
    if (++m_scrollSteps % 5 == 0) UpdateScrollBar();
}

void COutView::OnChar(char c) {
    if (m_closing) return;
    switch (c) {
    case '4':
    case '8': SetTabWidth(c - '0'); break;
    case 'F':
    case 'f':
    case 'B':
    case 'b':
        // Set before the command runs, so that the direction is known when it is executed; Find
        // resets it after opening the dialog.
        m_proposeUp = c == 'B' || c == 'b';
        m_commands.Execute(kCmdViewerFind);
        break;
    case 'H':
    case 'h':
    case 'P':
    case 'p': m_commands.Execute(kCmdViewerSearchUp); break;
    case 'L':
    case 'l':
    case 'N':
    case 'n': m_commands.Execute(kCmdViewerSearchDown); break;
    case 'J':
    case 'j': m_commands.Execute(kCmdViewerGotoLine); break;
    default: break;
    }
}

void COutView::SetTabWidth(int width) {
    if (width == m_tabWidth || m_indexing) return;
    m_tabWidth = width;
    // The index is rebuilt for the new width, so an old line number need not refer to the same
    // text any more.
    m_nTopLine = 0;
    BuildLineIndex();
}

void COutView::ToggleMode() {
    // Done before the mode changes, because the redraw has to use the line numbers and cells of
    // the mode in which the selection was made.
    EndSelection();
    m_bTextMode = !m_bTextMode;
    m_row = textlines::TextRow();
    m_nTopLine = 0;
    // No new index is needed: the text count comes from the existing one and the hex count from
    // the data size alone.
    m_displayCount = m_bTextMode ? m_index.Count() : textlines::HexRowCount(m_size);
    m_lastHitLine = m_lastHitColumn = -1;
    UpdateScrollBar();
    InvalidateRect();
}

// ---------------------------------------------------------------- scrolling

void COutView::UpdateScrollBar() {
    // Setting range and value would otherwise emit signals as if the user had moved the bar.
    const QSignalBlocker block(m_vbar);
    if (m_displayCount > m_nRows) {
        m_vbar->setEnabled(true);
        // The largest value is the top line of the last page: 100 lines with 20 rows give 0 to 80.
        m_vbar->setRange(0, m_displayCount - m_nRows);
        m_vbar->setPageStep(m_nRows);
        m_vbar->setSingleStep(1);
        m_vbar->setValue(m_nTopLine);
    } else {
        m_vbar->setRange(0, 0);
        m_vbar->setEnabled(false);
    }
}

void COutView::RepaintText() {
    InvalidateRect(m_textArea, false);
    DrawStatus();
    UpdateScrollBar();
}

void COutView::SetTop(int top) {
    top = std::max(top, 0);
    if (top == m_nTopLine) return;
    // A move by one line shifts the existing pixels and draws one row; longer moves repaint the
    // text area. Callers keep top within the upper bound.
    if (std::abs(top - m_nTopLine) == 1) {
        ScrollLines(top - m_nTopLine);
        return;
    }
    m_nTopLine = top;
    RepaintText();
}

void COutView::ScrollLines(int delta, bool updateBar) {
    // The shift reuses pixels, so the canvas must first be up to date for the old top line.
    // Callers have checked that the line to be shown exists.
    PaintPending();
    // Erased before the shift and drawn again after it, or the line would travel along with the
    // text.
    DrawUnderline(false);
    m_nTopLine += delta;
    m_canvas.ScrollRect(m_textArea, -delta * m_cellHeight);
    DrawRow(m_canvas, delta > 0 ? m_nRows - 1 : 0);
    DrawUnderline(true);
    FlushArea(m_textArea);
    DrawStatus();
    if (updateBar) UpdateScrollBar();
}

void COutView::OnVScroll(int action) {
    if (m_displayCount <= m_nRows) return;
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub: OnKeyDown(Qt::Key_Up, {}, false); break;
    case QAbstractSlider::SliderSingleStepAdd: OnKeyDown(Qt::Key_Down, {}, false); break;
    case QAbstractSlider::SliderPageStepSub: OnKeyDown(Qt::Key_PageUp, {}, false); break;
    case QAbstractSlider::SliderPageStepAdd: OnKeyDown(Qt::Key_PageDown, {}, false); break;
    default: return;
    }
    // Qt has already moved the slider by its own step; this puts it back to the line that is
    // really on top.
    m_vbar->setSliderPosition(m_nTopLine);
}

void COutView::OnThumbTrack(int pos) {
    if (m_displayCount <= m_nRows || pos == m_nTopLine) return;
    const int delta = pos - m_nTopLine;
    // A jump of a page or more leaves no row on screen that could be reused.
    if (std::abs(delta) >= m_nRows) {
        m_nTopLine = pos;
        InvalidateRect(m_textArea, false);
        DrawStatus();
        return;
    }
    PaintPending();
    m_nTopLine = pos;
    m_canvas.ScrollRect(m_textArea, -delta * m_cellHeight);
    if (delta > 0)
        for (int k = m_nRows - delta; k < m_nRows; ++k) DrawRow(m_canvas, k);
    else
        for (int k = 0; k < -delta; ++k) DrawRow(m_canvas, k);
    FlushArea(m_textArea);
    DrawStatus();
}

// ---------------------------------------------------------------- mouse

int COutView::KeyItemAt(QPoint p) const {
    for (int i = 0; i < 6; ++i)
        if (m_keyRects[std::size_t(i)].contains(p)) return i;
    return -1;
}

void COutView::ClickKeyItem(int item) {
    static const int keys[5] = {Qt::Key_Escape, Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Home, Qt::Key_End};
    if (item == 0) {
        Close();
        return;
    }
    if (item < 1 || item > 4) return;
    PaintPending();
    const QRect r = m_keyRects[std::size_t(item)];
    m_canvas.InvertRect(r);
    FlushArea(r);
    OnKeyDown(keys[item], {}, false);
    // The key may have closed the view, and then nothing more is drawn.
    if (m_closing) return;
    // The paging may have repainted the key guide; undo the inversion only where it still shows.
    PaintPending();
    // The corner pixel tells the state: in the guide's background colour the item was repainted
    // and is normal again, and a second inversion would leave it looking pressed.
    if (m_canvas.Pixel(r.left(), r.top()) != m_options.keyGuidBG.rgb()) {
        m_canvas.InvertRect(r);
        FlushArea(r);
    }
}

void COutView::OnMousePress(QPoint p, Qt::MouseButton button) {
    if (m_closing) return;
    if (button == Qt::RightButton) {
        OpenContextMenu(p);
        return;
    }
    if (button != Qt::LeftButton || m_displayCount == 0) return;
    const int item = KeyItemAt(p);
    if (item >= 0) {
        ClickKeyItem(item);
        return;
    }
    if (!m_textArea.contains(p)) return;
    EndSelection();
    m_anchorColumn = p.x() / m_cellWidth;
    m_anchorLine = std::min(m_nTopLine + p.y() / m_cellHeight - 1, m_displayCount - 1);
    // Starting at the anchor keeps a plain click from selecting: DragTo returns while the pointer
    // stays in this cell.
    m_dragLine = m_anchorLine;
    m_dragColumn = m_anchorColumn;
    m_dragging = true;
    // The underline is hidden during the drag and restored on release. It is erased before the
    // flag is cleared, since DrawUnderline does nothing without the flag.
    m_underlineBeforeDrag = m_bUnderline;
    DrawUnderline(false);
    m_bUnderline = false;
}

void COutView::OnMouseMove(QPoint p) {
    if (!m_dragging) return;
    // Kept for the timer, which goes on scrolling while the pointer rests outside the text area
    // and sends no move events.
    m_dragPoint = p;
    DragTo(p);
    const bool outside = p.y() < m_textArea.top() || p.y() > m_textArea.bottom();
    if (outside && !m_dragTimer->isActive())
        m_dragTimer->start();
    else if (!outside)
        m_dragTimer->stop();
}

void COutView::DragStep() {
    // A double click ends the drag without stopping the timer, so the timer stops itself here.
    if (!m_dragging) {
        m_dragTimer->stop();
        return;
    }
    DragTo(m_dragPoint);
}

void COutView::DragTo(QPoint p) {
    const int lastColumn = std::max(m_nColumns - 1, 0);
    // Left of the window the column is set to -1 explicitly, because integer division would turn x
    // -3 into column 0. As an end column, -1 means that nothing of that line is selected.
    int column = p.x() >= m_surface->width() ? lastColumn : p.x() < 0 ? -1 : p.x() / m_cellWidth;
    int line;
    if (p.y() < m_textArea.top()) {
        if (m_nTopLine == 0) return;
        ScrollLines(-1);
        line = m_nTopLine;
    } else if (p.y() > m_textArea.bottom()) {
        if (m_nTopLine + m_nRows >= m_displayCount) return;
        ScrollLines(1);
        line = std::min(m_nTopLine + m_nRows - 1, m_displayCount - 1);
    } else {
        line = std::min(m_nTopLine + p.y() / m_cellHeight - 1, m_displayCount - 1);
        if (line == m_dragLine && column == m_dragColumn) return;
    }
    m_dragLine = line;
    m_dragColumn = column;
    const ViewerSelection before = m_selection;
    ViewerSelection &s = m_selection;
    s.active = true;
    if (line == m_anchorLine) {
        s.startLine = s.endLine = line;
        s.startColumn = std::min(column, m_anchorColumn);
        s.endColumn = std::max(column, m_anchorColumn);
    } else if (line < m_anchorLine) {
        // Dragging upward makes the pointer the start and the anchor the end, so the start never
        // lies below the end.
        s.startLine = line;
        s.startColumn = column;
        s.endLine = m_anchorLine;
        s.endColumn = m_anchorColumn;
    } else {
        s.startLine = m_anchorLine;
        s.startColumn = m_anchorColumn;
        s.endLine = line;
        s.endColumn = column;
    }
    const int first = before.active ? std::min(before.startLine, s.startLine) : s.startLine;
    const int last = before.active ? std::max(before.endLine, s.endLine) : s.endLine;
    RedrawLines(first, last);
}

void COutView::OnMouseRelease(QPoint) {
    if (!m_dragging) return;
    m_dragging = false;
    m_dragTimer->stop();
    m_bUnderline = m_underlineBeforeDrag;
    DrawUnderline(true);
}

void COutView::OnDoubleClick(QPoint p) {
    if (m_closing) return;
    const int item = m_displayCount != 0 ? KeyItemAt(p) : -1;
    // The second press of a double click arrives here, so quick clicks on a paging item still page
    // twice. A double click elsewhere, the first item included, closes the viewer.
    if (item >= 1 && item <= 4) {
        ClickKeyItem(item);
        return;
    }
    m_dragging = false;
    Close();
}

void COutView::RedrawLines(int first, int last) {
    PaintPending();
    const int from = std::max(first - m_nTopLine, 0), to = std::min(last - m_nTopLine, m_nRows - 1);
    for (int k = from; k <= to; ++k) DrawRow(m_canvas, k);
    if (from <= to) {
        // DrawRow fills the full height of the row, which wipes out the underline on its lowest
        // pixel line.
        if (m_bUnderline && m_nUnderlineRow >= from && m_nUnderlineRow <= to) DrawUnderline(true);
        FlushArea(QRect(0, (from + 1) * m_cellHeight, m_canvas.Width(), (to - from + 1) * m_cellHeight));
    }
}

void COutView::EndSelection() {
    if (!m_selection.active) return;
    // Cleared before the redraw, because DrawRow inverts cells as long as the selection is active.
    // The line range stays readable for the call below.
    m_selection.active = false;
    RedrawLines(m_selection.startLine, m_selection.endLine);
}
