// Catalogue fixtures and a sized main view for the screen tests.
#pragma once
#include <QApplication>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <memory>
#include <string>
#include <vector>

#include "archive/TansuDoc.h"
#include "screen/TansuView.h"

namespace screen_test {

struct Member {
    std::string name;  // CP932
    uint32_t size = 1000;
    bool tagged = false;
};

// Fills doc with LZH entries (archive path, size and kind set as after an open).
void FillDoc(CTansuDoc &doc, const std::vector<Member> &members, const std::string &path = "C:\\test.lzh",
             int kind = 1);
// n entries named FILE0000.TXT, FILE0001.TXT, ...
std::vector<Member> Numbered(int n);

// Resizes the view so that its client area is cols x rows cells (plus extraPixels), lays it
// out as after an archive was opened and paints it.
void SizeView(CTansuView &view, int cols, int rows, QSize extraPixels = QSize(1, 2));
void Open(CTansuView &view, int cols = 80, int rows = 25);

// Sends a key press (and release) to the view.
void Key(CTansuView &view, int key, Qt::KeyboardModifiers mods = Qt::NoModifier);
void Char(CTansuView &view, char c);

// Cell text and colours.
std::string Text(const CTansuView &view, int col, int row, int cols);
QRgb Fg(const CTansuView &view, int col, int row);
QRgb Bg(const CTansuView &view, int col, int row);
QRgb Rgb(const CTansuView &view, int colorIndex);

// Processes posted events and paints what is pending.
void Settle(CTansuView &view);

}  // namespace screen_test
