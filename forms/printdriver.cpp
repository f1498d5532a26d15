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
#include "xbase/codepage.h"

namespace {

void JobFailed(const std::string& name)
{
    MessageBoxText(FillMessage(Utf8ToCp1251("Печать не выполнена:\n%s"), {name}));
}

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

EFormPrint PrintForm(CBlankWin& form, CBlankRenderer& renderer, CHostPrinting& printing,
                     const CFormPrintRequest& request)
{
    CBlankPrintRun run(form, renderer);
    InstallSystemForm(run, form, renderer);
    if (LibraryFlag("To_File")) {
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
        run.Prepare();
        if (run.Run(*pdf, request.title))
            return EFormPrint::Printed;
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
