/*
 * Moves values between controls and members, one call per control, in the direction fixed at
 * construction. The first refused value goes through Fail, which sets m_failed, and the later
 * calls then return at once, so the user gets one message per exchange. An id without a suitable
 * control is skipped and leaves its member alone.
 */
#include "dialogs/DataExchange.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>

#include <climits>

#include "platform/Cp932.h"
#include "platform/MessageBox.h"

using dialog_parts::FromSjis;
using dialog_parts::ToSjis;

// Reads blanks, sign, digits and blanks in that order and then requires the end of the text. value
// is written only on success.
bool ParseDialogInt(const std::string &text, int32_t &value) {
    std::size_t i = 0, n = text.size();
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (i < n && blank(text[i])) ++i;
    bool negative = false;
    if (i < n && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    const std::size_t digits = i;
    int64_t v = 0;
    while (i < n && text[i] >= '0' && text[i] <= '9') {
        v = v * 10 + (text[i++] - '0');
        // Lets 2147483648 through, one above the maximum, because "-2147483648" needs it. Testing
        // after each digit also keeps v from overflowing on long input.
        if (v > int64_t(INT32_MAX) + 1) return false;
    }
    // Empty text, blanks alone or a lone sign have no digits.
    if (i == digits) return false;
    while (i < n && blank(text[i])) ++i;
    if (i != n) return false;
    if (negative) v = -v;
    // Catches "2147483648" without a minus, which the loop let pass.
    if (v > INT32_MAX || v < INT32_MIN) return false;
    value = static_cast<int32_t>(v);
    return true;
}

namespace {

QString FieldText(QWidget *w) {
    if (auto *e = qobject_cast<QLineEdit *>(w)) return e->text();
    if (auto *c = qobject_cast<QComboBox *>(w)) return c->currentText();
    return {};
}

void SetFieldText(QWidget *w, const QString &text) {
    if (auto *e = qobject_cast<QLineEdit *>(w)) e->setText(text);
    // A combo box that is not editable changes only if one of its items matches the text.
    if (auto *c = qobject_cast<QComboBox *>(w)) c->setCurrentText(text);
}

}  // namespace

void DataExchange::Fail(int id, const char *utf8Text) {
    m_failed = true;
    platform::Warn(platform::Sjis(utf8Text));
    if (QWidget *w = m_controls.Find(id)) {
        w->setFocus(Qt::OtherFocusReason);
        if (auto *e = qobject_cast<QLineEdit *>(w)) e->selectAll();
        // lineEdit() is null for a combo box that is not editable.
        if (auto *c = qobject_cast<QComboBox *>(w); c && c->lineEdit()) c->lineEdit()->selectAll();
    }
}

void DataExchange::Check(int id, int &value) {
    if (m_failed) return;
    auto *b = m_controls.Get<QAbstractButton>(id);
    if (!b) return;
    if (m_saveAndValidate)
        value = b->isChecked() ? 1 : 0;
    else
        b->setChecked(value == 1);
}

void DataExchange::Radio(int firstId, int &value) {
    if (m_failed) return;
    QButtonGroup *g = m_controls.Radios(firstId);
    if (!g) return;
    if (m_saveAndValidate) {
        // checkedId() is -1 when no radio is ticked.
        value = g->checkedId();
        return;
    }
    if (QAbstractButton *b = g->button(value)) {
        b->setChecked(true);
    } else if (QAbstractButton *checked = g->checkedButton()) {
        // An exclusive group does not let its ticked button be cleared, so exclusiveness is lifted
        // for a moment. This is how a value such as -1 shows an empty group.
        g->setExclusive(false);  // no button ticked
        checked->setChecked(false);
        g->setExclusive(true);
    }
}

void DataExchange::Text(int id, std::string &value) {
    if (m_failed) return;
    QWidget *w = m_controls.Find(id);
    if (!w) return;
    if (m_saveAndValidate)
        value = ToSjis(FieldText(w));
    else
        SetFieldText(w, FromSjis(value));
}

void DataExchange::Int(int id, int32_t &value) {
    if (m_failed) return;
    QWidget *w = m_controls.Find(id);
    if (!w) return;
    if (!m_saveAndValidate) {
        SetFieldText(w, QString::number(value));
        return;
    }
    int32_t v = 0;
    // Parsed into a local first, so a refused text leaves the member as it was.
    if (!ParseDialogInt(ToSjis(FieldText(w)), v)) return Fail(id, "整数を入力してください。");
    value = v;
}

void DataExchange::PositiveInt(int id, int32_t &value) {
    if (m_failed) return;
    QWidget *w = m_controls.Find(id);
    if (!w) return;
    if (!m_saveAndValidate) {
        SetFieldText(w, QString::number(value));
        return;
    }
    // Signs are searched for separately because ParseDialogInt accepts them: "+8" passes in Int
    // but is refused here, while " 8 " passes in both.
    const std::string text = ToSjis(FieldText(w));
    int32_t v = 0;
    // A tab width or wrap width of 0 would leave the pagers without a column to work with.
    if (text.find('-') != std::string::npos || text.find('+') != std::string::npos || !ParseDialogInt(text, v) ||
        v <= 0)
        return Fail(id, "正の整数を入力してください。");
    value = v;
}

void DataExchange::Range(int id, int32_t value, int32_t lo, int32_t hi) {
    // Does nothing when showing, or when Int has already refused the same field. Both limits are
    // allowed values: with 1 and 99, 99 passes and 100 is refused.
    if (m_failed || !m_saveAndValidate) return;
    if (value >= lo && value <= hi) return;
    const std::string text = QStringLiteral("%1 から %2 迄の整数を入力してください。").arg(lo).arg(hi).toStdString();
    Fail(id, text.c_str());
}
