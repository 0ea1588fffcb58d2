// Painting of the viewer window: frame, key guide, text and hex rows, underline, status, clock.
#include <QDateTime>
#include <algorithm>
#include <cstdio>

#include "platform/Cp932.h"
#include "viewer/OutView.h"
#include "viewer/ViewerSurface.h"

namespace {

// " year-mm-dd  hh:mm:ss " of the local time, 22 cells.
std::string ClockText() {
    // The time is read once, so that date and time agree even when a second or a day ends between
    // the fields.
    const QDateTime now = QDateTime::currentDateTime();
    char clock[64];
    std::snprintf(clock, sizeof clock, " %d-%02d-%02d  %02d:%02d:%02d ", now.date().year(), now.date().month(),
                  now.date().day(), now.time().hour(), now.time().minute(), now.time().second());
    return std::string(clock).substr(0, 22);
}

}  // namespace

void COutView::InvalidateRect(const QRect &r, bool erase) {
    const QRect area = m_pending.Add(r, erase, m_canvas.Image().size());
    // Only notes the area and asks Qt for a paint event; the canvas changes when PaintPending
    // runs.
    if (m_surface) m_surface->update(area);
}

void COutView::PaintPending() {
    QRect clip;
    bool erase;
    if (!m_pending.Take(m_canvas.Image().size(), clip, erase)) return;
    // OnDraw goes through the whole view, and the clip limits what it changes. It is removed
    // afterwards, or later direct drawing would be cut to this area.
    m_canvas.SetClip(clip);
    if (erase) m_canvas.FillRect(clip, m_options.backGround);
    OnDraw(m_canvas);
    m_canvas.ClearClip();
}

void COutView::FlushArea(const QRect &r) {
    // For pixels already drawn in the canvas: they are copied to the screen without being composed
    // again.
    if (m_surface) m_surface->update(r);
}

void COutView::OnDraw(platform::Canvas &dc) {
    DrawFrame(dc);
    for (int k = 0; k < m_nRows; ++k) DrawRow(dc, k);
    if (m_bUnderline) {
        // Row k covers the pixel lines from (k+1)*h to (k+2)*h-1, and the underline takes the
        // last: row 4 with height 16 gives 95.
        const int y = (m_nUnderlineRow + 2) * m_cellHeight - 1;
        dc.SetPen(m_options.underLineColor, 0);
        dc.DottedLine(0, y, dc.Width(), y);
    }
    if (!m_hitRect.isNull()) {
        dc.InvertRect(m_hitRect);
        // The highlight lasts for one painting; the next repaint of that area shows the hit plain.
        m_hitRect = QRect();
    }
    char status[64];
    std::snprintf(status, sizeof status, " %-2d%5d/%5d ", m_tabWidth, m_nTopLine + m_nUnderlineRow + 1, m_displayCount);
    dc.SetTextColor(m_options.titleColor);
    dc.SetBkColor(m_options.backGround);
    dc.TextOut(m_statusX, 0, status);
}

void COutView::DrawFrame(platform::Canvas &dc) {
    const int w = m_cellWidth, h = m_cellHeight;
    const int x1 = w / 2, x2 = dc.Width() - w / 2;
    dc.SetPen(m_options.lineColor, 0);
    auto line = [&](int y, bool top) {
        // On wide windows the top line leaves a gap of 15 cells for the status text, whose format
        // is 15 characters long for numbers of up to five digits.
        if (top && m_nColumns > 78) {
            dc.Line(x1, y, m_statusX, y);
            dc.Line(m_statusX + 15 * w, y, x2, y);
        } else {
            dc.Line(x1, y, x2, y);
        }
    };
    const int top = h / 2, bottom = h / 2 + (m_nRows + 1) * h;
    if (!m_options.doubleLine) {
        line(top, true);
        line(bottom, false);
    } else {
        const int k = w / 6;
        line(top - k, true);
        line(top + k, true);
        line(bottom - k, false);
        line(bottom + k, false);
    }
    dc.SetTextColor(m_options.titleColor);
    dc.SetBkColor(m_options.backGround);
    // Title, key guide and clock come after the lines, so that their backgrounds cover the frame
    // where they stand.
    dc.TextOut(2 * w, 0, m_title);
    DrawKeyGuide(dc);
    dc.SetTextColor(m_options.clockColor);
    dc.TextOut(m_clockX, 0, ClockText());
}

void COutView::DrawKeyGuide(platform::Canvas &dc) {
    const int y = (m_nRows + 1) * m_cellHeight;
    dc.SetBkColor(m_options.backGround);
    // A blank before the first key interrupts the bottom frame line, which runs through the same
    // row.
    dc.TextOut((viewer_texts::KeyGuide(m_options.language, 0).keyColumn - 1) * m_cellWidth, y, " ");
    for (int i = 0; i < 6; ++i) {
        const viewer_texts::KeyItem &item = viewer_texts::KeyGuide(m_options.language, i);
        dc.SetTextColor(m_options.keyGuidFG);
        dc.SetBkColor(m_options.keyGuidBG);
        dc.TextOut(item.keyColumn * m_cellWidth, y, item.key);
        dc.SetTextColor(m_options.windowText);
        dc.SetBkColor(m_options.backGround);
        dc.TextOut(item.labelColumn * m_cellWidth, y, platform::Sjis(item.label));
    }
}

void COutView::ComposeRow(int line, textlines::TextRow &row, textlines::CellMap *map) {
    // The map is filled only in text mode. Hex rows are composed three cells wider than the column
    // count.
    if (m_bTextMode)
        textlines::ComposeTextLine(m_data.data(), m_index, line, std::max(m_nColumns, 1), m_tabWidth,
                                   textlines::RowStyle::kViewer, row, map);
    else
        textlines::ComposeHexLine(m_data.data(), m_size, line, std::max(m_nColumns, 1) + 3, row);
}

bool COutView::SelectedCells(int line, const textlines::TextRow &row, int &from, int &to) const {
    const ViewerSelection &s = m_selection;
    if (!s.active || line < s.startLine || line > s.endLine) return false;
    const int last = std::max(m_nColumns, 1);  // cells 0..W are drawn
    from = line == s.startLine ? s.startColumn : 0;
    to = line == s.endLine ? s.endColumn : last;
    // A start column of -1 becomes cell 0. An end column of -1 stays below it, so the line then
    // counts as not selected.
    from = std::max(from, 0);
    to = std::min(to, last);
    if (to < from) return false;
    const std::string_view cells(row.cells);
    // A double-byte character and the CR mark are inverted whole.
    if (from > 0 && platform::IsTrailPosition(cells, std::size_t(from))) --from;
    // A selection that ends on a lead byte takes in the trail byte, if the row still holds it.
    if (std::size_t(to) + 1 < cells.size() &&
        platform::IsLeadByte(static_cast<unsigned char>(cells[std::size_t(to)])) &&
        !platform::IsTrailPosition(cells, std::size_t(to)))
        ++to;
    // The mark starts at breakCell - 1 and takes two cells: with breakCell 11, a selection ending
    // at 10 is extended to 11.
    if (row.breakCell > 0 && to == row.breakCell - 1) ++to;
    return true;
}

void COutView::DrawRow(platform::Canvas &dc, int k) {
    const int y = (k + 1) * m_cellHeight;
    const int line = m_nTopLine + k;
    // Filled before the check for a line, so that rows below the end of the data are cleared as
    // well.
    dc.FillRect(QRect(0, y, dc.Width(), m_cellHeight), m_options.backGround);
    if (line < 0 || line >= m_displayCount || !m_data) return;
    ComposeRow(line, m_row);
    dc.SetBkColor(m_options.backGround);
    // Returns before the inversion, so the end mark is not shown as selected.
    if (m_bTextMode && m_row.IsEof()) {
        dc.SetTextColor(m_options.crEofMark);
        dc.TextOut(0, y, "[EOF]");
        return;
    }
    dc.SetTextColor(m_options.viewText);
    const std::size_t drawn = std::min(m_row.cells.size(), std::size_t(std::max(m_nColumns, 1) + 1));
    dc.TextOut(0, y, std::string_view(m_row.cells).substr(0, drawn));
    if (m_bTextMode && m_options.dispCrCode && m_row.breakCell > 0 && !m_crMark.isNull()) {
        dc.SetTextColor(m_options.crEofMark);
        dc.DrawMonoBitmap((m_row.breakCell - 1) * m_cellWidth, y, m_crMark);
    }
    int from = 0, to = 0;
    // Done last, so that the text and the CR mark are inverted together.
    if (SelectedCells(line, m_row, from, to))
        dc.InvertRect(QRect(from * m_cellWidth, y, (to - from + 1) * m_cellWidth, m_cellHeight));
}

void COutView::DrawStatus() {
    if (!m_surface || m_canvas.Image().isNull()) return;
    // Pending areas are painted first, so callers that invalidate the text and then call this get
    // both drawn.
    PaintPending();
    char status[64];
    const int n = std::snprintf(status, sizeof status, " %-2d%5d/%5d ", m_tabWidth, m_nTopLine + m_nUnderlineRow + 1,
                                m_displayCount);
    m_canvas.SetTextColor(m_options.titleColor);
    m_canvas.SetBkColor(m_options.backGround);
    m_canvas.TextOut(m_statusX, 0, status);
    // The area follows the formatted length, so line numbers of more than five digits are flushed
    // in full.
    FlushArea(QRect(m_statusX, 0, n * m_cellWidth, m_cellHeight));
}

void COutView::DrawClock() {
    if (!m_surface || m_canvas.Image().isNull()) return;
    PaintPending();
    m_canvas.SetTextColor(m_options.clockColor);
    m_canvas.SetBkColor(m_options.backGround);
    m_canvas.TextOut(m_clockX, 0, ClockText());
    FlushArea(QRect(m_clockX, 0, 22 * m_cellWidth, m_cellHeight));
}

void COutView::DrawUnderline(bool on) {
    // Erasing needs the flag as well: callers clear it after erasing and set it before drawing.
    if (!m_bUnderline || m_canvas.Image().isNull()) return;
    PaintPending();
    const int y = (m_nUnderlineRow + 2) * m_cellHeight - 1;
    // Erasing draws the same dotted line in the background colour, so the row need not be composed
    // again.
    m_canvas.SetPen(on ? m_options.underLineColor : m_options.backGround, 0);
    m_canvas.DottedLine(0, y, m_canvas.Width(), y);
    FlushArea(QRect(0, y, m_canvas.Width(), 1));
}
