/*
 * Builds the general environment page and exchanges its settings with plain members. The drive
 * list stands apart: it is filled from the system's fixed drives when the page opens and takes no
 * part in the exchange, so a choice made there reaches no member.
 */
#include "dialogs/CPageCustStyle.h"

#include <QComboBox>

#include "platform/DosPath.h"
#include "settings/WorkArea.h"

using dialog_parts::Ctl;

CPageCustStyle::CPageCustStyle() : CPropertyPage("一般") {
    Build({{Ctl::Edit, IDC_HISTORYFILE, "パス履歴保存ファイル名(&H):", 30},
           {Ctl::Check, IDC_NOQUESTION, "ｺﾏﾝﾄﾞ実行時の確認を省略(&N):"},
           {Ctl::Group, 0, "外観"},
           {Ctl::Check, IDC_LANGUAGE, "英語表記のタイトル(&E):"},
           {Ctl::Check, IDC_DOUBLELINE, "罫線の二重化(&D):"},
           {Ctl::Check, IDC_ROUNDRECT, "罫線の四隅を丸くする(&F):"},
           {Ctl::End},
           {Ctl::Columns},
           {Ctl::Group, 0, "タグマーク"},
           {Ctl::Radio, IDC_TAGMARK, "＊印(&X):"},
           {Ctl::Radio, IDC_TAGMARK + 1, "矢印(&Y):"},
           {Ctl::End},
           {Ctl::NextColumn},
           {Ctl::Group, 0, "Enterキーの扱い"},
           {Ctl::Radio, IDC_ACTONENTER, "&View"},
           {Ctl::Radio, IDC_ACTONENTER + 1, "関連付け実行(&R)"},
           {Ctl::End},
           {Ctl::End},
           {Ctl::DropList, IDC_WORKDRIVE, "ﾜｰｸﾄﾞﾗｲﾌﾞ(&W):", 8},
           {Ctl::Stretch}});
}

void CPageCustStyle::OnInitDialog() {
    auto *drives = Control<QComboBox>(IDC_WORKDRIVE);
    // Opening the page again refills the list, so old items go first.
    drives->clear();
    const uint32_t mask = platform::GetLogicalDrives();
    for (int i = 0; i < 26; ++i) {
        const char letter = char('A' + i);
        // Bit i of the mask stands for letter 'A' + i: bit 2 is C, which is listed as "[-C-]" if
        // the drive is fixed.
        if ((mask & (1u << i)) && platform::GetDriveType(std::string{letter, ':', '\\'}) == platform::DriveType::Fixed)
            drives->addItem(QStringLiteral("[-%1-]").arg(QLatin1Char(letter)));
    }
    const std::string work = WorkDriveRoot();
    int selected = -1;
    // Character 2 of an item is its letter, the "C" of "[-C-]". An empty work root skips the
    // search and leaves selected at -1.
    for (int i = 0; i < drives->count() && !work.empty(); ++i)
        if (drives->itemText(i).mid(2, 1).compare(QString(QLatin1Char(work[0])), Qt::CaseInsensitive) == 0)
            selected = i;
    // Reached when the work drive is unknown or is not among the fixed drives.
    if (selected < 0)
        for (int i = 0; i < drives->count(); ++i)
            if (drives->itemText(i).startsWith(QStringLiteral("[-"))) {
                selected = i;
                break;
            }
    // With no fixed drive the index is still -1, which leaves the list without a selection.
    drives->setCurrentIndex(selected);
    CPropertyPage::OnInitDialog();
}

void CPageCustStyle::DoDataExchange(DataExchange &dx) {
    dx.Text(IDC_HISTORYFILE, m_historyFile);
    dx.Check(IDC_NOQUESTION, m_noQuestion);
    dx.Check(IDC_LANGUAGE, m_language);
    dx.Check(IDC_DOUBLELINE, m_doubleLine);
    dx.Check(IDC_ROUNDRECT, m_roundRect);
    dx.Radio(IDC_TAGMARK, m_tagMarkType);
    dx.Radio(IDC_ACTONENTER, m_actOnEnter);
}
