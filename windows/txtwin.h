#pragma once
// CTxtWin: the text window (type 1, window 7). It edits the text of its caller's current cell in a
// multi-line view and writes it back through the caller's CCellTextTarget when it is closed or the
// choice command is given. A store that the caller refuses keeps the window open with its text and
// its modified flag, so that nothing typed is lost.
#include <string>

#include "core/value.h"
#include "host/views.h"
#include "windows/datawin.h"

// A cell whose text a text window edits: the caller's current cell (a table window's memo cell, a
// form window's text cell).
class CCellTextTarget {
public:
    virtual ~CCellTextTarget() = default;
    // The current cell's text as a text value.
    virtual CValue CellText() = 0;
    // Stores the text into the current cell; false when it was refused (with or without a word).
    virtual bool StoreCellText(const std::string& text) = 0;
};

class CTxtWin : public CDataWin {
public:
    CTxtWin();
    ~CTxtWin() override;

    bool Open(bool reopen) override;
    void Close() override;
    bool CanClose() override;
    // Ctrl+Enter: the text is stored without a question and the window goes back to its caller.
    void ChooseRow(bool run) override;
    void PasteText(const std::string& text) override;
    bool FindText(const std::string& text, bool down, bool ignoreCase, int* position) override;
    bool ReplaceText(const std::string& what, const std::string& with, bool ignoreCase, int* position) override;
    bool StepOutputRow(bool first) override;
    int GetStateCount() override { return m_printStep; }
    void PushState(int n) override { m_printStep = n; }
    // The status pane shows the caret's line and column, counted from 1.
    int GetStatusPosition() override;
    int GetStatusTotal() override;

    // The view made for the window's frame takes the text (its initial update).
    void AttachView(CHostTextView& view);
    CHostTextView* TextView() const;
    const CValue& Text() const { return m_text; }

private:
    // Writes the text back when it changed, asking first with `ask`; false when the caller refused
    // the store (the window then keeps its text and its modified flag).
    bool SaveText(bool ask);

    CValue m_text;
    int m_printStep = 0;
    bool m_txtClosing = false;
};

// Registers the text window as the class of window type 1.
void RegisterTextWindowClass();
