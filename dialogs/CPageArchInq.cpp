/*
 * Offers the archiver's "do not ask" switches and the rule for files that already exist, and
 * exchanges both with plain int members.
 */
#include "dialogs/CPageArchInq.h"

using dialog_parts::Ctl;

CPageArchInq::CPageArchInq() : CPropertyPage("問い合わせ") {
    Build({{Ctl::Group, 0, "問い合わせの抑制"},
           {Ctl::Check, IDC_NOINQ_MKDIR, "ディレクトリ作成時の確認を省略(&M):"},
           {Ctl::Check, IDC_NOINQ_REMOVE, "ファイル削除時の確認を省略(&U):"},
           {Ctl::Check, IDC_NOINQ_DISKSPACE, "ディスク容量の確認の省略(&S):"},
           {Ctl::Check, IDC_NOINQ_NEWNAME, "新ファイル名の要求の省略(&N):"},
           {Ctl::End},
           {Ctl::Group, 0, "解凍先に同じ名前のファイルを見つけたら"},
           {Ctl::Radio, IDC_OVERWRITEMODE, "日時が新しければ上書きする(&A):"},
           {Ctl::Radio, IDC_OVERWRITEMODE + 1, "上書きするか問い合わせる(&Q):"},
           {Ctl::Radio, IDC_OVERWRITEMODE + 2, "常に上書きしない(&O):"},
           {Ctl::End},
           {Ctl::Stretch}});
}

void CPageArchInq::DoDataExchange(DataExchange &dx) {
    dx.Check(IDC_NOINQ_MKDIR, m_noInquiryMkDir);
    dx.Check(IDC_NOINQ_REMOVE, m_noInquiryRemove);
    dx.Check(IDC_NOINQ_DISKSPACE, m_noInquiryDiskSpace);
    dx.Check(IDC_NOINQ_NEWNAME, m_noInquiryNewName);
    // Stores the position in the group, not the control id: IDC_OVERWRITEMODE + 2, never
    // overwrite, is 2. Reordering the radios would change what an already stored number means.
    dx.Radio(IDC_OVERWRITEMODE, m_overWriteMode);
}
