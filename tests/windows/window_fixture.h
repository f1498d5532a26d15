#pragma once
// The system tables' fixture with tables 3 (value lists), 6 (windows) and 7 (columns) in the
// registry under their sinks, left to the table-use sets.
// Each test adds the rows it needs; the table-window tests reuse it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/dbfileops.h"
#include "core/dbregistry.h"
#include "core/dbtable.h"
#include "core/dbuse.h"
#include "core/utils.h"
#include "core/value.h"
#include "tests/shell/systable_fixture.h"
#include "windows/windesc.h"
#include "xbase/codepage.h"

using CRowValues = std::initializer_list<std::pair<const char*, std::string>>;

// One field of a table made by CreateTableFromStructure: name, type letter, width, decimals.
struct CFieldSpec {
    const char* name;
    const char* type;
    int width;
    int decimals = 0;
};
// The structure array CreateTableFromStructure takes.
inline CValue TableStructure(std::initializer_list<CFieldSpec> fields)
{
    CValue structure;
    structure.MakeArray(0);
    for (const CFieldSpec& field : fields) {
        CValue f;
        f.MakeArray(4);
        f.At(0).SetText(field.name);
        f.At(1).SetText(field.type);
        f.At(2).SetNumber(field.width, 0, 0);
        f.At(3).SetNumber(field.decimals, 0, 0);
        structure.ArrayAppend(f);
    }
    return structure;
}

using CNameQtyRows = std::vector<std::pair<std::string, double>>;
// The file `path` of `fields`, a text and a number, with `rows` (texts in UTF-8), and its index on
// the text when `index`.
inline void WriteNameQtyFile(const std::string& path, std::initializer_list<CFieldSpec> fields,
                             const CNameQtyRows& rows, bool index)
{
    ASSERT_TRUE(CreateTableFromStructure(path, TableStructure(fields), false));
    CDbTable t;
    ASSERT_TRUE(t.Open(path, "T", false, false, 0));
    for (const auto& [name, qty] : rows) {
        ASSERT_TRUE(t.Append(false, false, nullptr, nullptr));
        t.PutText(0, Utf8ToCp1251(name));
        t.PutDouble(1, qty);
        ASSERT_TRUE(t.Flush());
    }
    if (index) {
        ASSERT_TRUE(t.CreateIndex(t.IndexFileName(0).c_str(), fields.begin()->name, false));
    }
    t.Close();
}

class WindowTest : public SysTableTest {
protected:
    WindowTest()
    {
        SetScreenResolution(96, 96);
        Define(3, "COMBO", "COMBO", 1, nullptr, /*open=*/false);
        Define(6, "WINDOWS", "WINDOWS", 1, std::make_unique<CWinDefEvents>(), /*open=*/false);
        Define(7, "COLUMNS", "COLUMNS", 1, std::make_unique<CColDefEvents>(), /*open=*/false);
    }
    CDbTable& Table(int number) { return *GetTableByNumber(number); }

    // Appends a row to table `number`, opening it for the append only.
    uint32_t AddRow(int number, CRowValues values)
    {
        CDbUseSet use(number, 1);
        EXPECT_TRUE(use.Open());
        CDbTable& t = Table(number);
        EXPECT_TRUE(t.Append(false, false, nullptr, nullptr));
        Put(t, values);
        EXPECT_TRUE(t.Flush());
        return t.GetRecNo();
    }
    uint32_t AddWindow(int number, CRowValues values)
    {
        const uint32_t record = AddRow(6, {{"W_ID", WindowKey(number)}, {"W_TITLE", "T"}});
        Update(6, record, values);
        return record;
    }
    uint32_t AddColumn(int window, const std::string& npp, CRowValues values)
    {
        const uint32_t record = AddRow(7, {{"T_ID", WindowKey(window)}, {"T_NPP", npp}, {"T_INC", "T"}});
        Update(7, record, values);
        return record;
    }
    // The record of window `number`'s first row in table 6 (the seed's own), 0 when it has none.
    uint32_t WindowRecord(int number)
    {
        CDbUseSet use(6, 1);
        EXPECT_TRUE(use.Open());
        return Table(6).Seek(WindowKey(number), false) ? Table(6).GetRecNo() : 0;
    }
    void Update(int number, uint32_t record, CRowValues values)
    {
        CDbUseSet use(number, 1);
        ASSERT_TRUE(use.Open());
        CDbTable& t = Table(number);
        t.GoTo(record, false);
        Put(t, values);
        ASSERT_TRUE(t.Flush());
    }
    // Numbers as the table stores them (right-aligned), everything else as text.
    static void Put(CDbTable& t, CRowValues values)
    {
        for (const auto& [name, value] : values) {
            const int i = t.GetFieldIndex(name);
            ASSERT_GE(i, 0) << name;
            if (t.Fields()[size_t(i)].type == 'N')
                t.PutDouble(i, std::atof(value.c_str()));
            else
                t.PutText(i, value);
        }
    }
    // The text of a field of a record.
    std::string Field(int number, uint32_t record, const char* name)
    {
        CDbUseSet use(number, 1);
        EXPECT_TRUE(use.Open());
        CDbTable& t = Table(number);
        t.GoTo(record, false);
        return t.GetTrimmedTextByName(name);
    }
    std::string RecordImage(int number, uint32_t record)
    {
        CDbUseSet use(number, 1);
        EXPECT_TRUE(use.Open());
        CDbTable& t = Table(number);
        t.GoTo(record, false);
        return t.GetRecordBuffer();
    }
};
