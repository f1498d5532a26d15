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

EFormPrint PrintForm(CBlankWin& form, CBlankRenderer& renderer, CHostPrinting& printing,
                     const CFormPrintRequest& request);
