#include "host/qt/cups_port.h"

#include <cups/cups.h>

#include "xbase/codepage.h"

namespace {

// The connection timeout; a missing or unreachable scheduler fails the open instead of hanging.
constexpr int kConnectMs = 5000;

struct CDests {
    cups_dest_t* dests = nullptr;
    int count = 0;
    CDests() { count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests); }
    ~CDests() { cupsFreeDests(count, dests); }
    CDests(const CDests&) = delete;
    CDests& operator=(const CDests&) = delete;
};

} // namespace

CCupsRawPort::~CCupsRawPort() { Close(); }

std::vector<std::string> CCupsRawPort::Printers()
{
    const CDests d;
    std::vector<std::string> names;
    for (int i = 0; i < d.count; ++i)
        if (!d.dests[i].instance)
            names.push_back(Utf8ToCp1251(d.dests[i].name));
    return names;
}

std::string CCupsRawPort::DefaultPrinter()
{
    const CDests d;
    for (int i = 0; i < d.count; ++i)
        if (d.dests[i].is_default)
            return Utf8ToCp1251(d.dests[i].name);
    return {};
}

bool CCupsRawPort::Open(const std::string& printer, const std::string& document)
{
    Close();
    const std::string name = Cp1251ToUtf8(printer.empty() ? DefaultPrinter() : printer);
    if (name.empty())
        return false;
    http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, kConnectMs, nullptr);
    if (!http)
        return false;
    const std::string title = Cp1251ToUtf8(document);
    const int job = cupsCreateJob(http, name.c_str(), title.c_str(), 0, nullptr);
    if (job <= 0) {
        httpClose(http);
        return false;
    }
    if (cupsStartDocument(http, name.c_str(), job, title.c_str(), CUPS_FORMAT_RAW, 1) != HTTP_STATUS_CONTINUE) {
        cupsCancelJob2(http, name.c_str(), job, 0);
        httpClose(http);
        return false;
    }
    m_http = http;
    m_printer = name;
    m_job = job;
    return true;
}

bool CCupsRawPort::Write(std::string_view bytes)
{
    if (!m_http)
        return false;
    return bytes.empty() || cupsWriteRequestData(m_http, bytes.data(), bytes.size()) == HTTP_STATUS_CONTINUE;
}

bool CCupsRawPort::Close()
{
    if (!m_http)
        return true;
    const bool ok = cupsFinishDocument(m_http, m_printer.c_str()) == IPP_STATUS_OK;
    httpClose(m_http);
    m_http = nullptr;
    m_job = 0;
    return ok;
}

void CCupsRawPort::Abort()
{
    if (!m_http)
        return;
    // Dropping the connection ends the half-sent document; the job itself is cancelled on a fresh one.
    httpClose(m_http);
    m_http = nullptr;
    cupsCancelJob2(CUPS_HTTP_DEFAULT, m_printer.c_str(), m_job, 0);
    m_job = 0;
}
