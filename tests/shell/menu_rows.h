#pragma once
// Rows of the menu tables in the seed's text form (table 4, the popups; table 5, their items) and
// the tables written from them into a test's folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>

#include "tools/seedgen.h"

namespace menu_rows {

// Popup `id`: level 1 is on the menu bar, 0 only a submenu or a context menu.
inline std::string Level(int id, int level, const std::string& inc = "", const std::string& rinc = "")
{
    char head[64];
    std::snprintf(head, sizeof head, "row\nM_ID = %02d\nM_LEVEL = %d\nM_NAME = M%d\n", id, level, id);
    return head + (inc.empty() ? "" : "M_INC = " + inc + "\n") + (rinc.empty() ? "" : "R_INC = " + rinc + "\n");
}

// Item `npp` of popup `menu`: command `sid` (a popup number when small), allowed unless `extra`
// says otherwise; `extra` adds "FIELD = value" lines.
inline std::string Item(int menu, int npp, int sid, const std::string& extra = "")
{
    char head[96];
    std::snprintf(head, sizeof head, "row\nM_ID = %02d\nM_NPP = %03d\nS_ID = %d\nS_NAME = I%d\n", menu, npp, sid, sid);
    return std::string(head) + (extra.find("S_ALLOW") == std::string::npos ? "S_ALLOW = T\n" : "") + extra;
}

// MENULEV and MENUITEM in `dir` from the rows.
inline void WriteTables(const std::string& dir, const std::string& levels, const std::string& items)
{
    for (const auto& [file, rows] :
         {std::pair{std::string("004_menulev.txt"), levels}, std::pair{std::string("005_menuitem.txt"), items}}) {
        CSeedTable table;
        CSeedError error;
        ASSERT_TRUE(ParseSeed(SeedSourceHeader(file) + rows, file, table, error)) << error.Text();
        std::string message;
        ASSERT_TRUE(WriteSeedTable(table, dir, message)) << message;
    }
}

} // namespace menu_rows
