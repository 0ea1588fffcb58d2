/*
 * Carries a dialog from opening to result. DoModal calls OnInitDialog, which shows the members,
 * and then runs the event loop; OK reads the controls back and closes only if no value was
 * refused. EndDialog works in both phases, with m_running telling them apart.
 */
#include "dialogs/CTansuDialog.h"

#include <QDialogButtonBox>
#include <QVBoxLayout>

CTansuDialog::CTansuDialog(QWidget *parent) : QDialog(parent), m_layout(new QVBoxLayout(this)) {
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    m_layout->setSizeConstraint(QLayout::SetFixedSize);
}

void CTansuDialog::Build(std::initializer_list<dialog_parts::ControlSpec> table) {
    dialog_parts::BuildControls(this, m_layout, table, m_controls);
}

QDialogButtonBox *CTansuDialog::AddOkCancel() {
    return dialog_parts::AddOkCancel(
        this, m_layout, [this]() { OnOK(); }, &m_controls);
}

bool CTansuDialog::UpdateData(bool save) {
    DataExchange dx(m_controls, save);
    DoDataExchange(dx);
    return !dx.Failed();
}

bool CTansuDialog::OnInitDialog() {
    UpdateData(false);
    return true;
}

void CTansuDialog::OnOK() {
    if (!UpdateData(true)) return;
    accept();
}

void CTansuDialog::EndDialog(int result) {
    if (m_running)
        done(result);
    else
        m_pendingResult = result;
}

int CTansuDialog::DoModal() {
    m_pendingResult = -1;
    // A result set during OnInitDialog wins even if that returns true; false without one gives
    // Rejected. As -1 means "none", results given to EndDialog must be 0 or more.
    if (!OnInitDialog() || m_pendingResult >= 0) return m_pendingResult >= 0 ? m_pendingResult : QDialog::Rejected;
    m_running = true;
    const int result = exec();
    m_running = false;
    return result;
}
