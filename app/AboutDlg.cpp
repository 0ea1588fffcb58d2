#include "app/AboutDlg.h"

#include <cctype>
#include <cstdio>

#include "platform/Cp932.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QStyle>

#include "dialogs/DialogParts.h"

namespace {
using dialog_parts::FromSjis;
constexpr int kVersionMajor = 1, kVersionMinor = 1;
}  // namespace

std::string AboutVersionLine() {
    char text[64];
    std::snprintf(text, sizeof text, "Tansu32 Version %01d.%02d", kVersionMajor, kVersionMinor);
    return text;
}

std::string AboutLibraryLine(const std::string &prefix, unsigned version, const std::string &credit) {
    std::string upper = prefix;
    for (char &c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    char text[512];
    std::snprintf(text, sizeof text, "%s32.DLL ver %01d.%02d\nby %s", upper.c_str(), static_cast<int>(version / 100),
                  static_cast<int>(version % 100), credit.c_str());
    return text;
}

CAboutDlg::CAboutDlg(QWidget *parent, const std::string &libraryLine) : QDialog(parent) {
    setObjectName("100");
    setWindowTitle(QString::fromUtf8("ﾊﾞｰｼﾞｮﾝ情報"));
    auto *layout = new QGridLayout(this);
    auto *icon = new QLabel(this);
    QIcon appIcon = QApplication::windowIcon();
    if (appIcon.isNull()) appIcon = style()->standardIcon(QStyle::SP_DriveHDIcon);
    icon->setPixmap(appIcon.pixmap(32, 32));
    layout->addWidget(icon, 0, 0, 3, 1, Qt::AlignTop);
    m_version = new QLabel(FromSjis(AboutVersionLine()), this);
    m_version->setObjectName("1127");
    layout->addWidget(m_version, 0, 1);
    auto *credit = new QLabel(QStringLiteral("Copyright (C) Kinoko"), this);
    layout->addWidget(credit, 1, 1);
    m_library = new QLabel(FromSjis(libraryLine), this);
    m_library->setObjectName("1000");
    layout->addWidget(m_library, 2, 1);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons, 3, 0, 1, 2);
    setFixedSize(sizeHint());
}

QString CAboutDlg::VersionText() const { return m_version->text(); }
QString CAboutDlg::LibraryText() const { return m_library->text(); }
