// Colour dialog (171): sixteen owner-drawn colour buttons, OK, Cancel and "一時設定".
#pragma once
#include <QPushButton>

#include <array>
#include <cstdint>

#include "dialogs/CTansuDialog.h"
#include "settings/AppSettings.h"

// A push button that shows a colour: two raised bevels round the fill, and the focus frame.
class CColorButton : public QPushButton {
    Q_OBJECT
public:
    CColorButton(QWidget *parent, const uint32_t *color);

    // Three lines wide, one line and the bevels high; drawn, so any smaller size will do.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(12, 10); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const uint32_t *m_color;  // the dialog's pair; white when none
};

class CDlgColors : public CTansuDialog {
    Q_OBJECT
public:
    enum : int { IDC_COLOR_TEMPORARY = 1150 };
    struct ColorPair {
        int id;
        uint32_t color;
    };
    explicit CDlgColors(QWidget *parent = nullptr);

    // The pairs in dialog order: the first eight in the left column, the others in the right.
    std::array<ColorPair, ColorScheme::kCount> m_pairs;
    int m_temporary = 0;  // 1 when ended with "一時設定"

    void SetColors(const ColorScheme &colors);
    ColorScheme GetColors() const;

    // The colour command: runs the dialog on the view's working colours; on OK (also by
    // "一時設定") they take the chosen colours, and only plain OK stores them in the settings.
    // Returns true when the colours were taken (the caller repaints).
    static bool RunColorCommand(QWidget *owner, ColorScheme &working, AppSettings &settings);

protected:
    bool OnInitDialog() override;

private:
    void ChooseColor(int index);
};
