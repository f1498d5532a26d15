#pragma once
// The table window's tests: the seed-generated program folder of the table services' tests with
// its registry, and test tables of our own in free registry numbers.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/dbfileops.h"
#include "core/dbtable.h"
#include "tests/core/services_fixture.h"
#include "windows/tblcol.h"

// A field of a test table's structure.
struct CTestField {
    const char* name;
    char type;
    int width;
    int decimals;
};

class WindowsTest : public ProgramFolderTest {
protected:
    static constexpr int kItems = 20; // a number BASES leaves free

    // Creates the file and opens it as registry table `number` with the alias.
    CDbTable& MakeTable(int number, const std::string& alias, const std::vector<CTestField>& fields,
                        const std::string& indexKey = {})
    {
        CValue structure;
        structure.MakeArray(0);
        for (const CTestField& f : fields) {
            CValue e;
            e.MakeArray(4);
            e.At(0).SetText(f.name);
            e.At(1).SetText(std::string(1, f.type));
            e.At(2).SetNumber(f.width, 0, 0);
            e.At(3).SetNumber(f.decimals, 0, 0);
            structure.ArrayAppend(e);
        }
        const std::string path = File(alias + ".DBF");
        EXPECT_TRUE(CreateTableFromStructure(path, structure, false));
        CDbTable& t = *GetTableByNumber(number);
        CDbTableDef def;
        def.number = number;
        def.alias = alias;
        def.description = alias;
        def.indexCount = indexKey.empty() ? 0 : 1;
        t.Define(def);
        EXPECT_TRUE(t.Open(path, alias, /*shared=*/true, /*readOnly=*/false, 0));
        if (!indexKey.empty()) {
            EXPECT_TRUE(t.CreateIndex(t.IndexFileName(0).c_str(), indexKey, false));
            t.SetOrder(1);
        }
        return t;
    }

    // Appends a record with the texts of its fields (stored forms: numbers as text, dates YYYYMMDD).
    static void AddRecord(CDbTable& t, const std::vector<std::pair<const char*, std::string>>& values)
    {
        ASSERT_TRUE(t.Append(false, false, nullptr, nullptr));
        for (const auto& [name, text] : values) {
            const int i = t.GetFieldIndex(name);
            ASSERT_GE(i, 0) << name;
            if (t.Fields()[static_cast<size_t>(i)].type == 'M')
                t.PutMemo(i, text);
            else if (t.Fields()[static_cast<size_t>(i)].type == 'N')
                t.PutDouble(i, std::stod(text));
            else
                t.PutText(i, text);
        }
        ASSERT_TRUE(t.Flush());
    }
};

// A window for columns on their own: its main table, the current row's array, a handler's texts.
class CFakeColumnOwner : public CTblColOwner {
public:
    CValue ColumnWindowValue() override { return CValue::FromInt(7); }
    CDbTable* ColumnMainTable() override { return table; }
    CValue* ColumnRowArray() override { return row.IsArray() ? &row : nullptr; }
    void SetCodeBlockColumn(int column) override { codeColumn = column; }
    bool ColumnHandlerText(int code, CValue& value) override
    {
        if (!handler)
            return false;
        value = CValue::FromString(("handler " + std::to_string(code)).c_str());
        return true;
    }
    bool ColumnHandlerAccess(int, CValue& value, const CValue& newValue, bool) override
    {
        if (!handler)
            return false;
        if (newValue.IsNil())
            value = stored;
        else
            stored = newValue;
        return true;
    }
    bool ShowsPerRowFormats() override { return false; }
    bool ColumnRecordLocked(CDbTable& t) override
    {
        ++locks;
        if (!t.IsDirty())
            t.Refresh(false);
        return !refuseLock;
    }
    bool GroupingOption() override { return grouping; }
    void ColumnLayoutChanged() override { ++layoutChanges; }

    CDbTable* table = nullptr;
    CValue row;
    CValue stored;
    int codeColumn = -1;
    int locks = 0;
    int layoutChanges = 0;
    bool handler = false;
    bool refuseLock = false;
    bool grouping = false;
};
