#include "res/Resources.h"

#include <QBitmap>
#include <QPainter>
#include <QPixmap>
#include <cstring>

namespace res {

namespace {

// 24 x 24 pictures, '#' = black.
const char *const kArrowArt[24] = {
    "                        ", "                        ", "                        ", "                        ",
    "            #           ", "            ##          ", "            ###         ", "            ####        ",
    "            #####       ", "   ###############      ", "   ################     ", "   #################    ",
    "   #################    ", "   ################     ", "   ###############      ", "            #####       ",
    "            ####        ", "            ###         ", "            ##          ", "            #           ",
    "                        ", "                        ", "                        ", "                        ",
};

const char *const kReturnArt[24] = {
    "                        ", "                        ", "                        ", "                 ###    ",
    "                 ###    ", "                 ###    ", "                 ###    ", "                 ###    ",
    "                 ###    ", "                 ###    ", "       #         ###    ", "      ##         ###    ",
    "     ###         ###    ", "    ####################", "   #####################", "    ####################",
    "     ###                ", "      ##                ", "       #                ", "                        ",
    "                        ", "                        ", "                        ", "                        ",
};

// 32 x 32 cursors: '#' black, '.' white, ' ' transparent. Hot spot at (0, 0).
const char *const kPointer[12] = {
    "#           ", "##          ", "#.#         ", "#..#        ", "#...#       ", "#....#      ",
    "#.....#     ", "#..####     ", "#.#.#       ", "##  #.#     ", "     #.#    ", "     ##     ",
};

// A sheet of paper with a folded corner, 11 x 13.
const char *const kSheet[13] = {
    "#######    ", "#.....##   ", "#.....#.#  ", "#.....####.", "#........#.", "#.####...#.", "#........#.",
    "#.#####..#.", "#........#.", "#.####...#.", "#........#.", "##########.", " ..........",
};

const char *const kNoDrop[14] = {
    "    ######    ", "  ##......##  ", " #..######..# ", " #.#....##..# ", "#.#....##.#..#",
    "#.#...##..#..#", "#.#..##...#..#", "#.#.##....#..#", "#..##....#...#", " #..####....# ",
    " #..........# ", "  ##......##  ", "    ######    ", "              ",
};

QImage FromArt(const char *const *art, int w, int h) {
    QImage img(w, h, QImage::Format_Mono);
    img.setColor(0, qRgb(255, 255, 255));
    img.setColor(1, qRgb(0, 0, 0));
    img.fill(0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (art[y][x] == '#') img.setPixel(x, y, 1);
    return img;
}

void Stamp(QImage &img, const char *const *art, int rows, int ox, int oy) {
    for (int y = 0; y < rows; ++y)
        for (int x = 0; art[y][x]; ++x) {
            char c = art[y][x];
            if (c == ' ') continue;
            int px = ox + x, py = oy + y;
            if (px < 0 || py < 0 || px >= img.width() || py >= img.height()) continue;
            img.setPixel(px, py, c == '#' ? qRgba(0, 0, 0, 255) : qRgba(255, 255, 255, 255));
        }
}

}  // namespace

QImage Bitmap(int id) {
    if (id == kArrowBitmap) return FromArt(kArrowArt, 24, 24);
    if (id == kReturnBitmap) return FromArt(kReturnArt, 24, 24);
    return QImage();
}

QPixmap CursorPixmap(int id) {
    QImage img(32, 32, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    Stamp(img, kPointer, 12, 0, 0);
    switch (id) {
    case kDragOneCursor: Stamp(img, kSheet, 13, 12, 14); break;
    case kDragManyCursor:
        Stamp(img, kSheet, 13, 16, 12);
        Stamp(img, kSheet, 13, 12, 16);
        break;
    case kNoDropCursor: Stamp(img, kNoDrop, 14, 12, 14); break;
    default: break;
    }
    return QPixmap::fromImage(img);
}

QCursor Cursor(int id) {
    if (id != kDragManyCursor && id != kDragOneCursor && id != kNoDropCursor) return QCursor(Qt::ArrowCursor);
    return QCursor(CursorPixmap(id), 0, 0);
}

}  // namespace res
