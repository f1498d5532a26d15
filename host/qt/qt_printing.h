#pragma once
// Printers and PDF files as page devices: a QPrinter found by its CUPS name and a QPdfWriter, both
// painted through the form canvas; and pages that only measure, at a printer's resolution.
#include <memory>
#include <string>

#include "host/printing.h"

// The name a target gives for a PDF instead of a printer.
extern const char* const kPdfPrinterName; // "Файл PDF", CP1251

class CQtPrinting : public CHostPrinting {
public:
    std::vector<std::string> Printers() override;
    std::string DefaultPrinter() override;
    bool Caps(const CHostPrintTarget& target, CHostPageCaps& caps) override;
    std::unique_ptr<CHostPageDevice> OpenPrinter(const CHostPrintTarget& target, std::string& error) override;
    std::unique_ptr<CHostPageDevice> OpenPdf(const std::string& path, const CHostPrintTarget& target,
                                             std::string& error) override;
    std::unique_ptr<CHostPageDevice> OpenMeasuring(const CHostPrintTarget& target) override;
};

// The caps of a PDF page: 600 dpi, nothing unprintable.
CHostPageCaps PdfCaps(const CHostPrintTarget& target);
