#pragma once
// The typed input field without its widget: the kind of value it edits, the mask of dates and of
// numbers with decimals, the character filter, the re-merge of typed text with the mask, the key
// rules, validation, the status text and the F10 look-up. The widget (windows/qt) copies its text
// and selection in before each key and shows what comes back. Texts and positions are CP1251 bytes,
// one character each, so that a position here is the widget's position.
#include <functional>
#include <string>

#include "core/compiler.h"
#include "core/value.h"

// The window the field's blocks get as their first argument and whose called window does the
// look-up: the table window of an in-place edit, or a dialog's window.
class CTypedInputWindow {
public:
    virtual ~CTypedInputWindow() = default;
    virtual CValue BlockArgument() = 0;
    // Opens window `number` to pick a value with `parameter`; false when nothing was picked.
    virtual bool CallWindow(int number, const CValue& parameter) = 0;
};

// F11's calculator: true when it gave a result. The shell's dialogs install it; without one F11
// beeps. Returns the hook installed before.
using CCalculatorHook = std::function<bool(CValue& result)>;
CCalculatorHook SetCalculatorHook(CCalculatorHook hook);

// The field's text and selection as the widget shows them; the caret is at `selEnd`.
struct CTypedText {
    std::string text;
    int selStart = 0;
    int selEnd = 0;
    bool operator==(const CTypedText&) const = default;
};

// What the widget does after a key or character.
struct CTypedAction {
    bool toControl = false; // the widget's own editing handles the key
    bool swallowed = false; // nothing more happens
    bool beep = false;
    bool changed = false;   // the text or selection changed here: show them
    bool accepted = false;  // Enter or Tab passed validation and the value is to be taken
    bool nextField = false; // in a dialog: move to the next field
    bool cancelled = false; // Esc
    // An undoable insertion the widget makes over its selection (the whole text selected first when
    // asked); then, when asked, the widget copies its state in and calls Reformat(true).
    bool insert = false;
    bool selectAllFirst = false;
    bool remergeAfterInsert = false;
    std::string insertText;
};

class CTypedInput {
public:
    // Setup, before the value is loaded. Blocks are not owned.
    void SetValidationBlock(const CEvalBlock* block) { m_validBlock = block; }
    void SetSearchBlock(const CEvalBlock* block) { m_searchBlock = block; }
    void SetCallback(std::function<bool(const std::string&)> callback) { m_callback = std::move(callback); }
    void SetBlockWindow(CTypedInputWindow* window) { m_window = window; }
    // Dialog fields report Enter as accept-and-move-on, only when something changed.
    void SetDialogMode(bool on) { m_dialog = on; }
    void SetPassword(bool on) { m_password = on; }
    bool Password() const { return m_password; }
    void SetMultiLine(bool on) { m_multiLine = on; }
    bool MultiLine() const { return m_multiLine; }

    // Takes kind, width, decimals and mask from the value and shows it; a date's year is kept for
    // the century of a typed two-digit year.
    void SetFromValue(const CValue& value);
    // Sets the text; outside mask mode with a width the text is cut to the width.
    void SetText(std::string_view text);

    char Kind() const { return m_kind; }
    int Width() const { return m_width; }
    int Decimals() const { return m_decimals; }
    int FirstPoint() const { return m_point1; }
    int SecondPoint() const { return m_point2; }
    const std::string& Mask() const { return m_mask; }
    bool MaskMode() const { return m_point1 > 0; }
    // The widget's length limit: the width outside mask mode, else none (0).
    int MaxLength() const { return !MaskMode() && m_width > 0 ? m_width : 0; }
    bool Modified() const { return m_modified; }
    bool Accepted() const { return m_accepted; }
    bool CanLookup() const { return m_searchBlock && m_window; }

    // The state the widget copies in and shows.
    CTypedText& State() { return m_state; }
    const CTypedText& State() const { return m_state; }
    const std::string& Text() const { return m_state.text; }

    // Characters (CP1251) and key-downs (virtual keys). `controlModified` is the widget's own
    // changed flag, asked by a dialog field's Enter.
    CTypedAction OnChar(char c);
    CTypedAction OnKeyDown(int key, bool ctrl, bool shift, bool controlModified = false);
    // The F10 look-up; an action with an insertion, or nothing.
    CTypedAction Lookup();

    void Reformat(bool toEnd);
    bool Validate();
    // "Строка: 3 / 20"; false for kinds without a prefix (the text is left as it was).
    bool StatusText(std::string& out) const;
    // The text as a value of the field's kind, a date with the loaded century.
    CValue TextValue() const;

private:
    void ReplaceSelection(std::string_view text);
    void SetCaret(int position);
    void MoveLeftRight(int key);
    void DeleteForward();
    bool RunSearchStep(int step, const CValue* value, CValue& result);

    char m_kind = 'C';
    int m_width = 0;
    int m_decimals = 0;
    int m_point1 = -1;
    int m_point2 = -1;
    int m_storedYear = 0;
    std::string m_mask;
    bool m_password = false;
    bool m_multiLine = false;
    bool m_dialog = false;
    bool m_accepted = false;
    bool m_modified = false;
    const CEvalBlock* m_validBlock = nullptr;
    const CEvalBlock* m_searchBlock = nullptr;
    std::function<bool(const std::string&)> m_callback;
    CTypedInputWindow* m_window = nullptr;
    CTypedText m_state;
};
