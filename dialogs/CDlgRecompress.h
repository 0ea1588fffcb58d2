// Recompress dialog (144): method, apply sort order, archive time, discard paths.
#pragma once
#include "archive/DocDialogs.h"
#include "dialogs/CTansuDialog.h"

class CDlgRecompress : public CTansuDialog {
    Q_OBJECT
public:
    enum : int {
        IDC_RECOMP_METHOD = 1027,
        IDC_RECOMP_APPLYSORT = 1031,
        IDC_RECOMP_NOPATH = 1032,
        IDC_RECOMP_TIMESTAMP = 1033
    };
    explicit CDlgRecompress(QWidget *parent = nullptr);

    // The caller sets the method and time stamp from the archive options and applySort to 1.
    int m_method = 1;
    int m_applySort = 1;
    int m_timeStamp = 0;
    int m_noPath = 0;

    void SetChoice(const RecompressChoice &c);
    void GetChoice(RecompressChoice &c) const;

protected:
    void DoDataExchange(DataExchange &dx) override;
};
