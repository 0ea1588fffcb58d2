// Dialog 100 "ﾊﾞｰｼﾞｮﾝ情報": icon, version line (1127), credit line, library line (1000), OK.
#pragma once
#include <QDialog>

#include <string>

class QLabel;

// The About box's lines.
std::string AboutVersionLine();
std::string AboutLibraryLine(const std::string &prefix, unsigned version, const std::string &credit);

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    // libraryLine: the formatted "%s32.DLL ver %01d.%02d\nby %s" text (CP932).
    CAboutDlg(QWidget *parent, const std::string &libraryLine);
    QString VersionText() const;
    QString LibraryText() const;

private:
    QLabel *m_version;
    QLabel *m_library;
};
