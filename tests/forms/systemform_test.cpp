// A table window printed under a system form: the form's rows before its block head each page,
// the window's header and as many of its rows as the printed row height allows follow, and the
// footer closes the last page.
#include <gtest/gtest.h>

#include "forms/blankformsource.h"
#include "forms/blankrender.h"
#include "forms/blankwin.h"
#include "forms/printrun.h"
#include "forms/systemform.h"
#include "host/testing/measuring_device.h"
#include "tests/windows/tblwin_fixture.h"

namespace {

using SystemFormTest = TblWinTest;

TEST_F(SystemFormTest, HeaderRowsThenTheWindowsOwnRows)
{
    std::vector<std::pair<std::string, double>> rows;
    for (int i = 0; i < 150; ++i)
        rows.emplace_back("item" + std::to_string(100 + i), 1);
    MakeItems(rows);
    MakeWindow();
    CTblWin* w = Open30();
    ASSERT_NE(w, nullptr);
    w->m_rowHeight = 20;
    w->m_headHeight = 20;
    w->m_footHeight = 20;
    m_ui.SetCharSize(8, 20);

    CBlankFormSource source(*w);
    CBlankWin form;
    form.m_Source = &source;
    form.m_IsSystem = true;
    CBlankRow head;
    head.m_Owner = &form;
    head.InsertCell(nullptr);
    head.m_Cells[0].m_Text = Utf8ToCp1251("Шапка");
    head.EnsureEndCell();
    form.m_Rows.push_back(head);
    CBlankRow block;
    block.m_Owner = &form;
    block.m_Kind = '*';
    block.EnsureEndCell();
    form.m_Rows.push_back(block);

    CMeasuringDevice device(600);
    form.BeginPrint(true);
    CBlankRenderer renderer(form);
    CBlankPrintRun run(form, renderer);
    InstallSystemForm(run, form, renderer);
    run.Prepare();
    ASSERT_TRUE(run.Run(device, "t"));
    // 12 pt is 100 pixels at 600 dpi against 20 on the screen: rows are printed five times as high.
    EXPECT_EQ(form.m_SystemRowHeight, 100);
    ASSERT_GE(device.m_pages, 3);
    size_t items = 0;
    for (int p = 0; p < device.m_pages; ++p) {
        SCOPED_TRACE(p);
        bool head = false, title = false, footer = false;
        for (const CDrawnText& text : device.TextsOn(p)) {
            head = head || text.text == Utf8ToCp1251("Шапка");
            title = title || text.text == "Название";
            footer = footer || text.text == "150.00";
            items += text.text.rfind("item", 0) == 0;
        }
        EXPECT_TRUE(head);
        EXPECT_TRUE(title);
        EXPECT_EQ(footer, p == device.m_pages - 1);
    }
    EXPECT_EQ(items, 150u);
}

} // namespace
