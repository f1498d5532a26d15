#pragma once
// The typed input field on Qt: a line edit (with password echo when asked) or, for word-wrapped
// columns, a plain text edit, whose keys go through CTypedInput first. What the rules leave to the
// control, the control does; what they change, the widget shows. The in-place cell editor, the
// value-input dialog and the period dialogs use it.
#include <QPointer>
#include <QWidget>
#include <functional>
#include <string>

#include "shell/frames.h"
#include "windows/typedinput.h"

class QLineEdit;
class QPlainTextEdit;

class CGetEdit : public QWidget, public CStatusTextSource {
public:
    CGetEdit(QWidget* parent, bool multiLine, bool password);
    ~CGetEdit() override;

    // The rules; set blocks, callback, window and dialog mode here before loading a value.
    CTypedInput& Input() { return m_input; }
    // Loads the value and shows it (kind, width, decimals and mask follow from it).
    void SetFromValue(const CValue& value);
    // The shown text, CP1251.
    std::string Text() const;
    void SetText(const std::string& text);
    // A password's text overwritten where the field and its rules held it, then cleared.
    void WipeText();
    void SelectAll();
    bool IsMultiLine() const { return m_plain != nullptr; }
    QWidget* Editor() const;
    // "Строка: 3 / 20" for the status bar's pane; empty for kinds without one.
    std::string StatusText() override;

    // Enter or Tab accepted the value; Esc; a dialog's field moves on. The view maps them to its
    // commands, dialogs connect them.
    std::function<void()> onAccepted;
    std::function<void()> onCancelled;
    std::function<void()> onNextField;
    // The field took or lost the focus; besides, it is the main frame's active input field while
    // focused.
    std::function<void(bool focused)> onFocus;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PullState();
    void PushState();
    bool ControlModified() const;
    // Carries out what the rules asked for; false when the control is to handle the key.
    bool Apply(const CTypedAction& action);
    void Insert(const std::string& text, bool selectAllFirst);
    void BecomeActiveField(bool focused);

    CTypedInput m_input;
    QLineEdit* m_line = nullptr;
    QPlainTextEdit* m_plain = nullptr;
    // The field that was active before this one; a field destroyed meanwhile is not given back.
    QPointer<CGetEdit> m_previous;
};
