#pragma once
// The printing of the tests: every job, PDF and measuring run is a measuring device of fixed
// metrics, recorded with what reached its pages.
#include <memory>
#include <string>
#include <vector>

#include "host/printing.h"
#include "host/testing/measuring_device.h"

struct CPrintJobRecord {
    enum EKind { Printer, Pdf, Measuring } kind = Printer;
    std::string name; // the printer or the PDF path
    CHostPrintTarget target;
    std::string title;
    int pages = 0;
    bool ended = false; // EndDocument answered true
    bool aborted = false;
    std::vector<std::string> texts; // every text drawn, in order
};

class CRecordingPrinting : public CHostPrinting {
public:
    CRecordingPrinting();

    std::vector<std::string> Printers() override { return m_printers; }
    std::string DefaultPrinter() override { return m_default; }
    bool Caps(const CHostPrintTarget& target, CHostPageCaps& caps) override;
    std::unique_ptr<CHostPageDevice> OpenPrinter(const CHostPrintTarget& target, std::string& error) override;
    std::unique_ptr<CHostPageDevice> OpenPdf(const std::string& path, const CHostPrintTarget& target,
                                             std::string& error) override;
    std::unique_ptr<CHostPageDevice> OpenMeasuring(const CHostPrintTarget& target) override;

    const std::vector<std::shared_ptr<CPrintJobRecord>>& Jobs() const { return m_jobs; }
    int JobsOf(CPrintJobRecord::EKind kind) const;

    std::vector<std::string> m_printers{"Office"};
    std::string m_default = "Office";
    CHostPageCaps m_caps;      // of every page: 600 dpi A4 unless the test sets it
    bool m_refuseJobs = false; // OpenPrinter gives none
    bool m_failEndDocument = false;

private:
    std::unique_ptr<CHostPageDevice> Make(CPrintJobRecord::EKind kind, const std::string& name,
                                          const CHostPrintTarget& target);

    std::vector<std::shared_ptr<CPrintJobRecord>> m_jobs;
};
