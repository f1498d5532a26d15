// The first start of an installation and the upgrade of every copy of the tables to a new version.
//
// The installation state says which one is due: 1000 a first start, 2000 an upgrade, 1958 normal
// work. Normal work is written only once the step has really been done (the firm set up opened, every
// copy merged), so that a failed or stopped one comes back at the next start.
#include <filesystem>
#include <string>

#include "core/bsreg.h"
#include "core/dbregistry.h"
#include "core/dbtable.h"
#include "core/dbuse.h"
#include "core/dialogs.h"
#include "core/eval.h"
#include "core/msg.h"
#include "core/names.h"
#include "core/utils.h"
#include "host/ui.h"
#include "res/ids.h"
#include "res/strings.h"
#include "shell/firms.h"
#include "shell/frames.h"
#include "shell/mainapp.h"
#include "shell/period.h"
#include "shell/setupkey.h"
#include "shell/winservices.h"
#include "xbase/codepage.h"

namespace {

constexpr int kFirms = 9;
constexpr int kBases = 1;
constexpr int kFirmWindow = 9;
constexpr int kStrFirstStart = 701; // "Первый запуск программы"
constexpr int kStrMarkerFile = 702; // "REGSYS.DBF": the data folder of a working installation
constexpr int kFirstMergedYear = 2001;
constexpr int kUpdateAll = 1;
constexpr int kUpdateLocal = 2;
constexpr int kNotMerged = 3; // BS_APP from 3 on: the table takes no part in the merge

// A system variable put back when the scope ends, whatever way it ends.
class CVariableGuard {
public:
    explicit CVariableGuard(int handle) : m_handle(handle)
    {
        if (GetEval() && m_handle >= 0)
            m_saved = GetVariable(m_handle);
    }
    ~CVariableGuard()
    {
        if (GetEval() && m_handle >= 0)
            GetVariable(m_handle) = m_saved;
    }
    CVariableGuard(const CVariableGuard&) = delete;
    CVariableGuard& operator=(const CVariableGuard&) = delete;

private:
    int m_handle;
    CValue m_saved;
};

// The merging flag and the period for the time of a merge: the period's base date and year come
// back, and the period is set from the date again, on every way out.
class CMergeScope {
public:
    explicit CMergeScope(CMainApp& app) : m_app(app), m_period(GetPeriod())
    {
        if (m_period) {
            m_baseDate = m_period->m_baseDate;
            m_year = m_period->m_year;
        }
        m_app.m_merging = true;
    }
    ~CMergeScope()
    {
        m_app.m_merging = false;
        if (m_period) {
            m_period->m_year = m_year;
            m_period->SetFromDate(m_baseDate, false);
        }
    }
    CMergeScope(const CMergeScope&) = delete;
    CMergeScope& operator=(const CMergeScope&) = delete;
    int Year() const { return m_year; }

private:
    CMainApp& m_app;
    CPeriod* m_period;
    CValue m_baseDate;
    int m_year = 0;
};

std::string FourDigits(int year) { return ZeroPadNumber(unsigned(year > 0 ? year : 0), 4); }

std::string FirmText()
{
    std::string text = GetEval() ? std::string(GetVariable(SysVars().Firm).ToText()) : std::string();
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

bool MarkerExists(const std::string& scriptPath)
{
    std::error_code error;
    return std::filesystem::is_regular_file(DbFindFile(DbMapPath(scriptPath)), error);
}

} // namespace

std::string CMainApp::FirmFolderOfFirstStart() const
{
    CDbTable* firms = GetTableByNumber(kFirms);
    const int path = firms ? firms->GetFieldIndex("F_PATH") : -1;
    if (!firms || !firms->IsTableOpen() || firms->IsEof() || path < 0)
        return {};
    return firms->GetTrimmedText(path);
}

void CMainApp::DecideSetupState()
{
    // The data decides as well as the store: a firm never opened (its F_PATH is written at the first
    // open) is a fresh folder, also for a profile that worked on another folder before; a working
    // installation needs no first start for a new user.
    bool fresh = false;
    {
        CDbUseSet use(kFirms, 1);
        if (use.Open()) {
            GetTableByNumber(kFirms)->GoTop(false);
            fresh = !GetTableByNumber(kFirms)->IsEof() && FirmFolderOfFirstStart().empty();
        }
    }
    int state = m_setupState;
    if (fresh)
        state = kSetupFirstStart;
    else if (!m_setupStored)
        state = kSetupNormal;
    if (state == m_setupState && m_setupStored)
        return;
    m_setupState = state;
    CSetupKey key(m_installState);
    int stored = state;
    m_setupStored = key.Open(&stored, /*create=*/true);
}

bool CMainApp::WriteSetupState(int state)
{
    m_setupState = state;
    CSetupKey key(m_installState);
    int read = 0;
    key.Open(&read, /*create=*/false);
    return key.WriteState(state);
}

void CMainApp::FirstStart(bool allFirms)
{
    m_firstStartDone = false;
    CDbUseSet use(kFirms, 1);
    if (!use.Open())
        return;
    CSetupKey key(m_installState);
    int stored = 0;
    if (!key.Open(&stored, /*create=*/false))
        return;
    CDbTable& firms = *GetTableByNumber(kFirms);
    if (firms.IsEof())
        firms.GoTop(false);

    if (m_setupState == kSetupFirstStart) {
        const std::string path = FirmFolderOfFirstStart();
        if (path.empty() || !MarkerExists(ResolveFirmFolder(path) + "\\" + LoadString(kStrMarkerFile))) {
            if (path.empty()) {
                const int pathField = firms.GetFieldIndex("F_PATH");
                const int workField = firms.GetFieldIndex("F_WORK");
                firms.PutText(pathField, DefaultFirmFolder());
                firms.PutText(workField, DefaultFirmFolder());
                if (!firms.Flush())
                    return;
            }
            CVariableGuard head(SysVars().F_HEAD);
            CVariableGuard form(SysVars().N_FORM);
            GetVariable(SysVars().F_HEAD).SetText(LoadString(kStrFirstStart));
            GetVariable(SysVars().N_FORM).SetText("15");
            if (CWindowServices* windows = WindowServices())
                windows->OpenWindow(kFirmWindow, nullptr, /*modal=*/true);
            // Normal work is written by the caller once this firm has opened.
            m_firstStartDone = true;
            return;
        }
    }

    m_setupState = kSetupUpgrade;
    key.WriteState(kSetupUpgrade);
    const int choice = ChooseValue(Utf8ToCp1251("Обновление Баз данных под новую версию"), 0,
                                   {Utf8ToCp1251("Все Базы"), Utf8ToCp1251("Локальные Базы"), LoadString(kStrCancel)});
    if (choice != kUpdateAll && choice != kUpdateLocal)
        return;
    CBaseFixDlg dialog;
    dialog.m_updateMode = choice;
    dialog.m_allFirms = allFirms;
    m_updateFailure.clear();
    bool done = false;
    {
        // Every table is opened exclusively while its copies are rebuilt.
        CVariableGuard mono(SysVars().IsMono);
        GetVariable(SysVars().IsMono).SetLogical(true);
        done = dialog.Run();
    }
    if (done) {
        m_setupState = kSetupNormal;
        key.WriteState(kSetupNormal);
        return;
    }
    if (m_updateFailure.empty())
        m_updateFailure = Utf8ToCp1251("окно обновления закрыто");
    static const std::string text =
        Utf8ToCp1251("Обновление баз не закончено: %s. Оно будет предложено при следующем запуске.");
    MessageBoxText(DbFormat(text, {m_updateFailure}));
}

bool CMainApp::MergeYearFolders(CBaseFixDlg* dialog, bool allFirms)
{
    m_updateFailure.clear();
    CDbTable* firms = GetTableByNumber(kFirms);
    CFirmEvents* firmEvents = GetFirmEvents();
    if (!dialog || !firms || !firms->IsTableOpen() || !firmEvents) {
        m_updateFailure = Utf8ToCp1251("таблица фирм не открыта");
        return false;
    }
    CDbUseSet basesUse(kBases, 1);
    if (!basesUse.Open()) {
        m_updateFailure = Utf8ToCp1251("список таблиц не открыт");
        return false;
    }
    CDbTable& bases = *GetTableByNumber(kBases);
    const int idField = bases.GetFieldIndex("BS_ID"), incField = bases.GetFieldIndex("BS_INC");
    const int appField = bases.GetFieldIndex("BS_APP"), upField = bases.GetFieldIndex("BS_UP");
    const int verField = bases.GetFieldIndex("BS_VER");
    const std::string prefix = dialog->Caption() + " ";
    const bool allTables = dialog->m_updateMode == kUpdateAll;

    const uint32_t workingFirm = firmEvents->LastFirmRecord();
    if (allFirms)
        firms->GoTop(false);
    else if (workingFirm != 0)
        firms->GoTo(workingFirm, false);
    CVariableGuard yearFolder(SysVars().Y_DIR);
    CMergeScope scope(*this);
    CPeriod* period = GetPeriod();
    bool stopped = false;
    const auto fail = [&](const std::string& reason) {
        if (m_updateFailure.empty())
            m_updateFailure = reason;
    };
    // Esc is asked only of a merge of one firm, after each step; a closed window stops any merge.
    const auto stopAsked = [&] {
        if (dialog->Closed() || (!allFirms && PollKey(kKeyEsc))) {
            fail(Utf8ToCp1251("прервано клавишей Esc"));
            stopped = true;
        }
        return stopped;
    };

    while (!stopped && !firms->IsEof()) {
        const uint32_t firmRecord = firms->GetRecNo();
        if (!firmEvents->OpenFirm()) {
            // The other firms are still merged; this one is named in the message.
            const std::string name = firms->GetTrimmedText(firms->GetFieldIndex("F_NAME"));
            fail(DbFormat(Utf8ToCp1251("фирма «%s» не открыта"), {name}));
        } else {
            dialog->SetCaption(prefix + FirmText());
            CBaseVersions versions;
            if (!versions.Open(/*carryOver=*/true)) {
                fail(DbFormat(Utf8ToCp1251("версии таблиц фирмы «%s» не открыты"), {FirmText()}));
            } else {
                if (allTables)
                    versions.ResetOk(/*shared=*/true);
                versions.ResetOk(/*shared=*/false);
                const std::string netDir(GetVariable(SysVars().Net_Dir).TextView());
                for (bases.GoTop(false); !stopped && !bases.IsEof(); bases.Skip(1, false)) {
                    const int n = bases.GetInt(idField);
                    if (!EvalCondition(bases.GetText(incField)) || bases.GetInt(appField) >= kNotMerged)
                        continue;
                    CDbTable* table = GetTableByNumber(n);
                    if (!table || (!allTables && table->SharedByDefault()))
                        continue;
                    const std::string filter = bases.GetTrimmedText(upField);
                    const double version = bases.GetNumber(verField);
                    const int app = bases.GetInt(appField);
                    for (int year = scope.Year() + 1; !stopped && year >= kFirstMergedYear; --year) {
                        if (period)
                            period->m_year = year;
                        bool merged = true;
                        for (const char* suffix : {"", ".TMP"}) {
                            const std::string folder = FourDigits(year) + suffix;
                            GetVariable(SysVars().Y_DIR).SetText(netDir + folder + "\\");
                            merged = table->MergeFiles(version, filter, app, &versions, dialog);
                            dialog->Step();
                            if (!merged) {
                                fail(DbFormat(Utf8ToCp1251("таблица %s, папка %s"), {std::to_string(n), folder}));
                                stopped = true;
                            }
                            if (stopAsked() || !merged)
                                break;
                        }
                    }
                }
                if (!stopped)
                    OnFirmUpdated();
            }
        }
        if (!allFirms)
            break;
        firms->GoTo(firmRecord, false);
        firms->Skip(1, false);
    }
    // The start-up reopens the firm of the current record: the working one, not the last merged.
    if (allFirms && workingFirm != 0)
        firms->GoTo(workingFirm, false);
    return m_updateFailure.empty();
}

bool CMainApp::UpgradeBases()
{
    WriteSetupState(kSetupUpgrade);
    FirstStart(/*allFirms=*/false);
    // The user is released with the firm; nobody may go on working unlogged.
    if (ReopenFirm(/*noLogin=*/false))
        return true;
    if (m_mainFrame)
        m_mainFrame->PostCommand(kCmdExit);
    return false;
}
