#pragma once
// CTradeApp: the application class of the program, the trade module's plug into the framework.
// It names the program and its profile, sets the help file, makes the sinks of the trade tables,
// answers the trade menu commands, adjusts the classifier and organisations in version merges and
// follows a firm change and a login. Trade tables whose rules are not built yet get the base sink.
#include <string>

#include "shell/mainapp.h"
#include "trade/period.h"

class CTradeApp : public CMainApp {
public:
    static constexpr int kAboutCommand = 57664;
    static constexpr int kPeriodCommand = 33108;
    static constexpr int kCheckCommand = 33137;
    static constexpr int kCarryOverCommand = 33135;

    bool GetHelpId(CDataWin* window, int windowNumber, int& id) override;
    // True for every trade command id in any window (even where it does nothing), false otherwise.
    bool OnAppCommand(CDataWin* window, int commandId) override;
    bool OnMergeTable(CDbTable* table, int number, double newVersion, double oldVersion) override;
    bool OnUpgradeTable(std::string& mask, int number, double version) override;
    bool CreateTableEvents(CDbTable& table) override;
    void OnFirmOpened() override;
    void OnLogin() override;
    void SetAppNames() override;
    void SetHelpPath() override;

    // The command of window `windowNumber` (0: none), as OnAppCommand runs it.
    bool RunCommand(int windowNumber, int commandId);
    // Whether the trade module gives table `number` a sink of its own.
    static bool IsTradeTable(int number);
    static bool IsTradeCommand(int commandId);
    // ROOT of the top-level classifier nodes from their children (the merge of table 25).
    static bool SetClassifierRoots(CDbTable& table);

private:
    void RunPeriodDialog(int windowNumber);
    void RunCheck(int windowNumber);
};
