#include "dialogs/CDlgAssocExec.h"

using dialog_parts::Ctl;

CDlgAssocExec::CDlgAssocExec(QWidget *parent) : CTansuDialog(parent) {
    setWindowTitle(QStringLiteral("関連付け実行"));
    Build({{Ctl::Edit, IDC_ASSOC_PROGRAM, "プログラム名(&N):", 40},
           {Ctl::Edit, IDC_ASSOC_PARAMS, "コマンドパラメータ(&C):", 40},
           {Ctl::Edit, IDC_ASSOC_FOLDER, "実行時のフォルダ名(&F):", 40},
           {Ctl::Group, 0, "ｳｨﾝﾄﾞｳｽﾀｲﾙ(&S):"},
           {Ctl::Row},
           {Ctl::Radio, IDC_ASSOC_SHOW, "通常(&N):"},
           {Ctl::Radio, IDC_ASSOC_SHOW + 1, "最大化(&M):"},
           {Ctl::Radio, IDC_ASSOC_SHOW + 2, "アイコン化(&I):"},
           {Ctl::End},
           {Ctl::End}});
    AddOkCancel();
}

void CDlgAssocExec::DoDataExchange(DataExchange &dx) {
    dx.Text(IDC_ASSOC_PROGRAM, m_program);
    dx.Text(IDC_ASSOC_PARAMS, m_parameters);
    dx.Text(IDC_ASSOC_FOLDER, m_folder);
    dx.Radio(IDC_ASSOC_SHOW, m_showMode);
}
