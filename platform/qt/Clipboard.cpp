/*
 * Converts between the program's CP932 text and DOS paths and what the desktop clipboard holds.
 * The functions reach it through Clipboard() and report failure when that gives null.
 */
#include "platform/qt/Clipboard.h"

#include "platform/Cp932.h"
#include "platform/DosPath.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <QUrl>

namespace platform::qt {

namespace {
// Null unless a GUI application object exists, since QGuiApplication::clipboard() needs one.
QClipboard *Clipboard() {
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}
}  // namespace

bool SetClipboardText(std::string_view cp932) {
    QClipboard *clipboard = Clipboard();
    if (!clipboard) return false;
    // The text ends at the first NUL; without one, find gives npos and the whole text is kept.
    std::string_view text = cp932.substr(0, cp932.find('\0'));
    std::string utf8 = Cp932ToUtf8(text), out;
    // Drops a CR only when an LF follows: "a\r\nb" becomes "a\nb", while a lone CR stays.
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i)
        if (!(utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n')) out += utf8[i];
    clipboard->setText(QString::fromStdString(out));
    return true;
}

std::optional<std::string> ClipboardText() {
    QClipboard *clipboard = Clipboard();
    if (!clipboard) return std::nullopt;
    const QMimeData *data = clipboard->mimeData();
    if (!data || !data->hasText()) return std::nullopt;
    return Utf8ToCp932Lossy(data->text().toStdString());
}

bool SetClipboardImage(const QImage &image) {
    QClipboard *clipboard = Clipboard();
    if (!clipboard || image.isNull()) return false;
    clipboard->setImage(image);
    return true;
}

bool SetClipboardFiles(const std::vector<std::string> &dosPaths) {
    QClipboard *clipboard = Clipboard();
    if (!clipboard) return false;
    QList<QUrl> urls;
    QStringList lines;
    for (const std::string &dos : dosPaths) {
        auto native = ToNativePath(dos);
        // Paths without a native form are skipped; the call fails when none is left.
        if (!native) continue;
        urls << QUrl::fromLocalFile(QString::fromStdString(*native));
        lines << QString::fromStdString(*native);
    }
    if (urls.isEmpty()) return false;
    auto *data = new QMimeData;
    data->setUrls(urls);
    data->setText(lines.join('\n'));
    // The clipboard takes ownership of data.
    clipboard->setMimeData(data);
    return true;
}

}  // namespace platform::qt
