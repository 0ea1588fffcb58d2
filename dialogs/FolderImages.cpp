/*
 * Paints the small folder and drive pictures in code, so no image files are needed. Image picks a
 * drawing function by index, lets it paint on a transparent pixmap and keeps the result in Qt's
 * global pixmap cache. The drive pictures share one case and differ in what is drawn on top.
 * Coordinates are plain pixels for a 16 x 15 image and do not scale with kWidth or kHeight.
 */
#include "dialogs/FolderImages.h"

#include <QPainter>
#include <QPixmapCache>
#include <QPolygon>

namespace folder_images {

namespace {

const QColor kOutline(64, 48, 0);
const QColor kFolderBack(200, 160, 40);
const QColor kFolderFront(250, 214, 90);
const QColor kCase(192, 192, 192);
const QColor kCaseDark(96, 96, 96);

void DrawClosedFolder(QPainter &p) {
    p.setPen(kOutline);
    p.setBrush(kFolderBack);
    p.drawPolygon(QPolygon({QPoint(1, 3), QPoint(6, 3), QPoint(7, 4), QPoint(14, 4), QPoint(14, 13), QPoint(1, 13)}));
    p.setBrush(kFolderFront);
    // An outlined rectangle covers one pixel more than its size: this one spans x 1 to 14 and y 6
    // to 13, ending level with the back.
    p.drawRect(1, 6, 13, 7);
    p.setPen(Qt::white);
    p.drawLine(2, 7, 12, 7);
}

void DrawOpenFolder(QPainter &p) {
    p.setPen(kOutline);
    p.setBrush(kFolderBack);
    p.drawPolygon(QPolygon({QPoint(1, 3), QPoint(6, 3), QPoint(7, 4), QPoint(13, 4), QPoint(13, 6), QPoint(1, 13)}));
    p.setBrush(kFolderFront);
    p.drawPolygon(QPolygon({QPoint(4, 6), QPoint(15, 6), QPoint(12, 13), QPoint(1, 13)}));
    p.setPen(Qt::white);
    p.drawLine(5, 7, 13, 7);
}

// Drive case with its front panel; the caller adds what tells the kinds apart.
void DrawDriveCase(QPainter &p, int top, int bottom) {
    p.setPen(kCaseDark);
    p.setBrush(kCase);
    p.drawRect(1, top, 13, bottom - top);
    p.setPen(Qt::white);
    p.drawLine(2, top + 1, 13, top + 1);
    p.drawLine(2, top + 1, 2, bottom - 1);
}

void DrawFixedDrive(QPainter &p) {
    DrawDriveCase(p, 5, 11);
    // Without a pen the lamp is exactly 2 x 2 pixels; an outline would make it 3 x 3.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 200, 0));
    p.drawRect(11, 8, 2, 2);
    p.setPen(kCaseDark);
    p.drawLine(4, 9, 8, 9);
}

void DrawRemovableDrive(QPainter &p) {
    DrawDriveCase(p, 5, 11);
    p.setPen(Qt::black);
    p.drawLine(4, 8, 11, 8);  // the slot
    p.setPen(kCaseDark);
    p.drawLine(6, 9, 9, 9);  // the eject button below it
}

void DrawNetworkDrive(QPainter &p) {
    // The case sits three rows higher than in the other drives, which leaves rows 9 to 13 for the
    // cable and network.
    DrawDriveCase(p, 2, 8);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 200, 0));
    p.drawRect(11, 5, 2, 2);
    p.setPen(Qt::black);
    p.drawLine(7, 9, 7, 12);    // the cable
    p.drawLine(1, 12, 14, 12);  // the network
    p.setBrush(QColor(0, 0, 160));
    // Drawn last to cover the cable's end, with the black pen still set as its outline.
    p.drawRect(5, 11, 4, 2);
}

}  // namespace

QPixmap Image(int index) {
    // Drawn once; the tree asks for a picture per item.
    const QString key = QStringLiteral("tansu-folder-image-%1").arg(index);
    QPixmap cached;
    // The cache may drop entries at any time; the picture is then simply painted again.
    if (QPixmapCache::find(key, &cached)) return cached;
    QPixmap pixmap(kWidth, kHeight);
    // A new pixmap has undefined content. An unknown index returns this empty picture, which is
    // cached as well.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    switch (index) {
    case kClosedFolder: DrawClosedFolder(p); break;
    case kOpenFolder: DrawOpenFolder(p); break;
    case kFixedDrive: DrawFixedDrive(p); break;
    case kRemovableDrive: DrawRemovableDrive(p); break;
    case kNetworkDrive: DrawNetworkDrive(p); break;
    default: break;
    }
    // Painting must end before the pixmap is copied into the cache.
    p.end();
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

}  // namespace folder_images
