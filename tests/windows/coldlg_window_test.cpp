// The column dialog from the table window's view: the column fills the model, the desktop runs it,
// the column takes the answer and the window reloads when the look of its numbers changed.
#include <gtest/gtest.h>

#include "tests/windows/tblwin_fixture.h"
#include "windows/coldlg.h"

namespace {

class ColumnDlgWindowTest : public TblWinTest {};

TEST_F(ColumnDlgWindowTest, TheViewsDoubleClickEditsTheColumnThroughTheDesktop)
{
    MakeItems({{"Гвозди", 10}, {"Шурупы", 5}});
    MakeWindow();
    CTblWin* w = Open30();
    ASSERT_NE(w, nullptr);
    auto side = MakeTblViewWindow(*w);
    ASSERT_NE(side, nullptr);
    EXPECT_FALSE(side->EditColumnParams(0)); // the marker column has no dialog
    w->m_layoutChanged = false;
    w->m_columns[1].m_align = kColAlignRight;
    Ui().AnswerForm({CFormStep::F1(CColumnDlgModel::kTitle), CFormStep::Type(CColumnDlgModel::kTitle, "Qty"),
                     CFormStep::Type(CColumnDlgModel::kLeft, "1"), CFormStep::Type(CColumnDlgModel::kSum, "0"),
                     CFormStep::Confirm()});
    ASSERT_TRUE(side->EditColumnParams(1));
    ASSERT_EQ(Ui().Forms().size(), 1u);
    const CShownForm& shown = Ui().Forms()[0];
    EXPECT_EQ(shown.caption, Utf8ToCp1251("Столбец Таблицы"));
    const auto value = [&](int id) {
        for (const CHostControl& c : shown.controls)
            if (c.id == id)
                return c.value;
        return std::string("?");
    };
    EXPECT_EQ(value(CColumnDlgModel::kWidth), "10");
    EXPECT_EQ(value(CColumnDlgModel::kDecimals), "2");
    // One radio on, the one of the column's alignment.
    EXPECT_EQ(value(CColumnDlgModel::kRight), "1"); // held right: the second radio
    EXPECT_EQ(value(CColumnDlgModel::kLeft), "0");
    EXPECT_EQ(value(CColumnDlgModel::kSum), "1");
    ASSERT_EQ(m_desktop.help.Requests().size(), 1u);
    EXPECT_EQ(m_desktop.help.Requests()[0].context, 131072 + 108);
    const CTblCol& qty = w->m_columns[1];
    EXPECT_EQ(qty.m_title, "Qty");
    EXPECT_EQ(qty.m_align, kColAlignLeft);
    EXPECT_FALSE(qty.m_summed);
    EXPECT_TRUE(w->m_layoutChanged);
    EXPECT_EQ(w->GetRowCount(), 2); // reloaded, the rows kept

    // Cancel changes nothing.
    Ui().AnswerForm({CFormStep::Type(CColumnDlgModel::kTitle, "Other"), CFormStep::Abort()});
    EXPECT_FALSE(side->EditColumnParams(1));
    EXPECT_EQ(w->m_columns[1].m_title, "Qty");
}

} // namespace
