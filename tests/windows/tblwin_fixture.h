#pragma once
// The table window over the engine's fixture: a table ITEMS (NAME C(20), QTY N(10,2), index on
// NAME) as table 25 of the registry, and window 30 of type 2 on it with the footer shown and the
// columns NAME and QTY, QTY summed.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/dbfileops.h"
#include "core/dbtable.h"
#include "core/msg.h"
#include "tests/windows/engine_fixture.h"
#include "windows/tblwin.h"
#include "xbase/codepage.h"

class TblWinTest : public EngineTest {
protected:
    static constexpr int kItems = 25;

    TblWinTest() { RegisterTableWindowClass(); }

    // The file ITEMS.DBF with its index, and table 25 defined on it (left to the windows' sets).
    void MakeItems(const std::vector<std::pair<std::string, double>>& rows, bool index = true)
    {
        WriteNameQtyFile(Path("ITEMS.DBF"), {{"NAME", "C", 20}, {"QTY", "N", 10, 2}}, rows, index);
        Define(kItems, "ITEMS", "ITEMS", index ? 1 : 0, nullptr, /*open=*/false);
    }

    // Window 30 on ITEMS with its two columns; returns the window's record in table 6.
    uint32_t MakeWindow(const std::string& bases = "25,1")
    {
        const uint32_t record = AddWindow(30, {{"W_HEAD", "Товары"},
                                               {"W_TTYPE", "2"},
                                               {"W_BASES", bases},
                                               {"W_ISFOOT", "T"},
                                               {"W_ISHEAD", "T"},
                                               {"W_ROWH", "50"},
                                               {"W_HEADH", "50"},
                                               {"W_FOOTH", "50"}});
        AddColumn(
            30, "  1",
            {{"CM_HEAD", "Название"}, {"CM_NAME", "NAME"}, {"CM_TYPE", "C"}, {"CM_LEN", "20"}, {"CM_WIDTH", "400"}});
        AddColumn(30, "  2",
                  {{"CM_HEAD", "Кол-во"},
                   {"CM_NAME", "QTY"},
                   {"CM_TYPE", "N"},
                   {"CM_LEN", "10"},
                   {"CM_DEC", "2"},
                   {"CM_FOOT", "X"},
                   {"CM_WIDTH", "200"}});
        return record;
    }

    CTblWin* Open30()
    {
        Build();
        if (!Open(30))
            return nullptr;
        return dynamic_cast<CTblWin*>(Win(30));
    }
    // The user the table layer and the messages talk to.
    static CScriptedUi& Ui() { return *dynamic_cast<CScriptedUi*>(HostUi()); }
    CScriptedTableView* View30() { return ScriptedTableView(FrameOf(30)); }

    // NAME of row n, trimmed, as UTF-8.
    static std::string Name(CTblWin& w, int row)
    {
        const int saved = w.m_row;
        w.GoToRow(row);
        CValue v;
        w.GetCell(v, 0);
        w.GoToRow(saved);
        std::string text(v.TextView());
        text.erase(text.find_last_not_of(' ') + 1);
        return Cp1251ToUtf8(text);
    }
    static std::vector<std::string> Names(CTblWin& w)
    {
        std::vector<std::string> out;
        for (int i = 0; i < w.GetRowCount(); ++i)
            out.push_back(Name(w, i));
        return out;
    }
    // QTY of record `record` as another open of the file reads it.
    double StoredQty(uint32_t record)
    {
        CDbTable t;
        EXPECT_TRUE(t.Open(Path("ITEMS.DBF"), "OTHER", true, true, 0));
        t.GoTo(record, false);
        return t.GetNumber(1);
    }
};
