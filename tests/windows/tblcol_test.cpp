// A column's value, store and display text on a table of every field type and on array rows.
#include <gtest/gtest.h>

#include "core/dbfield.h"
#include "core/eval.h"
#include "host/testing/text.h"
#include "tests/windows/windows_fixture.h"
#include "windows/tblcol.h"

namespace {

// Arguments follow the order display, data, validation, so a case that needs only a validation
// block still has to pass the first two.
CTblColBlocks Blocks(const char* display, const char* data = "", const char* validation = "")
{
    CTblColBlocks b;
    b.display = display;
    b.data = data;
    b.validation = validation;
    return b;
}

// Each test gets a fresh GOODS table with no records and an owner pointing at it, so a test adds
// its own records and moves to one before reading.
class TblColTest : public WindowsTest {
protected:
    TblColTest()
    {
        // The field order matters: tests read QTY as GetNumber(4), the fifth field counting from
        // 0, so a field put before it shifts that index.
        CDbTable& t = MakeTable(kItems, "GOODS",
                                {{"NAME", 'C', 10, 0},
                                 {"DAT", 'D', 8, 0},
                                 {"OK", 'L', 1, 0},
                                 {"NOTE", 'M', 10, 0},
                                 {"QTY", 'N', 10, 3},
                                 {"SUM", 'N', 8, 2},
                                 {"KIND", 'C', 1, 0},
                                 {"SHORT", 'C', 4, 0}});
        table = &t;
        owner.table = table;
        // Blocks such as "KIND" name a field without an alias, so the evaluator needs a current
        // table to find it in.
        eval.SetCurrentTable(kItems);
    }

    CTblCol Column(const std::string& expr, char type, int width = 10, int decimals = 0,
                   const CTblColBlocks& blocks = {})
    {
        CTblCol c;
        // The expression doubles as the title, which is why the dialog test expects the title
        // "QTY". Alignment -1 chooses none and leaves it to the type: N comes out right and L
        // centred.
        c.Setup(&owner, expr, expr, type, width, decimals, blocks, -1);
        return c;
    }
    // The column is taken by non-const reference because reading the text can change it: a display
    // block that fails is dropped.
    static std::string Text(CTblCol& c)
    {
        std::string out;
        c.CellText(out);
        return out;
    }

    CDbTable* table = nullptr;
    CFakeColumnOwner owner;
};

} // namespace

TEST_F(TblColTest, CellTextsByType)
{
    // The order of the calls gives records 1, 2 and 3, which the cases name by number. Record 2
    // leaves out DAT and NOTE, so the blank date and the empty memo have a row to show.
    AddRecord(*table,
              {{"NAME", "A"}, {"DAT", "20260314"}, {"OK", "T"}, {"NOTE", "text"}, {"QTY", "12.5"}, {"SUM", "0"}});
    AddRecord(*table, {{"NAME", "B"}, {"OK", "F"}, {"QTY", "12"}});
    AddRecord(*table, {{"NAME", "C"}, {"SHORT", "2026"}}); // too short a text for a date

    // Example: QTY 12.5 with three decimals shows "12.500", and trimmed "12.5"; record 2's 12
    // loses its point along with the zeros. OK was not given in record 3 and shows as false does.
    // An unknown type or field gives an empty text, not an error.
    struct Case {
        int record;
        const char* expr;
        char type;
        int width, decimals;
        bool trim;
        char separator;
        const char* want;
    } cases[] = {
        {1, "DAT", 'D', 8, 0, false, '.', "14.03.26"},
        {2, "DAT", 'D', 8, 0, false, '.', "  .  ."},
        {3, "SHORT", 'D', 4, 0, false, '.', "2026"},
        {1, "OK", 'L', 1, 0, false, '.', "++"},
        {2, "OK", 'L', 1, 0, false, '.', "--"},
        {3, "OK", 'L', 1, 0, false, '.', "--"},
        {1, "NOTE", 'M', 10, 0, false, '.', "<\xD2\xE5\xEA\xF1\xF2>"},
        {2, "NOTE", 'M', 10, 0, false, '.', "-"},
        {1, "QTY", 'N', 10, 3, false, '.', "12.500"},
        {1, "QTY", 'N', 10, 3, true, '.', "12.5"},
        {2, "QTY", 'N', 10, 3, true, '.', "12"},
        {1, "SUM", 'N', 8, 2, true, '.', " "}, // zero shows blank
        {1, "SUM", 'N', 8, 2, false, '.', ""},
        {1, "QTY", 'N', 10, 3, false, ',', "12,500"},
        {1, "NAME", 'C', 10, 0, false, '.', "A"},
        {1, "NAME", 'U', 10, 0, false, '.', ""},
        {1, "NOSUCH", 'C', 10, 0, false, '.', ""},
    };
    for (const Case& c : cases) {
        // The column reads whatever record the table stands on, so the move has to come before the
        // text is taken.
        table->GoTo(c.record, false);
        CTblCol col = Column(c.expr, c.type, c.width, c.decimals);
        // Setup is given neither trimming nor separator in Column, so both are set on the finished
        // column.
        col.m_trimZeros = c.trim;
        col.m_separator = c.separator;
        EXPECT_EQ(Text(col), c.want) << c.expr << " record " << c.record;
    }
}

TEST_F(TblColTest, PicturesGroupOnlyWithTheOption)
{
    AddRecord(*table, {{"NAME", "A"}, {"QTY", "1234.5"}});
    table->GoTo(1, false);
    CTblCol plain = Column("QTY", 'N', 10, 3);
    // Both are copies of the plain column, so a difference in text can only come from the picture.
    CTblCol one = plain;
    one.m_picture = 1;
    CTblCol two = plain;
    two.m_picture = 2;
    // While the owner's grouping is off, neither picture changes the text.
    EXPECT_EQ(Text(one), Text(plain));
    EXPECT_EQ(Text(two), Text(plain));
    owner.grouping = true;
    EXPECT_EQ(Text(one), Text(plain)); // "$" groups only while Is_Ye holds
    // Picture 2 groups as soon as the owner allows it; picture 1 needs the owner's permission and
    // Is_Ye together.
    EXPECT_NE(Text(two), Text(plain));
    GetVariable(SysVars().Is_Ye) = CValue::FromLogical(true);
    EXPECT_EQ(Text(one), Text(two));
    // Is_Ye is a program variable and not part of the column, so it is set back. The checks above
    // are EXPECTs, so a failed one still reaches this line.
    GetVariable(SysVars().Is_Ye) = CValue::FromLogical(false);
}

TEST_F(TblColTest, ValueListsAndFailingDisplayBlocks)
{
    AddRecord(*table, {{"KIND", "B"}});
    table->GoTo(1, false);
    CTblCol col = Column("KIND", 'C', 1);
    // Codes and texts are matched by position: KIND holds "B", code 1 counting from 0, so text 1
    // is shown and ListIndex gives 1.
    col.m_listCodes = {"A", "B"};
    col.m_listTexts = {Cp1251("Альфа"), Cp1251("Бета")};
    col.m_hasList = true;
    EXPECT_EQ(Text(col), Cp1251("Бета"));
    EXPECT_EQ(col.ListIndex(), 1);
    // With no expression, the code to look up is the display block's result, which goes through
    // the same list.
    CTblCol shown = Column("", 'C', 1, 0, Blocks("KIND"));
    shown.m_listCodes = col.m_listCodes;
    shown.m_listTexts = col.m_listTexts;
    shown.m_hasList = true;
    EXPECT_EQ(Text(shown), Cp1251("Бета"));

    CTblCol failing = Column("", 'C', 10, 0, Blocks("NOSUCHFLD"));
    std::string out;
    failing.CellText(out);
    EXPECT_EQ(out, Cp1251("#ОШИБКА"));
    EXPECT_FALSE(failing.m_displayBlock.IsSet()); // dropped after its failed run
    // This column has neither field nor block, so its text can only come from the handler; the 4
    // in it shows that the column's own handler number was passed on.
    CTblCol handler = Column("", 'C');
    handler.m_handlerDisplay = 4;
    owner.handler = true;
    EXPECT_EQ(Text(handler), "handler 4");
}

TEST_F(TblColTest, ElementColumnsReadAndStoreTheirElement)
{
    // Without a table the expression is an element number counted from 1, while At counts from 0:
    // column "3" reads and stores At(2).
    owner.table = nullptr;
    owner.row.MakeArray(3);
    owner.row.At(1) = CValue::FromString("b");
    owner.row.At(2) = CValue::FromNumber(3.14159, 10, 5);
    CTblCol third;
    third.Setup(&owner, "t", "3", 'N', 8, 2, {}, -1);
    third.m_table = nullptr;
    CValue v;
    third.GetValue(v);
    EXPECT_DOUBLE_EQ(v.ToDouble(), 3.14); // rounded to the column's decimals
    EXPECT_EQ(Text(third), "3.14");
    EXPECT_TRUE(third.PutValue(CValue::FromInt(5), false, true));
    EXPECT_DOUBLE_EQ(owner.row.At(2).ToDouble(), 5);

    // Elements count from 1, so "0" names none: the store is refused and the read gives nil. v
    // still holds 3.14 here, so nil also shows that GetValue overwrites an old result.
    CTblCol zero;
    zero.Setup(&owner, "z", "0", 'C', 8, 0, {}, -1);
    zero.m_table = nullptr;
    EXPECT_FALSE(zero.PutValue(CValue::FromString("x"), false, true));
    zero.GetValue(v);
    EXPECT_TRUE(v.IsNil());
    // Element 9 lies past the row's three; reading it gives nil and leaves the row alone.
    CTblCol beyond;
    beyond.Setup(&owner, "b", "9", 'C', 8, 0, {}, -1);
    beyond.m_table = nullptr;
    beyond.GetValue(v);
    EXPECT_TRUE(v.IsNil());
}

TEST_F(TblColTest, StoresLockWriteAndValidate)
{
    AddRecord(*table, {{"NAME", "A"}, {"QTY", "1"}});
    table->GoTo(1, false);
    // The block receives the window and the new value: 42 passes the limit of 100, 420 does not.
    CTblCol qty = Column("QTY", 'N', 10, 3, Blocks("", "", "|w,v| v < 100"));
    // The last argument says whether the validation block is asked.
    EXPECT_TRUE(qty.PutValue(CValue::FromInt(42), false, true));
    EXPECT_EQ(owner.locks, 1);
    EXPECT_DOUBLE_EQ(table->GetNumber(4), 42);
    // The store writes the record out itself, leaving no change pending in the table.
    EXPECT_FALSE(table->IsDirty());
    EXPECT_FALSE(qty.PutValue(CValue::FromInt(420), false, true)); // refused by the block
    EXPECT_TRUE(qty.PutValue(CValue::FromInt(420), false, false)); // not asked
    // From here 420 is the mark for the refusals below: they try other values and must leave it in
    // place.
    EXPECT_DOUBLE_EQ(table->GetNumber(4), 420);

    // A validation block that fails to run refuses, and stays for the next store.
    CTblCol broken = Column("QTY", 'N', 10, 3, Blocks("", "", "|w,v| NOSUCHFLD + v"));
    EXPECT_FALSE(broken.PutValue(CValue::FromInt(1), false, true));
    // Repeated on purpose: had the first failure dropped the block, as happens with display and
    // data blocks, this store would go through.
    EXPECT_FALSE(broken.PutValue(CValue::FromInt(1), false, true));
    EXPECT_DOUBLE_EQ(table->GetNumber(4), 420);

    // The window refuses the locked record: nothing is written.
    owner.refuseLock = true;
    // Validation is off in this call, so only the refused lock can stop it.
    EXPECT_FALSE(qty.PutValue(CValue::FromInt(7), false, false));
    owner.refuseLock = false;
    // The record is read again before the check, so 420 is what the table holds and not just a
    // leftover in the buffer.
    table->Refresh(false);
    EXPECT_DOUBLE_EQ(table->GetNumber(4), 420);
}

TEST_F(TblColTest, DataBlocksReachTheFieldFromInside)
{
    AddRecord(*table, {{"NAME", "A"}, {"QTY", "2"}});
    table->GoTo(1, false);
    // The block stores through the column again: the nested store writes the field directly.
    CTblCol qty = Column("QTY", 'N', 10, 3, Blocks("", "|w,v,f| IF(PCOUNT() > 1, QTY := v * 2, QTY)"));
    CValue v;
    qty.GetValue(v);
    EXPECT_DOUBLE_EQ(v.ToDouble(), 2);
    qty.m_dataBlock.Clear();
    CTblCol failing = Column("QTY", 'N', 10, 3, Blocks("", "|w| NOSUCHFLD"));
    failing.GetValue(v); // the block fails, is dropped and the field is read
    EXPECT_DOUBLE_EQ(v.ToDouble(), 2);
    EXPECT_FALSE(failing.m_dataBlock.IsSet());

    CTblCol handled = Column("QTY", 'N', 10, 3);
    // An access handler takes over both directions: the 9 goes to the owner and is read back from
    // there.
    handled.m_handlerAccess = 3;
    owner.handler = true;
    EXPECT_TRUE(handled.PutValue(CValue::FromInt(9), true, false));
    handled.GetValue(v);
    EXPECT_DOUBLE_EQ(v.ToDouble(), 9);
    EXPECT_DOUBLE_EQ(table->GetNumber(4), 2); // the handler kept it, not the field
}

TEST_F(TblColTest, SetupByTypeAliasAndAlignment)
{
    // The width 0 passed in is not kept: an X column gets a data width of 2 and is fixed from the
    // start.
    CTblCol x = Column("", 'X', 0);
    EXPECT_EQ(x.m_kind, ETblColKind::Empty);
    EXPECT_TRUE(x.m_fixed && x.m_alwaysFixed);
    EXPECT_EQ(x.m_dataWidth, 2);
    EXPECT_EQ(Column("", 'C').m_kind, ETblColKind::Computed);
    EXPECT_TRUE(Column("", 'L').m_setOnly);
    EXPECT_EQ(Column("QTY", 'N').m_align, kColAlignRight);
    EXPECT_EQ(Column("OK", 'L').m_align, kColAlignCentre);

    // The alias selects the table by name, and the expression then no longer counts as a plain
    // field name, though it reaches the same QTY.
    CTblCol aliased = Column("GOODS->QTY", 'N');
    EXPECT_EQ(aliased.m_table, table);
    EXPECT_FALSE(aliased.m_plainName);
    // An alias no table has leaves the column on the main table, the field looked up there.
    CTblCol unknown = Column("NOWHERE->NAME", 'C');
    EXPECT_EQ(unknown.m_table, table);
    AddRecord(*table, {{"NAME", "Z"}});
    table->GoTo(1, false);
    EXPECT_EQ(Text(unknown), "Z");

    // Setup's last argument codes the alignment: 0 left, 1 right, 2 centred. Left has no draw flag
    // of its own, so DrawFlags gives 0.
    struct Align {
        int code;
        int held;
    } aligns[] = {{0, kColAlignLeft}, {1, kColAlignRight}, {2, kColAlignCentre}};
    for (const Align& a : aligns) {
        CTblCol c;
        c.Setup(&owner, "t", "NAME", 'C', 5, 0, {}, a.code);
        EXPECT_EQ(c.m_align, a.held) << a.code;
        EXPECT_EQ(c.DrawFlags(), a.held == kColAlignCentre ? kDrawCentre : (a.held == kColAlignRight ? kDrawRight : 0));
        // Setup runs again on the same column because a code outside the three keeps the earlier
        // alignment, and a fresh column would have none to keep.
        c.Setup(&owner, "t", "NAME", 'C', 5, 0, {}, 7); // keeps it
        EXPECT_EQ(c.m_align, a.held);
    }
}

TEST_F(TblColTest, NamesCopiesTrimZerosAndWidths)
{
    CTblCol c = Column("GOODS->QTY", 'N', 10, 2, Blocks("", "", "|w,v| .T."));
    // Case does not matter and the alias may be left out, but one that is given must be the
    // column's own.
    EXPECT_TRUE(c.MatchesName("qty"));
    EXPECT_TRUE(c.MatchesName("goods->qty"));
    EXPECT_FALSE(c.MatchesName("other->qty"));
    c.m_hidden = true;
    // A hidden column answers to no name, even its own.
    EXPECT_FALSE(c.MatchesName("QTY"));
    c.m_hidden = false;

    c.m_descRecord = 12;
    c.m_changed = true;
    c.m_handlerDisplay = 2;
    c.m_border = 3;
    c.m_displayWidth = 40;
    c.m_wordWrap = true;
    CTblCol copy;
    // The copy takes over the validation block but starts with no description record, change mark,
    // display handler or border, which is why these were given nonzero values first.
    copy.CopyFrom(c);
    EXPECT_EQ(copy.m_descRecord, 0);
    EXPECT_FALSE(copy.m_changed);
    EXPECT_EQ(copy.m_handlerDisplay, 0);
    EXPECT_EQ(copy.m_border, 0);
    EXPECT_TRUE(copy.m_validBlock.IsSet());
    // The copy owns its block: clearing it must leave the original's set.
    copy.m_validBlock.Clear();
    EXPECT_TRUE(c.m_validBlock.IsSet());
    int border = 0;
    // The display width of 40 wins over the data width of 10, and the border comes back separately
    // through the optional pointer.
    EXPECT_EQ(c.ShownWidth(&border), 40);
    EXPECT_EQ(border, 3);
    EXPECT_EQ(c.DrawFlags(), kDrawRight | kDrawWordBreak);
    c.m_included = false;
    // A column left out of the layout takes no width, although its display width is still 40.
    EXPECT_EQ(c.ShownWidth(), 0);

    // Only zeros after a point are cut, then a bare point: "12.000" becomes "12", while "120" has
    // no point and stays whole. Leading blanks are kept.
    struct Trim {
        const char* in;
        const char* out;
    } trims[] = {{"12.500", "12.5"}, {"12.000", "12"}, {"    0.00", "    0"}, {"120", "120"}, {"0", "0"}, {"1.", "1"}};
    for (const Trim& t : trims) {
        std::string s = t.in;
        c.TrimZeros(s);
        EXPECT_EQ(s, t.out) << t.in;
    }
}

TEST_F(TblColTest, ColumnParametersDialog)
{
    CTblCol qty = Column("QTY", 'N', 10, 3);
    CColumnDlgModel shown;
    // The callback edits a model and its result decides whether that is applied. The title is
    // altered before returning false, so "QTY" afterwards proves the column was untouched.
    EXPECT_FALSE(qty.EditParams([&](CColumnDlgModel& p) {
        shown = p;
        p.title = "changed";
        return false; // cancelled: nothing changes
    }));
    EXPECT_EQ(qty.m_title, "QTY");
    EXPECT_EQ(shown.maxWidth, 10); // the field's width
    EXPECT_EQ(shown.maxDecimals, 3);
    EXPECT_EQ(shown.alignment, 1); // held right: the second radio
    EXPECT_TRUE(shown.NumberOptions() && shown.DecimalsEditable() && !shown.WrapEnabled());

    // Decimals are cut to leave room for the point and one digit: width 3 allows one, width 1
    // allows none, and width 10 keeps the two asked for.
    struct Case {
        int width, decimals, wantDecimals;
    } cases[] = {{3, 2, 1}, {1, 1, 0}, {10, 2, 2}};
    for (const Case& c : cases) {
        CTblCol n = Column("", 'N', 10, 3);
        // The flags tell the caller what kind of change was made: these edits raise look, while
        // title and wrap stay false because neither was touched.
        bool title = false, look = false, wrap = false;
        ASSERT_TRUE(n.EditParams(
            [&](CColumnDlgModel& p) {
                p.width = c.width;
                p.decimals = c.decimals;
                p.alignment = 2; // "Центрировать"
                p.sumSupport = true;
                p.separator = ",";
                return true;
            },
            &title, &look, &wrap));
        EXPECT_EQ(n.m_decimals, c.wantDecimals) << c.width << "." << c.decimals;
        EXPECT_EQ(n.m_align, kColAlignCentre);
        EXPECT_TRUE(n.m_summed && n.m_changed);
        EXPECT_EQ(n.m_separator, ',');
        EXPECT_TRUE(look);
        EXPECT_FALSE(title || wrap);
    }
    CTblCol text = Column("NAME", 'C', 10);
    bool wrap = false;
    // Flags the caller has no use for may be null.
    ASSERT_TRUE(text.EditParams(
        [](CColumnDlgModel& p) {
            p.wordWrap = true;
            p.sumSupport = true; // not offered for text
            p.alignment = 1;
            return true;
        },
        nullptr, nullptr, &wrap));
    EXPECT_TRUE(wrap && text.m_wordWrap);
    EXPECT_FALSE(text.m_summed);
    EXPECT_EQ(text.m_align, kColAlignRight);
    // One layout change for each accepted dialog: three numeric columns and one text column. The
    // cancelled dialog adds none.
    EXPECT_EQ(owner.layoutChanges, 4);
}
