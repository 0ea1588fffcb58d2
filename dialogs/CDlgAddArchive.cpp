#include "dialogs/CDlgAddArchive.h"

#include <QGroupBox>

using dialog_parts::Ctl;

CDlgAddArchive::CDlgAddArchive(QWidget *parent) : CTansuDialog(parent) {
    setWindowTitle(QStringLiteral("書庫への追加"));
    dialog_parts::AddMethodGroup(this, Layout(), IDC_ADD_METHOD, m_controls);
    Build({{Ctl::Check, IDC_ADD_SAVEPATH, "ﾃﾞｨﾚｸﾄﾘ名を保存(&P):"},
           {Ctl::Check, IDC_ADD_TIMESTAMP, "書庫の日時を最新のﾌｧｲﾙに合わせる(&T):"},
           {Ctl::Check, IDC_ADD_DELETESOURCE, "圧縮元ﾌｧｲﾙの削除(&R):"},
           {Ctl::Group, 0, "ファイル名の指定"},
           {Ctl::Radio, IDC_ADD_FILTERMODE, "該当ﾌｧｲﾙのみ(&M):"},
           {Ctl::Radio, IDC_ADD_FILTERMODE + 1, "指定ﾌｧｲﾙ除外(&X):"},
           {Ctl::Edit, IDC_ADD_FILTER, "", 24},
           {Ctl::End}});
    AddOkCancel();
    // The name group is shown but never enabled, so its members return as the caller set them.
    Control(IDC_ADD_FILTERMODE)->parentWidget()->setEnabled(false);
}

bool CDlgAddArchive::OnInitDialog() {
    // Usually shown after files were dropped from another program.
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    return CTansuDialog::OnInitDialog();
}

void CDlgAddArchive::DoDataExchange(DataExchange &dx) {
    dx.Radio(IDC_ADD_METHOD, m_method);
    dx.Check(IDC_ADD_SAVEPATH, m_savePath);
    dx.Check(IDC_ADD_TIMESTAMP, m_timeStamp);
    dx.Check(IDC_ADD_DELETESOURCE, m_deleteSource);
    if (dx.Saving()) return;  // the inactive group is only shown
    dx.Radio(IDC_ADD_FILTERMODE, m_filterMode);
    dx.Text(IDC_ADD_FILTER, m_filter);
}

void CDlgAddArchive::SetChoice(const AddArchiveChoice &c) {
    m_method = c.method;
    m_savePath = c.savePath;
    m_timeStamp = c.timeStamp;
    m_deleteSource = c.deleteSource;
    m_filterMode = c.filterMode;
    m_filter = c.filter;
}

void CDlgAddArchive::GetChoice(AddArchiveChoice &c) const {
    c.method = m_method;
    c.savePath = m_savePath;
    c.timeStamp = m_timeStamp;
    c.deleteSource = m_deleteSource;
    c.filterMode = m_filterMode;
    c.filter = m_filter;
}
