#include "dialogs/CDlgAttrib.h"

using dialog_parts::Ctl;

CDlgAttrib::CDlgAttrib(QWidget *parent) : CTansuDialog(parent) {
    setWindowTitle(QStringLiteral("ﾌｧｲﾙ属性の変更"));
    Build({{Ctl::Check, IDC_ATTR_READONLY, "書き込み禁止(&R):"},
           {Ctl::Check, IDC_ATTR_HIDDEN, "隠しファイル(&H):"},
           {Ctl::Check, IDC_ATTR_SYSTEM, "システムファイル(&S):"},
           {Ctl::Check, IDC_ATTR_ARCHIVE, "アーカイブ(&A):"}});
    AddOkCancel();
}

void CDlgAttrib::DoDataExchange(DataExchange &dx) {
    dx.Check(IDC_ATTR_READONLY, m_readOnly);
    dx.Check(IDC_ATTR_HIDDEN, m_hidden);
    dx.Check(IDC_ATTR_SYSTEM, m_system);
    dx.Check(IDC_ATTR_ARCHIVE, m_archive);
}

void CDlgAttrib::SetAttributes(uint32_t bits) {
    m_readOnly = bits & 0x01 ? 1 : 0;
    m_hidden = bits & 0x02 ? 1 : 0;
    m_system = bits & 0x04 ? 1 : 0;
    m_archive = bits & 0x20 ? 1 : 0;
}

uint32_t CDlgAttrib::MakeAttributes(uint32_t v) const {
    uint32_t low = 0;
    if (m_readOnly) low |= 0x01;
    if (m_hidden) low |= 0x02;
    if (m_system) low |= 0x04;
    if (m_archive) low |= 0x20;
    return (v & ~0xFFu) | low;
}
