#include "forms/systemform.h"

#include "core/msg.h"
#include "core/utils.h"
#include "forms/blankrender.h"
#include "forms/blankwin.h"
#include "forms/printrun.h"
#include "host/printing.h"
#include "host/ui.h"
#include "windows/tblwin.h"

namespace {

CTblWin* SourceTable(CBlankWin& form)
{
    CDataWin* window = form.m_Source ? form.m_Source->Window() : nullptr;
    return window && (window->m_type == 2 || window->m_type == 3) ? dynamic_cast<CTblWin*>(window) : nullptr;
}

} // namespace

void MeasureSystemFont(CBlankWin& form, CHostCanvas& canvas)
{
    CTblWin* table = SourceTable(form);
    CHostUi* ui = HostUi();
    if (!table || !ui)
        return;
    const std::string& sample = HostSampleText();
    const CHostSize printed = canvas.MeasureText(form.m_Font, sample, 0, 0);
    const CHostSize screen = ui->MeasureText(sample, form.m_Font);
    if (screen.width <= 0 || screen.height <= 0)
        return;
    form.m_SystemRowHeight = table->SetPrintScale(static_cast<double>(printed.height) / screen.height);
    form.m_HorzScale = static_cast<double>(printed.width) / screen.width;
}

void RenderSystemPage(CBlankWin& form, CBlankRenderer& renderer, CHostCanvas& canvas)
{
    const CHostRect printable = renderer.m_Printable;
    // The page lies before the range: the walk passes its rows and nothing is drawn.
    const bool hidden = form.m_PageNo < form.m_FirstPage;
    int top = printable.top;
    for (size_t i = 0; i < form.m_Rows.size() && form.m_Rows[i].m_Kind != '*'; ++i) {
        if (!hidden) {
            int right = 0;
            renderer.DrawRow(canvas, static_cast<int>(i), form.m_Rows[i], top, right, /*evaluate=*/true,
                             /*markCurrent=*/false, nullptr);
        }
        top += form.m_SystemRowHeight;
    }
    if (CTblWin* table = SourceTable(form))
        table->PrintPage(canvas, {printable.left, top, printable.right, printable.bottom}, form, hidden);
}

void InstallSystemForm(CBlankPrintRun& run, CBlankWin& form, CBlankRenderer& renderer)
{
    run.m_MeasureSystemFont = [&form](CHostCanvas& canvas) { MeasureSystemFont(form, canvas); };
    run.m_RenderSystemPage = [&form, &renderer](CHostCanvas& canvas) { RenderSystemPage(form, renderer, canvas); };
}
