/*
 * Lets the user pick one of four treatments for 24-bit pictures and whether the window follows the
 * picture size.
 */
#include "dialogs/CPageCustGraph.h"

using dialog_parts::Ctl;

CPageCustGraph::CPageCustGraph() : CPropertyPage("画像") {
    Build({{Ctl::Group, 0, "24ビットカラーの扱い"},
           {Ctl::Radio, IDC_DECREASECOLOR, "グレイスケール(&G):"},
           {Ctl::Radio, IDC_DECREASECOLOR + 1, "減色(&D):"},
           {Ctl::Radio, IDC_DECREASECOLOR + 2, "ディザリング(&T):"},
           {Ctl::Radio, IDC_DECREASECOLOR + 3, "外部ﾂｰﾙを起動(&O):"},
           {Ctl::End},
           {Ctl::Check, IDC_AUTORESIZE, "画像サイズに合わせてウィンドウサイズを調整する(&A):"},
           {Ctl::Stretch}});
}

void CPageCustGraph::DoDataExchange(DataExchange &dx) {
    // Runs from 0 for greyscale to 3 for starting the external tool, by distance from
    // IDC_DECREASECOLOR.
    dx.Radio(IDC_DECREASECOLOR, m_decreaseColor);
    dx.Check(IDC_AUTORESIZE, m_autoResize);
}
