/*
 * Builds the text page and exchanges pager, tab, wrapping, mark and editor key settings with plain
 * members. The two number fields are checked when the page is read, so they can keep the user on
 * the page.
 */
#include "dialogs/CPageCustText.h"

using dialog_parts::Ctl;

CPageCustText::CPageCustText() : CPropertyPage("ﾃｷｽﾄ") {
    Build({{Ctl::Check, IDC_PAGERENABLED, "内部ページャを使用する(&I):"},
           {Ctl::Check, IDC_USEYOMITE, "Yomiteを利用する(&L):"},
           {Ctl::Check, IDC_USELHADECODE, "内蔵LHA展開ルーチンを使用する(&D):"},
           {Ctl::Group, 0, "ﾋﾞｭｰの設定"},
           {Ctl::Row},
           {Ctl::Edit, IDC_TABCOLUMN, "タブカラム数(&T):", 5},
           {Ctl::Stretch},
           {Ctl::End},
           {Ctl::Group, 0, "折り返し行数"},
           {Ctl::Radio, IDC_MARGINMODE, "可変(&A):"},
           {Ctl::Row},
           {Ctl::Radio, IDC_MARGINMODE + 1, "行固定(&P):"},
           {Ctl::Edit, IDC_RIGHTMARGIN, "", 5},
           {Ctl::Stretch},
           {Ctl::End},
           {Ctl::End},
           {Ctl::Check, IDC_DISPCRCODE, "改行マーク表示(&C):"},
           {Ctl::Check, IDC_UNDERLINE, "アンダーライン表示(&U):"},
           {Ctl::End},
           {Ctl::Group, 0, "エディター起動キー"},
           {Ctl::Row},
           {Ctl::Radio, IDC_ACTEDITKEY, "&Enter"},
           {Ctl::Radio, IDC_ACTEDITKEY + 1, "&Shift + Enter"},
           {Ctl::End},
           {Ctl::End},
           {Ctl::Stretch}});
}

void CPageCustText::DoDataExchange(DataExchange &dx) {
    dx.Check(IDC_PAGERENABLED, m_pagerEnabled);
    dx.Check(IDC_USEYOMITE, m_useYomite);
    dx.Check(IDC_USELHADECODE, m_useLhaDecode);
    // A refusal here stops the exchange: the three check boxes above are already stored, while the
    // members below keep their old values.
    dx.PositiveInt(IDC_TABCOLUMN, m_tabColumn);
    dx.Radio(IDC_MARGINMODE, m_marginMode);
    // Checked whichever wrap radio is ticked, so an empty or zero margin is refused even with the
    // variable width chosen.
    dx.PositiveInt(IDC_RIGHTMARGIN, m_rightMargin);
    dx.Check(IDC_DISPCRCODE, m_dispCrCode);
    dx.Check(IDC_UNDERLINE, m_underLine);
    dx.Radio(IDC_ACTEDITKEY, m_actEditKey);
}
