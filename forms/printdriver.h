#pragma once
// Printing a form the way the user asked: into the RTF file of To_File (laid out on pages that
// measure as the printer's), into a PDF file chosen by the user, or on the printer as one job per
// copy. No print dialog is shown.
#include <string>

#include "host/printing.h"

class CBlankRenderer;
class CBlankWin;

enum class EFormPrint { Printed, NothingChosen, Cancelled, Failed };

struct CFormPrintRequest {
    CHostPrintTarget target;
    bool toPdf = false;
    std::string title; // the document's name: the window title
};

// The application's printer (or PDF file) as a request for the form, with the caps of its page;
// false without printing on the desktop.
bool PreparePrintRequest(CBlankWin& form, CFormPrintRequest& request, CHostPageCaps& caps);

EFormPrint PrintForm(CBlankWin& form, CBlankRenderer& renderer, CHostPrinting& printing,
                     const CFormPrintRequest& request);

// The print command of a form window: the form printed as the application's printer settings
// say, with the idle pass waiting meanwhile; a form opened to print then closes.
EFormPrint PrintFormWindow(CBlankWin& form, CBlankRenderer& renderer);

// While a job or a preview runs the idle pass waits, the exit is refused and the screen view
// paints nothing.
class CPrintingScope {
public:
    explicit CPrintingScope(CBlankRenderer* renderer);
    ~CPrintingScope();
    CPrintingScope(const CPrintingScope&) = delete;
    CPrintingScope& operator=(const CPrintingScope&) = delete;

private:
    CBlankRenderer* m_renderer;
};
