#pragma once
// CTradeProgram: a program folder generated from the seed with the trade application started on it,
// headless, for one benchmark. The working period is March 2026 (today the 14th).
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "core/dbregistry.h"
#include "core/msg.h"
#include "tests/shell/desktop.h"
#include "tools/seedgen.h"
#include "trade/tradeapp.h"
#include "trade/tradeeval.h"

inline std::string BenchScriptFolder(std::string native)
{
    for (char& c : native)
        if (c == '/')
            c = '\\';
    return native + "\\";
}

// A program folder with the trade application started on it, for one benchmark.
class CTradeProgram {
public:
    CTradeProgram()
        : m_dir(std::filesystem::temp_directory_path() / ("larimos_trade_bench_" + std::to_string(::getpid())))
    {
        std::filesystem::remove_all(m_dir);
        std::string error;
        m_ok = GenerateProgramFolder(SeedSourceDir(), m_dir.string(), error);
        m_eval = std::make_unique<CTradeEval>(BenchScriptFolder(m_dir.string()));
        m_app = std::make_unique<CTradeApp>();
        m_period = std::make_unique<CTradePeriod>(&m_today);
        m_ok = m_ok && m_app->InitInstance(m_desktop);
        m_period->SetFromDate(CValue::FromDate(m_today), true);
    }
    ~CTradeProgram()
    {
        m_app->SaveAllModified();
        m_app->ExitInstance();
        m_period.reset();
        m_app.reset();
        m_eval.reset();
        ResizeTables(0);
        std::filesystem::remove_all(m_dir);
    }
    bool Ok() const { return m_ok; }
    CScriptedUi& Ui() { return m_desktop.ui; }
    // The period set from a day (with save), as the period keys do.
    void SetDate(const CDate& day) { m_period->SetFromDate(CValue::FromDate(day), true); }

private:
    std::filesystem::path m_dir;
    CDate m_today = CDate::Make(2026, 3, 14);
    CTestDesktop m_desktop;
    CHostUiScope m_ui{m_desktop.ui};
    std::unique_ptr<CTradeEval> m_eval;
    std::unique_ptr<CTradeApp> m_app;
    std::unique_ptr<CTradePeriod> m_period;
    bool m_ok = false;
};
