#pragma once
// The views that child frames show. A maker registered for a view kind builds the view of a frame
// (host/qt: a widget; host/testing: a headless one); the window behind it is its client.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/frames.h"
#include "host/ui.h"

class CHostFrame;

// View kinds: the window's type chooses one.
constexpr int kViewText = 1;
constexpr int kViewTable = 2;
constexpr int kViewForm = 5;

constexpr int ViewKindForType(int type) { return type == 1 ? kViewText : type == 5 ? kViewForm : kViewTable; }

// The window as its view sees it; the frames' client (shell's CFrameClient) derives from it.
class CHostViewClient {
public:
    virtual ~CHostViewClient() = default;
    virtual int Number() const = 0;
    virtual int Type() const = 0;
};

class CHostView {
public:
    virtual ~CHostView() = default;
    // A command that was posted to the view (the frame's PostViewCommand).
    virtual void OnViewCommand(int id) = 0;
    virtual void Focus() = 0;
};

// Makes the view of a frame; none fails the frame.
using CHostViewMaker = std::function<std::unique_ptr<CHostView>(CHostFrame& frame, CHostViewClient& client)>;

// The text window's editor. Texts are CP1251, lines separated by "\r\n".
class CHostTextView : public CHostView {
public:
    virtual std::string Text() const = 0;
    virtual void SetText(const std::string& text) = 0;
    virtual bool IsModified() const = 0;
    virtual void SetModified(bool modified) = 0;
    virtual void ReplaceSelection(const std::string& text) = 0;
    // Selects the next occurrence from the caret; false when there is none.
    virtual bool Find(const std::string& what, bool matchCase, bool down) = 0;
    // The caret's line and column, both 0-based.
    virtual void Caret(int& line, int& column) const = 0;
    virtual void SetReadOnly(bool readOnly) = 0;
};

// What a table view's typed editor is opened with.
struct CHostEditorRequest {
    int row = 0, column = 0;
    char kind = 'C'; // C, N or D
    int width = 0;   // data width
    int decimals = 0;
    std::string text;   // the cell's text to start with (CP1251)
    int storedYear = 0; // a date's stored year, kept unless the user types four digits
    bool multiLine = false;
    bool password = false; // nothing typed is shown
    bool lookUp = false;   // F10 offers a search
};

// The table window as its view sees it (CTblWin implements it): keys, typed characters, the
// editors' results and painting go back to the window.
class CHostTableViewClient {
public:
    virtual ~CHostTableViewClient() = default;
    // The command id of a key (our key numbers), 0 when the view handles the key itself.
    virtual int KeyToCommand(int key, bool ctrl, bool shift) = 0;
    // A character typed outside an editor (CP1251).
    virtual void OnTypedChar(char c) = 0;
    virtual void OnEditorAccepted(const std::string& text) = 0;
    virtual void OnListAccepted(int index) = 0;
    virtual void OnEditorCancelled() = 0;
    // Before a paint: the window brings its text cache up to date when that is safe.
    virtual void PreparePaint() = 0;
};

// The view of a table window: it paints what the window's text cache holds and opens the in-place
// editors.
class CHostTableView : public CHostView {
public:
    // Redraw is suspended while the count is above 0; it repaints when the count comes back to 0.
    virtual void LockRedraw() = 0;
    virtual void UnlockRedraw() = 0;
    virtual bool IsPainting() const = 0;
    // Lays the view out again (posted) / scrolls the current cell into sight (at once).
    virtual void Relayout() = 0;
    virtual void ShowCurrent() = 0;
    virtual void ShowCell(int row, int column) = 0;
    virtual void SetFont(const CHostFont& font) = 0;
    virtual int FirstVisibleRow() const = 0;
    virtual void SetFirstVisibleRow(int row) = 0;
    virtual int VisibleRows() const = 0;
    virtual bool OpenTypedEditor(const CHostEditorRequest& request) = 0;
    virtual bool OpenListEditor(int row, int column, const std::vector<std::string>& texts, int selected) = 0;
    virtual void CloseEditors() = 0;
    virtual bool IsClosingEditors() const = 0;
    // An editor is open and offers a search (F10).
    virtual bool EditorOffersSearch() const = 0;
    // The rectangle that fits the rows, header, footer and columns; a cell's rectangle in the view.
    virtual CHostRect WantedRect() const = 0;
    virtual CHostRect CellRect(int row, int column) const = 0;
};

// The view of a form window: it lays the form out as a page and paints it through the form's
// renderer.
class CHostFormView : public CHostView {
public:
    // Scrolls so that the cell (row and cell indexes of the form) is in sight.
    virtual void EnsureCellVisible(int row, int cell) = 0;
    // After rows were added or sizes changed: the scroll area follows the page.
    virtual void UpdateScrollSizes() = 0;
    // Repaints at once when now, else when the desktop next paints.
    virtual void Repaint(bool now) = 0;
    virtual bool IsPainting() const = 0;
};
