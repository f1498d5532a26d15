/*
 * Drives a form through its pages onto an output device, one laid-out page at a time. The expected
 * order is Prepare, then Run, which calls Begin, loops over ContinuePrinting and PrintPage, and
 * finishes with End. Page number, page starts and the RTF writer live in the form, the overflow
 * marks in the renderer, and the row walk in the form's source, so these steps communicate mostly
 * through shared state. PrintPage decides whether another page follows and stops a run that no
 * longer advances.
 */
#include "forms/printrun.h"

#include <cstdio>

#include "core/eval.h"
#include "core/msg.h"
#include "core/utils.h"
#include "forms/blankrender.h"
#include "forms/blankwin.h"
#include "forms/printvars.h"
#include "xbase/codepage.h"

CBlankPrintRun::CBlankPrintRun(CBlankWin& form, CBlankRenderer& renderer) : m_form(form), m_renderer(renderer) {}

void CBlankPrintRun::Prepare()
{
    m_form.m_ToRtf = false;
    m_form.SetPrinterPage();
    // -1 means no page has overflowed; row and page numbers from 0 up are real marks, so leftovers
    // from an earlier run must go.
    m_renderer.m_NextPageStart = -1;
    m_renderer.m_OverflowPage = -1;
    m_form.BeginPrint(false);
    m_MinPage = m_form.m_FirstPage;
    m_MaxPage = 0;
    m_Continue = true;
    m_Cancelled = false;
}

void CBlankPrintRun::Begin(CHostCanvas& canvas, bool toRtf)
{
    if (toRtf) {
        m_form.m_Rtf.SetResolution(canvas.DpiX(), canvas.DpiY());
        m_form.m_Rtf.Reset();
        m_form.m_Rtf.BeginDocument(m_form);
        m_form.m_ToRtf = true;
    }
    m_form.m_OutputDc = &canvas;
    // Page 0 means nothing is laid out yet. It lets ContinuePrinting admit a first page even when
    // the source is already at its end, and makes PrintPage start from page 1.
    m_form.m_PageNo = 0;
    if (m_form.m_IsSystem && m_MeasureSystemFont)
        m_MeasureSystemFont(canvas);
}

bool CBlankPrintRun::ContinuePrinting(bool preview) const
{
    if (!m_Continue)
        return false;
    const bool ended = m_form.m_Source && m_form.m_Source->AtEnd();
    // At the end a preview is still allowed to go on, while a print run stops.
    if ((m_form.m_PageNo != 0 && ended) || m_form.m_PageNo >= m_form.m_LastPage)
        return preview;
    return true;
}

bool CBlankPrintRun::LayOut(CHostCanvas& canvas, int page)
{
    m_form.GoToPage(page);
    // PrintPage cleared the end flag to let the run reach the overflow page; it is raised again
    // here before that page is laid out.
    if (m_renderer.m_OverflowPage >= 0 && page >= m_renderer.m_OverflowPage && m_form.m_Source)
        m_form.m_Source->SetAtEnd(true);
    const CHostSize mm = m_renderer.LayoutPage(canvas);
    m_renderer.m_LastPrintMmY = mm.height;
    // Shifts the drawing back by the unprintable margin, turned from 0.01 mm into dots at 2540 to
    // the inch: 508 at 600 dpi moves it 120 dots.
    canvas.SetOrigin(-MulDiv(m_form.m_Unprintable[0], canvas.DpiX(), 2540),
                     -MulDiv(m_form.m_Unprintable[1], canvas.DpiY(), 2540));
    if (m_form.m_IsSystem && m_RenderSystemPage)
        m_RenderSystemPage(canvas);
    else
        m_renderer.RenderPage(canvas, mm);
    return m_renderer.m_DrewAny;
}

// Returns true when more pages follow and leaves in `page` the number reached. Pages before
// m_FirstPage are laid out in the loop without returning, so with a first page of 3 one call
// passes 1 and 2 and comes back with 3 on the same canvas.
bool CBlankPrintRun::PrintPage(CHostCanvas& canvas, int& page, bool /*preview*/)
{
    for (;;) {
        const int a = m_form.m_PageNo == 0 || page < 1 ? 1 : page;
        LayOut(canvas, a);
        CFormSource* source = m_form.m_Source;
        const bool ended = source && source->AtEnd();
        // A form that never steps its source, or whose every page breaks at the same row, would
        // print the same page for ever: the run ends when nothing moved.
        bool stuck = false;
        const bool noEndSet = m_form.m_LastPage == 9999;
        // Only an open-ended run is tested: the walk must still stand at this page's saved state,
        // with no overflow and no first sheet row drawn.
        const bool unmoved = noEndSet && !ended && source && source->AtState(a) && m_renderer.m_NextPageStart < 0
                             && !m_renderer.m_DrewFirstSheetRow;
        if (!(ended && m_renderer.m_NextPageStart < 0) && a < m_form.m_LastPage && unmoved) {
            const int thisStart = m_form.m_PageStarts.size() >= size_t(a) ? m_form.m_PageStarts[size_t(a - 1)] : 0;
            const CBlankRow* current = m_form.RowAt(m_form.CurrentRow());
            const bool repit = LibraryFlag("Repit");
            // Where the next page would start: at the current row if it is of kind '$', at row 0
            // under Repit, else where this page did. A page begun at row 4 with Repit set goes on,
            // since 0 differs from 4; without Repit, and off a '$' row, it is stuck.
            const int nextStart = current && current->m_Kind == '$' ? m_form.CurrentRow() : repit ? 0 : thisStart;
            if (nextStart == thisStart) {
                stuck = true;
                if (!m_renderer.m_RanThroughEnd) {
                    char text[160];
                    std::snprintf(
                        text, sizeof text, "%s",
                        Utf8ToCp1251("Бланк не помещается на листе: печать остановлена на листе %u.").c_str());
                    char message[200];
                    std::snprintf(message, sizeof message, text, static_cast<unsigned>(a));
                    MessageBoxText(message);
                }
            }
        }
        // An ended source is not enough to finish: rows held over by m_NextPageStart still need
        // their page.
        if ((ended && m_renderer.m_NextPageStart < 0) || a >= m_form.m_LastPage || stuck) {
            m_Continue = false;
            m_MaxPage = a;
            SetLibraryFlag("Repit", false);
            // If printing was to begin at page 5 but the form ends at 3, the first page becomes 3,
            // so the last page is printed instead of nothing.
            if (m_form.m_FirstPage >= a) {
                const bool wasHidden = m_form.m_FirstPage > a;
                m_MinPage = m_form.m_FirstPage = a;
                page = a;
                // The page was laid out hidden: lay it out again, drawn.
                if (wasHidden) {
                    if (source)
                        source->SetAtEnd(false);
                    LayOut(canvas, a);
                }
            } else {
                page = a;
            }
            return false;
        }
        m_Continue = true;
        m_MaxPage = a + 1;
        m_form.NewPage(a + 1);
        m_form.m_FirstPageRun = false;
        if (m_renderer.m_NextPageStart >= 0) {
            m_renderer.m_OverflowPage = a + 1;
            // Page n keeps its start at index n - 1, so index a belongs to page a + 1.
            m_form.m_PageStarts[size_t(a)] = m_renderer.m_NextPageStart;
            if (source)
                source->SetAtEnd(false);
        }
        if (a < m_form.m_FirstPage) {
            page = a + 1;
            continue;
        }
        page = a;
        if (!m_form.m_ToRtf || m_Cancelled)
            return true;
        // RTF pages all pass through this loop within one call, so progress and cancelling are
        // handled here and not between calls in Run.
        if (m_OnRtfPage && !m_OnRtfPage(static_cast<unsigned>(a + 1))) {
            m_Cancelled = true;
            return true;
        }
        m_form.m_Rtf.PageBreak();
        page = a + 1;
    }
}

// Puts the source back on the row and column kept in the form, and drops the canvas pointer, which
// must not outlive the device.
void CBlankPrintRun::End()
{
    m_form.GoToPage(1);
    if (CFormSource* source = m_form.m_Source) {
        source->GoToRow(m_form.m_SourceRow);
        source->SetCurrentColumn(m_form.m_SourceColumn);
        source->SetAtEnd(!source->HasRows());
    }
    m_form.m_OutputDc = nullptr;
    m_form.m_InPreview = false;
}

bool CBlankPrintRun::Run(CHostPageDevice& device, const std::string& title)
{
    const bool toRtf = m_form.m_Rtf.IsOpen();
    CHostUi* ui = HostUi();
    const std::string sheet = Utf8ToCp1251("Лист %u");
    auto sheetText = [&](unsigned page) {
        char text[64];
        std::snprintf(text, sizeof text, sheet.c_str(), page);
        return std::string(text);
    };
    std::unique_ptr<CHostProgress> progress = ui ? ui->OpenProgress(title, sheetText(1), 0) : nullptr;
    auto goOn = [&](unsigned page) {
        if (!progress)
            return true;
        progress->SetText(sheetText(page));
        return progress->Wait(0) && !progress->Cancelled();
    };
    m_OnRtfPage = goOn;
    bool ok = device.StartDocument(title);
    if (ok) {
        Begin(device, toRtf);
        int page = 1;
        while (ContinuePrinting(false)) {
            if (!device.StartPage()) {
                ok = false;
                break;
            }
            const bool more = PrintPage(device, page, false);
            device.EndPage();
            // The progress text already names the next sheet. Without a progress window goOn is
            // true each time, so nothing can be cancelled from there.
            if (m_Cancelled || !goOn(static_cast<unsigned>(page + 1))) {
                m_Cancelled = true;
                break;
            }
            if (!more)
                break;
            ++page;
        }
        if (m_Cancelled)
            device.Abort();
        // EndDocument stands first so that it is called even after a failed page or an abort.
        ok = device.EndDocument() && ok && !m_Cancelled;
    }
    // The callback refers to locals of this function and must be cleared before they go.
    m_OnRtfPage = nullptr;
    progress.reset();
    End();
    // Only a fully successful run finishes the RTF file; a failed or cancelled one discards it.
    if (toRtf) {
        if (ok)
            ok = m_form.m_Rtf.Finish();
        else
            m_form.m_Rtf.Discard();
        m_form.m_ToRtf = false;
    }
    return ok;
}
