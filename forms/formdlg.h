#pragma once
// What the form editor's dialogs share: millimetre fields over hundredths of a millimetre, the
// range checks of their fields, and the width of the stored formula.
#include <string>

#include "host/form.h"

// A length in 0.01 mm as millimetres, without trailing zeros ("25.4", "20").
std::string MmText(int hundredths);
// A typed number (a decimal point or comma); false when the text is no number.
bool ParseDecimal(const std::string& text, double& value);
// Millimetres typed into a field as 0.01 mm, rounded to whole units.
int MmToHundredths(double mm);
// The width of the FORMULA field of the form cells' table, or `fallback` when it is not open.
int FormulaFieldWidth(int fallback = 255);
// The width of a field of the form headers' table, or `fallback` when it is not open.
int HeaderFieldWidth(const char* field, int fallback = 254);

// A control of a form editor dialog; the label is UTF-8 here and CP1251 in the control.
CHostControl FormControl(int id, EHostControl kind, const char* label, int page = 0);

// The checks of a dialog's fields on OK: each failing one shows its message and answers the
// control to focus, 0 when the field is good. A low above high checks only that it is a number.
int CheckDecimal(CHostForm& form, int id, double low, double high, double& value);
int CheckInteger(CHostForm& form, int id, int low, int high, int& value);
int CheckLength(CHostForm& form, int id, int most);
