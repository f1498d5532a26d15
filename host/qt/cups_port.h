#pragma once
// The raw printer port over CUPS: one job per Open, its bytes sent as a raw document, which the
// printer's queue passes on unfiltered.
#include <string>

#include "host/rawport.h"

typedef struct _http_s http_t;

class CCupsRawPort : public CHostRawPort {
public:
    CCupsRawPort() = default;
    ~CCupsRawPort() override;
    CCupsRawPort(const CCupsRawPort&) = delete;
    CCupsRawPort& operator=(const CCupsRawPort&) = delete;

    std::vector<std::string> Printers() override;
    std::string DefaultPrinter() override;
    bool Open(const std::string& printer, const std::string& document) override;
    bool IsOpen() const override { return m_http != nullptr; }
    bool StartPage() override { return IsOpen(); }
    bool EndPage() override { return IsOpen(); }
    bool Write(std::string_view bytes) override;
    bool Close() override;
    void Abort() override;

private:
    http_t* m_http = nullptr; // the job's own connection, so an abort cannot disturb other requests
    std::string m_printer;    // UTF-8, as CUPS names it
    int m_job = 0;
};
