#include "dialogs/CDlgFixedFont.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>

#include "dialogs/DataExchange.h"

using dialog_parts::Ctl;

namespace {

constexpr int kFamily = CDlgFixedFont::IDC_FONT_FAMILY, kStyle = CDlgFixedFont::IDC_FONT_STYLE,
              kSize = CDlgFixedFont::IDC_FONT_SIZE, kSample = CDlgFixedFont::IDC_FONT_SAMPLE;
constexpr int kSizes[] = {8, 9, 10, 11, 12, 13, 14, 15, 16, 18, 20, 22, 24, 26, 28, 32, 36, 40, 48};
const char *const kStyles[4] = {"標準", "太字", "斜体", "太字 斜体"};

bool HasUniformHalfWidth(const QString &family) {
    QFont f(family);
    f.setPixelSize(16);
    if (QFontInfo(f).family().compare(family, Qt::CaseInsensitive) != 0) return false;  // substituted
    const QFontMetrics m(f);
    const int advance = m.horizontalAdvance(QLatin1Char('W'));
    if (advance <= 0) return false;
    for (char c = 0x21; c < 0x7F; ++c)
        if (m.horizontalAdvance(QLatin1Char(c)) != advance) return false;
    return true;
}

}  // namespace

const QStringList &CDlgFixedFont::FixedPitchFamilies() {
    static const QStringList families = [] {
        QStringList list;
        for (const QString &family : QFontDatabase::families())
            if (!QFontDatabase::isPrivateFamily(family) &&
                (QFontDatabase::isFixedPitch(family) || HasUniformHalfWidth(family)))
                list << family;
        return list;
    }();
    return families;
}

CDlgFixedFont::CDlgFixedFont(QWidget *parent) : CTansuDialog(parent) {
    setWindowTitle(QStringLiteral("フォント"));
    Build({{Ctl::Row},
           {Ctl::List, kFamily, "フォント名(&F):", 24},
           {Ctl::List, kStyle, "スタイル(&Y):", 10},
           {Ctl::Combo, kSize, "サイズ(&S):", 5},
           {Ctl::End},
           {Ctl::Group, 0, "サンプル"},
           {Ctl::Static, kSample, "AaBbYyZz 0123 あいうアイウ漢字", 36},
           {Ctl::End}});
    AddOkCancel();
    auto *families = Control<QListWidget>(kFamily);
    families->addItems(FixedPitchFamilies());
    auto *styles = Control<QListWidget>(kStyle);
    for (const char *s : kStyles) styles->addItem(QString::fromUtf8(s));
    auto *sizes = Control<QComboBox>(kSize);
    for (int s : kSizes) sizes->addItem(QString::number(s));
    sizes->setMinimumContentsLength(4);
    families->setMinimumHeight(fontMetrics().height() * 8);
    styles->setMinimumHeight(fontMetrics().height() * 8);
    auto *sample = Control<QLabel>(kSample);
    sample->setMinimumHeight(60);
    sample->setAlignment(Qt::AlignCenter);
    connect(families, &QListWidget::currentRowChanged, this, &CDlgFixedFont::UpdateSample);
    connect(styles, &QListWidget::currentRowChanged, this, &CDlgFixedFont::UpdateSample);
    connect(sizes, &QComboBox::currentTextChanged, this, &CDlgFixedFont::UpdateSample);
}

void CDlgFixedFont::SetFont(const QFont &font) { m_font = font; }

QFont CDlgFixedFont::Font() const { return m_font; }

bool CDlgFixedFont::OnInitDialog() {
    auto *families = Control<QListWidget>(kFamily);
    const QList<QListWidgetItem *> match = families->findItems(m_font.family(), Qt::MatchFixedString);
    if (!match.isEmpty())
        families->setCurrentItem(match.first());
    else if (families->count() > 0)
        families->setCurrentRow(0);
    Control<QListWidget>(kStyle)->setCurrentRow((m_font.weight() >= QFont::Bold ? 1 : 0) + (m_font.italic() ? 2 : 0));
    const int pixels = m_font.pixelSize() > 0 ? m_font.pixelSize() : QFontInfo(m_font).pixelSize();
    Control<QComboBox>(kSize)->setCurrentText(QString::number(pixels));
    UpdateSample();
    return true;
}

QFont CDlgFixedFont::Current() const {
    QListWidgetItem *family = Control<QListWidget>(kFamily)->currentItem();
    QFont f(family ? family->text() : m_font.family());
    const int style = std::max(0, Control<QListWidget>(kStyle)->currentRow());
    f.setWeight(style & 1 ? QFont::Bold : QFont::Normal);
    f.setItalic((style & 2) != 0);
    bool ok = false;
    const int pixels = Control<QComboBox>(kSize)->currentText().trimmed().toInt(&ok);
    f.setPixelSize(ok && pixels > 0 && pixels <= 144 ? pixels : 16);
    f.setFixedPitch(true);
    f.setKerning(false);
    return f;
}

void CDlgFixedFont::UpdateSample() { Control<QLabel>(kSample)->setFont(Current()); }

void CDlgFixedFont::OnOK() {
    DataExchange dx(m_controls, true);
    int32_t pixels = 0;
    dx.Int(kSize, pixels);
    dx.Range(kSize, pixels, 4, 144);
    if (dx.Failed()) return;
    if (!Control<QListWidget>(kFamily)->currentItem()) return;  // no fixed-pitch font installed
    m_font = Current();
    accept();
}
