#pragma once
// CTradeFixture: the trade application started headless on a program folder written from the
// seed, for the tests of the trade rules. The folder is generated once per test program and copied
// for each test; the scripted user and the fake windows and menus stand in for the desktop.
//
// The working period is March 2026 (today the 14th). The counters table holds the period rows of
// two sub-periods of March (1-15, 16-31), of April (one, the whole month) and of January 2027, so
// that tests can step across sub-periods, months and years.
#include <gtest/gtest.h>

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>

#include "core/date.h"
#include "core/dbtable.h"
#include "core/msg.h"
#include "tests/shell/desktop.h"
#include "tests/trade/fake_services.h"
#include "trade/tradeapp.h"
#include "trade/tradeeval.h"

class CTradeFixture : public testing::Test {
protected:
    static constexpr int kYear = 2026;
    static constexpr int kMonth = 3;
    static constexpr int kDay = 14;
    // A forked user's limit in seconds: many times the slowest run under the sanitizers and load.
    static constexpr unsigned kUserSeconds = 120;

    CTradeFixture();
    ~CTradeFixture() override;

    // Back to the state the test began in: every table closed, the folder's files as the seed and
    // the period rows make them, the period on today, the variables the tests change as registered.
    void Reset();
    // The program started again on the folder as it is: its journal of open tables repairs what
    // another process left open when it died.
    void Restart();

    // The folder as a script path ("\" separators, ending in "\").
    std::string ScriptFolder() const;
    // A table of the registry by number.
    CDbTable& Table(int number);
    // The period set from a date (with save), as the period keys do.
    void SetDate(int year, int month, int day);
    static CValue Date(int year, int month, int day) { return CValue::FromDate(CDate::Make(year, month, day)); }
    // The period rows of a month ("YYYYMM"): "first-last/npp" joined by blanks.
    std::string MonthRows(const std::string& yearMonth);
    // In a forked child, which stands for another user: every table the parent holds open is opened
    // again, so that the child's locks, commit stamps and journal slots are its own (a descriptor
    // inherited through fork shares the parent's open file description, and every lock with it).
    static void OpenTablesAsOwnProcess();
    // Forks a child standing for another user: 0 in the child, its id in the parent (-1 when the fork
    // failed). The child's tables are reopened as its own, the busy question is answered "Повторить"
    // (or every question by `answer`, when given), and past a time limit the child is killed, so that
    // a live-lock fails the test instead of running without end.
    pid_t ForkUser(CScriptedUi::CStanding answer = nullptr);
    // A standing answer: "Да" to every question.
    static std::optional<CScriptedAnswer> AnswerYesToAll(const CAskedQuestion&)
    {
        CScriptedAnswer a;
        a.kind = CScriptedAnswer::Yes;
        return a;
    }
    // Waits for a child of ForkUser: success when it exited with 0, else how it ended.
    static testing::AssertionResult UserFinished(pid_t child);
    // A forked user (ForkUser with `answer`) runs `open`, then `work`, and is killed at the n-th write
    // of its work, as a kill -9 would end it (no clean-up, its locks gone with it). True when the
    // kill came; a user ending otherwise but by a clean exit fails the test.
    bool KilledAtWrite(int n, const std::function<void()>& open, const std::function<void()>& work,
                       CScriptedUi::CStanding answer = nullptr);
    // The parent's end of a pipe that each of `count` forked users writes a byte to: its write end
    // is closed first, so that a user who ends without writing ends the read. The bytes as read.
    static std::string ReadUserResults(int pipe[2], int count);
    // Appends a row to an open table, the fields given by name as texts (UTF-8).
    void AppendRow(CDbTable& t, std::initializer_list<std::pair<const char*, std::string>> values);

    std::filesystem::path m_dir;
    CDate m_today = CDate::Make(kYear, kMonth, kDay);
    CTestDesktop m_desktop;
    CHostUiScope m_uiScope{m_desktop.ui};
    CFakeTradeServices m_services;
    CTradeServicesScope m_servicesScope{m_services};
    CTradeEval m_eval;
    CTradeApp m_app;
    CTradePeriod m_period{&m_today};

private:
    void Start();
    void Stop();
    void AddPeriodRows();
};
