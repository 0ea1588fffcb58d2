// The screen-font chooser: fixed-pitch families only, style, size in pixels, and a sample.
#pragma once
#include <QFont>
#include <QStringList>

#include "dialogs/CTansuDialog.h"

class CDlgFixedFont : public CTansuDialog {
    Q_OBJECT
public:
    enum : int { IDC_FONT_FAMILY = 1201, IDC_FONT_STYLE = 1202, IDC_FONT_SIZE = 1203, IDC_FONT_SAMPLE = 1204 };
    explicit CDlgFixedFont(QWidget *parent = nullptr);

    void SetFont(const QFont &font);  // before the dialog runs
    QFont Font() const;               // after OK

    // Families whose half-width characters all advance by one cell: the monospaced ones and the
    // Japanese ones whose full-width characters take two cells.
    static const QStringList &FixedPitchFamilies();

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void UpdateSample();
    QFont Current() const;

    QFont m_font;
};
