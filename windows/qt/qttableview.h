#pragma once
// The table view as the frames and the engine know it: the frames' Qt view (the widget they show)
// and the engine's table view, both answered by one CTblView.
#include <QPointer>
#include <functional>
#include <memory>

#include "host/qt/qt_frames.h"
#include "host/views.h"
#include "windows/qt/tblview.h"

class CQtTableView : public CQtView, public CHostTableView {
public:
    explicit CQtTableView(CTblViewWindow& window);
    // A view that owns the window adapter it shows.
    explicit CQtTableView(std::unique_ptr<CTblViewWindow> window);
    ~CQtTableView() override;

    CTblView* View() const { return m_view.data(); }

    // ---- CQtView / CHostView ----
    QWidget* Widget() override { return m_view.data(); }
    void OnViewCommand(int id) override;
    void Focus() override;

    // ---- CHostTableView ----
    void LockRedraw() override;
    void UnlockRedraw() override;
    bool IsPainting() const override;
    void Relayout() override;
    void ShowCurrent() override;
    void ShowCell(int row, int column) override;
    void SetFont(const CHostFont& font) override;
    int FirstVisibleRow() const override;
    void SetFirstVisibleRow(int row) override;
    int VisibleRows() const override;
    bool OpenTypedEditor(const CHostEditorRequest& request) override;
    bool OpenListEditor(int row, int column, const std::vector<std::string>& texts, int selected) override;
    void CloseEditors() override;
    bool IsClosingEditors() const override;
    bool EditorOffersSearch() const override;
    CHostRect WantedRect() const override;
    CHostRect CellRect(int row, int column) const override;

private:
    std::unique_ptr<CTblViewWindow> m_owned;
    CTblViewWindow& m_window;
    QPointer<CTblView> m_view; // the frame owns the widget once it shows it
};

// The cell value the typed editor starts from: the request's text read as its kind, a date with its
// stored century.
CValue EditorValue(const CHostEditorRequest& request);

// The maker of the table view for the table kind; `windowOf` gives the view's window for the
// frame's client (none fails the frame), which the view then owns.
using CTblViewWindowOf = std::function<std::unique_ptr<CTblViewWindow>(CHostViewClient& client)>;
CHostViewMaker QtTableViewMaker(CTblViewWindowOf windowOf);
