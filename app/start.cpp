#include "app/start.h"

#include <QApplication>
#include <QStandardPaths>

#include <memory>
#include <string>

#include "core/dbregistry.h"
#include "core/eval.h"
#include "core/names.h"
#include "forms/blankstore.h"
#include "forms/blankwin.h"
#include "forms/formpicture.h"
#include "forms/qt/blankview.h"
#include "host/qt/qt_canvas.h"
#include "host/qt/qt_frames.h"
#include "host/qt/qt_printing.h"
#include "host/qt/qt_profile.h"
#include "host/qt/qt_ui.h"
#include "res/ids.h"
#include "res/strings.h"
#include "shell/frames.h"
#include "shell/period.h"
#include "tools/progfolder.h"
#include "trade/appservices.h"
#include "trade/tradeapp.h"
#include "tradewin/journalwin.h"
#include "windows/calc.h"
#include "windows/qt/calcdlg.h"
#include "windows/qt/columndlg.h"
#include "windows/qt/finddlg.h"
#include "windows/qt/inputdlg.h"
#include "windows/qt/qttableview.h"
#include "windows/qt/windialogs_qt.h"
#include "windows/qt/txtview.h"
#include "windows/syswins.h"
#include "windows/tblwin.h"
#include "windows/winobjects.h"
#include "trade/tradeeval.h"

namespace {

class CQtDesktop : public CAppDesktop {
public:
    CQtDesktop() : m_help(m_ui) { m_ui.SetFrames(&m_frames); }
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
    CHostFrames& Frames() override
    {
        // Dialogs belong to the main window once it exists.
        m_ui.SetMainWindow(m_frames.MainWindow());
        return m_frames;
    }
    CHostHelp& Help() override { return m_help; }
    CHostPrinting* Printing() override { return &m_printing; }
    CQtFrames& QtFrames() { return m_frames; }

private:
    CQtFrames m_frames;
    CInputDlgUi m_ui;
    CQtPrinting m_printing;
    CQtHelp m_help;
    std::unique_ptr<CQtProfile> m_profile;
    std::unique_ptr<CQtInstallState> m_state;
};

// The program folder where the profile names none: the user's data folder.
std::string DefaultProgramFolder()
{
    return (QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/larimos").toStdString();
}

} // namespace

int RunProgram(const CStartOptions& options)
{
    CTradeApp app;
    const auto windows = InstallWindowEngine(app);
    RegisterFormSinks();
    RegisterFormWindowClass();
    RegisterSystemWindows();
    RegisterTradeWindows();
    RegisterWindowMenuDialogs();
    CTradePeriod period;
    CQtDesktop desktop;
    desktop.QtFrames().RegisterViewMaker(kViewTable, QtTableViewMaker(MakeTblViewWindow));
    desktop.QtFrames().RegisterViewMaker(kViewText, QtTextViewMaker());
    SetFindDialogMaker(QtFindDialogMaker());
    RegisterColumnDialog();
    RegisterCalculatorDialog();
    InstallCalculator(app);
    desktop.QtFrames().RegisterViewMaker(kViewForm, BlankViewMaker());
    SetFormPictureLoader(LoadQtPicture);
    std::string folder;
    {
        app.SetAppNames(); // the profile's name
        CQtProfile settings(DefaultProfilePath(LoadString(kStrProfileKey), app.m_profileName));
        if (!OpenProgramFolder(desktop.Ui(), &settings, DefaultProgramFolder(), folder))
            return 1;
    }
    CTradeEval eval(ScriptFolderPath(folder));
    CAppTradeServices services;
    CTradeServicesScope servicesScope(services);
    // An engine error the user ends with posts the exit, which runs once the nested loops are left.
    SetExitHandler([&desktop] { desktop.QtFrames().PostCommand(nullptr, kCmdExit); });
    if (!app.InitInstance(desktop)) {
        SetExitHandler({});
        app.ExitInstance();
        return 1;
    }
    if (options.started)
        options.started(desktop.QtFrames());
    const int code = desktop.QtFrames().RunMainLoop();
    SetExitHandler({});
    const int exitCode = app.ExitInstance();
    return code != 0 ? code : exitCode;
}
