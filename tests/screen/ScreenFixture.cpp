/*
 * Fills documents with made-up members and drives a main view, so that tests can read back painted
 * cells and colours. A view goes through Open first, which shows, sizes, lays out and paints it.
 * Key and Char then deliver their events synchronously and paint at once, so Text, Fg and Bg see
 * the effect; Settle serves work still waiting in the event queue.
 */
#include "ScreenFixture.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <cstring>

#include "tests/QtTestEnvironment.h"
#include <gtest/gtest.h>

namespace screen_test {

std::vector<Member> Numbered(int n) {
    std::vector<Member> out;
    for (int i = 0; i < n; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "FILE%04d.TXT", i);
        out.push_back({name, uint32_t(100 + i)});
    }
    return out;
}

void FillDoc(CTansuDoc &doc, const std::vector<Member> &members, const std::string &path, int kind) {
    doc.m_entries.clear();
    doc.m_display.clear();
    int order = 0;
    for (const Member &m : members) {
        MemberInfo info{};
        info.original_size = m.size;
        info.compressed_size = m.size / 2;
        info.crc = 0x1234;
        // Packed DOS date and time: 44 << 9 | 5 << 5 | 17 is 0x58B1, 17 May 2024. Seconds count in
        // twos, so 28 below stands for 56 and the time is 12:34:56.
        info.date = uint16_t(((2024 - 1980) << 9) | (5 << 5) | 17);
        info.time = uint16_t((12 << 11) | (34 << 5) | 28);
        std::strncpy(info.file_name, m.name.c_str(), sizeof info.file_name - 1);
        std::strcpy(info.attribute, "--a--");
        std::strcpy(info.mode, "-lh5-");
        auto entry = std::make_unique<ArchiveEntry>(info, order++, kind - 1);
        entry->m_tagged = m.tagged;
        // m_entries owns the entry and m_display only borrows it. Moving the unique_ptr leaves the
        // object in place, so this pointer stays valid.
        doc.m_display.push_back(entry.get());
        doc.m_entries.push_back(std::move(entry));
    }
    // As after a listing: one long name gives every line the long layout.
    bool anyLong = false;
    for (auto &e : doc.m_entries) anyLong = anyLong || e->m_longNameFlag;
    if (anyLong)
        for (auto &e : doc.m_entries) e->SetLongNameFlag(true);
    doc.m_count = int(members.size());
    doc.m_kind = members.empty() ? kKindNone : ArchiveKind(kind);
    doc.m_archiveSize = members.empty() ? 0 : 123456;
    doc.SetPathName(members.empty() ? std::string() : path);
}

void SizeView(CTansuView &view, int cols, int rows, QSize extra) {
    const QSize cell = platform::Canvas::MeasureCell(screen::ScreenFont(view.Options()));
    const QSize target(cols * cell.width() + extra.width(), rows * cell.height() + extra.height());
    view.resize(target);
    // The client area can differ from the view's size, so each pass adds what is lacking. With
    // cells of 8 x 16, 80 x 25 and the default extra aim at 641 x 402; a client 625 wide widens
    // the view by 16.
    for (int pass = 0; pass < 3; ++pass) {
        const QRect client = view.ClientRect();
        if (client.size() == target) break;
        view.resize(view.size() + (target - client.size()));
    }
}

void Open(CTansuView &view, int cols, int rows) {
    view.show();
    SizeView(view, cols, rows);
    view.OnUpdate(view.GetDocument()->GetCount() > 0 ? 0 : 1);
    // A scroll bar that appeared narrowed the client: size again and lay out afresh.
    SizeView(view, cols, rows);
    view.OnUpdate(view.GetDocument()->GetCount() > 0 ? 0 : 1);
    view.StopClock();
    view.PaintPending();
}

void Key(CTansuView &view, int key, Qt::KeyboardModifiers mods) {
    QString text;
    // Qt key codes in this range equal ASCII and double as the text. Arrow keys lie far above it
    // and send none, nor do Ctrl combinations.
    if (key >= 0x20 && key < 0x7F && !(mods & Qt::ControlModifier)) text = QChar(key);
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(&view, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(&view, &release);
    view.PaintPending();
}

void Char(CTansuView &view, char c) {
    const Qt::KeyboardModifiers mods = (c == '<' || c == '>') ? Qt::ShiftModifier : Qt::NoModifier;
    const int key = c == '<' ? Qt::Key_Less : c == '>' ? Qt::Key_Greater : c == ',' ? Qt::Key_Comma : Qt::Key_Period;
    QKeyEvent press(QEvent::KeyPress, key, mods, QString(QChar(c)));
    QApplication::sendEvent(&view, &press);
    view.PaintPending();
}

std::string Text(const CTansuView &view, int col, int row, int cols) {
    return view.GetCanvas().CellsText(col, row, cols);
}
// The mask drops alpha, so colours compare by red, green and blue alone.
QRgb Fg(const CTansuView &view, int col, int row) { return view.GetCanvas().Cell(col, row).fg & 0xFFFFFF; }
QRgb Bg(const CTansuView &view, int col, int row) { return view.GetCanvas().Cell(col, row).bg & 0xFFFFFF; }
QRgb Rgb(const CTansuView &view, int colorIndex) { return view.Options().Color(colorIndex).rgb() & 0xFFFFFF; }

void Settle(CTansuView &view) {
    QApplication::processEvents();
    // A second pass delivers events that were queued while the first one ran.
    QApplication::processEvents();
    view.PaintPending();
}

}  // namespace screen_test
