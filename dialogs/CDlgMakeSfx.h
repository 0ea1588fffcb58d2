// Self-extracting archive dialog (143): destination folder with history and the stub kind.
#pragma once
#include "dialogs/CFolderDialogBase.h"

class CDlgMakeSfx : public CFolderDialogBase {
    Q_OBJECT
public:
    enum : int { IDC_SFX_FOLDER = 1023, IDC_SFX_KIND = 1024 };
    explicit CDlgMakeSfx(QWidget *parent = nullptr);

    int m_sfxKind = 0;  // 0 small, 1 large, 2 Windows

protected:
    bool OnInitDialog() override;
    void DoDataExchange(DataExchange &dx) override;
};
