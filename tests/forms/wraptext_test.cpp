// S_FORMAT's word wrap on the measuring device at 600 dpi (a character 50 pixels wide, a line 100
// high): pieces cut after a blank, comma or tab, grouped by the row's height, never fewer than one
// character, and nothing outside a cell's evaluation.
#include <gtest/gtest.h>

#include "forms/blankwin.h"
#include "host/testing/measuring_device.h"

namespace {

std::vector<std::string> Groups(const CValue& array)
{
    std::vector<std::string> out;
    for (int i = 0; i < array.Count(); ++i)
        out.emplace_back(array.At(i).TextView());
    return out;
}

TEST(FormWrapText, CasesOnTheMeasuringDevice)
{
    CBlankWin form;
    form.m_IsSystem = false;
    CBlankRow row;
    row.m_Owner = &form;
    row.InsertCell(nullptr);
    row.EnsureEndCell();
    // Ten characters across and two lines down once the insets are taken.
    row.m_Cells[0].m_Width = 2244;
    row.m_Height = 923;
    form.m_Rows.push_back(row);
    CMeasuringDevice device(600);
    form.m_OutputDc = &device;

    CValue result;
    form.WrapText("aaaa bbbb", result);
    EXPECT_TRUE(Groups(result).empty()); // no cell is being evaluated

    form.m_EvalRow = &form.m_Rows[0];
    form.m_EvalCell = &form.m_Rows[0].m_Cells[0];
    const struct {
        const char* text;
        std::vector<std::string> groups;
    } cases[] = {
        {"aaaa bbbb cccc dddd", {"aaaa bbbb cccc dddd"}},
        {"aaaa bbbb cccc dddd eeee", {"aaaa bbbb cccc dddd ", "eeee"}},
        {"aaaa,bbbbbbb", {"aaaa,bbbbbbb"}},
        {"abcdefghijklmno", {"abcdefghijklmno"}},
        {"abcdefghijklmnopqrstuvwxyz", {"abcdefghijklmnopqrst", "uvwxyz"}},
        {"ab\r\n\r\ncd", {"ab\r\n\r\n", "cd\r\n"}},
        {"", {}},
    };
    for (const auto& c : cases) {
        form.WrapText(c.text, result);
        EXPECT_EQ(Groups(result), c.groups) << c.text;
    }

    // Too narrow for a character: one character a piece, two to a group.
    form.m_Rows[0].m_Cells[0].m_Width = 100;
    form.WrapText("abc", result);
    EXPECT_EQ(Groups(result), (std::vector<std::string>{"ab", "c"}));
}

} // namespace
