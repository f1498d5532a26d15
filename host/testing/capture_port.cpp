#include "host/testing/capture_port.h"

#include <algorithm>

CCaptureRawPort::CCaptureRawPort(std::vector<std::string> printers) : m_printers(std::move(printers)) {}

std::string CCaptureRawPort::DefaultPrinter() { return m_printers.empty() ? std::string() : m_printers.front(); }

bool CCaptureRawPort::Open(const std::string& printer, const std::string& document)
{
    Close();
    const std::string name = printer.empty() ? DefaultPrinter() : printer;
    if (name.empty() || std::find(m_printers.begin(), m_printers.end(), name) == m_printers.end())
        return false;
    m_jobs.push_back({name, document, {}, 0, 0, false});
    m_open = true;
    return true;
}

bool CCaptureRawPort::StartPage()
{
    if (!m_open)
        return false;
    ++m_jobs.back().pagesStarted;
    return true;
}

bool CCaptureRawPort::EndPage()
{
    if (!m_open)
        return false;
    ++m_jobs.back().pagesEnded;
    return true;
}

bool CCaptureRawPort::Write(std::string_view bytes)
{
    if (!m_open)
        return false;
    std::string& job = m_jobs.back().bytes;
    if (job.size() + bytes.size() > m_failAfter) {
        job.append(bytes.substr(0, m_failAfter > job.size() ? m_failAfter - job.size() : 0));
        return false;
    }
    job.append(bytes);
    return true;
}

bool CCaptureRawPort::Close()
{
    if (m_open)
        m_jobs.back().finished = true;
    m_open = false;
    return true;
}

void CCaptureRawPort::Abort() { m_open = false; }
