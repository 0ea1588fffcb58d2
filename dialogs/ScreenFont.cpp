/*
 * Converts between Qt fonts and the stored CustomFont description, and runs the command that lets
 * the user choose the fixed-pitch font. RunFontCommand turns the current description into a QFont
 * for the chooser and turns the choice back, unless it equals the stock font. In that case no
 * custom font is stored.
 */
#include "dialogs/ScreenFont.h"

#include <QFontInfo>

#include "dialogs/CDlgFixedFont.h"
#include "platform/Cp932.h"

namespace screen_font {

QFont StockScreenFont() {
    QFont f(QString::fromLatin1(kStockFace));
    f.setPixelSize(kStockPixelSize);
    f.setStyleHint(QFont::Monospace, QFont::PreferDefault);
    f.setFixedPitch(true);
    f.setKerning(false);
    return f;
}

QFont FontFromDescription(const CustomFont &d) {
    QFont f(QString::fromStdString(platform::Cp932ToUtf8(d.faceName)));
    // Negative heights give the character height, positive ones the cell height.
    const int height = d.height < 0 ? -d.height : d.height;
    // Only the magnitude counts: -12 and 12 both give 12 pixels, and 0 falls back to the stock
    // size.
    f.setPixelSize(height > 0 ? height : kStockPixelSize);
    // Weights collapse to two levels: 600 becomes Normal and is written back as 400. Zero leaves
    // the font's default.
    if (d.weight > 0) f.setWeight(d.weight >= 700 ? QFont::Bold : QFont::Normal);
    f.setItalic(d.italic != 0);
    f.setUnderline(d.underline != 0);
    f.setStrikeOut(d.strikeOut != 0);
    f.setFixedPitch(true);
    f.setStyleHint(QFont::Monospace);
    f.setKerning(false);
    return f;
}

CustomFont DescriptionFromFont(const QFont &font) {
    CustomFont d;
    // pixelSize is -1 for a font set in points; QFontInfo then supplies the size really used.
    const int pixels = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
    d.height = -pixels;
    d.weight = font.weight() >= QFont::Bold ? 700 : 400;
    d.italic = font.italic() ? 1 : 0;
    d.underline = font.underline() ? 1 : 0;
    d.strikeOut = font.strikeOut() ? 1 : 0;
    d.charSet = 128;        // Shift-JIS
    d.pitchAndFamily = 49;  // fixed pitch, modern family
    std::string face = platform::Utf8ToCp932Lossy(font.family().toStdString());
    // CP932 characters can take two bytes, so a plain cut at 31 bytes could split one.
    d.faceName = face.substr(0, platform::SafeCut(face, 31));
    return d;
}

bool IsDefaultFontChoice(const QFont &font) {
    const int pixels = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
    return font.family() == QString::fromLatin1(kStockFace) && font.weight() != QFont::Bold && !font.italic() &&
           pixels == kStockPixelSize;
}

bool RunFontCommand(QWidget *owner, CustomFont &working, bool &customFont, AppSettings &settings) {
    // Without a custom font, working may be stale and is refreshed from the stock font. This
    // happens before the dialog opens, so it remains after Cancel.
    if (!customFont) working = DescriptionFromFont(StockScreenFont());
    CDlgFixedFont chooser(owner);
    chooser.SetFont(FontFromDescription(working));
    if (chooser.DoModal() != QDialog::Accepted) return false;
    const QFont chosen = chooser.Font();
    if (IsDefaultFontChoice(chosen)) {
        // working keeps its previous content here; the cleared flag makes the next call rebuild
        // it.
        settings.SetCustomFont(nullptr);
        customFont = false;
    } else {
        working = DescriptionFromFont(chosen);
        settings.SetCustomFont(&working);
        customFont = true;
    }
    return true;
}

}  // namespace screen_font
