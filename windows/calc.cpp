/*
 * Evaluates a typed expression with the script interpreter and hands the value to the caller.
 * RunCalculator builds a fresh CCalculator, loads it from its window and passes it to the
 * installed dialog function, which drives Evaluate, SetDecimals and Substitute. Save is left to
 * that dialog: RunCalculator does not call it, yet both callbacks in InstallCalculator take the
 * value from the window's m_key, so without Save they would get the previous run's value.
 */
#include "windows/calc.h"

#include <algorithm>
#include <utility>

#include "core/eval.h"
#include "shell/frames.h"
#include "shell/mainapp.h"
#include "windows/datawin.h"
#include "windows/typedinput.h"

namespace {

// Starts empty, which RunCalculator tests before anything else; being a local static, it exists as
// soon as it is first asked for.
CCalculatorDialog& Dialog()
{
    static CCalculatorDialog dialog;
    return dialog;
}

// A text of blanks only ends up empty: the first erase takes everything, and the second then
// starts at npos + 1, which is 0.
void TrimBlanks(std::string& text)
{
    text.erase(0, text.find_first_not_of(' '));
    text.erase(text.find_last_not_of(' ') + 1);
}

} // namespace

// Returns the dialog that was installed before, so a caller can put it back.
CCalculatorDialog SetCalculatorDialog(CCalculatorDialog dialog) { return std::exchange(Dialog(), std::move(dialog)); }

CCalculator::CCalculator(bool substitute) : m_substitute(substitute) {}

bool CCalculator::Load()
{
    CMainApp* app = GetApp();
    CDataWin* window = app ? app->GetWindow(kWindow) : nullptr;
    if (!window || !window->CreateHandler())
        return false;
    m_window = window;
    window->ConvertToPixels();
    m_rect = window->m_rect;
    m_font = window->m_font;
    window->m_changed = false;
    // Without a string cargo the expression, result, decimals and error flag keep their defaults.
    if (window->m_cargo.IsString()) {
        m_expression = std::string(window->m_cargo.TextView());
        m_result = window->m_prompt;
        m_value = window->m_key;
        m_decimals = window->m_prevRow;
        m_error = window->m_prevCol != 0;
    }
    if (m_decimals < 0 || m_decimals > kMaxDecimals)
        m_decimals = 2;
    return true;
}

void CCalculator::FormatResult()
{
    // The value is rebuilt with the decimals, not only its text, so the one Save stores carries
    // them too.
    if (m_value.IsNumeric())
        m_value = CValue::FromNumber(m_value.ToDouble(), 0, m_decimals);
    m_result.clear();
    m_value.GetText(m_result, /*display=*/true);
    if (m_value.IsNumeric())
        TrimBlanks(m_result);
}

bool CCalculator::Evaluate()
{
    if (m_expression.size() > size_t(kMaxExpression))
        m_expression.resize(size_t(kMaxExpression));
    // The previous setting is kept and put back, since the caller may already have had error
    // display off.
    const bool shown = SetShowErrors(false);
    CValue result;
    const bool ok = !m_expression.empty() && EvalText(m_expression, &result);
    SetShowErrors(shown);
    if (!ok) {
        m_error = true;
        m_value = CValue();
        GetErrorText(m_result, GetLastEvalError(), GetLastEvalErrorDetail().c_str());
        return false;
    }
    m_error = false;
    m_value = result;
    FormatResult();
    return true;
}

void CCalculator::SetDecimals(int decimals)
{
    m_decimals = std::clamp(decimals, 0, kMaxDecimals);
    // After an error m_result holds the error text, which formatting would overwrite; the new
    // decimals then wait for the next good evaluation.
    if (!m_error && m_value.IsNumeric())
        FormatResult();
}

bool CCalculator::Substitute()
{
    if (!m_substitute || !Evaluate())
        return false;
    m_confirmed = true;
    return true;
}

void CCalculator::Save(const CWinRect& pixels)
{
    if (!m_window)
        return;
    // An all-zero rectangle counts as no position and leaves the stored one alone.
    if (!(pixels == m_rect) && !(pixels == CWinRect{})) {
        m_window->m_rect = pixels;
        m_window->m_layoutChanged = true;
    }
    if (m_fontChanged) {
        m_window->m_font = m_font;
        m_window->m_layoutChanged = true;
    }
    m_window->m_cargo = CValue::FromCString(m_expression);
    m_window->m_prompt = m_result;
    m_window->m_key = m_value;
    m_window->m_prevRow = m_decimals;
    m_window->m_prevCol = m_error ? 1 : 0;
    m_window->m_changed = m_confirmed;
}

bool RunCalculator(bool substitute)
{
    if (!Dialog())
        return false;
    if (CMainApp* app = GetApp())
        app->SkipNextActivation();
    CCalculator calculator(substitute);
    calculator.Load();
    Dialog()(calculator);
    // Both flags count: m_confirmed stays set once Substitute succeeds, while a later failed
    // Evaluate sets m_error.
    return calculator.m_confirmed && !calculator.m_error;
}

std::string CalculatorPasteText(CValue& value, int type)
{
    std::string text;
    if (type == 1 && value.IsNumeric()) {
        value.FormatText(text, false, /*display=*/true, '.');
    } else {
        value.GetText(text); // a cell reads it back: no separators
    }
    TrimBlanks(text);
    return text;
}

void InstallCalculator(CMainApp& app)
{
    SetCalculatorHook([](CValue& result) {
        if (!RunCalculator(true))
            return false;
        CMainApp* a = GetApp();
        CDataWin* window = a ? a->GetWindow(CCalculator::kWindow) : nullptr;
        result = window ? window->m_key : CValue();
        return window != nullptr;
    });
    app.SetCalculatorHandler([](CFrame& frame) {
        CMainApp* a = GetApp();
        CDataWin* target = frame.Window();
        // A preview or a print job leaves every window as it is.
        const bool substitute = target && !target->IsReadOnly() && !(a && a->m_printing);
        // With substitution off the calculator still runs, but nothing is pasted.
        if (!RunCalculator(substitute) || !substitute)
            return;
        CDataWin* calc = a ? a->GetWindow(CCalculator::kWindow) : nullptr;
        if (!calc)
            return;
        CValue value = calc->m_key;
        target->PasteText(CalculatorPasteText(value, target->m_type));
    });
}
