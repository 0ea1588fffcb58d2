/*
 * Turns a flat table of control rows into nested Qt widgets and layouts, and supplies the button
 * box, progress bar and window placement that dialogs share. BuildControls walks the table once
 * with a stack of open containers: a row that opens one pushes a frame, End pops it, and controls
 * go into the frame on top. Widgets and radio groups are recorded in Controls by numeric id, so a
 * dialog looks them up after the build. Controls only holds pointers; the widgets belong to their
 * Qt parents.
 */
#include "dialogs/DialogParts.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

#include "platform/Cp932.h"

namespace dialog_parts {

// An unknown id gives null. Get casts this result without a check, so the caller must name the
// type that was really built.
QWidget *Controls::Find(int id) const {
    auto it = m_widgets.find(id);
    return it == m_widgets.end() ? nullptr : it->second;
}

QButtonGroup *Controls::Radios(int firstId) const {
    auto it = m_radios.find(firstId);
    return it == m_radios.end() ? nullptr : it->second;
}

QString FromSjis(std::string_view cp932) { return QString::fromStdString(platform::Cp932ToUtf8(cp932)); }
std::string ToSjis(const QString &text) { return platform::Utf8ToCp932Lossy(text.toStdString()); }

namespace {

void Name(QWidget *w, int id) {
    if (id) w->setObjectName(QString::number(id));
}

// With an average character width of 7 pixels, 20 characters give 7 * 20 + 12 = 152. Zero keeps
// the natural width.
void SetMinChars(QWidget *w, int chars) {
    if (chars > 0) w->setMinimumWidth(QFontMetrics(w->font()).averageCharWidth() * chars + 12);
}

// One open container: its layout, the widget new controls belong to, and how End closes it.
struct Frame {
    QBoxLayout *layout;
    QWidget *owner;
    bool columns = false;  // a Columns frame holds one column frame above it
};

}  // namespace

void BuildControls(QWidget *parent, QBoxLayout *layout, std::initializer_list<ControlSpec> table, Controls &controls) {
    // The bottom frame is the caller's own layout. End never pops it, so a surplus End leaves the
    // stack as it is.
    std::vector<Frame> stack{{layout, parent}};
    QButtonGroup *radios = nullptr;  // the open radio group
    int nextRadioId = 0;
    QGroupBox *pendingBuddyGroup = nullptr;  // group whose mnemonic focuses its first control

    // The first control placed after a group box opens becomes that box's focus proxy; clearing
    // the pointer keeps later controls from replacing it.
    auto place = [&](QWidget *w) {
        stack.back().layout->addWidget(w);
        if (pendingBuddyGroup) {
            pendingBuddyGroup->setFocusProxy(w);
            pendingBuddyGroup = nullptr;
        }
    };
    // Left labels of consecutive fields share one width, so that the fields line up.
    std::vector<QLabel *> leftLabels;
    // Label hints of 40, 62 and 55 pixels all become a minimum of 62. Clearing the list starts a
    // new run, so later fields don't inherit this width.
    auto alignLabels = [&]() {
        int width = 0;
        for (QLabel *l : leftLabels) width = std::max(width, l->sizeHint().width());
        for (QLabel *l : leftLabels) l->setMinimumWidth(width);
        leftLabels.clear();
    };
    // Places a field with its optional label. An empty text means no label, but the pointer itself
    // is read and must not be null.
    auto labelled = [&](const ControlSpec &c, QWidget *field, bool above) {
        if (!*c.text) {
            place(field);
            return;
        }
        auto *label = new QLabel(QString::fromUtf8(c.text), stack.back().owner);
        label->setBuddy(field);
        if (!above) leftLabels.push_back(label);
        // The cast gives both branches a common type, which QVBoxLayout and QHBoxLayout pointers
        // lack on their own.
        auto *box = above ? static_cast<QBoxLayout *>(new QVBoxLayout) : new QHBoxLayout;
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(label);
        // Above a field the question is whether it expands vertically, as a list does and a combo
        // does not. Beside a field it is whether its width was fixed, which lowers maximumWidth.
        const bool grows = above ? (field->sizePolicy().verticalPolicy() & QSizePolicy::ExpandFlag) != 0
                                 : field->maximumWidth() == QWIDGETSIZE_MAX;
        if (grows) {
            box->addWidget(field, 1);
        } else {  // a fixed field stays beside or under its label
            box->addWidget(field);
            box->addStretch(1);
        }
        stack.back().layout->addLayout(box);
        // Repeats the hand-over from place, because a layout rather than a widget was added here.
        // The proxy must be the field, not its label.
        if (pendingBuddyGroup) {
            pendingBuddyGroup->setFocusProxy(field);
            pendingBuddyGroup = nullptr;
        }
    };

    for (const ControlSpec &c : table) {
        QWidget *owner = stack.back().owner;
        // Row and End keep the radio group open, so radios spread over several rows still exclude
        // each other. A check box or a text between two radios starts a new group.
        if (c.kind != Ctl::Radio && c.kind != Ctl::Row && c.kind != Ctl::End) radios = nullptr;
        // The kinds listed here don't break a run of labels, so edits in separate rows still line
        // up. A group box, check box or combo ends the run.
        if (c.kind != Ctl::Edit && c.kind != Ctl::DropList && c.kind != Ctl::Button && c.kind != Ctl::Row &&
            c.kind != Ctl::End && c.kind != Ctl::Stretch)
            alignLabels();
        switch (c.kind) {
        case Ctl::Group: {
            auto *g = new QGroupBox(QString::fromUtf8(c.text), owner);
            Name(g, c.id);
            // Boxes without an id are skipped, otherwise they would overwrite one another under
            // key 0.
            if (c.id) controls.Add(c.id, g);
            // Placing comes before pendingBuddyGroup is set. A box nested first in another thus
            // becomes the outer box's proxy, and then waits for its own first control instead of
            // pointing to itself.
            place(g);
            auto *inner = new QVBoxLayout(g);
            stack.push_back({inner, g});
            pendingBuddyGroup = g;
            break;
        }
        case Ctl::Row: {
            auto *row = new QHBoxLayout;
            row->setContentsMargins(0, 0, 0, 0);
            stack.back().layout->addLayout(row);
            // A layout can't be a widget's parent, so controls in a row still belong to the
            // enclosing widget.
            stack.push_back({row, owner});
            break;
        }
        case Ctl::Columns: {
            auto *row = new QHBoxLayout;
            row->setContentsMargins(0, 0, 0, 0);
            stack.back().layout->addLayout(row);
            // Two frames are pushed: the marked horizontal one, and above it the current column,
            // which receives the controls.
            stack.push_back({row, owner, true});
            auto *column = new QVBoxLayout;
            row->addLayout(column);
            stack.push_back({column, owner});
            break;
        }
        case Ctl::NextColumn: {
            // Pops only the finished column, so the marked Columns frame must be directly below
            // it. Its layout then receives the next column.
            stack.pop_back();
            auto *column = new QVBoxLayout;
            stack.back().layout->addLayout(column);
            stack.push_back({column, stack.back().owner});
            break;
        }
        case Ctl::End:
            // Closing Columns takes two pops: with root, Columns and column on the stack, the size
            // goes from 3 to 1. A group inside a column has the unmarked column frame below it and
            // takes one.
            if (stack.size() > 1 && stack[stack.size() - 2].columns) stack.pop_back();
            if (stack.size() > 1) stack.pop_back();
            // Only Group changes the owner, so a different owner after the pop means that radios
            // outside the box must not join those inside.
            if (stack.back().owner != owner) radios = nullptr;  // a group box closed
            break;
        case Ctl::Check: {
            auto *b = new QCheckBox(QString::fromUtf8(c.text), owner);
            Name(b, c.id);
            controls.Add(c.id, b);
            place(b);
            break;
        }
        case Ctl::Radio: {
            auto *b = new QRadioButton(QString::fromUtf8(c.text), owner);
            Name(b, c.id);
            controls.Add(c.id, b);
            if (!radios) {
                radios = new QButtonGroup(parent);
                // The group shares its object name with its first radio, so a search by name must
                // also give the type.
                radios->setObjectName(QString::number(c.id));
                controls.AddRadios(c.id, radios);
                nextRadioId = 0;
            }
            // Button ids count from 0 in each group, independent of the control ids, so checkedId
            // gives the position of the choice.
            radios->addButton(b, nextRadioId++);
            place(b);
            break;
        }
        case Ctl::Edit: {
            auto *e = new QLineEdit(owner);
            Name(e, c.id);
            SetMinChars(e, c.chars);
            // The fixed width also makes labelled put a stretch after the field instead of letting
            // it grow. The size hint keeps very small counts from clipping the frame.
            if (c.chars > 0 && c.chars <= 8)  // a short number field
                e->setFixedWidth(std::max(e->minimumWidth(), e->minimumSizeHint().width()));
            controls.Add(c.id, e);
            labelled(c, e, false);
            break;
        }
        case Ctl::Combo: {
            auto *box = new QComboBox(owner);
            box->setEditable(true);
            // Pressing Enter must not add the typed text to the list; filling it is left to the
            // dialog.
            box->setInsertPolicy(QComboBox::NoInsert);
            // The width follows the character count, not the longest item, so long entries can't
            // widen the dialog.
            box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
            box->setMinimumContentsLength(c.chars > 0 ? c.chars : 20);
            Name(box, c.id);
            controls.Add(c.id, box);
            labelled(c, box, true);
            break;
        }
        case Ctl::DropList: {
            auto *box = new QComboBox(owner);
            Name(box, c.id);
            SetMinChars(box, c.chars);
            controls.Add(c.id, box);
            labelled(c, box, false);
            break;
        }
        case Ctl::Button: {
            auto *b = new QPushButton(QString::fromUtf8(c.text), owner);
            // Push buttons in a QDialog are auto-default, and Enter could press this one instead
            // of OK.
            b->setAutoDefault(false);
            Name(b, c.id);
            SetMinChars(b, c.chars);
            controls.Add(c.id, b);
            place(b);
            break;
        }
        case Ctl::Static: {
            auto *l = new QLabel(QString::fromUtf8(c.text), owner);
            // QLabel would otherwise guess the format and could render text that resembles markup.
            l->setTextFormat(Qt::PlainText);
            Name(l, c.id);
            SetMinChars(l, c.chars);
            if (c.id) controls.Add(c.id, l);
            place(l);
            break;
        }
        case Ctl::List: {
            auto *list = new QListWidget(owner);
            Name(list, c.id);
            SetMinChars(list, c.chars);
            controls.Add(c.id, list);
            labelled(c, list, true);
            break;
        }
        case Ctl::Tree: {
            auto *tree = new QTreeWidget(owner);
            tree->setHeaderHidden(true);
            tree->setRootIsDecorated(true);
            Name(tree, c.id);
            SetMinChars(tree, c.chars);
            controls.Add(c.id, tree);
            place(tree);
            break;
        }
        case Ctl::Stretch: stack.back().layout->addStretch(1); break;
        }
    }
    // Aligns the last run, which no later row has ended.
    alignLabels();
}

QDialogButtonBox *AddOkCancel(QDialog *dialog, QBoxLayout *layout, std::function<void()> onOk, Controls *controls) {
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QPushButton *ok = buttons->button(QDialogButtonBox::Ok);
    QPushButton *cancel = buttons->button(QDialogButtonBox::Cancel);
    ok->setText(QStringLiteral("OK"));
    cancel->setText(QStringLiteral("ｷｬﾝｾﾙ"));
    ok->setObjectName(QString::number(kIdOk));
    cancel->setObjectName(QString::number(kIdCancel));
    if (controls) {
        controls->Add(kIdOk, ok);
        controls->Add(kIdCancel, cancel);
    }
    // OK only calls onOk and does not close the dialog, so the callback has to accept it once the
    // input is valid. onOk must not be empty, since calling an empty std::function throws.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, [onOk = std::move(onOk)]() { onOk(); });
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    return buttons;
}

QButtonGroup *AddMethodGroup(QWidget *parent, QBoxLayout *layout, int firstId, Controls &controls) {
    // With firstId 1010 the radios get control ids 1010 to 1013 and button ids 0 to 3. The first
    // id is also the key under which the group is found below.
    BuildControls(parent, layout,
                  {{Ctl::Group, 0, "圧縮方法"},
                   {Ctl::Radio, firstId, kMethodLabels[0]},
                   {Ctl::Radio, firstId + 1, kMethodLabels[1]},
                   {Ctl::Radio, firstId + 2, kMethodLabels[2]},
                   {Ctl::Radio, firstId + 3, kMethodLabels[3]},
                   {Ctl::End}},
                  controls);
    return controls.Radios(firstId);
}

void CenterOverOwner(QWidget *dialog) {
    // The final size is needed before the centre can be computed.
    dialog->adjustSize();
    const QWidget *owner = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
    QRect area;
    if (owner && owner->isVisible())
        area = owner->frameGeometry();
    else if (QScreen *s = dialog->screen())
        area = s->availableGeometry();
    else
        area = QRect(0, 0, 800, 600);
    // An owner of 800 x 600 at (100, 100) has its centre at (499, 399); a 300 x 100 dialog has its
    // own at (149, 49) and moves to (350, 350). Negative results are raised to 0.
    QPoint topLeft = area.center() - dialog->rect().center();
    dialog->move(QPoint(std::max(0, topLeft.x()), std::max(0, topLeft.y())));
}

ProgressControls AddProgressControls(QBoxLayout *layout, int steps, const char *cancelId, bool *cancelled) {
    auto *bar = new QProgressBar;
    bar->setObjectName("1002");
    bar->setRange(0, steps);
    bar->setValue(0);
    bar->setTextVisible(false);
    auto *cancel = new QPushButton(FromSjis(platform::Sjis("ｷｬﾝｾﾙ")));
    cancel->setObjectName(cancelId);
    layout->addWidget(bar);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addStretch();
    layout->addLayout(buttons);
    // The click only sets the flag; the running work has to poll it. The pointer is kept, so the
    // flag must outlive the button.
    QObject::connect(cancel, &QPushButton::clicked, [cancelled] { *cancelled = true; });
    return {bar, cancel};
}

}  // namespace dialog_parts
