// Base of the program's dialogs: controls built from a table, data exchanged with plain
// members when the dialog opens and on OK, Cancel ending without reading the controls.
#pragma once
#include <QDialog>

#include "dialogs/DataExchange.h"
#include "dialogs/DialogParts.h"

#include <QVBoxLayout>

class CTansuDialog : public QDialog {
    Q_OBJECT
public:
    explicit CTansuDialog(QWidget *parent = nullptr);

    // Opens the dialog (OnInitDialog), runs it and returns QDialog::Accepted or Rejected.
    int DoModal();
    // Ends the dialog with the result; called before the dialog runs, it ends at once.
    void EndDialog(int result);

    // Control by id (tests and callers that need a control).
    QWidget *Control(int id) const { return m_controls.Find(id); }
    template <typename T>
    T *Control(int id) const {
        return m_controls.Get<T>(id);
    }

    // Reads the controls into the members (save) or shows the members; false when a value was refused.
    bool UpdateData(bool save);

protected:
    virtual void DoDataExchange(DataExchange &dx) { (void)dx; }
    // Shows the members; false ends the dialog with the result EndDialog was given.
    virtual bool OnInitDialog();
    // OK: reads the controls and ends the dialog unless a value was refused.
    virtual void OnOK();
    virtual void OnCancel() { QDialog::reject(); }

    void reject() override { OnCancel(); }

    // Builds the table into the dialog's layout.
    void Build(std::initializer_list<dialog_parts::ControlSpec> table);
    QVBoxLayout *Layout() const { return m_layout; }
    // OK/Cancel row at the bottom.
    QDialogButtonBox *AddOkCancel();

    dialog_parts::Controls m_controls;

private:
    QVBoxLayout *m_layout;
    int m_pendingResult = -1;  // EndDialog before the dialog ran
    bool m_running = false;
};
