#include "host/qt/qt_launcher.h"

#include <QProcess>
#include <QStringList>

#include "host/qt/qt_text.h"

bool CQtLauncher::Run(const std::string& program, const std::vector<std::string>& arguments)
{
    if (program.empty())
        return false;
    QStringList args;
    for (const std::string& a : arguments)
        args << ToQt(a);
    return QProcess::startDetached(ToQt(program), args);
}

bool CQtLauncher::OpenDocument(const std::string& path) { return Run("xdg-open", {path}); }

// "--" keeps a document whose name starts with '-' from being read as an option.
bool CQtLauncher::PrintDocument(const std::string& path) { return Run("lp", {"--", path}); }
