#pragma once
// "Настройка печати": the printer of forms (a printer of the desktop or a PDF file), the paper
// and the orientation, as a model of CHostUi::RunForm.
#include <string>
#include <vector>

#include "host/form.h"

class CMainApp;

class CPrintSetupModel : public CHostForm {
public:
    enum : int { kPrinter = 1001, kPaper = 1002, kOrientation = 1003 };

    // The printers as the desktop names them; "Файл PDF" follows them.
    CPrintSetupModel(const std::vector<std::string>& printers, const std::string& defaultPrinter, const CMainApp& app);
    // Into the application's printer settings.
    void Apply(CMainApp& app) const;

private:
    std::vector<std::string> m_printers;
};

// The PDF entry's text (CP1251).
const std::string& PdfPrinterText();
// Runs the dialog over the desktop's printers; true on OK.
bool RunPrintSetup(CMainApp& app);
