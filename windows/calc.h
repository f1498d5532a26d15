#pragma once
// The calculator (dialog 110 "Калькулятор"): any expression of the script language evaluated, the
// result shown with 0..6 decimals and, when the caller allows it, handed back for the field or cell
// it was called from. Between runs its state lives on window object 4: the position and the font
// (saved with the window layouts), the expression (cargo), the last value (key value), the result
// text (prompt), the decimals and the error flag (previous row and column) and whether the last run
// ended with "Подставить" (the confirmed flag).
#include <functional>
#include <string>

#include "core/value.h"
#include "windows/windesc.h"

class CDataWin;
class CMainApp;

class CCalculator {
public:
    static constexpr int kWindow = 4;
    static constexpr int kMaxExpression = 300;
    static constexpr int kMaxDecimals = 6;
    static constexpr int kHelpContext = 131072 + 110;

    explicit CCalculator(bool substitute);

    // Takes the state of window 4; false (and the defaults) without it.
    bool Load();
    // Evaluates the expression with the interpreter's error display off: the value and its text
    // with the decimals, or the interpreter's error text and the error flag.
    bool Evaluate();
    // New decimals (0..6; the dialog's spin wraps); a successful result is formatted again at once.
    void SetDecimals(int decimals);
    // "Подставить": evaluates; true (confirmed) when the dialog may close with the value.
    bool Substitute();
    // The dialog closes: the state goes back to window 4, its layout marked changed when the
    // position (pixels) or the font moved.
    void Save(const CWinRect& pixels);

    CDataWin* Window() const { return m_window; }

    std::string m_expression, m_result, m_font;
    CValue m_value;
    CWinRect m_rect; // pixels; all 0 without a saved position
    int m_decimals = 2;
    bool m_error = false, m_substitute = false, m_confirmed = false;
    bool m_fontChanged = false;

private:
    void FormatResult();
    CDataWin* m_window = nullptr;
};

// The desktop's dialog over a calculator model; tests and the offscreen program install theirs.
using CCalculatorDialog = std::function<void(CCalculator& calculator)>;
CCalculatorDialog SetCalculatorDialog(CCalculatorDialog dialog);

// Runs the calculator modally; true when it ended with "Подставить" after a successful evaluation,
// the value then in window 4's key value. Without a dialog: false.
bool RunCalculator(bool substitute);
// The text the frame's calculator command pastes into a window of `type`: in a text window a
// number with thousands separators and ".", otherwise the trimmed display text.
std::string CalculatorPasteText(CValue& value, int type);
// F11 of the typed input field and the frame's command 32999 run the calculator.
void InstallCalculator(CMainApp& app);
