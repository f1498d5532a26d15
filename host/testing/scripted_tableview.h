#pragma once
// A headless table view for the tests: fixed metrics, the redraw lock count, the editors it was
// asked to open (the test types into them and accepts or cancels), and keys turned into commands
// through the window, which it posts to its frame as the view of the desktop would.
#include <string>
#include <vector>

#include "host/views.h"

class CScriptedFrames;

class CScriptedTableView : public CHostTableView {
public:
    static constexpr int kRowHeight = 16;
    static constexpr int kColumnWidth = 80;
    static constexpr int kVisibleRows = 20;

    CScriptedTableView(CScriptedFrames& frames, CHostFrame& frame, CHostViewClient& client);

    // ---- CHostView ----
    void OnViewCommand(int id) override { m_viewCommands.push_back(id); }
    void Focus() override { ++m_focuses; }

    // ---- CHostTableView ----
    void LockRedraw() override { ++m_locks; }
    void UnlockRedraw() override;
    bool IsPainting() const override { return m_painting; }
    void Relayout() override { ++m_relayouts; }
    void ShowCurrent() override { ++m_showCurrents; }
    void ShowCell(int row, int column) override
    {
        m_shownRow = row;
        m_shownColumn = column;
    }
    void SetFont(const CHostFont& font) override { m_font = font; }
    int FirstVisibleRow() const override { return m_firstRow; }
    void SetFirstVisibleRow(int row) override { m_firstRow = row; }
    int VisibleRows() const override { return kVisibleRows; }
    bool OpenTypedEditor(const CHostEditorRequest& request) override;
    bool OpenListEditor(int row, int column, const std::vector<std::string>& texts, int selected) override;
    void CloseEditors() override;
    bool IsClosingEditors() const override { return m_closingEditors; }
    bool EditorOffersSearch() const override { return m_editorOpen && m_editor.lookUp; }
    CHostRect WantedRect() const override { return m_wanted; }
    CHostRect CellRect(int row, int column) const override;

    // ---- what the test does ----
    // A key pressed in the view: the window's command for it, posted to the frame.
    void PressKey(int key, bool ctrl = false, bool shift = false);
    void TypeChar(char c);
    // The open typed editor's text replaced by what the user types.
    void TypeText(const std::string& text) { m_editor.text = text; }
    void Accept();
    void ChooseListLine(int index);
    void Cancel();
    void Paint();
    void SetWantedRect(const CHostRect& rect) { m_wanted = rect; }

    // ---- records ----
    int Locks() const { return m_locks; }
    int Repaints() const { return m_repaints; }
    int Relayouts() const { return m_relayouts; }
    int ShowCurrents() const { return m_showCurrents; }
    bool EditorOpen() const { return m_editorOpen; }
    bool ListOpen() const { return m_listOpen; }
    const CHostEditorRequest& Editor() const { return m_editor; }
    const std::vector<std::string>& ListTexts() const { return m_listTexts; }
    int ListSelected() const { return m_listSelected; }
    const std::vector<int>& ViewCommands() const { return m_viewCommands; }
    const CHostFont& Font() const { return m_font; }

private:
    CScriptedFrames& m_frames;
    CHostFrame& m_frame;
    CHostTableViewClient* m_table; // the client as a table window, none for other windows
    CHostEditorRequest m_editor;
    std::vector<std::string> m_listTexts;
    std::vector<int> m_viewCommands;
    CHostFont m_font;
    CHostRect m_wanted;
    int m_listSelected = -1;
    int m_locks = 0;
    int m_repaints = 0;
    int m_relayouts = 0;
    int m_showCurrents = 0;
    int m_focuses = 0;
    int m_firstRow = 0;
    int m_shownRow = -1, m_shownColumn = -1;
    bool m_editorOpen = false;
    bool m_listOpen = false;
    bool m_closingEditors = false;
    bool m_painting = false;
};

// Makes the frames build this view for table windows (kind 2).
void RegisterScriptedTableView(CScriptedFrames& frames);
// The table view of a frame, none when it has another.
CScriptedTableView* ScriptedTableView(CHostFrame* frame);
