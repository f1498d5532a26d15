#pragma once
// The form's side of a print run: preparing, the output device, the page loop (pages before the
// range laid out hidden, the foot rows' overflow page, the last page) and the end. The driver of
// the desktop (print, preview, PDF) calls these steps; Run drives a whole run onto a page device,
// with RTF output when the form's writer has its file open.
#include <functional>
#include <string>

#include "host/printing.h"

class CBlankRenderer;
class CBlankWin;

class CBlankPrintRun {
public:
    CBlankPrintRun(CBlankWin& form, CBlankRenderer& renderer);

    // RTF off, the printer page, no overflow, the form at the start of a run (BeginPrint without
    // restart); the page range starts at the form's first page.
    void Prepare();
    // The output device: with toRtf, the writer takes its resolution and the form's page and fonts.
    void Begin(CHostCanvas& canvas, bool toRtf);
    // Whether page after the current one is asked for (preview: a preview keeps its last page).
    bool ContinuePrinting(bool preview) const;
    // Lays out page (1-based; 0 or below while nothing was laid out takes 1) and draws it unless it
    // lies before the range, in which case the following pages are laid out until one in the range
    // is drawn. With RTF every page follows in the same call, a progress step and a page break
    // before each. page becomes the page drawn; answers whether another page follows.
    bool PrintPage(CHostCanvas& canvas, int& page, bool preview);
    // The form back at page 1 and the source where it stood when the form opened.
    void End();
    // A whole run onto the device (the title names the document); a progress window "Лист %u"
    // whose cancel aborts. With the writer open the rows go to RTF as well and Finish ends it.
    // False when the run was cancelled or the output failed.
    bool Run(CHostPageDevice& device, const std::string& title);

    // A system form's page and font metrics, plugged in by the desktop's view.
    std::function<void(CHostCanvas&)> m_RenderSystemPage;
    std::function<void(CHostCanvas&)> m_MeasureSystemFont;
    // Called before each RTF page after the first with its number; false cancels.
    std::function<bool(unsigned page)> m_OnRtfPage;
    // The print information's range; maxPage is known once the last page was laid out.
    int m_MinPage = 1;
    int m_MaxPage = 0;
    bool m_Continue = true;
    bool m_Cancelled = false;

private:
    bool LayOut(CHostCanvas& canvas, int page);

    CBlankWin& m_form;
    CBlankRenderer& m_renderer;
};
