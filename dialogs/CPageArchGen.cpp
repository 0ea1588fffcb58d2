/*
 * Lays out the archiver's basic options as check boxes and radios and copies them to or from plain
 * int members, in the direction the DataExchange was created with.
 */
#include "dialogs/CPageArchGen.h"

using dialog_parts::Ctl;

CPageArchGen::CPageArchGen() : CPropertyPage("一般") {
    Build({{Ctl::Group, 0, "基本動作"},
           {Ctl::Check, IDC_WITHPATH, "パス付きで保存／復元(&P):"},
           {Ctl::Check, IDC_NOCHECKTIME, "日時照合を行わない(&C):"},
           {Ctl::Check, IDC_USETIMESTUMP, "書庫の日時を最新のファイルに合わせる(&T):"},
           {Ctl::Check, IDC_NOREPLACEREADONLY, "書き込み禁止ファイルは上書きしない(&E):"},
           {Ctl::Check, IDC_CHECKHEADERCRC, "読み込み時にヘッダーのＣＲＣをチェックする(&H):"},
           {Ctl::Check, IDC_PACKARCHIVE, "余分なデータの削除(&D):"},
           {Ctl::End},
           {Ctl::Group, 0, "圧縮時のデフォルト書庫形式"},
           {Ctl::Radio, IDC_ARCHTYPE, "LHA v2.6x互換で圧縮(&6):"},
           {Ctl::Radio, IDC_ARCHTYPE + 1, "LHA v2.13互換で圧縮(&5):"},
           {Ctl::Radio, IDC_ARCHTYPE + 2, "LHarc v1.13互換で圧縮(&4):"},
           {Ctl::End},
           {Ctl::Stretch}});
}

void CPageArchGen::DoDataExchange(DataExchange &dx) {
    dx.Check(IDC_WITHPATH, m_withPath);
    dx.Check(IDC_NOCHECKTIME, m_noCheckTime);
    dx.Check(IDC_USETIMESTUMP, m_useTimeStump);
    dx.Check(IDC_NOREPLACEREADONLY, m_noReplaceReadOnly);
    dx.Check(IDC_CHECKHEADERCRC, m_checkHeaderCRC);
    dx.Check(IDC_PACKARCHIVE, m_packArchive);
    // The radios count from IDC_ARCHTYPE in table order: ticking IDC_ARCHTYPE + 1, the v2.13
    // choice, stores 1, and a stored 2 ticks the last one.
    dx.Radio(IDC_ARCHTYPE, m_archType);
}
