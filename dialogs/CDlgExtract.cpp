#include "dialogs/CDlgExtract.h"

#include <QPushButton>

#include "settings/AppSettings.h"

using dialog_parts::Ctl;

CDlgExtract::CDlgExtract(QWidget *parent) : CFolderDialogBase(parent, IDC_EXTRACT_FOLDER) {
    setWindowTitle(QStringLiteral("圧縮ファイルの解凍"));
    Build({{Ctl::Row},
           {Ctl::Combo, IDC_EXTRACT_FOLDER, "解凍先フォルダー名(&N):", 40},
           {Ctl::Columns},
           {Ctl::Stretch},
           {Ctl::Button, IDC_BROWSE, "参照(&R):"},
           {Ctl::End},
           {Ctl::End},
           {Ctl::Check, IDC_EXTRACT_NOCHECKTIME, "日時照合を行わない(&C):"},
           {Ctl::Check, IDC_EXTRACT_WITHPATH, "パス付きで復元(&X):"},
           {Ctl::Check, IDC_EXTRACT_NOINQUIRY, "問い合わせの抑制(&Y):"},
           {Ctl::Check, IDC_EXTRACT_OPENFOLDER, "解凍後にフォルダーを開く(&O):"}});
    AddOkCancel();
    connect(Control<QPushButton>(IDC_BROWSE), &QPushButton::clicked, this, &CDlgExtract::Browse);
}

bool CDlgExtract::OnInitDialog() {
    const ArchiveOptions o = AppSettings::Global().GetArchiveOptions();
    m_withPath = o.WithPath;
    m_noCheckTime = o.NoCheckTime;
    m_noInquiry =
        o.OverWriteMode != 1 && o.NoInquiryMkDir && o.NoInquiryRemove && o.NoInquiryNewName && o.NoInquiryDiskSpace ? 1
                                                                                                                    : 0;
    return CFolderDialogBase::OnInitDialog();
}

void CDlgExtract::DoDataExchange(DataExchange &dx) {
    CFolderDialogBase::DoDataExchange(dx);
    dx.Check(IDC_EXTRACT_NOCHECKTIME, m_noCheckTime);
    dx.Check(IDC_EXTRACT_WITHPATH, m_withPath);
    dx.Check(IDC_EXTRACT_NOINQUIRY, m_noInquiry);
    dx.Check(IDC_EXTRACT_OPENFOLDER, m_openFolder);
}
