#include "dialogs/CDlgMakeSfx.h"

#include <QPushButton>

using dialog_parts::Ctl;

CDlgMakeSfx::CDlgMakeSfx(QWidget *parent) : CFolderDialogBase(parent, IDC_SFX_FOLDER) {
    setWindowTitle(QStringLiteral("自己解凍書庫の作成"));
    Build({{Ctl::Row},
           {Ctl::Combo, IDC_SFX_FOLDER, "作成先フォルダー名(&N):", 40},
           {Ctl::Columns},
           {Ctl::Stretch},
           {Ctl::Button, IDC_BROWSE, "参照(&R):"},
           {Ctl::End},
           {Ctl::End},
           {Ctl::Row},
           {Ctl::Radio, IDC_SFX_KIND, "&Small版"},
           {Ctl::Radio, IDC_SFX_KIND + 1, "&Large版"},
           {Ctl::Radio, IDC_SFX_KIND + 2, "&Windows版(WinSFX):"},
           {Ctl::End}});
    AddOkCancel();
    connect(Control<QPushButton>(IDC_BROWSE), &QPushButton::clicked, this, &CDlgMakeSfx::Browse);
}

bool CDlgMakeSfx::OnInitDialog() {
    m_sfxKind = 0;
    return CFolderDialogBase::OnInitDialog();
}

void CDlgMakeSfx::DoDataExchange(DataExchange &dx) {
    CFolderDialogBase::DoDataExchange(dx);
    dx.Radio(IDC_SFX_KIND, m_sfxKind);
}
