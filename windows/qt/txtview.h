#pragma once
// The text window's view: a multi-line editor whose lines wrap, in the window's W_FONT. Keys go
// through the window's key map first: no command, the moves and Delete stay in the editor, every
// other command is posted to the frame (Esc closes with the save question, Ctrl+Enter stores).
#include <QPlainTextEdit>
#include <QPointer>

#include "host/qt/qt_frames.h"
#include "host/views.h"

class CTxtWin;

class CTxtView : public QPlainTextEdit {
public:
    explicit CTxtView(CTxtWin& window);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    CTxtWin& m_window;
};

class CQtTextView : public CQtView, public CHostTextView {
public:
    explicit CQtTextView(CTxtWin& window);
    ~CQtTextView() override;

    CTxtView* Editor() const { return m_view.data(); }

    // ---- CQtView / CHostView ----
    QWidget* Widget() override { return m_view.data(); }
    void OnViewCommand(int /*id*/) override {}
    void Focus() override;

    // ---- CHostTextView ----
    std::string Text() const override;
    void SetText(const std::string& text) override;
    bool IsModified() const override;
    void SetModified(bool modified) override;
    void ReplaceSelection(const std::string& text) override;
    bool Find(const std::string& what, bool matchCase, bool down) override;
    void Caret(int& line, int& column) const override;
    void SetReadOnly(bool readOnly) override;

private:
    QPointer<CTxtView> m_view; // the frame owns the widget once it shows it
};

// The maker of the text view for view kind 1; a client that is no text window fails the frame.
CHostViewMaker QtTextViewMaker();
