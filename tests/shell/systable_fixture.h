#pragma once
// The system tables of a program folder written by the seed generator into a temporary folder, in
// the registry under their numbers with the sinks of the shell, and the scripted user.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "core/eval.h"
#include "host/testing/scripted_ui.h"
#include "host/testing/text.h"
#include "tests/shell/test_tables.h"

class SysTableTest : public testing::Test {
protected:
    SysTableTest() : m_dir(TestFolder("larimos_sys_"))
    {
        PrepareTestTables(m_dir, 30, /*seed=*/true);
        m_eval.SetTableAccess(&GetDbTableAccess());
    }
    ~SysTableTest() override { DropTestTables(m_dir); }

    // Table `number` over the folder's file `relative` (without extension), with its sink; opened
    // now when `open`, else left to the table-use sets, which find it through its file-name block.
    CDbTable& Define(int number, const std::string& alias, const std::string& relative, int indexCount,
                     std::unique_ptr<CDbEvents> sink, bool open = true)
    {
        return DefineTestTable(number, alias, Path(relative), indexCount, std::move(sink), open);
    }
    static bool OpenTable(CDbTable& t) { return HoldTableOpen(t); }
    std::string Path(const std::string& relative) const { return (m_dir / relative).string(); }

    std::filesystem::path m_dir;
    CScriptedUi m_ui;
    CHostUiScope m_uiScope{m_ui};
    CEval m_eval;
};
