#include "screen/Headless.h"

#include <QApplication>
#include <QImageWriter>
#include <algorithm>
#include <iostream>

#include <QScrollBar>
#include "archive/TansuDoc.h"
#include "platform/qt/Canvas.h"
#include "screen/TansuView.h"

namespace screen {

int RunHeadless(CTansuDoc &doc, HeadlessMode mode, const std::string &pngPath, std::ostream *out) {
    CTansuView view(&doc);
    view.ReloadSettings(ScreenOptions(), false);
    const QSize cell = platform::Canvas::MeasureCell(StockScreenFont());
    // An 80 x 25 cell client; the vertical bar, when the list needs it, lies beside it.
    const QSize client(80 * cell.width() + 1, 25 * cell.height() + 2);
    const int hint = doc.GetCount() > 0 || !doc.GetPathName().empty() ? 0 : 1;
    view.resize(client);
    view.OnUpdate(hint);
    if (view.ClientRect().size() != client) {
        view.resize(view.size() + (client - view.ClientRect().size()));
        view.OnUpdate(hint);
    }
    view.StopClock();
    view.PaintPending();
    const platform::Canvas &canvas = view.GetCanvas();
    if (mode == HeadlessMode::DumpScreen) {
        std::ostream &o = out ? *out : std::cout;
        o << canvas.Dump();
        o.flush();
        return o ? 0 : 1;
    }
    // The picture shows the screen as it stands after the first clock tick.
    view.DrawClock();
    QImage image = canvas.Image().copy(0, 0, std::min(canvas.Width(), client.width()),
                                       std::min(canvas.Height(), client.height()));
    QImageWriter writer(QString::fromStdString(pngPath), "png");
    if (!writer.write(image)) {
        std::cerr << "tansu32: cannot write " << pngPath << ": " << writer.errorString().toStdString() << "\n";
        return 1;
    }
    return 0;
}

}  // namespace screen
