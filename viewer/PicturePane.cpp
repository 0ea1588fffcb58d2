/*
 * Lays out, paints, scrolls and copies one picture below a caption row. A client size goes through
 * SetRanges and Place, which fix the scroll limits and the display rectangle; Paint then draws
 * from those, so both have to follow a change of picture or client size. Offsets, display
 * rectangle and selection are kept inside m_image, while the ranges and the mouse anchor belong to
 * the pane. The selection is drawn by inverting pixels, so the stored rectangle and the one on the
 * screen must change together.
 */
#include "viewer/PicturePane.h"

#include <QPainter>
#include <Qt>
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/Cp932.h"
#include "platform/qt/Canvas.h"

namespace {

// Rect excludes its right and bottom edges, while this QRect constructor takes the last pixel
// inside, hence the minus one. Rect 10,20,110,70 becomes 100 by 50 pixels, and a Rect of zero
// width gives an empty QRect.
QRect ToQRect(const Rect &r) { return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)); }

// The size text "%dx%d" in the canvas font, black ink on white, not antialiased: one bit per
// pixel in effect.
QImage SizeTextMask(const platform::Canvas &dc, int width, int height) {
    char text[32];
    std::snprintf(text, sizeof text, "%dx%d", width, height);
    const int cw = dc.CellWidth(), ch = dc.CellHeight();
    QImage ink(int(std::strlen(text)) * cw, ch, QImage::Format_RGB32);
    ink.fill(Qt::white);
    QPainter p(&ink);
    QFont font = dc.Font();
    font.setStyleStrategy(QFont::NoAntialias);
    p.setFont(font);
    p.setPen(Qt::black);
    // One character per cell keeps the text exactly as wide as the image: "100x50" fills six cells
    // whatever the glyph widths are.
    for (int i = 0; text[i]; ++i)
        p.drawText(QRect(i * cw, 0, cw, ch), Qt::AlignLeft | Qt::AlignVCenter, QString(QChar(text[i])));
    // The painter has to let go of the image before it is returned.
    p.end();
    return ink;
}

}  // namespace

PicturePane::PicturePane(AppSettings &settings) : m_image(settings) {}

void PicturePane::Clear() {
    m_image.Clear();
    m_rangeX = m_rangeY = 0;
    // The anchor may keep its old value, since BeginSelection and BeginDrag set it anew.
    m_selecting = m_dragging = false;
}

// ---------------------------------------------------------------- geometry

void PicturePane::SetRanges(QSize client, int cellHeight) {
    const int w = m_image.Width(), h = m_image.Height();
    // The caption row takes one cell from the height. A picture 600 high in a client 400 high with
    // cells of 16 gives 600 + 16 - 400 = 216, and at that offset the 384 rows left just fill the
    // space below the caption.
    m_rangeY = client.height() < h + cellHeight ? h + cellHeight - client.height() : 0;
    m_rangeX = client.width() < w ? w - client.width() : 0;
    // A larger client or a smaller picture shrinks the ranges, so offsets that were valid before
    // are pulled back here.
    m_image.m_scrollX = std::clamp(m_image.m_scrollX, 0, m_rangeX);
    m_image.m_scrollY = std::clamp(m_image.m_scrollY, 0, m_rangeY);
}

bool PicturePane::SetScroll(int x, int y) {
    x = std::clamp(x, 0, m_rangeX);
    y = std::clamp(y, 0, m_rangeY);
    if (x == m_image.m_scrollX && y == m_image.m_scrollY) return false;
    m_image.m_scrollX = x;
    m_image.m_scrollY = y;
    return true;
}

void PicturePane::Place(QSize client, int cellHeight) {
    const int w = m_image.Width(), h = m_image.Height();
    const int x = std::max(0, (client.width() - w) / 2);
    // Centres in the space below the caption row: client 400, picture 100, cell 16 gives 16 + 284
    // / 2 = 158. A picture too tall for that space starts directly under the caption.
    const int y = std::max(cellHeight, cellHeight + (client.height() - h - cellHeight) / 2);
    const int shownW = std::min(client.width(), w);
    // A client lower than the caption row would give a negative height; zero makes DrawPicture
    // return early.
    const int shownH = std::max(0, std::min(client.height() - y, h));
    m_image.m_display = Rect{x, y, x + shownW, y + shownH};
}

QRect PicturePane::DisplayRect() const { return ToQRect(m_image.m_display); }

QRect PicturePane::SelectionRect() const { return ToQRect(m_image.m_selection); }

// ---------------------------------------------------------------- painting

std::string PicturePane::CaptionName() const {
    using platform::Sjis;
    // Only the literals pass through Sjis. The name is joined as it stands, so it must already be
    // CP932 like the rest of the caption.
    return " " + Sjis(m_image.IsIcon() ? "アイコン" : "ﾋﾞｯﾄﾏｯﾌﾟ") + Sjis("の表示  [") + m_image.Name() + "] ";
}

std::string PicturePane::CaptionSize() const {
    char text[64];
    if (m_image.IsIcon())
        std::snprintf(text, sizeof text, " %dx%d [%s]", m_image.Width(), m_image.Height(), m_image.KindName());
    else
        std::snprintf(text, sizeof text, " %dx%dx%d [%s]", m_image.Width(), m_image.Height(), m_image.BitsPerPixel(),
                      m_image.KindName());
    return text;
}

QImage PicturePane::BitmapImage() const {
    const DisplayBitmap &b = m_image.Bitmap();
    if (b.IsEmpty()) return QImage();
    // The image only points at the bitmap's pixels, four bytes each with no row padding, so it
    // must not be used after the bitmap changes or goes away.
    return QImage(reinterpret_cast<const uchar *>(b.pixels.data()), b.width, b.height, qsizetype(b.width) * 4,
                  b.hasAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

void PicturePane::Paint(platform::Canvas &dc, int cellWidth) const {
    if (!m_image.IsLoaded()) return;
    dc.TextOut(2 * cellWidth, 0, CaptionName());
    dc.TextOut(62 * cellWidth, 0, CaptionSize());
    // The picture comes first because it covers any frame left from the last painting.
    // DrawSelection then inverts fresh pixels; over an old frame it would remove it instead.
    DrawPicture(dc);
    DrawSelection(dc);
}

void PicturePane::DrawPicture(platform::Canvas &dc) const {
    const QRect display = DisplayRect();
    const DisplayBitmap &b = m_image.Bitmap();
    if (display.isEmpty() || b.IsEmpty()) return;
    // Clamping keeps the start address inside the bitmap. The size is then cut to what remains: at
    // offset 250 in a bitmap 300 wide, a display 100 wide gets 50 columns.
    const int sx = std::clamp(m_image.m_scrollX, 0, b.width - 1), sy = std::clamp(m_image.m_scrollY, 0, b.height - 1);
    const int w = std::min(display.width(), b.width - sx), h = std::min(display.height(), b.height - sy);
    if (w <= 0 || h <= 0) return;
    // A view into the display bitmap from the offset: no copy of the pixels.
    const QImage part(reinterpret_cast<const uchar *>(b.Row(sy) + sx), w, h, qsizetype(b.width) * 4,
                      b.hasAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    // Icons keep their transparency over the background.
    if (b.hasAlpha) dc.FillRect(QRect(display.topLeft(), QSize(w, h)), dc.BkColor());
    // Target and source have the same size, so the picture is drawn pixel for pixel, without
    // scaling.
    dc.DrawImage(QRect(display.topLeft(), QSize(w, h)), part);
}

// ---------------------------------------------------------------- keys

bool PicturePane::ScrollByKey(int key) {
    int x = m_image.m_scrollX, y = m_image.m_scrollY;
    // Arrow keys move a tenth of the range and page keys a fifth: 21 and 43 for a range of 216.
    // The minimum of 1 keeps ranges below 10 or 5 from giving a step of zero.
    switch (key) {
    case Qt::Key_Up: y -= std::max(1, m_rangeY / 10); break;
    case Qt::Key_PageUp: y -= std::max(1, m_rangeY / 5); break;
    case Qt::Key_Down: y += std::max(1, m_rangeY / 10); break;
    case Qt::Key_PageDown: y += std::max(1, m_rangeY / 5); break;
    case Qt::Key_Left: x -= std::max(1, m_rangeX / 10); break;
    case Qt::Key_Right: x += std::max(1, m_rangeX / 10); break;
    default: return false;
    }
    return SetScroll(x, y);
}

// ---------------------------------------------------------------- selection

void PicturePane::DrawSelection(platform::Canvas &dc) const {
    const Rect &s = m_image.m_selection;
    if (s.IsEmpty()) return;
    const int w = s.right - s.left, h = s.bottom - s.top;
    // The frame: each pixel inverted once.
    dc.InvertRect(QRect(s.left, s.top, w, 1));
    // A selection one pixel high has the same top and bottom line, and inverting it twice would
    // make it vanish. The sides likewise leave out the corners, which the horizontal lines have
    // already inverted.
    if (h > 1) dc.InvertRect(QRect(s.left, s.bottom - 1, w, 1));
    if (h > 2) {
        dc.InvertRect(QRect(s.left, s.top + 1, 1, h - 2));
        if (w > 1) dc.InvertRect(QRect(s.right - 1, s.top + 1, 1, h - 2));
    }
    // The size text, centred, combined by exclusive-or (kept inside the display rectangle).
    const QImage mask = SizeTextMask(dc, w, h);
    // The text may be larger than the selection: 48 pixels over a width of 10 start 19 to the left
    // of it. That is why the runs are clipped to the display rectangle, not to the frame.
    const QPoint origin(s.left + (w - mask.width()) / 2, s.top + (h - mask.height()) / 2);
    const QRect display = DisplayRect();
    for (int y = 0; y < mask.height(); ++y) {
        const int ty = origin.y() + y;
        if (ty < display.top() || ty > display.bottom()) continue;
        const auto *line = reinterpret_cast<const QRgb *>(mask.constScanLine(y));
        auto ink = [&](int i) { return qGray(line[i]) < 128; };
        int x = 0;
        // Each run of neighbouring ink pixels is inverted by one call. The second drawing cancels
        // the first only if selection, canvas font and display rectangle are the same both times.
        while (x < mask.width()) {
            if (!ink(x)) {
                ++x;
                continue;
            }
            int end = x;
            while (end < mask.width() && ink(end)) ++end;
            // The end of a run is exclusive: ink from 3 up to end 7 with the origin at 100 covers
            // pixels 103 to 106.
            const int left = std::max(origin.x() + x, display.left());
            const int right = std::min(origin.x() + end - 1, display.right());
            if (left <= right) dc.InvertRect(QRect(QPoint(left, ty), QPoint(right, ty)));
            x = end;
        }
    }
}

void PicturePane::EraseSelection(platform::Canvas &dc) {
    // Must come before the emptying, as DrawSelection reads the stored rectangle. If the frame is
    // not on the screen at this point, this call draws it instead.
    DrawSelection(dc);
    m_image.m_selection.SetEmpty();
}

void PicturePane::BeginSelection(platform::Canvas &dc, QPoint p) {
    EraseSelection(dc);
    // For a selection the anchor is in client coordinates; BeginDrag uses the same field with the
    // scroll offset added.
    m_anchor = p;
    m_image.m_selection = Rect{p.x(), p.y(), p.x(), p.y()};
    m_selecting = true;
}

bool PicturePane::ExtendSelection(platform::Canvas &dc, QPoint p) {
    if (!DisplayRect().contains(p)) return false;
    // Inverting with the old rectangle takes its frame and text off before the new one is stored
    // and drawn.
    DrawSelection(dc);
    // The pointer may be left of or above the anchor, while the users of the selection take right
    // minus left as its width. From 10,10 to 30,25 it measures 20 by 15.
    m_image.m_selection = Rect{m_anchor.x(), m_anchor.y(), p.x(), p.y()}.Normalized();
    DrawSelection(dc);
    return true;
}

// ---------------------------------------------------------------- drag scrolling

bool PicturePane::CanDragScroll() const { return !m_image.Bitmap().IsEmpty() && (m_rangeX > 0 || m_rangeY > 0); }

void PicturePane::BeginDrag(QPoint p) {
    // Pointer plus offset stays constant during a drag. A press at x 100 with offset 30 stores
    // 130, so moving to 90 scrolls to 40.
    m_anchor = p + QPoint(m_image.m_scrollX, m_image.m_scrollY);
    m_dragging = true;
}

bool PicturePane::DragTo(QPoint p) {
    int x = m_anchor.x() - p.x(), y = m_anchor.y() - p.y();
    // Past either end the anchor moves with the pointer, so that turning back acts at once.
    if (x < 0 || x > m_rangeX) {
        // With the anchor at 130 and the pointer at 150, x is -20: the offset becomes 0 and the
        // anchor 150. Moving back to 145 then scrolls to 5 at once.
        x = std::clamp(x, 0, m_rangeX);
        m_anchor.setX(p.x() + x);
    }
    if (y < 0 || y > m_rangeY) {
        y = std::clamp(y, 0, m_rangeY);
        m_anchor.setY(p.y() + y);
    }
    return SetScroll(x, y);
}

// ---------------------------------------------------------------- clipboard

QImage PicturePane::ClipboardImage(int screenBits) const {
    if (!CanCopy()) return QImage();
    const QImage whole = BitmapImage();
    QRect source = whole.rect();
    const Rect &s = m_image.m_selection;
    if (!s.IsEmpty()) {
        const Rect &d = m_image.m_display;
        // Turns client coordinates into bitmap coordinates: with scroll 30, display left 50 and
        // selection left 70, the copy starts at column 50.
        source = QRect(m_image.m_scrollX + s.left - d.left, m_image.m_scrollY + s.top - d.top, s.right - s.left,
                       s.bottom - s.top)
                     .intersected(whole.rect());
        if (source.isEmpty()) return QImage();
    }
    // This copy owns its pixels, so the result stays valid after the picture is replaced, unlike
    // the shared image it is cut from.
    QImage out = whole.copy(source);
    if (out.isNull()) return out;
    if (screenBits <= 8 && m_image.HasPalette() && !m_image.Palette().empty()) {
        // Every pixel is a palette colour: the 8-bit image is the same picture.
        QList<QRgb> table;
        for (const RgbQuad &q : m_image.Palette()) table.push_back(qRgb(q.red, q.green, q.blue));
        out = out.convertToFormat(QImage::Format_Indexed8, table, Qt::ThresholdDither | Qt::AvoidDither);
    }
    return out;
}
