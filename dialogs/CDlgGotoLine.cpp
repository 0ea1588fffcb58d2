#include "dialogs/CDlgGotoLine.h"

using dialog_parts::Ctl;

CDlgGotoLine::CDlgGotoLine(QWidget *parent) : CTansuDialog(parent) {
    setWindowTitle(QStringLiteral("指定行へ移動"));
    Build({{Ctl::Edit, IDC_LINE_NUMBER, "行番号(&N):", 12}});
    AddOkCancel();
}
