// A column takes its row of table 7 and gives its layout back to be written.
#include <gtest/gtest.h>

#include "core/utils.h"
#include "tests/windows/window_fixture.h"
#include "windows/tblcol.h"
#include "windows/windesc.h"

namespace {

// The least a column needs of its owner: no tables, no row values and no handler, so only the
// description decides what a column becomes. The record lock is reported as held.
class CNoWindow : public CTblColOwner {
public:
    CValue ColumnWindowValue() override { return {}; }
    CDbTable* ColumnMainTable() override { return nullptr; }
    CValue* ColumnRowArray() override { return nullptr; }
    void SetCodeBlockColumn(int) override {}
    bool ColumnHandlerText(int, CValue&) override { return false; }
    bool ColumnHandlerAccess(int, CValue&, const CValue&, bool) override { return false; }
    bool ShowsPerRowFormats() override { return false; }
    bool ColumnRecordLocked(CDbTable&) override { return true; }
};

class TblColDescTest : public WindowTest {
protected:
    // Goes through table 7 and its events object, so the columns are built from rows as they are
    // really read. Table 3 is opened along with it.
    std::vector<CColumnDesc> Read(int number)
    {
        CDbUseSet use(7, 1);
        use.Add(3, 1);
        EXPECT_TRUE(use.Open());
        std::vector<CColumnDesc> columns;
        EXPECT_TRUE(GetColDefEvents()->ReadColumns(number, columns));
        return columns;
    }
    // Opens table 7 for this one write and closes it on return, so the checks that follow read
    // what was stored.
    bool Write(const CColumnLayout& layout)
    {
        CDbUseSet use(7, 1);
        EXPECT_TRUE(use.Open());
        return GetColDefEvents()->WriteColumn(layout);
    }
    // Columns are given the address of this owner. As a fixture member it outlives the columns,
    // which are locals of the tests.
    CNoWindow window;
};

} // namespace

TEST_F(TblColDescTest, ARowBecomesAColumnByItsType)
{
    AddWindow(40, {});
    // The three rows set options that depend on the type. "X" as a footer is given to both an N
    // and a C column, and CM_SETONLY is false on an L column, where it must not count.
    AddColumn(40, "  1",
              {{"CM_HEAD", "Кол-во"},
               {"CM_NAME", "QTY"},
               {"CM_TYPE", "N"},
               {"CM_LEN", "10"},
               {"CM_DEC", "2"},
               {"CM_FOOT", "X"},
               {"CM_PIC", "$$"},
               {"CM_SEP", ","},
               {"CM_TRIM", "T"},
               {"CM_FORMAT", "2"},
               {"CM_WIDTH", "254"},
               {"CM_NEDIT", "T"},
               {"CM_NDISP", "3"}});
    AddColumn(40, "  2",
              {{"CM_HEAD", "Флаг"},
               {"CM_NAME", "OK"},
               {"CM_TYPE", "L"},
               {"CM_SETONLY", "F"},
               {"CM_MULTI", "T"},
               {"CM_FIX", "T"},
               {"CM_LEFT", "T"}});
    AddColumn(40, "  3", {{"CM_NAME", "NAME"}, {"CM_TYPE", "C"}, {"CM_FOOT", "X"}, {"CM_SEARCH", "1"}});
    const std::vector<CColumnDesc> rows = Read(40);
    ASSERT_EQ(rows.size(), 3u);

    CTblCol qty, flag, name;
    ASSERT_TRUE(qty.LoadDescription(&window, rows[0], 0));
    ASSERT_TRUE(flag.LoadDescription(&window, rows[1], 1));
    ASSERT_TRUE(name.LoadDescription(&window, rows[2], 2));
    EXPECT_EQ(qty.m_descRecord, static_cast<int32_t>(rows[0].record));
    // For a number the footer "X" is a mark and not a text: it turns summing on and leaves the
    // footer itself empty. The C column below keeps the same "X" as its footer.
    EXPECT_TRUE(qty.m_summed);
    EXPECT_EQ(qty.m_footer, "");
    EXPECT_EQ(qty.m_picture, 2);
    EXPECT_EQ(qty.m_separator, ',');
    EXPECT_TRUE(qty.m_trimZeros);
    EXPECT_EQ(qty.m_align, kColAlignCentre);
    EXPECT_FALSE(qty.m_editable);
    EXPECT_EQ(qty.m_handlerDisplay, 3);
    // Still the stored tenths of a millimetre, since ConvertToPixels() has not been called.
    EXPECT_EQ(qty.m_displayWidth, 254);
    EXPECT_EQ(flag.m_columnNumber, 1);
    EXPECT_TRUE(flag.m_setOnly); // always for L
    EXPECT_FALSE(flag.m_wordWrap);
    EXPECT_TRUE(flag.m_fixed && flag.m_alwaysFixed);
    EXPECT_EQ(flag.m_align, kColAlignLeft); // CM_FORMAT 0
    EXPECT_FALSE(name.m_summed);            // "X" sums only numbers
    EXPECT_EQ(name.m_footer, "X");
    EXPECT_TRUE(name.m_searchBlock.IsSet());

    CColumnLayout layout;
    // A freshly loaded column has nothing to save, and false tells the caller not to write.
    EXPECT_FALSE(qty.SaveLayout(layout)); // nothing changed
}

TEST_F(TblColDescTest, SavedLayoutKeepsStoredSizesAndTheRowsFooter)
{
    // A fixed resolution makes the conversion the same on every machine.
    SetScreenResolution(96, 96);
    AddWindow(40, {});
    const uint32_t rec = AddColumn(40, "  1",
                                   {{"CM_HEAD", "Сумма"},
                                    {"CM_NAME", "QTY"},
                                    {"CM_TYPE", "N"},
                                    {"CM_LEN", "10"},
                                    {"CM_DEC", "2"},
                                    {"CM_FOOT", "Итого"},
                                    {"CM_WIDTH", "253"}});
    CTblCol c;
    ASSERT_TRUE(c.LoadDescription(&window, Read(40)[0], 0));
    // 253 tenths are about 95.6 pixels at 96 per inch, while 96 whole pixels are 254 tenths.
    // Converting back would thus shift the width a little with each save, which is why the stored
    // value has to be kept.
    c.ConvertToPixels();
    EXPECT_EQ(c.m_displayWidth, TenthsMmToPixelsX(253));
    // Totals write their result into the same footer field, so the saved layout must not take it
    // for the column's own text. CM_FOOT is expected to remain "Итого".
    c.m_footer = "12.00"; // what totals show
    c.m_title = "Всего";
    // Marks the layout as worth saving; an untouched column gets false from SaveLayout(), as the
    // test above shows.
    c.m_changed = true;
    CColumnLayout layout;
    ASSERT_TRUE(c.SaveLayout(layout));
    EXPECT_EQ(layout.width, 253); // unchanged pixels: the stored tenths, no creep
    ASSERT_TRUE(Write(layout));
    EXPECT_EQ(Field(7, rec, "CM_FOOT"), "Итого");
    EXPECT_EQ(Field(7, rec, "CM_HEAD"), "Всего");
    EXPECT_EQ(Field(7, rec, "CM_SEP"), "");
    EXPECT_EQ(Field(7, rec, "CM_WIDTH"), "253");

    // Now the pixels really differ from the converted ones, so the width is worked out from them
    // and the stored 253 no longer applies. The sum is promoted to int, hence the cast.
    c.m_displayWidth = static_cast<int16_t>(c.m_displayWidth + 20);
    c.m_summed = true;
    ASSERT_TRUE(c.SaveLayout(layout));
    EXPECT_EQ(layout.width, PixelsToTenthsMmX(c.m_displayWidth));
    ASSERT_TRUE(Write(layout));
    // Summing is stored as the mark "X" in the footer field, so here, unlike in the first save,
    // the text "Итого" is replaced.
    EXPECT_EQ(Field(7, rec, "CM_FOOT"), "X");
}
