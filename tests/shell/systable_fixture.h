#pragma once
// The system tables of a program folder written by the seed generator into a temporary folder, in
// the registry under their numbers with the sinks of the shell, and the scripted user.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "core/dbregistry.h"
#include "core/dbtable.h"
#include "core/eval.h"
#include "core/msg.h"
#include "core/names.h"
#include "host/testing/scripted_ui.h"
#include "host/testing/text.h"
#include "tools/seedgen.h"

class SysTableTest : public testing::Test {
protected:
    SysTableTest()
        : m_dir(std::filesystem::path(testing::TempDir())
                / ("larimos_sys_" + std::to_string(::getpid()) + "_"
                   + testing::UnitTest::GetInstance()->current_test_info()->name()))
    {
        std::filesystem::remove_all(m_dir);
        std::string error;
        EXPECT_TRUE(GenerateProgramFolder(SeedSourceDir(), m_dir.string(), error)) << error;
        m_eval.SetTableAccess(&GetDbTableAccess());
        ClearExitRequest();
        ResizeTables(30);
    }
    ~SysTableTest() override
    {
        for (auto& t : GetTables())
            if (t && t->IsTableOpen())
                t->Close();
        ResizeTables(0);
        std::filesystem::remove_all(m_dir);
    }

    // Table `number` over the folder's file `relative` (without extension), with its sink; opened
    // now when `open`, else left to the table-use sets, which find it through its file-name block.
    CDbTable& Define(int number, const std::string& alias, const std::string& relative, int indexCount,
                     std::unique_ptr<CDbEvents> sink, bool open = true)
    {
        CDbTable& t = *GetTableByNumber(number);
        CDbTableDef def;
        def.number = number;
        def.alias = alias;
        def.description = alias;
        def.indexCount = indexCount;
        def.nameBlock = "|n| '" + Path(relative) + "'";
        EXPECT_TRUE(t.Define(def));
        if (sink)
            t.SetEvents(std::move(sink));
        if (open) {
            EXPECT_TRUE(OpenTable(t));
        }
        return t;
    }
    // Held open as a table-use set of the caller would hold it, so that the sets inside keep it.
    bool OpenTable(CDbTable& t)
    {
        if (!t.Open(DbMakePath(t.FileName(0), "DBF"), t.GetAlias(), true, false, t.GetDefinedIndexCount()))
            return false;
        t.UseCount() = 1;
        return true;
    }
    std::string Path(const std::string& relative) const { return (m_dir / relative).string(); }

    void AppendRow(CDbTable& t, std::initializer_list<std::pair<const char*, std::string>> values)
    {
        ASSERT_TRUE(t.Append(false, false, nullptr, nullptr));
        for (const auto& [name, value] : values)
            t.PutTextByName(name, value);
        ASSERT_TRUE(t.Flush());
    }

    std::filesystem::path m_dir;
    CScriptedUi m_ui;
    CHostUiScope m_uiScope{m_ui};
    CEval m_eval;
};
