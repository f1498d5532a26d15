#include "host/testing/recording_launcher.h"

bool CRecordingLauncher::Run(const std::string& program, const std::vector<std::string>& arguments)
{
    m_launches.push_back({program, arguments});
    return !m_fail;
}

bool CRecordingLauncher::OpenDocument(const std::string& path) { return Run("xdg-open", {path}); }

bool CRecordingLauncher::PrintDocument(const std::string& path) { return Run("lp", {"--", path}); }
