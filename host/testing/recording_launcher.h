#pragma once
// The launcher of the tests: records what would be started and starts nothing.
#include <string>
#include <vector>

#include "host/launcher.h"

struct CLaunch {
    std::string program; // "xdg-open" for OpenDocument, "lp" for PrintDocument
    std::vector<std::string> arguments;
};

class CRecordingLauncher : public CHostLauncher {
public:
    bool Run(const std::string& program, const std::vector<std::string>& arguments) override;
    bool OpenDocument(const std::string& path) override;
    bool PrintDocument(const std::string& path) override;

    // Every later start fails (a program that is not installed).
    void FailStarts(bool fail) { m_fail = fail; }
    const std::vector<CLaunch>& Launches() const { return m_launches; }

private:
    std::vector<CLaunch> m_launches;
    bool m_fail = false;
};
