// Device context over a persistent back buffer, with a shadow grid of the
// characters drawn at each cell. Text is CP932; one byte is one cell.
#pragma once
#include <QColor>
#include <QFont>
#include <QImage>
#include <QRect>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// What a view must still draw into its canvas before it is shown: the union of the areas
// invalidated since the last paint, and whether any of them asked to be erased first.
class PendingArea {
public:
    // Adds r (the whole canvas when r is null); returns the area added.
    QRect Add(const QRect &r, bool erase, QSize canvas) {
        const QRect area = r.isNull() ? QRect(QPoint(0, 0), canvas) : r;
        m_area = m_area.isNull() ? area : m_area.united(area);
        m_erase = m_erase || erase;
        return area;
    }
    // Takes what is pending, clipped to the canvas; false when nothing of it lies on the canvas.
    bool Take(QSize canvas, QRect &clip, bool &erase) {
        if (m_area.isNull()) return false;
        clip = m_area.intersected(QRect(QPoint(0, 0), canvas));
        erase = m_erase;
        m_area = QRect();
        m_erase = false;
        return !clip.isEmpty();
    }

private:
    QRect m_area;
    bool m_erase = false;
};

// One cell of the shadow grid.
struct CanvasCell {
    std::string text;           // UTF-8 of the character starting here; empty for blank/unknown
    bool continuation = false;  // second cell of a double-width character
    QRgb fg = 0, bg = 0;
};

// Counts of drawing operations since the last ResetCounters (tests use them
// to show how much a repaint touched).
struct CanvasCounters {
    int textOut = 0;     // TextOut calls
    int cellsDrawn = 0;  // cells painted by TextOut
    int shapes = 0;      // rectangles, rounded rectangles, lines, fills
    int bitmaps = 0;     // monochrome and palette bitmaps
    int scrolls = 0;     // ScrollRect calls
    int inverts = 0;     // InvertRect calls
};

class Canvas {
public:
    Canvas();

    // Resizes the back buffer (contents kept where they fit, the rest filled with fill).
    void Resize(int width, int height, QColor fill = Qt::black);
    int Width() const { return m_image.width(); }
    int Height() const { return m_image.height(); }
    const QImage &Image() const { return m_image; }

    // Font and cell. The cell is the extent of "W"; every character is drawn into
    // whole cells (a double-byte character into two), whatever the font's own advance.
    void SetFont(const QFont &font);
    const QFont &Font() const { return m_font; }
    int CellWidth() const { return m_cellWidth; }
    int CellHeight() const { return m_cellHeight; }
    // Cell size of "W" in a font without selecting it.
    static QSize MeasureCell(const QFont &font);

    // Text and shape state, as a classic device context.
    void SetTextColor(QColor c) { m_text = c; }
    void SetBkColor(QColor c) { m_bk = c; }
    QColor TextColor() const { return m_text; }
    QColor BkColor() const { return m_bk; }
    void SetPen(QColor c, int width = 0) {
        m_pen = c;
        m_penWidth = width;
    }
    void SetBrush(QColor c) {
        m_brush = c;
        m_hollowBrush = false;
    }
    void SetHollowBrush() { m_hollowBrush = true; }
    void SetClip(const QRect &r) { m_clip = r; }
    void ClearClip() { m_clip = QRect(); }

    // Opaque text at pixel (x, y): each cell's background is painted too. Returns the
    // number of cells covered.
    int TextOut(int x, int y, std::string_view sjis);
    // Width in pixels of a CP932 text.
    int TextExtent(std::string_view sjis) const { return int(sjis.size()) * m_cellWidth; }

    void FillRect(const QRect &r, QColor c);
    // Rectangle and rounded rectangle in GDI coordinates: right and bottom exclusive.
    void Rectangle(int left, int top, int right, int bottom);
    void RoundRect(int left, int top, int right, int bottom, int ellipseW, int ellipseH);
    // Line from (x1,y1) to (x2,y2), the end point excluded.
    void Line(int x1, int y1, int x2, int y2);
    void DottedLine(int x1, int y1, int x2, int y2);
    void InvertRect(const QRect &r);
    // Moves the pixels (and shadow cells) of r by dy; the uncovered band keeps its old pixels.
    void ScrollRect(const QRect &r, int dy);
    // Monochrome bitmap: black pixels in the text colour, white in the background colour.
    void DrawMonoBitmap(int x, int y, const QImage &mono);
    // Any image (palette or true colour), optionally stretched to dst.
    void DrawImage(const QRect &dst, const QImage &image);
    QRgb Pixel(int x, int y) const;

    // Shadow grid.
    int Columns() const { return m_cols; }
    int Rows() const { return m_rows; }
    const CanvasCell &Cell(int col, int row) const;
    // Row as UTF-8, a double-width character printed once; trailing blanks kept.
    std::string RowText(int row) const;
    // cols cells starting at col, as UTF-8.
    std::string CellsText(int col, int row, int cols) const;
    // Every whole row, each followed by a line feed.
    std::string Dump() const;

    CanvasCounters counters;
    void ResetCounters() { counters = CanvasCounters(); }

private:
    void ResizeGrid();
    void ClearCells(const QRect &pixels);
    QRect Clipped(QRect r) const;

    QImage m_image;
    QFont m_font;
    int m_cellWidth = 8, m_cellHeight = 16, m_ascent = 13;
    QColor m_text = Qt::white, m_bk = Qt::black, m_pen = Qt::white, m_brush = Qt::black;
    int m_penWidth = 0;
    bool m_hollowBrush = false;
    QRect m_clip;
    int m_cols = 0, m_rows = 0;
    std::vector<CanvasCell> m_cells;
};

}  // namespace platform
