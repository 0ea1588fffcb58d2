// Viewer windows on given bytes, sized in cells, and what their canvas shows.
#pragma once
#include <QApplication>
#include <QPointer>
#include <string>
#include <utility>
#include <vector>

#include "viewer/OutView.h"

namespace viewer_test {

// Notifications the viewer sent: (a window was given, value).
using Notes = std::vector<std::pair<bool, int>>;

// Settings a test may change, reset before every test: no saved rectangle, defaults otherwise.
void ResetSettings();

// A viewer on bytes with a text surface of cols x rows cells (plus extra pixels); closed and
// deleted when the handle goes.
class Viewer {
public:
    Viewer(const std::string &bytes, int cols, int rows, Notes *notes = nullptr, QSize extra = QSize(0, 0));
    ~Viewer();
    COutView *operator->() const { return m_view; }
    COutView *get() const { return m_view; }
    explicit operator bool() const { return !m_view.isNull(); }

private:
    QPointer<COutView> m_view;
};

// Sizes the viewer's surface to cols x rows cells plus extra pixels.
void SizeTo(COutView *v, int cols, int rows, QSize extra = QSize(0, 0));
// Key press and release on the surface (text for character keys); paints what is pending.
void Key(COutView *v, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString &text = QString());
void Char(COutView *v, char c);
// Mouse on the surface at cell (col, row) of the screen grid.
QPoint CellPoint(COutView *v, int col, int row);
void Press(COutView *v, QPoint p, Qt::MouseButton button = Qt::LeftButton);
void Move(COutView *v, QPoint p);
void Release(COutView *v, QPoint p);
// Text of screen row `row`, cells [col, col + cols), trailing blanks cut.
std::string Row(COutView *v, int row, int col = 0, int cols = -1);
// Runs the event loop for ms milliseconds; then deletes closed windows.
void Spin(int ms = 0);
// Deletes windows whose close has run.
void DeleteClosed();

}  // namespace viewer_test
