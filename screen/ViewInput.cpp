// Keyboard, mouse and scroll-bar input of the main screen; the cursor model.
#include <QApplication>
#include <QDrag>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QUrl>
#include <QWheelEvent>
#include <algorithm>

#include "platform/Cp932.h"
#include "platform/DosPath.h"
#include "platform/MessageBox.h"
#include "platform/qt/Commands.h"
#include "res/Resources.h"
#include "screen/DragSource.h"
#include "screen/ScreenTexts.h"
#include "screen/TansuView.h"
#include "settings/AppSettings.h"

using platform::qt::CommandRouter;

namespace {

// Turns key, mouse, wheel and scroll-bar input into moves of a list cursor, tag changes and posted
// commands. The list position is the pair m_cursor (entry index) and m_top (entry on the first
// row), with m_pageLast as the last row of a page. Key presses, bar steps and two-column thumb
// tracking all meet in OnKeyDown, which hands the input on when a viewer window, text mode or
// picture mode is active. Handlers change the pair first and then choose the cheapest repaint: two
// lines, a one-row scroll, or the whole list. A left press in the list arms a drag, and the
// members are extracted when the pointer leaves the window.
constexpr int kRecentFileFirst = 57616;
constexpr int kCmdView = 32771, kCmdOpen = 32772, kCmdExtract = 32776, kCmdSfx = 32778;
constexpr int kCmdDelete = 32779, kCmdEdit = 32788, kCmdRun = 32790, kCmdAbout = 57664, kCmdExit = 57665;
// Commands of key-guide cells 1..6 (F3 F6 F7 F8 F9 F10).
constexpr int kKeyGuideCommands[7] = {0, kCmdRun, kCmdView, kCmdEdit, kCmdDelete, kCmdSfx, kCmdExtract};

}  // namespace

void CTansuView::PostCommand(int id) { CommandRouter::Main().Post(unsigned(id)); }

void CTansuView::PostExit() { PostCommand(kCmdExit); }

// ---------------------------------------------------------------- repaint helpers

void CTansuView::FullListRepaint(bool erase) {
    // The list goes through the normal paint path here, while the step and two-line helpers draw
    // straight into m_canvas.
    UpdateScrollPos();
    InvalidateRect(m_listRect, erase);
}

// Expects m_cursor to hold the new position already; the argument is the line that loses the
// highlight. Pending paints are carried out first, so that they cannot later cover what is drawn
// here.
void CTansuView::RedrawTwoLines(int previousCursor) {
    PaintPending();
    PrepareDC(m_canvas);
    auto line = [&](int index) {
        // The row on the page is the index minus m_top. An index outside the page is skipped, so a
        // caller may pass an old cursor that has just scrolled off.
        const int s = index - m_top;
        if (s < 0 || s > m_pageLast) return;
        DrawEntryLine(m_canvas, s, index);
    };
    line(previousCursor);
    // When both indexes are equal the line is drawn once. Ctrl+click and double click use this to
    // refresh just the cursor line.
    if (previousCursor != m_cursor) line(m_cursor);
    update(m_listRect);
}

// The common end of a key that moved the cursor within the page: scroll one row when
// the cursor stepped past either end, then repaint the old and the new cursor line.
void CTansuView::RedrawStep(int previousCursor) {
    PaintPending();
    const int h = m_cellHeight;
    // Corrects m_top by one row at most, so the cursor may be no more than one row off the page.
    // With m_top 10 and m_pageLast 19, a cursor of 30 is past row 29: m_top becomes 11 and the
    // pixels move up one cell. The two lines are drawn after the scroll, at their new rows.
    if (m_cursor > m_top + m_pageLast) {
        m_top += 1;
        m_canvas.ScrollRect(m_listRect, -h);
    } else if (m_cursor < m_top) {
        m_top -= 1;
        m_canvas.ScrollRect(m_listRect, h);
    }
    RedrawTwoLines(previousCursor);
    UpdateScrollPos();
}

void CTansuView::ToggleCursorTag() {
    // A true result from ToggleTag adds one to the count and false takes one off, which keeps
    // m_tagCount in step without recounting. The entry's own line is not repainted here; the
    // caller has to do that.
    if (!m_doc || m_cursor >= m_itemCount) return;
    m_tagCount += m_doc->ToggleTag(m_cursor) ? 1 : -1;
    RedrawTagCount();
}

// ---------------------------------------------------------------- keys

void CTansuView::keyPressEvent(QKeyEvent *e) {
    // The key code is handled before the character. m_textMode is therefore read after OnKeyDown,
    // and a key that changed the mode has its character judged by the new mode.
    const int key = e->key();
    OnKeyDown(key, e->modifiers(), e->isAutoRepeat());
    const QString text = e->text();
    if (text.size() == 1) {
        const char c = char(text.at(0).unicode());
        if (m_textMode && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
            OnTextChar(c);
        else if (c == ',' || c == '.' || c == '<' || c == '>')
            OnChar(c);
    }
}

void CTansuView::keyReleaseEvent(QKeyEvent *e) {
    // The path stays in the info line while Shift is held. Releases produced by auto-repeat are
    // ignored, or the path would flicker.
    if (e->key() == Qt::Key_Shift && !e->isAutoRepeat() && !m_textMode && !m_pictureMode) EndPathDisplay();
}

void CTansuView::OnKeyDown(int key, Qt::KeyboardModifiers mods, bool) {
    // The order of these guards decides who gets the key: the empty-list test, then an open viewer
    // window, text mode, picture mode and last the list. With no entries, Escape and Backspace
    // still pass, so the program can be left.
    if (m_itemCount <= 0 && key != Qt::Key_Escape && key != Qt::Key_Backspace) return;
    if (m_viewerWindow && !m_viewerWindow->isMinimized()) {
        // The event can live on the stack because sendEvent delivers it before returning; a posted
        // event would have to be on the heap.
        QKeyEvent forward(QEvent::KeyPress, key, mods);
        QApplication::sendEvent(m_viewerWindow, &forward);
        return;
    }
    if (m_textMode) {
        OnTextKeyDown(key, mods);
        return;
    }
    if (m_pictureMode) {
        OnPictureKey(key);
        return;
    }
    if (m_showPath && key != Qt::Key_Shift) EndPathDisplay();
    // A window too low for a single list line has no page to move in.
    if (m_pageLast < 0 && key != Qt::Key_Escape && key != Qt::Key_Backspace && key != Qt::Key_Menu) return;

    const bool shift = mods & Qt::ShiftModifier, ctrl = mods & Qt::ControlModifier;
    const bool two = m_columns >= 2;
    // P is the number of entries on a page, and d below is the cursor's row within it. The cases
    // that repaint for themselves leave redraw false or return; the others rely on RedrawStep at
    // the end, which needs the cursor from before the move.
    const int P = m_pageLast + 1, N = m_itemCount;
    const int d = m_cursor - m_top;
    const int previous = m_cursor;
    bool redraw = false;

    switch (key) {
    case Qt::Key_Up:
        if (shift) {
            ToggleCursorTag();
            redraw = true;
        }
        if (m_cursor > 0) {
            m_cursor -= 1;
            // With two columns, leaving the first row turns a whole page instead of scrolling one
            // row. With P 40 and m_top 40, Up from entry 40 gives cursor 39 and m_top 0. The full
            // repaint also covers a tag changed by Shift, so redraw is cleared.
            if (two && d == 0) {
                m_top = std::max(0, m_top - P);
                FullListRepaint();
                redraw = false;
            } else {
                redraw = true;
            }
        }
        break;
    case Qt::Key_Down:
    case Qt::Key_Space:
        if (shift || key == Qt::Key_Space) {
            ToggleCursorTag();
            redraw = true;
        }
        // Shift+Space toggles a second time, which cancels the toggle above: the tag ends as it
        // was and the cursor just moves down.
        if (key == Qt::Key_Space && shift) ToggleCursorTag();
        if (m_cursor + 1 < N) {
            m_cursor += 1;
            if (two && m_cursor > m_top + m_pageLast) {
                m_top += P;
                FullListRepaint();
                redraw = false;
            } else {
                redraw = true;
            }
        }
        break;
    case Qt::Key_Left:
        // A row beyond m_lastRow lies in the right column, so Left goes to the same row of the
        // left one. From the left column it turns back a page and lands in the right column. With
        // m_lastRow 19 and P 40, entry 65 goes to 45, and the next Left calls KeyPageUp(25),
        // giving m_top 0 and cursor 25.
        if (two && d > m_lastRow) {
            m_cursor -= m_lastRow + 1;
            redraw = true;
        } else {
            KeyPageUp(two && m_top > 0 ? d + m_lastRow + 1 : d);
            return;
        }
        break;
    case Qt::Key_Right:
        if (two && d <= m_lastRow) {
            // If the right column has no entry on this row, KeyPageDown finds no further page and
            // moves to the last entry. With m_lastRow 19, P 40, N 50 and m_top 40, entry 45 would
            // need entry 65, so the cursor goes to 49.
            if (m_cursor + m_lastRow + 1 < N) {
                m_cursor += m_lastRow + 1;
                redraw = true;
            } else {
                KeyPageDown(d);
                return;
            }
        } else {
            // From the right column the move goes to the same row in the left column of the next
            // page: with m_lastRow 19 and P 40, entry 25 leads to entry 45.
            KeyPageDown(two && m_top + P < N ? d - m_lastRow - 1 : d);
            return;
        }
        break;
    case Qt::Key_PageUp: KeyPageUp(d); return;
    case Qt::Key_PageDown: KeyPageDown(d); return;
    case Qt::Key_Home:
        // Home without Ctrl works on the tags, not on the cursor; TagAllOrNone returns the new
        // count. Ctrl+Home goes to the first entry.
        if (!ctrl) {
            if (m_doc) m_tagCount = m_doc->TagAllOrNone();
            InvalidateTagColumn();
        } else if (m_cursor > 0) {
            const int oldTop = m_top;
            m_cursor = 0;
            m_top = 0;
            if (m_top != oldTop)
                FullListRepaint(true);
            else
                redraw = true;
        }
        break;
    case Qt::Key_End:
        if (ctrl && N - P > 0) {
            const int oldTop = m_top;
            m_cursor = N - 1;
            // One column fills the last page completely, while two columns keep to page boundaries
            // and may leave it partly empty. For N 95, one column with P 20 gives m_top 75, and
            // two columns with P 40 give 40 * (94 / 40) = 80.
            m_top = two ? P * ((N - 1) / P) : N - P;
            if (m_top != oldTop)
                FullListRepaint(true);
            else
                redraw = true;
        }
        break;
    case Qt::Key_Escape:
        // Escape asks before quitting. Backspace below quits without a question, but is ignored
        // while a text is loading.
        platform::MessageBeep(platform::MB_ICONQUESTION);
        if (platform::MessageBox(platform::Sjis("Tansu を終了しますか？"),
                                 platform::MB_YESNO | platform::MB_ICONQUESTION, platform::kProgramTitle,
                                 static_cast<QWidget *>(this)) == platform::IDYES)
            PostExit();
        return;
    case Qt::Key_Backspace:
        if (!m_textLoading) PostExit();
        return;
    case Qt::Key_Shift:
        // Testing m_showPath makes the repeats of a held Shift key harmless. Entries whose path
        // kind is 0 show nothing extra.
        if (!m_showPath && !m_textMode && m_doc && m_cursor < N && m_doc->GetPathKind(m_cursor) != 0) {
            m_showPath = true;
            InvalidateRect(m_infoLineRect, false);
        }
        return;
    case Qt::Key_Menu: {
        const int h = m_cellHeight, w = m_cellWidth;
        const bool left = d <= m_lastRow;
        // The menu opens beside the cursor line. A right-column row is first reduced by the column
        // height: with m_lastRow 19, row 25 becomes the sixth line below the header.
        const int y = (left ? m_headerRows + d : m_headerRows + d - m_lastRow - 1) * h;
        OpenContextMenu(QPoint((left ? 16 : 56) * w, y));
        return;
    }
    default: return;
    }
    if (redraw) RedrawStep(previous);
}

void CTansuView::KeyPageUp(int d) {
    const int P = m_pageLast + 1;
    const int oldTop = m_top, previous = m_cursor;
    // The argument d is the row the cursor takes on the new page; Left passes a row from the other
    // column. When m_top is already 0 there is no page to turn, and the cursor goes to the first
    // entry instead.
    m_top = std::max(0, m_top - P);
    if (m_top == oldTop) {
        m_cursor = m_top;
        if (m_cursor != previous) RedrawStep(previous);
    } else {
        m_cursor = m_top + d;
        if (m_cursor != previous) FullListRepaint();
    }
}

void CTansuView::KeyPageDown(int d) {
    const int P = m_pageLast + 1, N = m_itemCount;
    const int oldTop = m_top, previous = m_cursor;
    if (m_columns < 2) {
        // The next page would end at m_top + 2P - 1; if that entry does not exist, m_top stops at
        // N - P so the page stays full. With P 20 and N 50, m_top goes 0, 20, 30, and the next
        // call leaves it at 30 and puts the cursor on 49.
        if (m_top + 2 * P - 1 < N)
            m_top += P;
        else if (N - P > 0)
            m_top = N - P;
        if (m_top == oldTop) {
            m_cursor = N - 1;
            if (m_cursor != previous) RedrawStep(previous);
        } else {
            m_cursor = m_top + d;
            if (m_cursor != previous) FullListRepaint();
        }
        return;
    }
    if (m_top + P >= N) {
        m_cursor = N - 1;
        if (m_cursor != previous) RedrawStep(previous);
    } else {
        m_top += P;
        // Two-column pages turn by a full P, so the last one can be short and the kept row may not
        // exist. With P 40 and N 50, row 25 would mean entry 65 and is cut to 49.
        m_cursor = std::min(m_top + d, N - 1);
        if (m_cursor != previous) FullListRepaint();
    }
}

void CTansuView::OnChar(char c) {
    // Comma and period go to the first and last entry of the page, and the angle brackets to the
    // ends of the list. A list of fewer than two entries has nowhere to move.
    if (m_itemCount < 2 || m_textMode || m_pictureMode || m_pageLast < 0) return;
    const int P = m_pageLast + 1, N = m_itemCount;
    const int previous = m_cursor;
    // Used when m_top has changed: each row may then show another entry, so redrawing two lines
    // would not be enough.
    auto endPageJump = [&] {
        EndPathDisplay();
        m_showPath = false;
        InvalidateRect(m_infoLineRect, false);
        InvalidateRect(m_listRect, false);
        UpdateScrollPos();
    };
    switch (c) {
    case ',':
        m_cursor = m_top;
        if (m_cursor != previous) RedrawStep(previous);
        break;
    case '.':
        m_cursor = std::min(m_top + m_pageLast, N - 1);
        if (m_cursor != previous) RedrawStep(previous);
        break;
    case '<':
        if (m_cursor > 0) {
            const int oldTop = m_top;
            m_cursor = 0;
            m_top = 0;
            if (oldTop != 0)
                endPageJump();
            else
                RedrawStep(previous);
        }
        break;
    case '>':
        if (N - P > 0) {
            const int oldTop = m_top;
            m_cursor = N - 1;
            m_top = m_columns >= 2 ? P * ((N - 1) / P) : N - P;
            if (m_top != oldTop)
                endPageJump();
            else
                RedrawStep(previous);
        } else {
            // The list fits on one page here, so its last entry is also the last one on the page.
            OnChar('.');
        }
        break;
    default: break;
    }
}

// ---------------------------------------------------------------- mouse

void CTansuView::OnLButtonDown(QPoint p, Qt::KeyboardModifiers mods) {
    const int h = m_cellHeight, w = m_cellWidth;
    // The caller must have checked that the point lies in m_listRect. The row plus m_top gives the
    // entry, and a click right of cell 40 adds one column height: m_top 40, row 3 and m_lastRow 19
    // give 63. A click below the last entry returns before the drag is armed.
    int target = (p.y() - m_listRect.top()) / h + m_top;
    if (m_columns >= 2 && p.x() > 40 * w) target += m_lastRow + 1;
    if (target >= m_itemCount || target < 0) return;
    const int previous = m_cursor;
    m_cursor = target;
    if (m_cursor != previous) RedrawTwoLines(previous);
    if (mods & Qt::ShiftModifier) {
        PrepareDC(m_canvas);
        // Each entry from the old cursor to the clicked one is toggled, both ends included, so
        // tags already set in between are removed. From 4 to 7 the entries 4, 5, 6 and 7 change.
        // Entries off the page are toggled but not drawn.
        for (int i = std::min(previous, target); i <= std::max(previous, target); ++i) {
            m_tagCount += m_doc->ToggleTag(i) ? 1 : -1;
            if (i - m_top >= 0 && i - m_top <= m_pageLast) DrawEntryLine(m_canvas, i - m_top, i);
        }
        update(m_listRect);
        RedrawTagCount();
    } else if (mods & Qt::ControlModifier) {
        m_tagCount += m_doc->ToggleTag(m_cursor) ? 1 : -1;
        RedrawTagCount();
        RedrawTwoLines(m_cursor);
    }
    UpdateScrollPos();
    // This arms a drag but does not start it; the first move with the left button held sets
    // m_dragStarted.
    m_captured = true;
    m_dragStarted = false;
}

void CTansuView::mousePressEvent(QMouseEvent *e) {
    const QPoint p = e->position().toPoint();
    if (e->button() == Qt::RightButton) {
        if (!m_textMode && !m_pictureMode && m_keyRects[0].contains(p)) {
            PostCommand(kCmdAbout);
            return;
        }
        if (!m_textMode && !m_pictureMode && m_itemCount > 0 && m_listRect.contains(p)) {
            // The cursor moves to the clicked entry first, so the menu's commands apply to it. The
            // capture is then taken back, because the right button must not start a drag.
            OnLButtonDown(p, e->modifiers());
            m_captured = false;
        }
        OpenContextMenu(p);
        return;
    }
    if (e->button() == Qt::LeftButton && m_textMode) {
        OnTextClick(p);
        return;
    }
    if (e->button() == Qt::LeftButton && m_pictureMode) {
        OnPictureButtonDown(p);
        return;
    }
    if (e->button() != Qt::LeftButton || m_itemCount <= 0) return;
    if (m_listRect.contains(p)) {
        OnLButtonDown(p, e->modifiers());
        return;
    }
    for (int i = 1; i < 7; ++i)
        if (m_keyRects[std::size_t(i)].contains(p)) {
            PostCommand(kKeyGuideCommands[i]);
            return;
        }
}

void CTansuView::mouseDoubleClickEvent(QMouseEvent *e) {
    if (e->button() != Qt::LeftButton || m_itemCount <= 0 || m_pictureMode) return;
    if (m_textMode) {
        if (m_listRect.contains(e->position().toPoint())) PostCommand(kCmdOpen);
        return;
    }
    RedrawTwoLines(m_cursor);
    PostCommand(kCmdOpen);
}

void CTansuView::mouseMoveEvent(QMouseEvent *e) {
    if (m_pictureMode && (e->buttons() & Qt::LeftButton)) {
        OnPictureMouseMove(e->position().toPoint());
        return;
    }
    // Moves count after a press that hit a list entry. Screen coordinates are passed on, since the
    // drag compares them with the frame of the whole window.
    if (!m_captured || !(e->buttons() & Qt::LeftButton)) return;
    OnDragMove(e->globalPosition().toPoint());
}

void CTansuView::OnDragMove(QPoint global) {
    QWidget *top = window();
    // m_dragStarted also records that one override cursor has been pushed. Whoever clears the flag
    // must restore the cursor once, as mouseReleaseEvent and StartDragOut do; otherwise it would
    // stay for the whole application.
    if (!m_dragStarted) {
        // The drag begins: this window is no drop target.
        m_dragStarted = true;
        QApplication::setOverrideCursor(res::Cursor(res::kNoDropCursor));
    }
    // Nothing is extracted while the pointer is over the window, so letting go there costs no
    // unpacking.
    if (top && top->frameGeometry().contains(global)) return;
    StartDragOut();
}

void CTansuView::mouseReleaseEvent(QMouseEvent *e) {
    if (m_pictureMode && e->button() == Qt::LeftButton) OnPictureButtonUp();
    if (e->button() != Qt::LeftButton || !m_captured) return;
    m_captured = false;
    if (m_dragStarted) {
        QApplication::restoreOverrideCursor();
        m_dragStarted = false;
    }
}

bool CTansuView::ExtractForDrop(std::vector<std::string> &dosPaths) {
    dosPaths.clear();
    if (!m_doc || m_itemCount <= 0) return false;
    // Success without a single path counts as failure, so the caller never starts an empty drag.
    return m_doc->ExtractForDrop(m_cursor, dosPaths) && !dosPaths.empty();
}

void CTansuView::StartDragOut() {
    // The drag state is closed before extracting. The release that ends the drag goes to Qt's drag
    // loop and not to this view, so mouseReleaseEvent could not tidy up afterwards.
    m_captured = false;
    if (m_dragStarted) {
        QApplication::restoreOverrideCursor();
        m_dragStarted = false;
    }
    std::vector<std::string> paths;
    if (!ExtractForDrop(paths)) return;
    QList<QUrl> urls;
    for (const std::string &p : paths)
        if (auto native = platform::ToNativePath(p))
            urls.push_back(QUrl::fromLocalFile(QString::fromStdString(*native)));
    if (urls.isEmpty()) return;
    if (m_dragHook) {
        m_dragHook(urls);
        return;
    }
    int tagged = 0;
    // Counting stops at two because the cursor shape needs to know just "one" or "several". No tag
    // at all also gives the single-file cursor.
    for (int i = 0; i < m_itemCount && tagged < 2; ++i) tagged += m_doc->IsTagged(i) ? 1 : 0;
    auto *drag = new QDrag(this);
    auto *mime = new QMimeData;
    // The QDrag takes ownership of the mime data, and Qt disposes of the drag object after exec,
    // so neither is deleted here.
    mime->setUrls(urls);
    screen::MarkDragSource(*mime, this);
    drag->setMimeData(mime);
    drag->setDragCursor(res::CursorPixmap(tagged <= 1 ? res::kDragOneCursor : res::kDragManyCursor), Qt::CopyAction);
    drag->setDragCursor(res::CursorPixmap(res::kNoDropCursor), Qt::IgnoreAction);
    drag->exec(Qt::CopyAction, Qt::CopyAction);
}

// ---------------------------------------------------------------- scroll bars

void CTansuView::wheelEvent(QWheelEvent *e) {
    // The wheel over the screen scrolls as it does over the vertical bar.
    if (m_pictureMode && m_vbarShown) {
        // Over a picture the wheel steps as the Up and Down keys do.
        const int dy = e->angleDelta().y();
        // The direction alone counts: one wheel event is one key step, however large its delta.
        if (dy != 0) OnPictureKey(dy > 0 ? Qt::Key_Up : Qt::Key_Down);
        return;
    }
    if (!m_vbarShown || m_pictureMode) {
        e->ignore();
        return;
    }
    QApplication::sendEvent(m_vbar, e);
}

void CTansuView::OnVScroll(int action) {
    if (m_pictureMode) {
        // Line and page steps act as the keys; dragging the thumb moves only the thumb.
        switch (action) {
        case QAbstractSlider::SliderSingleStepSub: OnPictureKey(Qt::Key_Up); break;
        case QAbstractSlider::SliderSingleStepAdd: OnPictureKey(Qt::Key_Down); break;
        case QAbstractSlider::SliderPageStepSub: OnPictureKey(Qt::Key_PageUp); break;
        case QAbstractSlider::SliderPageStepAdd: OnPictureKey(Qt::Key_PageDown); break;
        default: return;
        }
        OnPictureScrolled();
        return;
    }
    switch (action) {
    // Bar steps are played as key presses, so they obey the same guards and page rules as the
    // keyboard.
    case QAbstractSlider::SliderSingleStepSub: OnKeyDown(Qt::Key_Up, Qt::NoModifier, false); break;
    case QAbstractSlider::SliderSingleStepAdd: OnKeyDown(Qt::Key_Down, Qt::NoModifier, false); break;
    case QAbstractSlider::SliderPageStepSub: OnKeyDown(Qt::Key_PageUp, Qt::NoModifier, false); break;
    case QAbstractSlider::SliderPageStepAdd: OnKeyDown(Qt::Key_PageDown, Qt::NoModifier, false); break;
    case QAbstractSlider::SliderMove: OnVThumbTrack(m_vbar->sliderPosition()); break;
    default: break;
    }
    // Qt has already moved the slider by its own step when it reports an action. It is set back to
    // what the view really did: the top line for a text, the cursor for the list.
    m_vbar->setSliderPosition(m_textMode ? m_top : m_cursor);
}

void CTansuView::OnVThumbTrack(int p) {
    if (m_textMode) {
        OnTextThumbTrack(p);
        return;
    }
    if (m_itemCount <= 0 || m_pageLast < 0) return;
    p = std::clamp(p, 0, m_itemCount - 1);
    // The bar's range stands for cursor positions, so a target on the visible page moves the
    // highlight and leaves m_top alone.
    if (p >= m_top && p <= m_top + m_pageLast) {
        const int previous = m_cursor;
        m_cursor = p;
        if (previous != p) RedrawTwoLines(previous);
        return;
    }
    if (m_columns >= 2) {
        // One Up or Down per tracking step towards p.
        OnKeyDown(p > m_cursor ? Qt::Key_Down : Qt::Key_Up, Qt::NoModifier, false);
        return;
    }
    const int oldTop = m_top, previous = m_cursor;
    // Moving down puts p on the bottom row, moving up puts it on the top row. With m_pageLast 19
    // and m_top 0, tracking to 25 gives m_top 6.
    m_top = p > m_cursor ? p - m_pageLast : p;
    m_cursor = p;
    const int change = m_top - oldTop;
    if (std::abs(change) < m_pageLast) {
        // The old cursor line unhighlighted where it stands, then the list moves by the change.
        PaintPending();
        PrepareDC(m_canvas);
        const int keepCursor = m_cursor;
        // No entry has index -1, so the line is drawn without the highlight. Both members are
        // borrowed for this one call and must be put back before anything else reads them.
        m_cursor = -1;
        const int topNow = m_top;
        m_top = oldTop;
        DrawEntryLine(m_canvas, previous - oldTop, previous);
        m_top = topNow;
        m_cursor = keepCursor;
        const int dy = -change * m_cellHeight;
        m_canvas.ScrollRect(m_listRect, dy);
        QRect band = m_listRect;
        // The strip uncovered by the scroll is repainted: at the bottom when the list moved up, at
        // the top otherwise. For a change of 6 it is six cells high. The new cursor lies on that
        // edge, so its highlight comes with the strip.
        if (dy < 0)
            band.setTop(m_listRect.bottom() + 1 + dy);
        else
            band.setHeight(dy);
        update(m_listRect);
        InvalidateRect(band, true);
    } else {
        InvalidateRect(m_listRect, false);
    }
}

// ---------------------------------------------------------------- right-button menu

QMenu *CTansuView::BuildContextMenu(QWidget *owner) {
    using platform::Sjis;
    // Builds one of four menus, for text, picture, filled list or empty list. The entries carry
    // command numbers bound to the router, so a click takes the same way as a posted command. The
    // states are updated last, when the entries exist.
    auto *menu = new QMenu(owner);
    CommandRouter &router = CommandRouter::Main();
    auto add = [&](QMenu *m, const char *text, int id) {
        QAction *a = m->addAction(QString::fromUtf8(text));
        router.Bind(a, unsigned(id));
    };
    auto options = [&](QMenu *m) {
        QMenu *sub = m->addMenu(QString::fromUtf8("オプション"));
        add(sub, "環境の設定", 32787);
        add(sub, "アーカイバーの設定", 32786);
        add(sub, "表示色の設定", 32807);
        add(sub, "フォントの設定", 32805);
        router.UpdateMenu(sub);
    };
    if (m_textMode) {
        add(menu, "テキスト表示の終了", 32771);
        add(menu, "文字列の検索...", 32792);
        add(menu, "上方向検索", 32793);
        add(menu, "下方向検索", 32794);
        add(menu, "指定行移動...", 32791);
        if (!m_textLoading) {
            add(menu, "エディターの起動", 32789);
            menu->addSeparator();
            add(menu, "Tansuの終了", kCmdExit);
        }
    } else if (m_pictureMode) {
        if (AppSettings::Global().ActEditKey) {
            add(menu, "画像表示の終了", 32772);
            menu->addSeparator();
        }
        add(menu, "クリップボードへ複写", 57634);
        menu->addSeparator();
        add(menu, "範囲指定", 32773);
        // The action just added is made checkable so that the check rules from
        // RegisterPictureCommands can mark the current mouse mode.
        menu->actions().back()->setCheckable(true);
        add(menu, "スクロール", 32774);
        menu->actions().back()->setCheckable(true);
        menu->addSeparator();
        add(menu, "外部ツールを起動", 32789);
    } else if (m_itemCount > 0) {
        add(menu, "表示", 32771);
        add(menu, "解凍...", 32776);
        add(menu, "編集...", 32788);
        add(menu, "関連付け実行", 32790);
        add(menu, "ファイルのソート", 32777);
        add(menu, "圧縮ファイルの削除", 32779);
        add(menu, "自己解凍書庫の作成", 32778);
        options(menu);
        add(menu, "一時ファイルの削除", 32775);
        add(menu, "Tansuの終了", kCmdExit);
    } else {
        add(menu, "開く", 57601);
        menu->addSeparator();
        const std::vector<std::string> recent = m_recentFileNames ? m_recentFileNames() : std::vector<std::string>();
        // Without recent names a single entry with the first number holds the place. Otherwise up
        // to six names get consecutive numbers, the third being 57616 + 2 = 57618.
        if (recent.empty()) add(menu, "最近開いたファイル", kRecentFileFirst);
        for (std::size_t i = 0; i < recent.size() && i < 6; ++i)
            add(menu, screen::RecentFileItemText(int(i), recent[i]).c_str(), kRecentFileFirst + int(i));
        menu->addSeparator();
        options(menu);
        add(menu, "Tansuの終了", kCmdExit);
    }
    router.UpdateMenu(menu);
    return menu;
}

void CTansuView::OpenContextMenu(QPoint p) {
    QWidget *owner = window() ? window() : this;
    QMenu *menu = BuildContextMenu(owner);
    if (m_menuHook) {
        m_menuHook(menu);
    } else {
        menu->exec(mapToGlobal(p));
    }
    // Deletion waits for the event loop, so the menu is still valid while the call that used it
    // unwinds.
    menu->deleteLater();
}

bool CTansuView::event(QEvent *e) {
    // Tab and the application key are the view's own keys.
    if (e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        // QWidget::event would use these keys to move the focus, so they are passed to
        // keyPressEvent before it sees them.
        if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
            keyPressEvent(k);
            return true;
        }
    }
    return QWidget::event(e);
}
