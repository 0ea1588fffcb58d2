#include "dialogs/CDlgRecompress.h"

using dialog_parts::Ctl;

CDlgRecompress::CDlgRecompress(QWidget *parent) : CTansuDialog(parent) {
    setWindowTitle(QStringLiteral("書庫の再圧縮"));
    Build({{Ctl::Static, 0, "再圧縮にはワークドライブに十分な空き容量が必要です。"}});
    dialog_parts::AddMethodGroup(this, Layout(), IDC_RECOMP_METHOD, m_controls);
    Build({{Ctl::Check, IDC_RECOMP_APPLYSORT, "ソートの反映(&S):"},
           {Ctl::Check, IDC_RECOMP_TIMESTAMP, "書庫の更新日時を最新のファイルにあわせる(&T):"},
           {Ctl::Check, IDC_RECOMP_NOPATH, "パス名を無効にする(&X):"}});
    AddOkCancel();
}

void CDlgRecompress::DoDataExchange(DataExchange &dx) {
    dx.Radio(IDC_RECOMP_METHOD, m_method);
    dx.Check(IDC_RECOMP_APPLYSORT, m_applySort);
    dx.Check(IDC_RECOMP_TIMESTAMP, m_timeStamp);
    dx.Check(IDC_RECOMP_NOPATH, m_noPath);
}

void CDlgRecompress::SetChoice(const RecompressChoice &c) {
    m_method = c.method;
    m_applySort = c.applySort;
    m_timeStamp = c.timeStamp;
    m_noPath = c.noPath;
}

void CDlgRecompress::GetChoice(RecompressChoice &c) const {
    c.method = m_method;
    c.applySort = m_applySort;
    c.timeStamp = m_timeStamp;
    c.noPath = m_noPath;
}
