/*
 * Gives each test its own folder under /tmp and a registry resized to 20 tables, and undoes both
 * when the test ends. A test writes a file through CXbTable, beneath the table layer, then calls
 * Define to give a registry slot its alias and OpenTable to open the file under that alias, so
 * Define must come first. The registry and the exit handler are reached through free functions and
 * outlive the fixture, so the destructor has to reset them itself.
 */
#pragma once
// The table layer's tests: a temporary folder with real table files, a registry of test tables, the
// interpreter reading fields through the registry, and the scripted user.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/dbregistry.h"
#include "core/dbtable.h"
#include "core/eval.h"
#include "core/msg.h"
#include "host/testing/scripted_ui.h"
#include "host/testing/text.h"
#include "tests/xbase/xbtest.h"
#include "xbase/table.h"

// A record of the goods table B.DBF, which has every field type.
struct CGoodsRow {
    const char* code;
    const char* name; // UTF-8
    double qty;
    // YYYYMMDD, or eight spaces for no date.
    const char* date;
    bool flag;
};

class DbTableTest : public ::testing::Test {
protected:
    DbTableTest()
    {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char tmpl[] = "/tmp/dbtableXXXXXX";
        dir = ::mkdtemp(tmpl);
        eval.SetTableAccess(&GetDbTableAccess());
        ClearExitRequest();
        ResizeTables(20);
    }
    ~DbTableTest() override
    {
        // Tables are closed before the registry is emptied and their folder removed; a slot may be
        // null.
        for (auto& t : GetTables())
            if (t && t->IsTableOpen())
                t->Close();
        ResizeTables(0);
        SetExitHandler(nullptr);
        std::filesystem::remove_all(dir);
    }

    std::string File(const std::string& name) const { return dir + "/" + name; }

    using Row = CGoodsRow;
    void MakeGoods(const std::vector<Row>& rows, const std::string& name = "B.DBF")
    {
        CXbTable xb;
        ASSERT_EQ(xb.Create(File(name), {XbF("CODE", 'C', 5), XbF("NAME", 'C', 20), XbF("QTY", 'N', 8, 2),
                                         XbF("DAT", 'D'), XbF("OK", 'L'), XbF("NOTE", 'M')}),
                  XB_OK);
        xb.SetTranslate(true);
        for (const Row& r : rows) {
            ASSERT_EQ(xb.AppendBlank(), XB_OK);
            std::string image(xb.RecordLength(), ' ');
            // Overwrites the blanks in place, so a text shorter than its field stays padded and
            // the record keeps its length; a longer one would run into the next field.
            auto put = [&](int field, const std::string& text) {
                const CXbField& f = xb.Fields()[size_t(field)];
                image.replace(f.offset, text.size(), text);
            };
            put(0, r.code);
            // The field width counts bytes: Яблоко takes 6 in this code page but 12 in UTF-8.
            put(1, Cp1251(r.name));
            char qty[16];
            std::snprintf(qty, sizeof qty, "%8.2f", r.qty);
            put(2, qty);
            put(3, r.date);
            put(4, r.flag ? "T" : "F");
            ASSERT_EQ(xb.WriteRecord(image), XB_OK);
            ASSERT_EQ(xb.Commit(), XB_OK);
        }
        ASSERT_EQ(xb.Close(), XB_OK);
    }

    // Table `number` of the registry, defined as alias `alias` over the file.
    CDbTable& Define(int number, const std::string& alias, int indexCount = 0, const std::string& appendBlock = {},
                     const std::string& deleteBlock = {})
    {
        CDbTable& t = *GetTableByNumber(number);
        CDbTableDef def;
        def.number = number;
        def.alias = alias;
        def.description = Cp1251("Товары");
        def.indexCount = indexCount;
        def.appendBlock = appendBlock;
        def.deleteBlock = deleteBlock;
        EXPECT_TRUE(t.Define(def));
        return t;
    }

    bool OpenTable(int number, const std::string& file, int indexCount = 0, bool shared = true)
    {
        CDbTable& t = *GetTableByNumber(number);
        return t.Open(File(file), t.GetAlias(), shared, false, indexCount);
    }

    static std::string ReadBytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::string dir;
    CEval eval;
    CScriptedUi ui;
    // Declared after ui, so it is destroyed while ui still exists.
    CHostUiScope uiScope{ui};
};

// The codes run 3, 1, 2, so order by CODE differs from record order; the last row has no date.
inline std::vector<CGoodsRow> ThreeGoods()
{
    return {{"00003", "Яблоко", 5, "20240105", true},
            {"00001", "Груша", 12.5, "20240212", false},
            {"00002", "Вишня", 7, "        ", true}};
}
