#include "viewer/ViewerDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/Cp932.h"
#include "platform/MessageBox.h"

namespace {

QString Q(const char *utf8) { return QString::fromUtf8(utf8); }
QString FromSjis(const std::string &s) { return QString::fromStdString(platform::Cp932ToUtf8(s)); }
std::string ToSjis(const QString &s) { return platform::Utf8ToCp932Lossy(s.toStdString()); }

// Modeless find dialog: text with the history, case check box, search up and down, cancel.
class FindDialog : public QDialog {
public:
    FindDialog(QWidget *viewer, std::vector<std::string> &history, bool proposeUp, bool ignoreCase,
               ViewerDialogs::SearchRequest search)
        : QDialog(viewer), m_history(history), m_search(std::move(search)) {
        setObjectName(QStringLiteral("viewerFindDialog"));
        setWindowTitle(Q("文字列の検索"));
        setAttribute(Qt::WA_DeleteOnClose);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setModal(false);
        m_text = new QComboBox(this);
        m_text->setObjectName(QStringLiteral("text"));
        m_text->setEditable(true);
        m_text->setInsertPolicy(QComboBox::NoInsert);
        for (const std::string &h : history)
            if (!h.empty()) m_text->addItem(FromSjis(h));
        if (m_text->count() > 0) m_text->setCurrentIndex(0);
        m_case = new QCheckBox(Q("大文字／小文字を区別する(&C):"), this);
        m_case->setObjectName(QStringLiteral("matchCase"));
        m_case->setChecked(!ignoreCase);
        m_up = new QPushButton(Q("上検索(&H):"), this);
        m_up->setObjectName(QStringLiteral("up"));
        m_down = new QPushButton(Q("下検索(&L):"), this);
        m_down->setObjectName(QStringLiteral("down"));
        auto *cancel = new QPushButton(Q("ｷｬﾝｾﾙ"), this);
        cancel->setObjectName(QStringLiteral("cancel"));
        (proposeUp ? m_up : m_down)->setDefault(true);
        auto *label = new QLabel(Q("検索文字列(&N):"), this);
        label->setBuddy(m_text);
        auto *form = new QVBoxLayout;
        form->addWidget(label);
        form->addWidget(m_text);
        form->addWidget(m_case);
        auto *buttons = new QVBoxLayout;
        buttons->addWidget(m_up);
        buttons->addWidget(m_down);
        buttons->addWidget(cancel);
        buttons->addStretch();
        auto *top = new QHBoxLayout(this);
        top->addLayout(form, 1);
        top->addLayout(buttons);
        connect(m_up, &QPushButton::clicked, this, [this] { Run(true); });
        connect(m_down, &QPushButton::clicked, this, [this] { Run(false); });
        connect(cancel, &QPushButton::clicked, this, &QDialog::close);
        adjustSize();
    }

    void PlaceAtRightEdge(QWidget *viewer) {
        const int scrollBar = viewer->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        const QRect v = viewer->frameGeometry();
        const int left = std::max(0, v.right() + 1 - frameGeometry().width() - scrollBar);
        move(left, frameGeometry().top());
    }

private:
    void Run(bool up) {
        const std::string text = ToSjis(m_text->currentText());
        if (text.empty()) return;
        PushSearchHistory(m_history, text);
        (up ? m_up : m_down)->setFocus();
        if (m_search) m_search(up, !m_case->isChecked());
    }

    std::vector<std::string> &m_history;
    ViewerDialogs::SearchRequest m_search;
    QComboBox *m_text;
    QCheckBox *m_case;
    QPushButton *m_up, *m_down;
};

// A modal dialog of one edit field with OK and Cancel.
class FieldDialog : public QDialog {
public:
    FieldDialog(QWidget *owner, const QString &caption, const QString &label, const QString &value) : QDialog(owner) {
        setObjectName(QStringLiteral("viewerFieldDialog"));
        setWindowTitle(caption);
        m_edit = new QLineEdit(value, this);
        m_edit->setObjectName(QStringLiteral("field"));
        m_edit->selectAll();
        auto *form = new QFormLayout;
        form->addRow(label, m_edit);
        auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        box->button(QDialogButtonBox::Cancel)->setText(Q("ｷｬﾝｾﾙ"));
        connect(box, &QDialogButtonBox::accepted, this, &FieldDialog::Accept);
        connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
        auto *top = new QVBoxLayout(this);
        top->addLayout(form);
        top->addWidget(box);
    }
    std::function<bool(const QString &)> m_check;
    QString Value() const { return m_edit->text(); }

private:
    void Accept() {
        if (m_check && !m_check(m_edit->text())) {
            m_edit->setFocus();
            return;
        }
        accept();
    }
    QLineEdit *m_edit;
};

class BuiltInDialogs : public ViewerDialogs {
public:
    QWidget *OpenFind(QWidget *viewer, std::vector<std::string> &history, bool proposeUp, bool ignoreCase,
                      SearchRequest search) override {
        auto *dialog = new FindDialog(viewer, history, proposeUp, ignoreCase, std::move(search));
        dialog->setWindowFlag(Qt::Tool);
        dialog->show();
        dialog->PlaceAtRightEdge(viewer);
        return dialog;
    }

    bool GotoLine(QWidget *owner, int &line) override {
        FieldDialog dialog(owner, Q("指定行へ移動"), Q("行番号(&N):"), QString::number(line));
        dialog.m_check = [&dialog](const QString &text) {
            bool ok = false;
            text.trimmed().toInt(&ok);
            if (!ok) platform::Warn(platform::Sjis("整数を入力してください。"));
            return ok;
        };
        if (dialog.exec() != QDialog::Accepted) return false;
        line = dialog.Value().trimmed().toInt();
        return true;
    }

    bool QuotePrefix(QWidget *owner, std::string &prefix) override {
        FieldDialog dialog(owner, Q("引用符の設定"), Q("引用文字列(&W)"), FromSjis(prefix));
        if (dialog.exec() != QDialog::Accepted) return false;
        prefix = ToSjis(dialog.Value());
        return true;
    }
};

ViewerDialogs *g_dialogs = nullptr;

}  // namespace

ViewerDialogs &GetViewerDialogs() {
    static BuiltInDialogs builtIn;
    return g_dialogs ? *g_dialogs : builtIn;
}

ViewerDialogs *SetViewerDialogs(ViewerDialogs *dialogs) {
    ViewerDialogs *previous = g_dialogs;
    g_dialogs = dialogs;
    return previous;
}

void PushSearchHistory(std::vector<std::string> &history, const std::string &text) {
    history.erase(std::remove(history.begin(), history.end(), text), history.end());
    history.insert(history.begin(), text);
}
