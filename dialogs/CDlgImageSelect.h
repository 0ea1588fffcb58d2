// Image chooser (166) "画像の選択": one line per image of an OS/2 bitmap array.
#pragma once
#include <QDialog>
#include <string>
#include <vector>

class QListWidget;

class CDlgImageSelect : public QDialog {
    Q_OBJECT
public:
    explicit CDlgImageSelect(QWidget *owner);

    // Descriptions (CP932), one per image; the chosen index after OK.
    std::vector<std::string> m_descriptions;
    int m_index = 0;

    // With at most one description: OK at once, index 0, nothing shown.
    int exec() override;
    QListWidget *List() const { return m_list; }
    // OK: stays open without a selection.
    void accept() override;

    // Runs the dialog over owner; the chosen index, or -1 when cancelled.
    static int Choose(QWidget *owner, const std::vector<std::string> &lines);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QListWidget *m_list;  // 1126
};
