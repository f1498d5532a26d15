#include "host/testing/recording_printing.h"

namespace {

// A measuring device that writes what its document got into the job's record.
class CRecordedDevice : public CMeasuringDevice {
public:
    CRecordedDevice(std::shared_ptr<CPrintJobRecord> record, const CHostPageCaps& caps, bool failEnd)
        : CMeasuringDevice(caps.dpiY, true), m_record(std::move(record))
    {
        m_caps = caps;
        m_failEndDocument = failEnd;
    }
    bool StartDocument(const std::string& title) override
    {
        m_record->title = title;
        return CMeasuringDevice::StartDocument(title);
    }
    bool EndDocument() override
    {
        const bool ended = CMeasuringDevice::EndDocument();
        Take();
        m_record->ended = ended;
        return ended;
    }
    void Abort() override
    {
        CMeasuringDevice::Abort();
        m_record->aborted = true;
        Take();
    }

private:
    void Take()
    {
        m_record->pages = m_pages;
        m_record->texts.clear();
        for (const CDrawnText& text : m_texts)
            m_record->texts.push_back(text.text);
    }

    std::shared_ptr<CPrintJobRecord> m_record;
};

} // namespace

CRecordingPrinting::CRecordingPrinting() = default;

bool CRecordingPrinting::Caps(const CHostPrintTarget& target, CHostPageCaps& caps)
{
    if (!target.printer.empty() && target.printer != m_default) {
        bool known = false;
        for (const std::string& name : m_printers)
            known = known || name == target.printer;
        if (!known)
            return false;
    }
    caps = m_caps;
    return true;
}

std::unique_ptr<CHostPageDevice> CRecordingPrinting::Make(CPrintJobRecord::EKind kind, const std::string& name,
                                                          const CHostPrintTarget& target)
{
    auto record = std::make_shared<CPrintJobRecord>();
    record->kind = kind;
    record->name = name;
    record->target = target;
    m_jobs.push_back(record);
    return std::make_unique<CRecordedDevice>(record, m_caps, m_failEndDocument);
}

std::unique_ptr<CHostPageDevice> CRecordingPrinting::OpenPrinter(const CHostPrintTarget& target, std::string& error)
{
    CHostPageCaps caps;
    if (m_refuseJobs || !Caps(target, caps)) {
        error = target.printer;
        return nullptr;
    }
    return Make(CPrintJobRecord::Printer, target.printer.empty() ? m_default : target.printer, target);
}

std::unique_ptr<CHostPageDevice> CRecordingPrinting::OpenPdf(const std::string& path, const CHostPrintTarget& target,
                                                             std::string&)
{
    return Make(CPrintJobRecord::Pdf, path, target);
}

std::unique_ptr<CHostPageDevice> CRecordingPrinting::OpenMeasuring(const CHostPrintTarget& target)
{
    return Make(CPrintJobRecord::Measuring, target.printer, target);
}

int CRecordingPrinting::JobsOf(CPrintJobRecord::EKind kind) const
{
    int n = 0;
    for (const auto& job : m_jobs)
        n += job->kind == kind;
    return n;
}
