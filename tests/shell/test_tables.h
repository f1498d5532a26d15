#pragma once
// The registry's tables over a temporary folder of the test's own, for the fixtures that run the
// program's layers over real files: the folder is made empty (or a program folder of the seed
// generator) at the start, and at the end every table is closed, the registry emptied and the
// folder removed.
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>

#include "core/dbevents.h"
#include "core/dbregistry.h"
#include "core/dbtable.h"
#include "core/msg.h"
#include "core/names.h"
#include "tools/seedgen.h"

// The folder of the running test under the temporary folder, apart per process and test.
inline std::filesystem::path TestFolder(const std::string& prefix)
{
    return std::filesystem::path(testing::TempDir())
           / (prefix + std::to_string(::getpid()) + "_"
              + testing::UnitTest::GetInstance()->current_test_info()->name());
}

// `dir` made afresh (from the seed when `seed`), the exit request cleared and the registry
// sized to `tableCount` tables.
inline void PrepareTestTables(const std::filesystem::path& dir, int tableCount, bool seed)
{
    std::filesystem::remove_all(dir);
    if (seed) {
        std::string error;
        EXPECT_TRUE(GenerateProgramFolder(SeedSourceDir(), dir.string(), error)) << error;
    } else {
        std::filesystem::create_directories(dir);
    }
    ClearExitRequest();
    ResizeTables(tableCount);
}

inline void DropTestTables(const std::filesystem::path& dir)
{
    for (auto& t : GetTables())
        if (t && t->IsTableOpen())
            t->Close();
    ResizeTables(0);
    std::filesystem::remove_all(dir);
}

// Held open as a table-use set of the caller would hold it, so that the sets inside keep it.
inline bool HoldTableOpen(CDbTable& t)
{
    if (!t.Open(DbMakePath(t.FileName(0), "DBF"), t.GetAlias(), true, false, t.GetDefinedIndexCount()))
        return false;
    t.UseCount() = 1;
    return true;
}

// Table `number` over the file `path` (without extension), with its sink; held open now when
// `open`, else left to the table-use sets, which find it through its file-name block.
inline CDbTable& DefineTestTable(int number, const std::string& alias, const std::string& path, int indexCount,
                                 std::unique_ptr<CDbEvents> sink, bool open)
{
    CDbTable& t = *GetTableByNumber(number);
    CDbTableDef def;
    def.number = number;
    def.alias = alias;
    def.description = alias;
    def.indexCount = indexCount;
    def.nameBlock = "|n| '" + path + "'";
    EXPECT_TRUE(t.Define(def));
    if (sink)
        t.SetEvents(std::move(sink));
    if (open) {
        EXPECT_TRUE(HoldTableOpen(t));
    }
    return t;
}

// A record appended with the fields' texts and written.
inline void AppendRow(CDbTable& t, std::initializer_list<std::pair<const char*, std::string>> values)
{
    ASSERT_TRUE(t.Append(false, false, nullptr, nullptr));
    for (const auto& [name, value] : values)
        t.PutTextByName(name, value);
    ASSERT_TRUE(t.Flush());
}
