#pragma once
// The find and replace dialog's logic: a modeless dialog in its frame's find slot that searches the
// current column of a table window (or the text of a text window) through the window's FindText and
// ReplaceText, one match at a time or everywhere. The dialog itself (windows/qt, or a test's fake)
// only shows the controller's texts and flags and reports the user's buttons.
#include <functional>
#include <memory>
#include <string>

#include "shell/frames.h"

class CDataWin;

// What the controller asks of the dialog it drives.
class CFindDialogView {
public:
    virtual ~CFindDialogView() = default;
    virtual void SetCaption(const std::string& caption) = 0; // CP1251
    virtual void Beep() = 0;
};

class CFindReplaceController : public CFrameDialog {
public:
    CFindReplaceController(CFrame& frame, bool replace);
    ~CFindReplaceController() override;
    CFindReplaceController(const CFindReplaceController&) = delete;
    CFindReplaceController& operator=(const CFindReplaceController&) = delete;

    // ---- what the dialog shows and the user changes (CP1251) ----
    std::string findText;
    std::string replaceText;
    bool matchCase = false;
    bool down = true;

    // ---- the user's actions ----
    void FindNext();
    void Replace();
    void ReplaceAll();
    // The pointer entered the dialog: the caption follows the window's current column.
    void OnPointerEnter();
    // The user closed the dialog: the application keeps its texts and the frame forgets the dialog,
    // which destroys the controller (nothing may touch it after this call).
    void OnClosing();

    // The frame closes the dialog (a window command, the frame's own close).
    void CloseDialog() override;

    void SetView(std::unique_ptr<CFindDialogView> view) { m_view = std::move(view); }
    CFindDialogView* View() const { return m_view.get(); }
    CFrame& Frame() const { return m_frame; }
    CDataWin* Window() const;
    // Caption "Поиск" or "Замена", then ": Поле " and the current column's title.
    void UpdateCaption();
    const std::string& Caption() const { return m_caption; }
    bool IsReplace() const { return m_replace; }
    bool IsColumnBound() const { return m_columnBound; }
    bool NewSearch() const { return m_newSearch; }
    bool Found() const { return m_found; }
    // Whether the buttons may act: an empty find text would match an empty cell for ever.
    bool CanSearch() const { return !findText.empty(); }

private:
    // The start of every notification but closing: the caption follows the column, the window's
    // previous row and column take the current ones.
    CDataWin* Begin();
    void KeepTexts();

    CFrame& m_frame;
    std::unique_ptr<CFindDialogView> m_view;
    std::string m_caption;
    int m_position = 0;
    int m_rememberedColumn = -1;
    bool m_replace;
    bool m_newSearch = true;
    bool m_found = false;
    bool m_columnBound = false;
};

// The dialog's maker (windows/qt registers the Qt one; tests their fake); none makes no dialog.
using CFindDialogMaker = std::function<std::unique_ptr<CFindDialogView>(CFindReplaceController& controller)>;
CFindDialogMaker SetFindDialogMaker(CFindDialogMaker maker);

// Opens the dialog in the frame's find slot, replacing one open there; false when none was made.
bool OpenFindDialog(CFrame& frame, bool replace);
