#pragma once
// The view of a form window: the form as a page (several pages as one long sheet) in a scroll
// area, cells chosen and borders, rows and margins dragged with the mouse, keys and the context
// menu turned into window commands, and the form commands of the window menu.
#include <QAbstractScrollArea>
#include <QPointer>
#include <functional>
#include <memory>

#include "forms/blankgeom.h"
#include "forms/blankrender.h"
#include "forms/printdriver.h"
#include "host/qt/qt_frames.h"
#include "host/views.h"

class CBlankWin;

// The form commands that reach the view.
enum : int {
    kCmdFormEntryFormula = 33048,
    kCmdFormInsertRow = 33049,
    kCmdFormRowParams = 33050,
    kCmdFormFitHeights = 33051,
    kCmdFormRowFont = 33052,
    kCmdFormInsertCell = 33053,
    kCmdFormCellParams = 33054,
    kCmdFormCellFont = 33055,
    kCmdFormPageSetup = 33062,
    kCmdFormExitFormula = 33063,
    kCmdFilePrint = 57607,
    kCmdFilePrintPreview = 57609,
};

class CBlankViewWidget : public QAbstractScrollArea {
public:
    explicit CBlankViewWidget(CBlankWin& form, QWidget* parent = nullptr);

    CBlankWin& Form() { return m_form; }
    CBlankRenderer& Renderer() { return m_renderer; }
    // The page laid out on the screen; the scroll ranges follow it.
    void UpdateScrollSizes();
    void EnsureCellVisible(int row, int cell);
    bool IsPainting() const { return m_painting; }
    const CBlankHit& Drag() const { return m_drag; }
    // Where commands go: the form's frame; tests listen here instead.
    std::function<void(int id)> onPost;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    QPoint Document(const QPoint& viewportPoint) const;
    QRect ViewRect(const CHostRect& documentRect) const;
    void Post(int id);
    void SelectCellAt(const CBlankHit& hit);
    void PaintSheet(QPainter& painter, const QRect& clip);
    int DragCoordinate(const QPoint& document) const;

    CBlankWin& m_form;
    CBlankRenderer m_renderer;
    CBlankHit m_drag;
    int m_dragAt = 0; // the dragged line as the mouse last put it (document coordinates)
    bool m_painting = false;
};

// The frame's view: the widget and the form view interface over it.
class CBlankView : public CQtView, public CHostFormView {
public:
    explicit CBlankView(CBlankWin& form);
    ~CBlankView() override;

    CBlankViewWidget* View() const { return m_view.data(); }

    QWidget* Widget() override { return m_view.data(); }
    void OnViewCommand(int id) override;
    void Focus() override;

    void EnsureCellVisible(int row, int cell) override;
    void UpdateScrollSizes() override;
    void Repaint(bool now) override;
    bool IsPainting() const override;

private:
    void EditFont(bool rows);
    // The application's printer (or PDF) as a request, and its page as the preview shows it.
    bool PrintRequest(CFormPrintRequest& request, CHostPageCaps& caps);
    void Print();
    void Preview();
    // The entry (or exit) formula asked for with its prompt.
    void EditFormula(bool entry);
    // Each selected row as high as its texts need on the printer.
    void FitHeights();

    CBlankWin& m_form;
    QPointer<CBlankViewWidget> m_view;
};

CHostViewMaker BlankViewMaker();
