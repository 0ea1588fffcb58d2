#include "dialogs/CDlgColors.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QStyleOptionButton>

#include "platform/Cp932.h"

namespace {

// Dialog order: button id, the colour's index in ColorScheme, label.
struct ColorRow {
    int id;
    int field;
    const char *label;
};
constexpr ColorRow kRows[ColorScheme::kCount] = {
    {1132, 4, "Tansuﾀｲﾄﾙ(&T):"},   {1133, 1, "一般のﾌｧｲﾙ(&F):"},     {1135, 2, "相対ﾊﾟｽﾌｧｲﾙ(&S):"},
    {1136, 3, "絶対ﾊﾟｽﾌｧｲﾙ(&A):"}, {1137, 0, "背景色(&G):"},         {1138, 6, "罫線(&B):"},
    {1139, 7, "情報ﾀｲﾄﾙ(&I):"},    {1140, 8, "情報ﾃｷｽﾄ(&N):"},       {1141, 10, "ﾀｸﾞﾏｰｸ(&M):"},
    {1142, 14, "ｳｨﾝﾄﾞｳﾃｷｽﾄ(&W):"}, {1144, 12, "ｷｰｶﾞｲﾀﾞﾝｽ前景(&K):"}, {1145, 13, "ｷｰｶﾞｲﾀﾞﾝｽ背景(&E):"},
    {1146, 9, "ﾋﾞｭｰﾃｷｽﾄ(&V):"},    {1147, 11, "改行/文末文字(&C):"}, {1148, 15, "ｱﾝﾀﾞｰﾗｲﾝ(&U):"},
    {1149, 5, "時刻表示(&L):"},
};

QColor ToQColor(uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
uint32_t FromQColor(const QColor &c) { return Rgb(c.red(), c.green(), c.blue()); }

void Frame(QPainter &p, QRect r, const QColor &c) {
    p.setPen(c);
    p.setBrush(Qt::NoBrush);
    p.drawRect(r.adjusted(0, 0, -1, -1));
}

void RaisedBevel(QPainter &p, const QRect &r, const QColor &light, const QColor &shadow) {
    p.setPen(light);
    p.drawLine(r.left(), r.top(), r.right(), r.top());
    p.drawLine(r.left(), r.top(), r.left(), r.bottom());
    p.setPen(shadow);
    p.drawLine(r.right(), r.top() + 1, r.right(), r.bottom());
    p.drawLine(r.left() + 1, r.bottom(), r.right(), r.bottom());
}

}  // namespace

CColorButton::CColorButton(QWidget *parent, const uint32_t *color) : QPushButton(parent), m_color(color) {
    setAutoDefault(false);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize CColorButton::sizeHint() const {
    const int line = fontMetrics().height();
    return QSize(line * 3, line + 8);
}

void CColorButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    const QPalette &pal = palette();
    const QColor face = pal.color(QPalette::Button);
    const QColor fill = m_color ? ToQColor(*m_color) : QColor(Qt::white);
    QRect r = rect();
    p.fillRect(r, face);
    r.adjust(2, 2, -2, -2);
    RaisedBevel(p, r, pal.color(QPalette::Light), pal.color(QPalette::Dark));
    r.adjust(1, 1, -1, -1);
    RaisedBevel(p, r, pal.color(QPalette::Light), pal.color(QPalette::Dark));
    r.adjust(1, 1, -1, -1);
    p.fillRect(r, fill);
    // Focus frame: the outer ring in the button face, the inner one dark while focused.
    r = rect();
    Frame(p, r, face);
    r.adjust(1, 1, -1, -1);
    Frame(p, r, hasFocus() ? QColor(Qt::black) : face);
}

CDlgColors::CDlgColors(QWidget *parent) : CTansuDialog(parent) {
    setWindowTitle(QStringLiteral("表示色の設定"));
    for (int i = 0; i < ColorScheme::kCount; ++i) m_pairs[i] = {kRows[i].id, 0xFFFFFF};
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    for (int i = 0; i < ColorScheme::kCount; ++i) {
        auto *label = new QLabel(QString::fromUtf8(kRows[i].label), this);
        auto *button = new CColorButton(this, &m_pairs[i].color);
        button->setObjectName(QString::number(kRows[i].id));
        label->setBuddy(button);
        m_controls.Add(kRows[i].id, button);
        const int row = i % 8, column = i / 8 * 2;
        grid->addWidget(label, row, column);
        grid->addWidget(button, row, column + 1);
        connect(button, &QPushButton::clicked, this, [this, i]() { ChooseColor(i); });
    }
    Layout()->addLayout(grid);
    QDialogButtonBox *box = AddOkCancel();
    auto *temporary = new QPushButton(QStringLiteral("一時設定"), this);
    temporary->setObjectName(QString::number(IDC_COLOR_TEMPORARY));
    m_controls.Add(IDC_COLOR_TEMPORARY, temporary);
    box->addButton(temporary, QDialogButtonBox::ActionRole);
    connect(temporary, &QPushButton::clicked, this, [this]() {
        m_temporary = 1;
        accept();
    });
}

bool CDlgColors::OnInitDialog() {
    m_temporary = 0;
    return CTansuDialog::OnInitDialog();
}

void CDlgColors::SetColors(const ColorScheme &colors) {
    for (int i = 0; i < ColorScheme::kCount; ++i) m_pairs[i].color = colors[kRows[i].field];
}

ColorScheme CDlgColors::GetColors() const {
    ColorScheme colors;
    for (int i = 0; i < ColorScheme::kCount; ++i) colors[kRows[i].field] = m_pairs[i].color;
    return colors;
}

void CDlgColors::ChooseColor(int index) {
    QColorDialog chooser(ToQColor(m_pairs[index].color), this);
    chooser.setOption(QColorDialog::DontUseNativeDialog, true);
    if (chooser.exec() != QDialog::Accepted) return;
    m_pairs[index].color = FromQColor(chooser.selectedColor());
    update();
    for (QWidget *w : findChildren<CColorButton *>()) w->update();
}

bool CDlgColors::RunColorCommand(QWidget *owner, ColorScheme &working, AppSettings &settings) {
    CDlgColors dlg(owner);
    dlg.SetColors(working);
    if (dlg.DoModal() != QDialog::Accepted) return false;
    working = dlg.GetColors();
    if (dlg.m_temporary == 0) settings.SetColors(working);
    return true;
}
