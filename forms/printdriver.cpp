/*
 * Takes a form from the application's printer settings to finished output. A request is prepared
 * first, with the target, title and page caps; the form then reads those caps, and a print run
 * drives the form and its renderer over an RTF, PDF or printer device. To_File wins over the PDF
 * setting, and the PDF setting over the printer. Flags on the application and the renderer stay
 * raised for the length of the job, and the form is told of the end only after they drop.
 */
#include "forms/printdriver.h"

#include <algorithm>
#include <memory>

#include "core/msg.h"
#include "forms/blankrender.h"
#include "forms/blankwin.h"
#include "forms/printrun.h"
#include "forms/printvars.h"
#include "forms/systemform.h"
#include "host/ui.h"
#include "shell/mainapp.h"
#include "shell/printsetup.h"
#include "xbase/codepage.h"

namespace {

void JobFailed(const std::string& name)
{
    MessageBoxText(FillMessage(Utf8ToCp1251("Печать не выполнена:\n%s"), {name}));
}

// An empty path, also the answer without a user interface, makes the caller report NothingChosen
// rather than a failure.
std::string PdfPath()
{
    CHostUi* ui = HostUi();
    if (!ui)
        return {};
    CHostFileRequest request;
    request.save = true;
    request.filters = ParseFileFilter(Utf8ToCp1251("Файлы PDF (*.pdf) |*.pdf|"));
    request.defaultExtension = "PDF";
    return ui->AskFileName(request);
}

} // namespace

bool PreparePrintRequest(CBlankWin& form, CFormPrintRequest& request, CHostPageCaps& caps)
{
    CMainApp* app = GetApp();
    CHostPrinting* printing = app ? app->Printing() : nullptr;
    if (!printing)
        return false;
    request.toPdf = app->m_printToPdf;
    request.target.printer = request.toPdf ? PdfPrinterText() : app->m_printer;
    form.SetPrinterPage();
    request.target.paper = app->m_printerPaper;
    request.target.orientation = app->m_printerOrientation;
    if (app->m_noPrinter) {
        // Without a printer the settings keep the user's paper: the PDF takes the form's own.
        request.target.orientation = form.m_PageWidth > form.m_PageHeight ? 2 : 1;
        // Width plus height is the same in both orientations, so one test serves portrait and
        // landscape: A5 is 14800 + 21000 = 35800 and A3 is 29700 + 42000 = 71700, in 0.01 mm. Any
        // other sum gets A4.
        const int32_t sum = form.m_PageWidth + form.m_PageHeight;
        request.target.paper = sum == 35800 ? kPaperA5 : sum == 71700 ? kPaperA3 : kPaperA4;
    }
    request.title = form.m_caption.empty() ? form.m_head : form.m_caption;
    // Pages that measure as the printer's carry its caps (the PDF's where it has none).
    const std::unique_ptr<CHostPageDevice> measuring = printing->OpenMeasuring(request.target);
    if (!measuring)
        return false;
    caps = measuring->Caps();
    return true;
}

EFormPrint PrintForm(CBlankWin& form, CBlankRenderer& renderer, CHostPrinting& printing,
                     const CFormPrintRequest& request)
{
    CBlankPrintRun run(form, renderer);
    InstallSystemForm(run, form, renderer);
    if (LibraryFlag("To_File")) {
        // The file must be open before the run starts, since Run decides on RTF output by asking
        // whether it is open. The measuring device only supplies page metrics.
        if (!form.m_Rtf.OpenFile())
            return EFormPrint::NothingChosen;
        std::unique_ptr<CHostPageDevice> measuring = printing.OpenMeasuring(request.target);
        run.Prepare();
        if (!measuring || !run.Run(*measuring, request.title))
            return run.m_Cancelled ? EFormPrint::Cancelled : EFormPrint::Failed;
        return EFormPrint::Printed;
    }
    if (request.toPdf) {
        const std::string path = PdfPath();
        if (path.empty())
            return EFormPrint::NothingChosen;
        std::string error;
        std::unique_ptr<CHostPageDevice> pdf = printing.OpenPdf(path, request.target, error);
        if (!pdf) {
            JobFailed(path);
            return EFormPrint::Failed;
        }
        // Prepare resets the run's page range and cancel state, so it comes before each Run, here
        // and for each printer copy.
        run.Prepare();
        if (run.Run(*pdf, request.title))
            return EFormPrint::Printed;
        // Cancelling is the user's choice and shows no message; only a real failure does.
        if (run.m_Cancelled)
            return EFormPrint::Cancelled;
        JobFailed(path);
        return EFormPrint::Failed;
    }
    // Copy_Print below 1 (scripts may set it so) is one copy, never copies without end.
    int copies = 1;
    for (int copy = 0; copy < copies; ++copy) {
        std::string error;
        std::unique_ptr<CHostPageDevice> job = printing.OpenPrinter(request.target, error);
        if (!job) {
            JobFailed(request.target.printer.empty() ? printing.DefaultPrinter() : request.target.printer);
            return EFormPrint::Failed;
        }
        run.Prepare();
        // Read once, after the first Prepare has begun the print, so a count set during that step
        // still applies. Until then the loop's limit of 1 lets the first copy through.
        if (copy == 0)
            copies = std::max(1, static_cast<int>(form.m_Copies));
        if (!run.Run(*job, request.title)) {
            if (run.m_Cancelled)
                return EFormPrint::Cancelled; // a cancelled job ends the request
            JobFailed(request.target.printer.empty() ? printing.DefaultPrinter() : request.target.printer);
            return EFormPrint::Failed;
        }
    }
    return EFormPrint::Printed;
}

CPrintingScope::CPrintingScope(CBlankRenderer* renderer) : m_renderer(renderer)
{
    if (CMainApp* app = GetApp())
        app->m_printing = true;
    if (m_renderer)
        m_renderer->m_PrintJobRunning = true;
}

// The flags are cleared, not put back to earlier values, so two scopes must not overlap: the inner
// one's end would drop the flags for the outer.
CPrintingScope::~CPrintingScope()
{
    if (CMainApp* app = GetApp())
        app->m_printing = false;
    if (m_renderer)
        m_renderer->m_PrintJobRunning = false;
}

EFormPrint PrintFormWindow(CBlankWin& form, CBlankRenderer& renderer)
{
    CFormPrintRequest request;
    CHostPageCaps caps;
    CMainApp* app = GetApp();
    if (!PreparePrintRequest(form, request, caps))
        return EFormPrint::Failed;
    // Taken before the job, so AfterPrintJob gets the value the print started with even if the
    // flag changes meanwhile.
    const bool toFile = LibraryFlag("To_File");
    EFormPrint result = EFormPrint::Failed;
    {
        const CPrintingScope scope(&renderer);
        form.SetPrinterPage();
        form.ReadPrinterCaps(caps);
        // app and its printing service were checked by PreparePrintRequest, which returns false
        // without them.
        result = PrintForm(form, renderer, *app->Printing(), request);
    }
    form.AfterPrintJob(toFile);
    return result;
}
