/*
 * Draws text, shapes and bitmaps into an in-memory image and keeps a grid of character cells
 * beside it, so that what was drawn can be read back as text. TextOut writes both pixels and
 * cells; fills and bitmaps paint first and then call ClearCells to blank the cells they cover.
 * Lines and inversion change pixels alone, while ScrollRect moves both and ignores the clip
 * rectangle. Image size and font together fix the grid's dimensions, so Resize and SetFont both
 * end in ResizeGrid.
 */
#include "platform/qt/Canvas.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cstring>

#include "platform/Cp932.h"

namespace platform {

namespace {
const CanvasCell kNoCell;
}

Canvas::Canvas() { SetFont(QFont()); }

// Both sizes are at least 1 because the grid code divides by them.
QSize Canvas::MeasureCell(const QFont &font) {
    QFontMetrics fm(font);
    return QSize(std::max(1, fm.horizontalAdvance(QStringLiteral("W"))), std::max(1, fm.height()));
}

void Canvas::SetFont(const QFont &font) {
    m_font = font;
    QFontMetrics fm(font);
    QSize cell = MeasureCell(font);
    m_cellWidth = cell.width();
    m_cellHeight = cell.height();
    m_ascent = fm.ascent();
    ResizeGrid();
}

// Negative sizes count as 0. With an unchanged size nothing happens, so fill is not applied then
// either.
void Canvas::Resize(int width, int height, QColor fill) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == m_image.width() && height == m_image.height()) return;
    QImage next(width, height, QImage::Format_RGB32);
    next.fill(fill);
    if (!m_image.isNull()) {
        QPainter p(&next);
        p.drawImage(0, 0, m_image);
    }
    m_image = std::move(next);
    ResizeGrid();
}

// Rounds up so that a cut-off cell at the right or bottom edge still has an entry: 100 pixels at 8
// per cell give 13 columns. Cells are copied one by one because the row stride changes with the
// column count.
void Canvas::ResizeGrid() {
    int cols = m_image.width() > 0 ? (m_image.width() + m_cellWidth - 1) / m_cellWidth : 0;
    int rows = m_image.height() > 0 ? (m_image.height() + m_cellHeight - 1) / m_cellHeight : 0;
    if (cols == m_cols && rows == m_rows) return;
    std::vector<CanvasCell> next(std::size_t(cols) * std::size_t(rows));
    for (int r = 0; r < std::min(rows, m_rows); ++r)
        for (int c = 0; c < std::min(cols, m_cols); ++c)
            next[std::size_t(r) * cols + c] = m_cells[std::size_t(r) * m_cols + c];
    m_cells = std::move(next);
    m_cols = cols;
    m_rows = rows;
}

const CanvasCell &Canvas::Cell(int col, int row) const {
    if (col < 0 || row < 0 || col >= m_cols || row >= m_rows) return kNoCell;
    return m_cells[std::size_t(row) * m_cols + col];
}

// An invalid m_clip means no clipping, so giving SetClip an empty rectangle has the same effect as
// ClearClip.
QRect Canvas::Clipped(QRect r) const {
    r = r.intersected(m_image.rect());
    if (m_clip.isValid()) r = r.intersected(m_clip);
    return r;
}

// Must run after the painting, since it reads each cell's new background from the image. The first
// column rounds up and the end rounds down: pixels 3 to 20 with 8-pixel cells clear column 1
// alone, and the half-covered characters beside it stay.
void Canvas::ClearCells(const QRect &pixels) {
    if (pixels.isEmpty()) return;
    // Cells wholly inside the rectangle lose their character.
    int c0 = (pixels.left() + m_cellWidth - 1) / m_cellWidth;
    int r0 = (pixels.top() + m_cellHeight - 1) / m_cellHeight;
    int c1 = (pixels.right() + 1) / m_cellWidth;  // exclusive
    int r1 = (pixels.bottom() + 1) / m_cellHeight;
    for (int r = std::max(r0, 0); r < std::min(r1, m_rows); ++r)
        for (int c = std::max(c0, 0); c < std::min(c1, m_cols); ++c) {
            CanvasCell &cell = m_cells[std::size_t(r) * m_cols + c];
            cell.text.clear();
            cell.continuation = false;
            cell.bg = m_image.pixel(std::min(c * m_cellWidth, m_image.width() - 1),
                                    std::min(r * m_cellHeight, m_image.height() - 1));
        }
}

// Each character takes as many cells as it has bytes, whatever its glyph's width. The grid knows
// whole columns only: with 8-pixel cells a text at x = 5 is recorded from column 0.
int Canvas::TextOut(int x, int y, std::string_view sjis) {
    ++counters.textOut;
    if (m_image.isNull()) return 0;
    QPainter p(&m_image);
    p.setFont(m_font);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    if (m_clip.isValid()) p.setClipRect(m_clip);
    const QRgb fg = m_text.rgb(), bg = m_bk.rgb();
    int cells = 0;
    std::size_t i = 0;
    // Integer division rounds towards zero, so y = -3 would land in row 0; -1 marks the row as
    // outside instead.
    const int row = y >= 0 ? y / m_cellHeight : -1;
    while (i < sjis.size()) {
        std::size_t n = CharLengthAt(sjis, i);
        // A pair whose second byte is no trail byte is split: the first byte takes one cell and
        // the next is examined on its own.
        if (n == 2 && !IsTrailByte(static_cast<unsigned char>(sjis[i + 1]))) n = 1;
        const int width = int(n) * m_cellWidth;
        const int cx = x + cells * m_cellWidth;
        p.fillRect(QRect(cx, y, width, m_cellHeight), m_bk);
        std::string utf8;
        unsigned char b = static_cast<unsigned char>(sjis[i]);
        if (n == 1 && b < 0x20)
            utf8 = " ";  // control bytes show as blanks
        else if (n == 1 && IsLeadByte(b))
            utf8 = " ";  // a cut-off lead byte
        else
            utf8 = Cp932ToUtf8(sjis.substr(i, n));
        if (utf8 != " ") {
            p.setPen(m_text);
            QString s = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
            p.save();
            // Keeps a glyph wider than its cells from spilling over its neighbours; restore brings
            // back the clip used for the whole text.
            p.setClipRect(QRect(cx, y, width, m_cellHeight), Qt::IntersectClip);
            p.drawText(QPoint(cx, y + m_ascent), s);
            p.restore();
        }
        const int col = cx >= 0 ? cx / m_cellWidth : -1;
        for (std::size_t k = 0; k < n; ++k) {
            int c = col + int(k);
            if (row < 0 || row >= m_rows || c < 0 || c >= m_cols) continue;
            if (m_clip.isValid() && !m_clip.contains(c * m_cellWidth, row * m_cellHeight)) continue;
            CanvasCell &cell = m_cells[std::size_t(row) * m_cols + c];
            // Overwriting half of a double-width character blanks its other half.
            if (k == 0 && cell.continuation && c > 0) m_cells[std::size_t(row) * m_cols + c - 1].text.clear();
            // Done for the character's last byte only, because the second cell of a double-width
            // character is written by the next pass.
            if (k + 1 == n && c + 1 < m_cols) {
                CanvasCell &next = m_cells[std::size_t(row) * m_cols + c + 1];
                if (next.continuation) next.continuation = false;
            }
            cell.text = k == 0 && utf8 != " " ? utf8 : std::string();
            cell.continuation = k > 0;
            cell.fg = fg;
            cell.bg = bg;
        }
        cells += int(n);
        i += n;
    }
    // Cells off the canvas or outside the clip are counted too, so the result is the full advance
    // of the text.
    counters.cellsDrawn += cells;
    return cells;
}

void Canvas::FillRect(const QRect &r, QColor c) {
    ++counters.shapes;
    QRect cr = Clipped(r);
    if (cr.isEmpty()) return;
    QPainter p(&m_image);
    p.fillRect(cr, c);
    p.end();
    ClearCells(cr);
}

// With a one-pixel pen drawRect covers one pixel more than the size it is given, hence the extra
// -1: left 0 and right 10 paint columns 0 to 9, with 1 to 8 as the interior. Cells touched by the
// frame keep their character.
void Canvas::Rectangle(int left, int top, int right, int bottom) {
    ++counters.shapes;
    if (right - left < 1 || bottom - top < 1) return;
    QPainter p(&m_image);
    if (m_clip.isValid()) p.setClipRect(m_clip);
    QRect inner(left + 1, top + 1, right - left - 2, bottom - top - 2);
    if (!m_hollowBrush && !inner.isEmpty()) p.fillRect(inner, m_brush);
    p.setPen(QPen(m_pen, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(left, top, right - left - 1, bottom - top - 1));
    p.end();
    if (!m_hollowBrush) ClearCells(Clipped(inner));
}

void Canvas::RoundRect(int left, int top, int right, int bottom, int ellipseW, int ellipseH) {
    ++counters.shapes;
    if (right - left < 1 || bottom - top < 1) return;
    QPainter p(&m_image);
    if (m_clip.isValid()) p.setClipRect(m_clip);
    p.setPen(QPen(m_pen, 1));
    if (m_hollowBrush)
        p.setBrush(Qt::NoBrush);
    else
        p.setBrush(m_brush);
    p.drawRoundedRect(QRect(left, top, right - left - 1, bottom - top - 1), ellipseW / 2.0, ellipseH / 2.0);
    p.end();
    // The cleared area leaves out half the ellipse width on each side, where the corners curve.
    if (!m_hollowBrush)
        ClearCells(Clipped(QRect(left + ellipseW / 2, top + 1, right - left - ellipseW, bottom - top - 2)));
}

void Canvas::Line(int x1, int y1, int x2, int y2) {
    ++counters.shapes;
    // The end point is not drawn.
    if (x1 == x2 && y1 == y2) return;
    // Steps the end back towards the start: from x 0 to 10 paints 0 to 9, and from 10 to 0 paints
    // 10 to 1.
    int ex = x2, ey = y2;
    if (y1 == y2)
        ex += x2 > x1 ? -1 : 1;
    else if (x1 == x2)
        ey += y2 > y1 ? -1 : 1;
    QPainter p(&m_image);
    if (m_clip.isValid()) p.setClipRect(m_clip);
    p.setPen(QPen(m_pen, 1));
    p.drawLine(x1, y1, ex, ey);
}

void Canvas::DottedLine(int x1, int y1, int x2, int y2) {
    ++counters.shapes;
    QPainter p(&m_image);
    if (m_clip.isValid()) p.setClipRect(m_clip);
    QPen pen(m_pen, 1, Qt::DotLine);
    p.setPen(pen);
    p.drawLine(x1, y1, x2, y2);
}

// Flips the colour bits and leaves the alpha byte alone, so a second call on the same area
// restores it. The cells keep their text and colours.
void Canvas::InvertRect(const QRect &r) {
    ++counters.inverts;
    QRect cr = Clipped(r);
    for (int y = cr.top(); y <= cr.bottom(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(m_image.scanLine(y));
        for (int x = cr.left(); x <= cr.right(); ++x) line[x] ^= 0x00FFFFFFu;
    }
}

void Canvas::ScrollRect(const QRect &r, int dy) {
    ++counters.scrolls;
    QRect cr = r.intersected(m_image.rect());
    if (cr.isEmpty() || dy == 0 || std::abs(dy) >= cr.height()) return;
    const int bpl = m_image.bytesPerLine();
    const int x0 = cr.left(), w = cr.width();
    auto copyRow = [&](int from, int to) {
        std::memmove(m_image.scanLine(to) + x0 * 4, m_image.scanLine(from) + x0 * 4, std::size_t(w) * 4);
    };
    (void)bpl;
    // The order makes sure that each row is read before it is overwritten: from the top when
    // moving up, from the bottom when moving down.
    if (dy < 0) {
        for (int y = cr.top(); y <= cr.bottom() + dy; ++y) copyRow(y - dy, y);
    } else {
        for (int y = cr.bottom(); y >= cr.top() + dy; --y) copyRow(y - dy, y);
    }
    // Shadow rows follow when the move is a whole number of rows.
    if (dy % m_cellHeight != 0) return;
    const int drows = dy / m_cellHeight;
    const int c0 = std::max(cr.left() / m_cellWidth, 0), c1 = std::min((cr.right() + 1) / m_cellWidth, m_cols);
    const int r0 = std::max(cr.top() / m_cellHeight, 0), r1 = std::min((cr.bottom() + 1) / m_cellHeight, m_rows);
    auto at = [&](int c, int row) -> CanvasCell & { return m_cells[std::size_t(row) * m_cols + c]; };
    // Same order as for the pixels. With r0 = 0, r1 = 25 and drows = -2, rows 0 to 22 take the
    // cells of rows 2 to 24, and rows 23 and 24 keep their old ones.
    if (drows < 0) {
        for (int row = r0; row < r1 + drows; ++row)
            for (int c = c0; c < c1; ++c) at(c, row) = at(c, row - drows);
    } else {
        for (int row = r1 - 1; row >= r0 + drows; --row)
            for (int c = c0; c < c1; ++c) at(c, row) = at(c, row - drows);
    }
}

void Canvas::DrawMonoBitmap(int x, int y, const QImage &mono) {
    ++counters.bitmaps;
    if (mono.isNull()) return;
    QImage src = mono.convertToFormat(QImage::Format_RGB32);
    const QRgb fg = m_text.rgb(), bg = m_bk.rgb();
    for (int yy = 0; yy < src.height(); ++yy) {
        int ty = y + yy;
        if (ty < 0 || ty >= m_image.height()) continue;
        const auto *s = reinterpret_cast<const QRgb *>(src.constScanLine(yy));
        auto *d = reinterpret_cast<QRgb *>(m_image.scanLine(ty));
        for (int xx = 0; xx < src.width(); ++xx) {
            int tx = x + xx;
            if (tx < 0 || tx >= m_image.width()) continue;
            // The pixels are written without a painter, so the clip has to be tested here.
            if (m_clip.isValid() && !m_clip.contains(tx, ty)) continue;
            d[tx] = qGray(s[xx]) < 128 ? fg : bg;
        }
    }
    ClearCells(Clipped(QRect(x, y, src.width(), src.height())));
}

void Canvas::DrawImage(const QRect &dst, const QImage &image) {
    ++counters.bitmaps;
    QPainter p(&m_image);
    if (m_clip.isValid()) p.setClipRect(m_clip);
    p.drawImage(dst, image);
    p.end();
    ClearCells(Clipped(dst));
}

QRgb Canvas::Pixel(int x, int y) const {
    if (!m_image.rect().contains(x, y)) return 0;
    return m_image.pixel(x, y) & 0x00FFFFFFu;
}

// Positions outside the grid read as blanks. A double-width character is emitted at its first
// cell, so four cells may give three characters, and a range that starts on a second half omits
// that character.
std::string Canvas::CellsText(int col, int row, int cols) const {
    std::string out;
    for (int c = col; c < col + cols; ++c) {
        const CanvasCell &cell = Cell(c, row);
        if (cell.continuation) continue;
        out += cell.text.empty() ? std::string(" ") : cell.text;
    }
    return out;
}

std::string Canvas::RowText(int row) const { return CellsText(0, row, m_cols); }

std::string Canvas::Dump() const {
    std::string out;
    // m_rows includes a cut-off bottom row, which is left out here: 100 pixels at 16 per row make
    // 7 grid rows but 6 whole ones.
    const int fullRows = std::min(m_rows, m_image.height() / m_cellHeight);
    for (int r = 0; r < fullRows; ++r) {
        std::string line = RowText(r);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out += line;
        out += '\n';
    }
    return out;
}

}  // namespace platform
