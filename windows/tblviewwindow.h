#pragma once
// What the table view asks of the table window it shows: its columns, heights, colours and flags,
// the current cell, selection, the text cache it paints from, and the way back for keys, typed
// characters and the editors' results. The table window answers it; tests answer it with a fake.
#include <functional>
#include <string>
#include <vector>

#include "core/value.h"
#include "host/ui.h"
#include "host/views.h"
#include "windows/gridlayout.h"
#include "windows/typedinput.h"

class CTblCol;
class CTextCache;

// The window's colours as its description reader resolved them (0x00BBGGRR).
struct CTblViewColors {
    CHostColor background = 0;   // W_BKCOLOR
    CHostColor text = 0;         // W_PANCOLOR
    CHostColor selectedBack = 0; // W_BKSLT
    CHostColor selectedText = 0; // W_TXTSLT
    CHostColor currentBack = 0;  // W_BKFIX
    CHostColor currentText = 0;  // W_TXTFIX
    CHostColor deletedBack = 0;  // W_BKDEL
    CHostColor deletedText = 0;  // W_TXTDEL
    CHostColor grid = 0;         // W_GRIDCLR
};

// What the typed editor opens with: the cell's value with the width and decimals to edit it in
// (its type decides the field's kind), and the column's blocks.
struct CTblEditorRequest {
    CValue value;
    bool multiLine = false; // the column's word wrap
    bool password = false;  // the one-value input window's options
    std::function<bool(const std::string&)> callback;
    const CEvalBlock* validation = nullptr;
    const CEvalBlock* search = nullptr;
    CTypedInputWindow* blockWindow = nullptr;
};

// Beyond what the frames' table-view client gives (keys, typed characters, the editors' results and
// the paint's cache refresh).
class CTblViewWindow : public CHostTableViewClient {
public:
    // ---- description ----
    virtual int Number() const = 0;
    virtual bool RowsLoaded() const = 0;
    virtual int RowCount() const = 0;
    virtual int ColumnCount() const = 0;
    virtual CTblCol& Column(int index) = 0;
    virtual int FixedCount() const = 0;
    virtual int ShownCount() const = 0; // the visible column count
    virtual int FirstEnterableColumn() const = 0;
    virtual bool HasHeader() const = 0;       // W_ISHEAD
    virtual bool HasFooter() const = 0;       // W_ISFOOT
    virtual bool AlwaysVScroll() const = 0;   // W_VSCROLL
    virtual std::string FontText() const = 0; // W_FONT
    virtual CTblViewColors Colors() const = 0;
    // The stored heights in pixels and their change by the view; a change marks the layout changed.
    virtual CGridHeights Heights() const = 0;
    virtual void SetHeights(const CGridHeights& heights) = 0;
    virtual void SetLayoutChanged() = 0;
    // The table browser's widths in characters, set by its handler, cleared once converted.
    virtual bool WidthsInCharacters() const { return false; }
    virtual void ClearWidthsInCharacters() {}
    // W_ASIZE: a relayout fits the frame to the grid first.
    virtual bool AutoSizeFrame() const { return false; }
    virtual void FitFrame() {}
    // The cursor covers the whole row (the window's cursor flag).
    virtual bool WholeRowMode() const = 0;

    // ---- state ----
    virtual int CurrentRow() const = 0;
    virtual int CurrentColumn() const = 0;
    virtual void SetCurrentColumn(int column) = 0;
    virtual int PreviousRow() const = 0;
    virtual int PreviousColumn() const = 0;
    virtual void SetPreviousToCurrent() = 0;
    virtual void GoToRow(int row) = 0;
    virtual bool IsRowSelected(int row) = 0;
    virtual void SelectRow(int row, bool selected) = 0;
    virtual bool HasSelection() = 0;
    virtual bool ShowsDeleted() = 0;
    virtual bool IsEditing() const = 0;
    virtual void EndEdit() = 0;
    virtual bool IsClosing() const = 0;
    virtual bool DataChanged() const { return false; }
    // The typed editor of window 19 stays on a click elsewhere.
    bool KeepsEditorOnClick() const { return Number() == 19; }

    // ---- painting ----
    virtual CTextCache& TextCache() = 0;

    // ---- input ----
    // Into the frame's FIFO queue, never run at once: a window command, or one of the view's own.
    virtual void PostCommand(int id) = 0;
    virtual void PostViewCommand(int id) = 0;
    // A typed character (OnTypedChar) runs the type-ahead search when the window has it, and a find
    // posts the view's search bar command. The search bar's side of the type-ahead search.
    virtual std::string SearchText() const = 0;
    virtual void SetSearchText(const std::string& text) = 0;
    virtual bool TypeAheadSearch(char c) = 0;
    virtual void SetSearchBarOpen(bool open) = 0;
    // The frame's find and replace dialog is open: focus changes do not suspend painting.
    virtual bool FindDialogOpen() const { return false; }
    // The in-place editor's blocks and options for the current cell: validation, look-up, the
    // window the blocks get, window 19's callback and password.
    virtual void EditorSetup(CTblEditorRequest& request) = 0;
    // The column's parameters dialog from a double click on its header; true when changed.
    virtual bool EditColumnParams(int column) = 0;
};
