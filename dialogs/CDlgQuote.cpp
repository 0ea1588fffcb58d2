#include "dialogs/CDlgQuote.h"

using dialog_parts::Ctl;

CDlgQuote::CDlgQuote(QWidget *parent) : CTansuDialog(parent) {
    setWindowTitle(QStringLiteral("引用符の設定"));
    Build({{Ctl::Edit, IDC_QUOTE_PREFIX, "引用文字列(&W)", 16}});
    AddOkCancel();
}
