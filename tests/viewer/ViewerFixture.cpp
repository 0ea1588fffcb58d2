/*
 * Drives a real viewer window for tests: it opens one on bytes held in memory and sends made-up
 * key and mouse events straight to its text surface. The input helpers paint what is pending
 * before they return, so a test can read the canvas with Row right afterwards. Closing a window
 * only posts its deletion, so the handle's destructor closes it and then flushes the deferred
 * deletes.
 */
#include "ViewerFixture.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <cstring>

#include "platform/Cp932.h"
#include "settings/AppSettings.h"
#include "tests/QtTestEnvironment.h"

namespace viewer_test {

void ResetSettings() {
    AppSettings &s = AppSettings::Global();
    std::string prefix;
    Rect rect;
    s.GetYomiteGeometry(rect, prefix);
    s.m_yomiteRect.SetEmpty();
    s.m_quotePrefix = platform::Sjis("》");
    s.m_searchHistory.clear();
    s.TabColumn = 4;
    s.DispCrCode = 0;
    s.UnderLine = 0;
    s.ActEditKey = 1;
    s.Language = 0;
    s.DoubleLine = 1;
}

Viewer::Viewer(const std::string &bytes, int cols, int rows, Notes *notes, QSize extra) {
    // One byte more than the size passed on, which leaves room for the zero byte Open expects
    // after the data.
    MemoryBlock block = MemoryBlock::Allocate(bytes.size() + 1);
    std::memcpy(block.data(), bytes.data(), bytes.size());
    ViewerNotifyProc notify;
    // Keeps only whether a window was given, not its pointer. The notes must outlive the viewer,
    // since closing it sends one more.
    if (notes) notify = [notes](QWidget *w, int value) { notes->emplace_back(w != nullptr, value); };
    m_view = COutView::Open(nullptr, "C:\\docs\\member.txt", std::move(block), uint32_t(bytes.size()), notify);
    if (m_view && cols > 0) SizeTo(m_view, cols, rows, extra);
}

Viewer::~Viewer() {
    // The pointer is already null if the window was deleted during the test.
    if (m_view) m_view->Close();
    DeleteClosed();
}

void SizeTo(COutView *v, int cols, int rows, QSize extra) {
    const QSize target(cols * v->CellWidth() + extra.width(), rows * v->CellHeight() + extra.height());
    // Grows the window by what the surface lacks: a surface 640 wide with a target of 800 widens
    // the window by 160. The layout may settle differently, so it measures again, at most five
    // times.
    for (int pass = 0; pass < 5 && v->Surface()->size() != target; ++pass) {
        v->resize(v->size() + (target - v->Surface()->size()));
        QApplication::processEvents();
    }
    v->PaintPending();
}

void Key(COutView *v, int key, Qt::KeyboardModifiers mods, const QString &text) {
    // The press may close the window, so the pointer is checked again before the release and
    // before painting.
    QPointer<COutView> alive(v);
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(v->Surface(), &press);
    if (!alive || !alive->Surface()) return;
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(v->Surface(), &release);
    if (alive) alive->PaintPending();
}

void Char(COutView *v, char c) {
    // Both cases of a letter give the same key, 'c' and 'C' both Qt::Key_C; the Shift modifier and
    // the text tell them apart.
    const int key = (c >= 'a' && c <= 'z') ? c - 'a' + Qt::Key_A : (c >= 'A' && c <= 'Z') ? c - 'A' + Qt::Key_A : c;
    Key(v, key, (c >= 'A' && c <= 'Z') ? Qt::ShiftModifier : Qt::NoModifier, QString(QChar(c)));
}

QPoint CellPoint(COutView *v, int col, int row) {
    // The middle of the cell: with 8 x 16 cells, column 3 and row 2 give (28, 40).
    return QPoint(col * v->CellWidth() + v->CellWidth() / 2, row * v->CellHeight() + v->CellHeight() / 2);
}

namespace {
void SendMouse(COutView *v, QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons) {
    // The first button is the one that changed, the second set is what is held after the event.
    QMouseEvent e(type, QPointF(p), v->Surface()->mapToGlobal(QPointF(p)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(v->Surface(), &e);
}
}  // namespace

void Press(COutView *v, QPoint p, Qt::MouseButton button) {
    SendMouse(v, QEvent::MouseButtonPress, p, button, button);
    if (v) v->PaintPending();
}

void Move(COutView *v, QPoint p) {
    SendMouse(v, QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton);
    v->PaintPending();
}

void Release(COutView *v, QPoint p) {
    SendMouse(v, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
    v->PaintPending();
}

std::string Row(COutView *v, int row, int col, int cols) {
    v->PaintPending();
    // A negative count means up to the right edge of the canvas.
    if (cols < 0) cols = v->GetCanvas().Columns() - col;
    std::string s = v->GetCanvas().CellsText(col, row, cols);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

void Spin(int ms) {
    QElapsedTimer t;
    t.start();
    // Events are processed at least once, even for 0 ms.
    do QApplication::processEvents(QEventLoop::AllEvents, 10);
    while (t.elapsed() < ms);
}

// processEvents leaves deferred deletes queued, so they are sent here by type, for all objects.
void DeleteClosed() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

}  // namespace viewer_test
