// Editing a form's rows: adding up to 1000, copying between two forms (the pasted cells belong to
// the form they were pasted into), a copied cell, deleting to none, and cells edited by type.
#include <gtest/gtest.h>

#include "core/msg.h"
#include "forms/blankwin.h"
#include "forms/formclip.h"
#include "forms/formpicture.h"
#include "host/testing/scripted_ui.h"
#include "xbase/codepage.h"

namespace {

// The size does not matter here; the test checks just that the cell received a picture.
class CStubPicture : public CHostPicture {
public:
    int Width() const override { return 1; }
    int Height() const override { return 1; }
};

// The clipboard is shared by all forms and outlives a test, so it is cleared before and after each
// one. The rows point to m_a and m_b, so the forms must stay where they are.
class FormEditing : public testing::Test {
protected:
    FormEditing() : m_scope(m_ui)
    {
        FormClipboard().Clear();
        m_a.m_number = 18;
        Fill(m_a, 3);
        Fill(m_b, 2);
    }
    ~FormEditing() override { FormClipboard().Clear(); }

    // The first cell of each row holds the row's starting index as text, which lets a test
    // recognise a row after it was copied, moved or joined.
    static void Fill(CBlankWin& form, int rows)
    {
        for (int r = 0; r < rows; ++r) {
            CBlankRow row;
            row.m_Owner = &form;
            row.InsertCell(nullptr);
            row.InsertCell(nullptr);
            row.m_Cells[0].m_Text = std::to_string(r);
            row.EnsureEndCell();
            form.m_Rows.push_back(row);
        }
    }

    CScriptedUi m_ui;
    CHostUiScope m_scope;
    CBlankWin m_a, m_b;
};

TEST_F(FormEditing, AtMostAThousandRows)
{
    // The fixture gives 3 rows, so 996 more make 999. Adding 2 would make 1001 and is refused as a
    // whole, with no row added; adding 1 reaches the limit of 1000, which is allowed.
    ASSERT_TRUE(m_a.AddRows(996, false, false, false));
    EXPECT_EQ(m_a.GetRowCount(), 999);
    EXPECT_FALSE(m_a.AddRows(2, false, false, false));
    EXPECT_EQ(m_a.GetRowCount(), 999);
    ASSERT_EQ(m_ui.Messages().size(), 1u);
    EXPECT_EQ(m_ui.Messages()[0].text, Utf8ToCp1251("В бланке не может быть больше 1000 строк."));
    EXPECT_TRUE(m_a.AddRows(1, false, false, false));
    EXPECT_EQ(m_a.GetRowCount(), 1000);
    EXPECT_EQ(m_a.m_Rows.back().m_Cells.size(), 1u); // a default row: its end-of-row cell
    EXPECT_EQ(m_a.m_Rows.back().m_Owner, &m_a);
}

TEST_F(FormEditing, RowsPastedIntoAnotherFormBelongToIt)
{
    m_a.SelectRow(0);
    m_a.SelectRow(2);
    std::string unused;
    m_a.CopySelection(unused);
    // The clipboard remembers the number of the form it was filled from.
    EXPECT_EQ(FormClipboard().window, 18);
    ASSERT_EQ(FormClipboard().rows.size(), 2u);
    // Copying also drops the selection.
    EXPECT_FALSE(m_a.IsRowSelected(0));
    m_b.m_row = 1;
    // The count is 0 because the pasted rows come from the clipboard. They go in before current
    // row 1, so the first cells read 0, 0, 2, 1.
    ASSERT_TRUE(m_b.AddRows(0, false, /*insert=*/true, /*paste=*/true));
    ASSERT_EQ(m_b.GetRowCount(), 4);
    EXPECT_EQ(m_b.m_Rows[1].m_Cells[0].m_Text, "0");
    EXPECT_EQ(m_b.m_Rows[2].m_Cells[0].m_Text, "2");
    EXPECT_EQ(m_b.m_Rows[3].m_Cells[0].m_Text, "1");
    // Both the row and its cells carry an owner, and a paste has to set both to the receiving
    // form.
    for (const CBlankRow& row : m_b.m_Rows) {
        EXPECT_EQ(row.m_Owner, &m_b);
        for (const CBlankCell& cell : row.m_Cells)
            EXPECT_EQ(cell.m_Owner, &m_b);
    }
    // Evaluating a pasted cell sets this form's evaluated cell, not the other's.
    m_b.m_Rows[1].m_Cells[0].Evaluate();
    EXPECT_EQ(m_a.m_EvalCell, nullptr);
    EXPECT_TRUE(m_b.IsModified());
}

TEST_F(FormEditing, ACopiedCellIsPastedAtTheCurrentCell)
{
    m_a.m_Rows[1].m_Cells[1].m_Text = "cell";
    m_a.m_row = 1;
    // The form's current column and the row's own current cell are set together so that they name
    // the same cell. No row is selected, so copying takes this cell instead of rows.
    m_a.SetCurrentColumn(1);
    m_a.m_Rows[1].m_CurCell = 1;
    std::string unused;
    m_a.CopySelection(unused);
    EXPECT_TRUE(FormClipboard().hasCell);
    ASSERT_TRUE(m_b.AddRows(0, false, false, true));
    EXPECT_EQ(m_b.GetRowCount(), 2);
    // Two data cells, the end-of-row cell and the pasted one make four; the paste adds no row and
    // pushes the old first cell to the right.
    ASSERT_EQ(m_b.m_Rows[0].m_Cells.size(), 4u);
    EXPECT_EQ(m_b.m_Rows[0].m_Cells[0].m_Text, "cell");
    EXPECT_EQ(m_b.m_Rows[0].m_Cells[0].m_Owner, &m_b);
}

TEST_F(FormEditing, DeletingEveryRowLeavesOneEmptyRow)
{
    for (int r = 0; r < 3; ++r)
        m_a.SelectRow(r);
    ASSERT_TRUE(m_a.DeleteRows(false));
    ASSERT_EQ(m_a.GetRowCount(), 1);
    // A form keeps at least one row, so the last one is replaced by a row without data cells and
    // the current row returns to 0.
    EXPECT_EQ(m_a.m_Rows[0].DataCellCount(), 0u);
    EXPECT_EQ(m_a.m_row, 0);
    EXPECT_TRUE(m_a.IsModified());
}

TEST_F(FormEditing, CellsEditedAndCleared)
{
    // The end-of-row cell: a new row after this one, with its height; cleared, the next row joins.
    m_a.m_Rows[0].m_Height = 700;
    // With two data cells at 0 and 1, column 2 is the end-of-row cell.
    m_a.SetCurrentColumn(2);
    m_a.m_Rows[0].m_CurCell = 2;
    m_a.EditCell(false);
    ASSERT_EQ(m_a.GetRowCount(), 4);
    EXPECT_EQ(m_a.m_row, 1);
    EXPECT_EQ(m_a.m_Rows[1].m_Height, 700);
    m_a.m_row = 0;
    m_a.SetCurrentColumn(2);
    m_a.EditCell(true); // the empty row after it goes
    EXPECT_EQ(m_a.GetRowCount(), 3);
    m_a.SetCurrentColumn(2);
    m_a.m_Rows[0].m_CurCell = 2;
    m_a.EditCell(true); // row 1 joins row 0
    ASSERT_EQ(m_a.GetRowCount(), 2);
    // The two data cells of each row make four, and the joined row's first cell, with text "1",
    // lands at index 2.
    EXPECT_EQ(m_a.m_Rows[0].DataCellCount(), 4u);
    EXPECT_EQ(m_a.m_Rows[0].m_Cells[2].m_Text, "1");
    // Clearing another cell removes it.
    m_a.SetCurrentColumn(0);
    m_a.m_Rows[0].m_CurCell = 0;
    m_a.EditCell(true);
    EXPECT_EQ(m_a.m_Rows[0].DataCellCount(), 3u);

    // A picture cell takes another file.
    const CFormPictureLoader previous = SetFormPictureLoader(
        [](const std::string&) -> std::unique_ptr<CHostPicture> { return std::make_unique<CStubPicture>(); });
    CBlankCell& picture = m_a.m_Rows[0].m_Cells[0];
    picture.m_Type = kCellPicture;
    picture.m_Formula = "/tmp/A.BMP";
    picture.m_TextChanged = false;
    m_ui.AnswerFile("/tmp/a.bmp"); // the same file, by another case
    m_a.EditCell(false);
    EXPECT_FALSE(picture.m_TextChanged);
    // The extension offered comes from the stored path, with its case kept.
    EXPECT_EQ(m_ui.LastFileRequest().defaultExtension, "BMP");
    m_ui.AnswerFile("/tmp/b.bmp");
    m_a.EditCell(false);
    EXPECT_EQ(picture.m_Formula, "/tmp/b.bmp");
    EXPECT_TRUE(picture.m_TextChanged);
    EXPECT_NE(picture.m_Picture, nullptr);
    SetFormPictureLoader(previous);

    // A read-only form changes nothing.
    m_a.m_readOnly = true;
    // On a writable form this call would remove the first cell; here the three data cells stay and
    // a message is shown.
    m_a.EditCell(true);
    EXPECT_EQ(m_a.m_Rows[0].DataCellCount(), 3u);
    EXPECT_EQ(m_ui.Messages().back().id, 500);
}

TEST_F(FormEditing, TheTextWindowWritesTheCellBack)
{
    m_a.m_Rows[0].m_Cells[0].m_TextChanged = false;
    // Nothing was selected, so the text window works on the first cell of the first row, filled
    // with "0".
    EXPECT_EQ(m_a.CellText().TextView(), "0");
    EXPECT_TRUE(m_a.StoreCellText(Utf8ToCp1251("Итого")));
    EXPECT_EQ(m_a.m_Rows[0].m_Cells[0].m_Text, Utf8ToCp1251("Итого"));
    EXPECT_TRUE(m_a.m_Rows[0].m_Cells[0].m_TextChanged);
    EXPECT_TRUE(m_a.IsModified());
}

} // namespace
