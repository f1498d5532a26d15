#pragma once
// The raw printer port of the tests: every job is kept with its bytes and page marks.
#include <string>
#include <vector>

#include "host/rawport.h"

struct CCapturedJob {
    std::string printer; // as resolved: the default printer when none was named
    std::string document;
    std::string bytes;
    int pagesStarted = 0;
    int pagesEnded = 0;
    bool finished = false; // ended by Close, not aborted or left open
};

class CCaptureRawPort : public CHostRawPort {
public:
    // The printers the port offers; the first is the default. Without any, Open fails.
    explicit CCaptureRawPort(std::vector<std::string> printers = {"capture"});

    std::vector<std::string> Printers() override { return m_printers; }
    std::string DefaultPrinter() override;
    bool Open(const std::string& printer, const std::string& document) override;
    bool IsOpen() const override { return m_open; }
    bool StartPage() override;
    bool EndPage() override;
    bool Write(std::string_view bytes) override;
    bool Close() override;
    void Abort() override;

    // Writes fail once the open job holds this many bytes (a full spool, a printer gone).
    void FailWritesAfter(size_t bytes) { m_failAfter = bytes; }
    const std::vector<CCapturedJob>& Jobs() const { return m_jobs; }

private:
    std::vector<std::string> m_printers;
    std::vector<CCapturedJob> m_jobs;
    bool m_open = false;
    size_t m_failAfter = static_cast<size_t>(-1);
};
