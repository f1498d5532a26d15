/*
 * Passes the calls of the frames and the engine on to one table view widget, translating editor
 * requests and rectangles on the way. The widget is held by a guarded pointer that turns null when
 * someone else deletes it, as the frame may. Calls that need it then do nothing or return a
 * neutral answer. The window adapter is either borrowed, and must then outlive this object, or
 * owned.
 */
#include "windows/qt/qttableview.h"

#include "core/date.h"
#include "core/textform.h"

CQtTableView::CQtTableView(CTblViewWindow& window) : m_window(window), m_view(new CTblView(window)) {}

// m_owned is declared before m_window, so the adapter has been moved in by the time the reference
// is taken from it. The pointer must not be null.
CQtTableView::CQtTableView(std::unique_ptr<CTblViewWindow> window)
    : m_owned(std::move(window)), m_window(*m_owned), m_view(new CTblView(m_window))
{
}

CQtTableView::~CQtTableView()
{
    // A widget the frame never took over is still ours; one it took goes now, before the window
    // adapter it paints from.
    delete m_view.data();
}

void CQtTableView::OnViewCommand(int id)
{
    if (m_view)
        m_view->OnViewCommand(id);
}

void CQtTableView::Focus()
{
    if (m_view)
        m_view->setFocus();
}

void CQtTableView::LockRedraw()
{
    if (m_view)
        m_view->LockRedraw();
}

void CQtTableView::UnlockRedraw()
{
    if (m_view)
        m_view->UnlockRedraw();
}

bool CQtTableView::IsPainting() const { return m_view && m_view->IsPainting(); }

void CQtTableView::Relayout()
{
    // Posted, as its command: a relayout never runs inside the operation that asked for it.
    m_window.PostViewCommand(kTblRelayout);
}

void CQtTableView::ShowCurrent()
{
    if (m_view)
        m_view->ShowCurrent();
}

void CQtTableView::ShowCell(int row, int column)
{
    if (m_view)
        m_view->ShowCell(row, column, /*repaint=*/true);
}

void CQtTableView::SetFont(const CHostFont& font)
{
    if (m_view)
        m_view->SetFont(font, /*setExactly=*/true, /*growOnly=*/false);
}

int CQtTableView::FirstVisibleRow() const { return m_view ? m_view->FirstVisibleRow() : 0; }

void CQtTableView::SetFirstVisibleRow(int row)
{
    if (m_view)
        m_view->SetFirstVisibleRow(row);
}

// Without a widget the answer is 1, not 0, so a caller always gets at least one row.
int CQtTableView::VisibleRows() const { return m_view ? m_view->VisibleRows() : 1; }

CValue EditorValue(const CHostEditorRequest& request)
{
    switch (request.kind) {
    case 'N': return CValue::FromNumber(ReadNumberText(request.text), request.width, request.decimals);
    // The stored year goes along with the text, so a date shown with a short year can keep its
    // century.
    case 'D': return CValue::FromDateKey(ParseDateText(request.text, true, DateWindowYear(), request.storedYear));
    default: {
        CValue v;
        v.SetFromText(request.text, 'C', request.width);
        return v;
    }
    }
}

bool CQtTableView::OpenTypedEditor(const CHostEditorRequest& request)
{
    if (!m_view)
        return false;
    CTblEditorRequest editor;
    editor.value = EditorValue(request);
    editor.multiLine = request.multiLine;
    editor.password = request.password;
    // The window completes the request after the value and flags are in place, so it can see and
    // change them.
    m_window.EditorSetup(editor);
    // Must follow EditorSetup, which may have filled in the search; a request without lookup drops
    // it again.
    if (!request.lookUp)
        editor.search = nullptr;
    return m_view->OpenTypedEditor(editor);
}

// The row and column are not passed on: the widget gets only the texts and the selected entry.
bool CQtTableView::OpenListEditor(int, int, const std::vector<std::string>& texts, int selected)
{
    return m_view && m_view->OpenListEditor(texts, selected);
}

void CQtTableView::CloseEditors()
{
    if (m_view)
        m_view->CloseEditors();
}

bool CQtTableView::IsClosingEditors() const { return m_view && m_view->IsClosingEditors(); }

// True only while a typed editor is open and its input rules allow a lookup.
bool CQtTableView::EditorOffersSearch() const
{
    return m_view && m_view->TypedEditor() && m_view->TypedEditor()->Input().CanLookup();
}

CHostRect CQtTableView::WantedRect() const
{
    if (!m_view)
        return {};
    const CGridLayout::CExtent e = m_view->GetExtent();
    return {0, 0, e.width, e.height};
}

CHostRect CQtTableView::CellRect(int row, int column) const
{
    if (!m_view)
        return {};
    const CGridRect r = m_view->Layout().EditorRect(row, column);
    return {r.left, r.top, r.right, r.bottom};
}

CHostViewMaker QtTableViewMaker(CTblViewWindowOf windowOf)
{
    // A missing windowOf and one that returns nothing end the same way, with no view. Otherwise
    // the view takes over the window, and release() hands the view itself to the caller.
    return [windowOf](CHostFrame&, CHostViewClient& client) -> std::unique_ptr<CHostView> {
        std::unique_ptr<CTblViewWindow> window = windowOf ? windowOf(client) : nullptr;
        if (!window)
            return nullptr;
        auto view = std::make_unique<CQtTableView>(std::move(window));
        return std::unique_ptr<CHostView>(static_cast<CQtView*>(view.release()));
    };
}
