/*
 * Applies the key and text rules of an input field to m_state and answers each key with a
 * CTypedAction for the widget to carry out. SetFromValue must come first, since it sets the kind,
 * width, points and mask that the other methods go by. In mask mode each edit changes the raw text
 * and then runs Reformat, which puts the points back in their places. Enter and Tab complete the
 * text and pass it through Validate, while F10 and F11 only hand back a text to insert.
 */
#include "windows/typedinput.h"

#include <algorithm>
#include <utility>

#include "core/date.h"
#include "core/eval.h"
#include "core/msg.h"
#include "core/textform.h"
#include "windows/wincmd.h"
#include "xbase/codepage.h"

namespace {

constexpr int kMsgBadDate = 779;
// The points stand at 2 and 5, as SetFromValue sets them. An empty date field holds exactly this
// text, and Validate lets it pass.
constexpr char kDateMask[] = "  .  .  ";

// Look-up steps of the search block.
constexpr int kStepWindow = 1;
constexpr int kStepParameter = 2;
constexpr int kStepText = 3;
constexpr int kStepKeepText = 4;

CCalculatorHook& CalculatorHook()
{
    // A function-local static is built on first use, so a hook can be installed even during static
    // initialization.
    static CCalculatorHook hook;
    return hook;
}

// A part of the merged text right-aligned within its own length, its blanks dropped.
std::string Realigned(std::string_view part, char fill)
{
    std::string digits;
    for (char c : part) {
        if (c != ' ')
            digits.push_back(c);
    }
    // For example, "5 " with fill '0' becomes "05", and a blank part becomes "00".
    return AlignText(digits, static_cast<int>(part.size()), kAlignRight, fill);
}

} // namespace

CCalculatorHook SetCalculatorHook(CCalculatorHook hook) { return std::exchange(CalculatorHook(), std::move(hook)); }

void CTypedInput::SetFromValue(const CValue& value)
{
    m_kind = value.GetTypeLetter();
    m_width = value.Width();
    m_decimals = m_kind == 'N' ? value.Decimals() : 0;
    m_point1 = -1;
    m_point2 = -1;
    m_mask.clear();
    m_storedYear = 0;
    if (m_kind == 'D') {
        m_width = 8;
        m_point1 = 2;
        m_point2 = 5;
        m_mask = kDateMask;
        m_storedYear = value.IsEmpty() ? 0 : value.Year();
    } else if (m_kind == 'N' && m_decimals > 0) {
        // Width 8 with 2 decimals puts the point at 5 and makes the mask five blanks, the point
        // and "00". MaskMode needs a point above 0, so a width without room for an integer digit
        // leaves it off.
        m_point1 = m_width - m_decimals - 1;
        m_mask = std::string(static_cast<size_t>(std::max(0, m_point1)), ' ') + '.'
                 + std::string(static_cast<size_t>(m_decimals), '0');
    }
    if (value.IsEmpty() && MaskMode()) {
        SetText(m_mask);
    } else {
        std::string text = value.FormatAsText(false, false, '.');
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        SetText(text);
    }
    // Loading is not an edit; without this a dialog's Enter could report a change nobody made.
    m_modified = false;
    m_accepted = false;
}

void CTypedInput::SetText(std::string_view text)
{
    // The width and the points must be set already, because MaxLength depends on both. m_modified
    // is left alone.
    m_state.text.assign(text);
    if (MaxLength() > 0 && static_cast<int>(m_state.text.size()) > MaxLength())
        m_state.text.resize(static_cast<size_t>(MaxLength()));
    SetCaret(0);
}

void CTypedInput::SetCaret(int position)
{
    // The clamp lets callers pass one step too far, such as -1 from Left at the start of the text.
    position = std::clamp(position, 0, static_cast<int>(m_state.text.size()));
    m_state.selStart = position;
    m_state.selEnd = position;
}

void CTypedInput::ReplaceSelection(std::string_view text)
{
    // The caret is at selEnd, so a selection made backwards has selStart above selEnd. Both must
    // lie within the text, or replace throws.
    const int start = std::min(m_state.selStart, m_state.selEnd);
    const int end = std::max(m_state.selStart, m_state.selEnd);
    m_state.text.replace(static_cast<size_t>(start), static_cast<size_t>(end - start), text);
    SetCaret(start + static_cast<int>(text.size()));
}

void CTypedInput::MoveLeftRight(int key)
{
    const int start = std::min(m_state.selStart, m_state.selEnd);
    const int end = std::max(m_state.selStart, m_state.selEnd);
    // A selection collapses to the side of the key instead of moving the caret beyond it.
    if (start != end)
        SetCaret(key == kVkLeft ? start : end);
    else
        SetCaret(key == kVkLeft ? start - 1 : start + 1);
}

void CTypedInput::DeleteForward()
{
    // With no selection the next character is selected and then removed; at the end of the text
    // nothing is.
    if (m_state.selStart == m_state.selEnd && m_state.selEnd < static_cast<int>(m_state.text.size()))
        ++m_state.selEnd;
    ReplaceSelection({});
}

// Lays the edited text over a fresh copy of the mask, so the result always has the mask's width
// and its points. Call it in mask mode only: with an empty mask it would wipe the text.
void CTypedInput::Reformat(bool toEnd)
{
    const std::string& text = m_state.text;
    std::string merged = m_mask;
    const int width = static_cast<int>(merged.size());
    const int length = static_cast<int>(text.size());
    const auto isPoint = [this](int j) { return j == m_point1 || j == m_point2; };
    for (int j = 0, i = 0; j < width && i < length; ++j, ++i) {
        if (isPoint(j)) {
            // Characters that no longer fit before the point are dropped. Typing 5 at the start of
            // an empty date shifts its points right by one, and skipping the extra blank brings
            // them back.
            while (i < length && text[i] != '.')
                ++i;
        } else if (text[i] == '.') {
            // The part came up short, so the mask's own characters fill it: "2.03.05", after a
            // deletion, becomes "2 .03.05".
            while (j < width && !isPoint(j))
                ++j;
        } else {
            merged[j] = text[i];
        }
    }

    // Only parts the caret has passed are realigned, so that a part still being typed keeps its
    // place. The last part of a date waits until the caret is at the end.
    const int caret = toEnd ? width : std::min(m_state.selStart, m_state.selEnd);
    const char fill = m_kind == 'D' ? '0' : ' ';
    if (m_point1 >= 0 && caret >= m_point1)
        merged.replace(0, m_point1, Realigned(std::string_view(merged).substr(0, m_point1), fill));
    if (m_point2 > 0 && caret >= m_point2) {
        const int middle = m_point2 - m_point1 - 1;
        merged.replace(m_point1 + 1, middle, Realigned(std::string_view(merged).substr(m_point1 + 1, middle), '0'));
        if (caret == width) {
            const int last = width - m_point2 - 1;
            merged.replace(m_point2 + 1, last, Realigned(std::string_view(merged).substr(m_point2 + 1, last), '0'));
        }
    }
    // Enter on an empty date has just turned its blanks into zeros; this makes it an empty date
    // again.
    if (m_kind == 'D' && merged == "00.00.00")
        merged = kDateMask;

    m_state.text = merged;
    int position = std::min(caret, width);
    // The caret steps over a point, so after "12" the next digit goes into the second part.
    if (position < width && merged[position] == '.')
        ++position;
    SetCaret(position);
    m_modified = true;
}

CTypedAction CTypedInput::OnChar(char c)
{
    CTypedAction action;
    if (m_kind != 'N' && m_kind != 'D') {
        action.toControl = true;
        return action;
    }
    if (c == ',')
        c = '.';
    const std::string_view allowed =
        m_kind == 'N' ? (m_decimals > 0 ? "0123456789.+-" : "0123456789+-") : std::string_view("0123456789.");
    if (c == '\0' || allowed.find(c) == std::string_view::npos) {
        // Dropped without a beep, because OnKeyDown handles these keys.
        if (c == '\t' || c == '\r' || c == '\n' || c == '\x1b') {
            action.swallowed = true;
            return action;
        }
        if (c != '\b') {
            action.swallowed = true;
            action.beep = true;
            return action;
        }
    }
    if (!MaskMode()) {
        action.toControl = true;
        return action;
    }
    action.changed = true;
    if (c == '\b') {
        // As the two keys would: the point-skipping Left, then Delete with its re-merge.
        OnKeyDown(kVkLeft, false, false);
        OnKeyDown(kVkDelete, false, false);
        return action;
    }
    // Jumps to the next point at or after the caret and completes the part before it. With "5 .  .
    // " and the caret at 1 the text becomes "05.  .  " with the caret at 3. Past the last point
    // there is nowhere to go, hence the beep.
    if (c == '.') {
        const int start = std::min(m_state.selStart, m_state.selEnd);
        int point = -1;
        if (start <= m_point1)
            point = m_point1;
        else if (m_point2 > 0 && start <= m_point2)
            point = m_point2;
        if (point < 0) {
            action.changed = false;
            action.swallowed = true;
            action.beep = true;
            return action;
        }
        SetCaret(point);
        Reformat(false);
        return action;
    }
    ReplaceSelection(std::string(1, c));
    Reformat(false);
    return action;
}

CTypedAction CTypedInput::OnKeyDown(int key, bool ctrl, bool shift, bool controlModified)
{
    CTypedAction action;
    if (key == kVkF11) {
        CValue result;
        action.swallowed = true;
        if (!CalculatorHook()) {
            action.beep = true;
            return action;
        }
        if (!CalculatorHook()(result))
            return action;
        action.insert = true;
        // A field with a point has its whole text replaced by the result; other fields take it at
        // the selection.
        action.selectAllFirst = m_point1 >= 0;
        action.remergeAfterInsert = MaskMode();
        result.GetText(action.insertText);
        return action;
    }
    if (key == kVkF10 && CanLookup())
        return Lookup();
    if (key == kVkEscape) {
        action.cancelled = true;
        return action;
    }
    if (key == kVkReturn || key == kVkTab) {
        if (MaskMode()) {
            // Reformat marks the field as modified, but completing the text on Enter is not an
            // edit, so the flag is put back.
            const bool modified = m_modified;
            Reformat(true);
            m_modified = modified;
            action.changed = true;
        }
        if (!Validate()) {
            // Validate has selected the whole text, which the widget must show.
            action.changed = true;
            action.swallowed = true;
            return action;
        }
        m_accepted = true;
        if (m_dialog) {
            // A dialog field moves on in either case but reports its value only after a change.
            // Clearing the flag keeps the next Enter from reporting the same change again.
            action.accepted = controlModified || m_modified;
            m_modified = false;
            action.nextField = true;
        } else {
            action.accepted = true;
        }
        return action;
    }
    if (!MaskMode()) {
        action.toControl = true;
        return action;
    }
    if (key == kVkLeft || key == kVkRight) {
        // Moves the caret across a point together with the normal step: in a date, Left from 3
        // goes through 2 to 1, and Right from 1 through 2 to 3. With Ctrl or Shift only the first
        // part is done here and the widget makes the move.
        for (const int point : {m_point1, m_point2}) {
            if (point <= 0)
                continue;
            if (key == kVkLeft && m_state.selEnd == point + 1 && m_state.selStart == m_state.selEnd)
                SetCaret(point);
            else if (key == kVkRight && m_state.selEnd == point - 1 && m_state.selStart == m_state.selEnd)
                SetCaret(point);
        }
        action.changed = true;
        if (ctrl || shift)
            action.toControl = true;
        else
            MoveLeftRight(key);
        return action;
    }
    if (key == kVkDelete && !ctrl && !shift) {
        DeleteForward();
        Reformat(false);
        action.changed = true;
        return action;
    }
    action.toControl = true;
    return action;
}

CValue CTypedInput::TextValue() const
{
    const std::string& text = m_state.text;
    switch (m_kind) {
    case 'D': return CValue::FromDateKey(ParseDateText(text, true, DateWindowYear(), m_storedYear));
    case 'N': {
        CValue v = CValue::FromText(text, 'N');
        // Gives the number the field's own width and decimals instead of those of the typed text.
        v.SetNumber(v.ToDouble(), m_width, m_decimals);
        return v;
    }
    default: return CValue::FromText(text, m_kind == 'M' || m_kind == 'L' ? m_kind : 'C');
    }
}

bool CTypedInput::Validate()
{
    // The whole text is selected, so that the next character typed replaces it.
    const auto refuse = [this] {
        m_state.selStart = 0;
        m_state.selEnd = static_cast<int>(m_state.text.size());
        return false;
    };
    // An untouched mask is a valid empty date; any other text that reads as an empty date is
    // refused.
    if (m_kind == 'D' && m_state.text != kDateMask && TextValue().IsEmpty()) {
        MessageBoxText({}, kMsgBadDate);
        return refuse();
    }
    // The one-value input window's callback decides for it even over an empty column block.
    if (m_callback)
        return m_callback(m_state.text) || refuse();
    if (!m_validBlock || !CodeBlockIsSet(*m_validBlock))
        return true;
    // A copy runs, so that a failing run empties only the copy and the column keeps its block.
    CEvalBlock block = *m_validBlock;
    CValue value = TextValue();
    CValue result;
    bool ran = false;
    // With a window the block gets the window and the value, without one the value alone. A run
    // that fails counts as a refusal.
    if (m_window) {
        const CValue window = m_window->BlockArgument();
        ran = EvalCodeBlock(block, &result, 2, &window, &value);
    } else {
        ran = EvalCodeBlock(block, &result, 1, &value);
    }
    return (ran && result.ToLogical()) || refuse();
}

bool CTypedInput::StatusText(std::string& out) const
{
    const char* prefix = nullptr;
    switch (m_kind) {
    case 'C': prefix = "Строка: "; break;
    case 'N': prefix = "Число: "; break;
    case 'D': prefix = "Дата: "; break;
    default: return false;
    }
    // The literals are UTF-8 while the field's texts are CP1251, so the prefix is converted.
    out = Utf8ToCp1251(prefix) + std::to_string(std::max(m_state.selStart, m_state.selEnd)) + " / "
          + std::to_string(m_width);
    return true;
}

bool CTypedInput::RunSearchStep(int step, const CValue* value, CValue& result)
{
    // Needs both the block and the window, which Lookup has checked. A copy runs here for the same
    // reason as in Validate.
    CEvalBlock block = *m_searchBlock;
    const CValue window = m_window->BlockArgument();
    const CValue number = CValue::FromInt(step);
    result.Clear();
    return value ? EvalCodeBlock(block, &result, 3, &window, &number, value)
                 : EvalCodeBlock(block, &result, 2, &window, &number);
}

CTypedAction CTypedInput::Lookup()
{
    CTypedAction action;
    action.swallowed = true;
    if (!CanLookup())
        return action;
    CValue number;
    if (!RunSearchStep(kStepWindow, nullptr, number))
        return action;
    // Read before the window opens, so all later steps see the value as it was when F10 was
    // pressed.
    const CValue value = TextValue();
    CValue parameter;
    (void)RunSearchStep(kStepParameter, &value, parameter); // a failed step gives an empty parameter
    if (!m_window->CallWindow(number.ToInt(), parameter))
        return action;
    CValue text;
    (void)RunSearchStep(kStepText, &value, text);
    CValue keep;
    (void)RunSearchStep(kStepKeepText, &value, keep);
    action.insert = true;
    // Only a logical false replaces the whole text; a failed step or an answer of another type
    // inserts at the selection.
    action.selectAllFirst = keep.IsLogical() && !keep.ToLogical();
    text.GetText(action.insertText);
    return action;
}
