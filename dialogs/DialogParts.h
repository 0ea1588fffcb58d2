// Pieces the dialogs share: a dialog's controls built from a table, found again by id.
#pragma once
#include <QString>

#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>

class QAbstractButton;
class QBoxLayout;
class QButtonGroup;
class QDialog;
class QDialogButtonBox;
class QLayout;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace dialog_parts {

// Standard button ids.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;

// Kinds of table rows. Group, Row and Columns open a container that End closes;
// NextColumn starts the next column of the open Columns.
enum class Ctl {
    Group,    // group box titled text (its mnemonic focuses the first control inside)
    Row,      // the following controls side by side
    Columns,  // the following containers side by side, separated by NextColumn
    NextColumn,
    End,
    Check,     // check box
    Radio,     // radio button; consecutive radios form one group named by the first id
    Edit,      // text field, with text as its label on the left when given
    Combo,     // editable drop-down, with text as its label above when given
    DropList,  // drop-down list, with text as its label on the left when given
    Button,    // push button
    Static,    // text
    List,      // list box, with text as its label above when given
    Tree,      // tree view
    Stretch,   // flexible space
};

struct ControlSpec {
    Ctl kind;
    int id = 0;             // control id (also the widget's object name); 0 for none
    const char *text = "";  // UTF-8, '&' before the mnemonic
    int chars = 0;          // minimum width of a field in average characters (0: natural)
};

// The controls a table made, by id.
class Controls {
public:
    QWidget *Find(int id) const;
    template <typename T>
    T *Get(int id) const {
        return static_cast<T *>(Find(id));
    }
    QButtonGroup *Radios(int firstId) const;  // the group whose first radio has this id
    void Add(int id, QWidget *w) { m_widgets[id] = w; }
    void AddRadios(int firstId, QButtonGroup *g) { m_radios[firstId] = g; }

private:
    std::map<int, QWidget *> m_widgets;
    std::map<int, QButtonGroup *> m_radios;
};

// Builds the table's controls into layout (children of parent) and records them in controls.
void BuildControls(QWidget *parent, QBoxLayout *layout, std::initializer_list<ControlSpec> table, Controls &controls);

// OK and "ｷｬﾝｾﾙ" (ids 1 and 2) in a button box; OK calls onOk, Cancel and Esc call the
// dialog's reject. Returns the box so that further buttons can join it.
QDialogButtonBox *AddOkCancel(QDialog *dialog, QBoxLayout *layout, std::function<void()> onOk,
                              Controls *controls = nullptr);

// The four compression-method radios (ids from firstId, button ids 0-3) in the group "圧縮方法".
inline constexpr const char *kMethodLabels[4] = {
    "LHA v2.6x互換(&6):", "LHA v2.13互換(&5):", "LHarc v1.13互換(&1):", "無圧縮で保存(&0):"};
QButtonGroup *AddMethodGroup(QWidget *parent, QBoxLayout *layout, int firstId, Controls &controls);

// CP932 <-> QString at the dialog edge.
QString FromSjis(std::string_view cp932);
std::string ToSjis(const QString &text);

// Moves a dialog so that it is centred over its owner window (or the screen).
void CenterOverOwner(QWidget *dialog);

// A progress window's bar (0..steps, no text, id 1002) and its "ｷｬﾝｾﾙ" button centred below it,
// added to layout; the button sets *cancelled.
struct ProgressControls {
    QProgressBar *bar;
    QPushButton *cancel;
};
ProgressControls AddProgressControls(QBoxLayout *layout, int steps, const char *cancelId, bool *cancelled);

}  // namespace dialog_parts
