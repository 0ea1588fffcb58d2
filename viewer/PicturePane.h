// The picture pane of the main screen: the shown picture with its placement below the caption
// row, the scroll ranges and offsets, the inverted range-selection rectangle, scrolling by
// dragging, and the picture (or the selected part) as an image for the clipboard.
#pragma once
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <string>

#include "image/DibImage.h"

namespace platform {
class Canvas;
}

class PicturePane {
public:
    // Mouse modes: range selection (command 32773) and scrolling (32774).
    enum MouseMode : int { kRangeSelect = 0, kScroll = 1 };

    explicit PicturePane(AppSettings &settings = AppSettings::Global());

    DibImage &Image() { return m_image; }
    const DibImage &Image() const { return m_image; }
    // The picture and every pane state go; the mouse mode stays.
    void Clear();

    // Scroll ranges for a client area (the part not covered by scroll bars): the picture pixels
    // that do not fit, each axis on its own; offsets are kept within them.
    void SetRanges(QSize client, int cellHeight);
    int RangeX() const { return m_rangeX; }
    int RangeY() const { return m_rangeY; }
    int ScrollX() const { return m_image.m_scrollX; }
    int ScrollY() const { return m_image.m_scrollY; }
    // Sets an offset (clamped to its range); true when it changed.
    bool SetScroll(int x, int y);

    // The display rectangle for a client area: centred, below the caption row.
    void Place(QSize client, int cellHeight);
    QRect DisplayRect() const;
    QRect SelectionRect() const;

    // Caption row (row 0) and the picture, then the selection over it (painting keeps the
    // selection on the screen while it is set).
    void Paint(platform::Canvas &dc, int cellWidth) const;
    // The picture alone, into the display rectangle.
    void DrawPicture(platform::Canvas &dc) const;

    // Keys Up, Down, Page Up, Page Down, Left and Right (Qt key codes): true when the offset
    // changed.
    bool ScrollByKey(int key);

    // Range selection. Drawing inverts, so drawing twice removes the rectangle.
    void DrawSelection(platform::Canvas &dc) const;
    // Removes the rectangle from the screen and empties it.
    void EraseSelection(platform::Canvas &dc);
    // Button down at p inside the display rectangle: a new, empty selection anchored there.
    void BeginSelection(platform::Canvas &dc, QPoint p);
    // The pointer at p while the button is down: false (nothing drawn) outside the display
    // rectangle.
    bool ExtendSelection(platform::Canvas &dc, QPoint p);

    // Scrolling by dragging: the anchor at the button-down point, then each pointer position;
    // true when the offset changed.
    bool CanDragScroll() const;
    void BeginDrag(QPoint p);
    bool DragTo(QPoint p);

    MouseMode m_mouseMode = kRangeSelect;
    bool m_selecting = false, m_dragging = false;

    // Bitmaps only: the whole picture, or the part under a non-empty selection, as the screen
    // holds it (palette pictures on a screen of 8 bits or fewer as 8-bit images with their
    // palette). Null when there is nothing to copy.
    QImage ClipboardImage(int screenBits) const;
    bool CanCopy() const { return m_image.IsLoaded() && !m_image.IsIcon() && !m_image.Bitmap().IsEmpty(); }

    // The caption texts (CP932): at cell column 2 and at cell column 62.
    std::string CaptionName() const;
    std::string CaptionSize() const;

private:
    QImage BitmapImage() const;  // the display bitmap, shared, not copied

    DibImage m_image;
    int m_rangeX = 0, m_rangeY = 0;
    QPoint m_anchor;
};
