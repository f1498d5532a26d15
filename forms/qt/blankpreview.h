#pragma once
// The print preview of a form: a maximized modal window over the main window that shows the
// printed pages one or two at a time. Each page is laid out once by the print run onto a picture
// at the printer's resolution and drawn scaled; the pages before it were laid out first.
#include <QDialog>
#include <QImage>
#include <QPainter>
#include <QPicture>
#include <functional>
#include <map>
#include <memory>

#include "forms/printrun.h"
#include "host/printing.h"

class QLabel;
class QPushButton;
class QScrollArea;
class CBlankRenderer;
class CBlankWin;
class CQtCanvas;

class CBlankPreview : public QDialog {
public:
    // How the preview ended: closed, to be printed with its settings.
    enum EEnd { kClosed, kPrint, kAgain };
    // The preview's own commands (its context menu).
    enum : int { kCmdSystemFont = 33027, kCmdPrintParams = 33042, kCmdPageSetup = 33046, kCmdPrintableFrame = 33047 };

    CBlankPreview(CBlankWin& form, CBlankRenderer& renderer, const CHostPageCaps& caps, QWidget* parent = nullptr);
    ~CBlankPreview() override;

    EEnd Run();
    int Page() const { return m_page; }
    // The last page, once the run reached it; 0 before.
    int LastPage() const { return m_last; }
    bool TwoPages() const { return m_two; }
    void GoToPage(int page);
    void Next() { GoToPage(m_page + (m_two ? 2 : 1)); }
    void Previous() { GoToPage(m_page - (m_two ? 2 : 1)); }
    void SetTwoPages(bool two);
    void Zoom(int steps);
    // The picture of a page, laid out when it was not yet; none past the last page.
    const QPicture* LaidOut(int page);
    void Paint(QPainter& painter, const QRect& area);
    void OnCommand(int id);
    bool ShowsPrintableFrame() const { return m_frame; }
    // The context menu: the chosen command, 0 for none.
    std::function<int()> onContextMenu;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Refresh();
    // Pixels of the window a device unit of the page takes: the pages shown fitted into the visible
    // part of the window, then 25 % larger for each zoom step.
    double Scale() const;
    // The desk grows with the zoom beyond the visible part, which then scrolls over it.
    void SizeDesk();
    // Page 1 again, laid out anew.
    void Rebuild();

    CBlankWin& m_form;
    CBlankRenderer& m_renderer;
    CBlankPrintRun m_run;
    CHostPageCaps m_caps;
    QImage m_measureImage;
    QPainter m_measurePainter;
    std::unique_ptr<CQtCanvas> m_measure;
    std::map<int, QPicture> m_pages;
    int m_laidOut = 0; // pages laid out so far
    int m_last = 0;
    int m_page = 1;
    int m_zoom = 0; // steps of 25 % over the page fitted into the window
    bool m_two = false;
    bool m_frame = false;
    EEnd m_end = kClosed;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_area = nullptr;
    QLabel* m_number = nullptr;
    QPushButton* m_twoButton = nullptr;
    QPushButton* m_nextButton = nullptr;
    QPushButton* m_previousButton = nullptr;
};
