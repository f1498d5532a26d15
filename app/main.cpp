// The program: the application, the working period, the program folder and the interpreter on it,
// in this order, then the start. The folder is the profile's setting, else the user's data folder,
// and the first start generates it from the seed source.
#include <QApplication>
#include <QCloseEvent>
#include <QMainWindow>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/eval.h"
#include "core/names.h"
#include "host/qt/qt_profile.h"
#include "host/qt/qt_text.h"
#include "host/qt/qt_ui.h"
#include "res/strings.h"
#include "shell/period.h"
#include "tools/progfolder.h"
#include "trade/tradeapp.h"
#include "trade/tradeeval.h"

namespace {

// The main frame until the frames of the shell exist: closing it is the user's exit.
class CMainFrame : public QMainWindow {
public:
    explicit CMainFrame(CMainApp& app) : m_app(app) {}

protected:
    void closeEvent(QCloseEvent* event) override
    {
        if (m_app.SaveAllModified())
            event->accept();
        else
            event->ignore();
    }

private:
    CMainApp& m_app;
};

class CQtDesktop : public CAppDesktop {
public:
    explicit CQtDesktop(CMainApp& app) : m_frame(app) { m_ui.SetMainWindow(&m_frame); }
    CHostUi& Ui() override { return m_ui; }
    CHostProfile* OpenProfile(const std::string& key, const std::string& name) override
    {
        m_profile = std::make_unique<CQtProfile>(DefaultProfilePath(key, name));
        return m_profile.get();
    }
    CHostInstallState* OpenInstallState(const std::string& key, const std::string& name) override
    {
        m_state = std::make_unique<CQtInstallState>(DefaultProfilePath(key, name));
        return m_state.get();
    }
    bool ShowMainFrame(const std::string& title) override
    {
        m_frame.setWindowTitle(ToQt(title));
        m_frame.resize(1024, 700);
        m_frame.showMaximized();
        return true;
    }
    void PostExit() override { QTimer::singleShot(0, &m_frame, &QWidget::close); }

private:
    CMainFrame m_frame;
    CQtUi m_ui;
    std::unique_ptr<CQtProfile> m_profile;
    std::unique_ptr<CQtInstallState> m_state;
};

// The program folder where the profile names none: the user's data folder.
std::string DefaultProgramFolder()
{
    return (QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/larimos").toStdString();
}

// Without any of these the toolkit would abort with a text of its own.
bool HasDisplay()
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (!HasDisplay()) {
        std::fputs("larimos: нет дисплея\n", stderr);
        return 1;
    }
    QApplication qt(argc, argv);

    CTradeApp app;
    CTradePeriod period;
    CQtDesktop desktop(app);
    std::string folder;
    {
        app.SetAppNames(); // the profile's name
        CQtProfile settings(DefaultProfilePath(LoadString(700), app.m_profileName));
        if (!OpenProgramFolder(desktop.Ui(), &settings, DefaultProgramFolder(), folder))
            return 1;
    }
    CTradeEval eval(ScriptFolderPath(folder));
    if (!app.InitInstance(desktop)) {
        app.ExitInstance();
        return 1;
    }
    const int code = qt.exec();
    const int exitCode = app.ExitInstance();
    return code != 0 ? code : exitCode;
}
