// Exchange between a dialog's controls and its plain members, in both directions, with
// the numeric checks: a refused value is reported, the focus returns to its field and
// the exchange stops.
#pragma once
#include <cstdint>
#include <string>

#include "dialogs/DialogParts.h"

class DataExchange {
public:
    DataExchange(const dialog_parts::Controls &controls, bool saveAndValidate)
        : m_controls(controls), m_saveAndValidate(saveAndValidate) {}

    bool Saving() const { return m_saveAndValidate; }
    // True once a value was refused; every later exchange is skipped.
    bool Failed() const { return m_failed; }

    // Check box: shown ticked for 1 only; read back as 1 or 0.
    void Check(int id, int &value);
    // Radio group named by its first radio: the index of the ticked button, -1 for none.
    void Radio(int firstId, int &value);
    // Edit field or editable combo box (CP932 member).
    void Text(int id, std::string &value);
    // Decimal integer field ("整数を入力してください。").
    void Int(int id, int32_t &value);
    // Decimal integer field that takes only numbers above 0 ("正の整数を入力してください。").
    void PositiveInt(int id, int32_t &value);
    // After Int: a value outside lo..hi is refused ("%1 から %2 迄の整数を入力してください。").
    void Range(int id, int32_t value, int32_t lo, int32_t hi);

    // Reports text, gives the field the focus (selecting its text) and stops the exchange.
    void Fail(int id, const char *utf8Text);

private:
    const dialog_parts::Controls &m_controls;
    bool m_saveAndValidate;
    bool m_failed = false;
};

// Parses a decimal integer as the dialogs do: blanks around it allowed, an optional sign,
// digits only, within 32 bits. False for any other text.
bool ParseDialogInt(const std::string &text, int32_t &value);
