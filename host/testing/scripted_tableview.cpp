/*
 * Plays a table view without a window: state lives in fields and the test acts as the user. Keys
 * become commands posted to the frame's queue, while typed characters and editor results go
 * straight to the table client. At most one editor, typed or list, is open at a time.
 */
#include "host/testing/scripted_tableview.h"

#include <memory>

#include "host/testing/scripted_frames.h"

CScriptedTableView::CScriptedTableView(CScriptedFrames& frames, CHostFrame& frame, CHostViewClient& client)
    : m_frames(frames), m_frame(frame), m_table(dynamic_cast<CHostTableViewClient*>(&client))
{
}

void CScriptedTableView::UnlockRedraw()
{
    // Locks nest: after two locks the first unlock only counts down to 1 and the second paints. A
    // surplus unlock is clamped to 0, so later locks still balance.
    if (--m_locks <= 0) {
        m_locks = 0;
        Paint();
    }
}

bool CScriptedTableView::OpenTypedEditor(const CHostEditorRequest& request)
{
    CloseEditors();
    m_editor = request;
    m_editorOpen = true;
    return true;
}

bool CScriptedTableView::OpenListEditor(int row, int column, const std::vector<std::string>& texts, int selected)
{
    CloseEditors();
    m_editor = CHostEditorRequest{};
    m_editor.row = row;
    m_editor.column = column;
    m_listTexts = texts;
    m_listSelected = selected;
    m_listOpen = true;
    return true;
}

// The client is not told, unlike in Cancel.
void CScriptedTableView::CloseEditors()
{
    if (!m_editorOpen && !m_listOpen)
        return;
    m_closingEditors = true;
    m_editorOpen = m_listOpen = false;
    m_closingEditors = false;
}

CHostRect CScriptedTableView::CellRect(int row, int column) const
{
    // With first visible row 5, row 7 gives top 32 and bottom 48; rows scrolled above the view get
    // a negative top.
    const int top = (row - m_firstRow) * kRowHeight;
    return {column * kColumnWidth, top, (column + 1) * kColumnWidth, top + kRowHeight};
}

void CScriptedTableView::PressKey(int key, bool ctrl, bool shift)
{
    const int id = m_table ? m_table->KeyToCommand(key, ctrl, shift) : 0;
    if (id != 0)
        m_frames.PostCommand(&m_frame, id);
}

void CScriptedTableView::TypeChar(char c)
{
    if (m_table)
        m_table->OnTypedChar(c);
}

void CScriptedTableView::Accept()
{
    if (m_listOpen) {
        ChooseListLine(m_listSelected);
        return;
    }
    if (!m_editorOpen)
        return;
    // Text is saved and the flag lowered before the call, so the client's handler may open another
    // editor.
    const std::string text = m_editor.text;
    m_editorOpen = false;
    if (m_table)
        m_table->OnEditorAccepted(text);
}

void CScriptedTableView::ChooseListLine(int index)
{
    if (!m_listOpen)
        return;
    m_listOpen = false;
    if (m_table)
        m_table->OnListAccepted(index);
}

void CScriptedTableView::Cancel()
{
    if (!m_editorOpen && !m_listOpen)
        return;
    m_editorOpen = m_listOpen = false;
    if (m_table)
        m_table->OnEditorCancelled();
}

void CScriptedTableView::Paint()
{
    if (m_locks > 0)
        return;
    ++m_repaints;
    m_painting = true;
    if (m_table)
        m_table->PreparePaint();
    m_painting = false;
}

void RegisterScriptedTableView(CScriptedFrames& frames)
{
    // The lambda may hold frames by reference because frames itself stores it.
    frames.RegisterViewMaker(kViewTable, [&frames](CHostFrame& frame, CHostViewClient& client) {
        return std::unique_ptr<CHostView>(std::make_unique<CScriptedTableView>(frames, frame, client));
    });
}

CScriptedTableView* ScriptedTableView(CHostFrame* frame)
{
    return frame ? dynamic_cast<CScriptedTableView*>(frame->View()) : nullptr;
}
