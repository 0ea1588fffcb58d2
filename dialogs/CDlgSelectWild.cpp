#include "dialogs/CDlgSelectWild.h"

using dialog_parts::Ctl;

CDlgSelectWild::CDlgSelectWild(QWidget *parent) : CTansuDialog(parent) {
    setWindowTitle(QStringLiteral("ファイルの選択"));
    Build({{Ctl::Edit, IDC_WILDCARD, "ワイルドカード(&W):", 24}});
    AddOkCancel();
}
