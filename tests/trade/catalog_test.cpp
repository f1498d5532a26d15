// The classifier and the catalogue: item and node codes, what new items and nodes inherit, deleted
// nodes, values spread down a subtree, add-ons, mark-up and price tags.
#include "tests/trade/trade_fixture.h"

#include "core/dbuse.h"
#include "trade/catalog.h"
#include "trade/tradevars.h"
#include "xbase/codepage.h"

namespace {

// A field's value against the spread value, whatever its kind.
bool Same(const CValue& field, const CValue& value)
{
    // The spread value's kind picks the comparison, not the field's: numbers meet as doubles, so
    // an int 10 matches a numeric field holding 10.
    if (value.IsNumeric())
        return field.ToDouble() == value.ToDouble();
    if (value.IsLogical())
        return field.ToLogical() == value.ToLogical();
    // Both sides are trimmed, so a text field's padding does not count as a difference.
    return field.MakeTrimmedText().TextView() == value.MakeTrimmedText().TextView();
}

class CatalogTest : public CTradeFixture {
protected:
    // Tables 26 and 49 join the set before Open, which opens them together with 25, named where
    // m_use is declared.
    CatalogTest()
    {
        m_use.Add(26, 1);
        m_use.Add(49, 1);
        EXPECT_TRUE(m_use.Open());
    }
    CDbTable& Class() { return Table(25); }
    CDbTable& Items() { return Table(26); }
    // The cast's result is dereferenced at once, so table 25 must be open with a CClassTree as its
    // tree; ItemSink relies on the item table's events in the same way.
    CClassTree& Tree() { return *dynamic_cast<CClassTree*>(Class().Tree()); }
    CItemEvents& ItemSink() { return *dynamic_cast<CItemEvents*>(Items().Events()); }
    // Appends an item under the node the classifier stands on, so GoNode comes first. Items stays
    // on the new record, whose fields the tests then read; an empty string means the append was
    // refused.
    std::string NewItem()
    {
        if (!Items().Append(false, false, nullptr, nullptr))
            return "";
        EXPECT_TRUE(Items().Flush());
        return Items().GetTrimmedTextByName("T_CODE");
    }
    // The blank classifier row is appended first and AddNode then fills it in as a child of
    // `parent`. Class stays on the new node afterwards, which the inheritance checks rely on; an
    // empty string means AddNode refused.
    std::string NewNode(const char* parent)
    {
        EXPECT_TRUE(Class().Append(false, false, nullptr, nullptr));
        if (!Tree().AddNode(parent, 1, false, 0))
            return "";
        EXPECT_TRUE(Class().Flush());
        return Class().GetTrimmedTextByName("NODE");
    }
    // Order 1 is set each time because a seek by node code needs it. A failed ASSERT leaves only
    // this helper: the test is marked failed but its body goes on.
    void GoNode(const char* node)
    {
        Class().SetOrder(1);
        ASSERT_TRUE(Class().Seek(node, false)) << node;
    }

    CDbUseSet m_use{25, 1};
};

TEST_F(CatalogTest, ItemCodesByTheNodesKind)
{
    // The order of the cases matters. Each kind of node numbers its own items from 1, so the
    // second "U000" case gives U00002 although T, P and "0000" items were made in between.
    struct {
        const char* node;
        const char* code;
        const char* country;
    } cases[] = {{"U000", "U00001", "Россия"},
                 {"T000", "T00001", "Россия"},
                 {"P000", "-00001", "Россия"},
                 {"0000", "000001", "Россия"},
                 {"U000", "U00002", "Россия"}};
    for (const auto& c : cases) {
        GoNode(c.node);
        EXPECT_EQ(NewItem(), c.code) << c.node;
        EXPECT_EQ(Items().GetTrimmedTextByName("NODE"), c.node);
        EXPECT_EQ(Cp1251ToUtf8(Items().GetTrimmedTextByName("STRP")), c.country);
        EXPECT_EQ(Items().GetTrimmedTextByName("NGTD"), "-");
    }
    // A code already in the catalogue is passed over.
    AppendRow(Items(), {{"T_CODE", "000002"}, {"NODE", "0000"}});
    // The counter last gave 000001 and 000002 was just written by hand, so the next free code is
    // 000003.
    GoNode("0000");
    EXPECT_EQ(NewItem(), "000003");
    // Without the classifier a new item stands in "0000".
    CTradeVars::SetIsClass(false);
    // The classifier stands on "U000", yet the code goes on from 000003 in the plain numbering
    // instead of becoming U00003.
    GoNode("U000");
    EXPECT_EQ(NewItem(), "000004");
    EXPECT_EQ(Items().GetTrimmedTextByName("NODE"), "0000");
}

TEST_F(CatalogTest, ANewItemTakesTheNodesRatesAndSize)
{
    GoNode("U000");
    Class().PutTextByName("NDS", "18");
    Class().PutTextByName("NP", "5");
    Class().PutTextByName("P_SIZE", "XL");
    Class().PutTextByName("P_PRICE", "T");
    // The node's values are flushed before the append that copies them.
    ASSERT_TRUE(Class().Flush());
    NewItem();
    EXPECT_EQ(Items().GetNumberByName("NDS"), 18);
    EXPECT_EQ(Items().GetNumberByName("NP"), 5);
    // The size changes its field name on the way: P_SIZE in the node, C_PRICE in the item.
    EXPECT_EQ(Items().GetTrimmedTextByName("C_PRICE"), "XL");
    EXPECT_TRUE(Items().GetLogical(Items().GetFieldIndex("P_PRICE")));
}

TEST_F(CatalogTest, NodeCodesAndWhatTheyInherit)
{
    // "****" is the parent of the top level, and the first node made there takes 0001.
    EXPECT_EQ(NewNode("****"), "0001");
    EXPECT_FALSE(Class().GetLogical(Class().GetFieldIndex("ROOT")));
    GoNode("T000");
    Class().PutTextByName("NDS", "20");
    Class().PutTextByName("NP", "3");
    Class().PutTextByName("P_SIZE", "M");
    Class().PutTextByName("P_PRICE", "T");
    ASSERT_TRUE(Class().Flush());
    // Under a lettered parent the code keeps the letter and counts on from the parent's own
    // number: T000 gives T001, then T002.
    EXPECT_EQ(NewNode("T000"), "T001");
    EXPECT_EQ(Class().GetTrimmedTextByName("UP_NODE"), "T000");
    EXPECT_EQ(Class().GetNumberByName("NDS"), 20);
    EXPECT_EQ(Class().GetNumberByName("NP"), 3);
    EXPECT_EQ(Class().GetTrimmedTextByName("P_SIZE"), "M");
    EXPECT_TRUE(Class().GetLogical(Class().GetFieldIndex("P_PRICE")));
    EXPECT_EQ(NewNode("T000"), "T002");
    EXPECT_EQ(NewNode("0001"), "0002"); // a digit parent: the classifier's own counter
}

TEST_F(CatalogTest, DeletingANodeMovesItsItemsToNoGroup)
{
    AppendRow(Class(), {{"UP_NODE", "****"}, {"NODE", "0005"}, {"N_PP", "005"}, {"N_NAME", "Группа"}});
    AppendRow(Items(), {{"T_CODE", "000010"}, {"NODE", "0005"}, {"T_NAME", "Один"}});
    AppendRow(Items(), {{"T_CODE", "000011"}, {"NODE", "0005"}, {"T_NAME", "Два"}});
    GoNode("0005");
    // The node still holds two items, so MayDeleteLeaf says no; DeleteRecord called directly goes
    // through all the same and moves the items first.
    EXPECT_FALSE(Tree().MayDeleteLeaf());
    ASSERT_TRUE(Tree().DeleteRecord(true));
    for (const char* code : {"000010", "000011"}) {
        Items().SetOrder(1);
        ASSERT_TRUE(Items().Seek(code, false));
        EXPECT_EQ(Items().GetTrimmedTextByName("NODE"), "0000") << code;
    }
    Class().SetOrder(1);
    EXPECT_FALSE(Class().Seek("0005", false));
    // "0000" and the top groups stay.
    for (const char* node : {"0000", "U000", "T000"}) {
        GoNode(node);
        EXPECT_FALSE(Tree().DeleteRecord(true)) << node;
        // Seeks the node again after the refusal: GoNode fails the test if the refused delete
        // removed it.
        GoNode(node);
    }
    GoNode("U000");
    // MayDeleteLeaf agrees for "U000", which has no items here, although DeleteRecord has just
    // refused it: the protection of the top groups is not part of this answer.
    EXPECT_TRUE(Tree().MayDeleteLeaf());
}

TEST_F(CatalogTest, ModesSpreadAValueDownToTheLeafItems)
{
    AppendRow(Class(), {{"UP_NODE", "0000"}, {"NODE", "0006"}, {"N_PP", "001"}, {"N_NAME", "Лист"}});
    GoNode("0000");
    // The child row was written straight into the table, so the parent's ROOT mark is set by hand.
    Class().PutTextByName("ROOT", "T");
    ASSERT_TRUE(Class().Flush());
    AppendRow(Items(), {{"T_CODE", "000020"}, {"NODE", "0006"}, {"T_NAME", "Лист 1"}});
    AppendRow(Items(), {{"T_CODE", "000021"}, {"NODE", "0000"}, {"T_NAME", "Корень"}});
    // Each mode names the field written in the nodes and the one written in the items; they differ
    // only for the size.
    struct {
        int mode;
        CValue value;
        const char* nodeField;
        const char* itemField;
    } cases[] = {{CClassTree::kVat, CValue::FromInt(10), "NDS", "NDS"},
                 {CClassTree::kSalesTax, CValue::FromInt(4), "NP", "NP"},
                 {CClassTree::kSize, CValue::FromString("XXL"), "P_SIZE", "C_PRICE"},
                 {CClassTree::kPricePer, CValue::FromLogical(true), "P_PRICE", "P_PRICE"}};
    // Traverse runs with the items in order 2. The checks in the loop switch to order 1 to seek by
    // item code, so each round puts order 2 back at its end.
    Items().SetOrder(2);
    for (auto& c : cases) {
        // m_mode tells Traverse which field to write and stays set until changed, hence the reset
        // to kNone right after the call.
        Tree().m_mode = c.mode;
        ASSERT_TRUE(Tree().Traverse("0000", &c.value));
        Tree().m_mode = CClassTree::kNone;
        GoNode("0006");
        EXPECT_TRUE(Same(Class().GetFieldValue(Class().GetFieldIndex(c.nodeField)), c.value)) << c.nodeField;
        Items().SetOrder(1);
        ASSERT_TRUE(Items().Seek("000020", false));
        EXPECT_TRUE(Same(Items().GetFieldValue(Items().GetFieldIndex(c.itemField)), c.value)) << c.itemField;
        // "0000" has children: its own items are not reached.
        ASSERT_TRUE(Items().Seek("000021", false));
        // This proves something only while no spread value equals what the item already holds;
        // keep that in mind when adding a case.
        EXPECT_FALSE(Same(Items().GetFieldValue(Items().GetFieldIndex(c.itemField)), c.value)) << c.itemField;
        Items().SetOrder(2);
    }
}

TEST_F(CatalogTest, AddOnsMarkupAndPriceTags)
{
    // The selling price 100 and the purchase price 80 differ, so the results show which one a
    // calculation started from.
    AppendRow(Items(),
              {{"T_CODE", "000030"}, {"NODE", "0000"}, {"T_PRICE", "100"}, {"IN_PRICE", "80"}, {"C_PRICE", "S"}});
    CValue b1, b2;
    ASSERT_TRUE(CompileCodeBlock("|p| p*0.1", b1));
    ASSERT_TRUE(CompileCodeBlock("|p| p+5", b2));
    // Mode 3 fills both add-ons from T_PRICE, one block each: 100*0.1 = 10 and 100+5 = 105.
    ASSERT_TRUE(ItemSink().AddOnPrices(3, b1, b2));
    EXPECT_DOUBLE_EQ(Items().GetNumberByName("T_A1"), 10);
    EXPECT_DOUBLE_EQ(Items().GetNumberByName("T_A2"), 105);
    // With mode 1 the first block goes to T_A1. The blocks are swapped here, so T_A1 turns from 10
    // into 105.
    ASSERT_TRUE(ItemSink().AddOnPrices(1, b2, b1));
    EXPECT_DOUBLE_EQ(Items().GetNumberByName("T_A1"), 105);
    CTradeVars::SetP_DEC(1);
    // The mark-up multiplies IN_PRICE, not T_PRICE: 80*1.333 = 106.64, rounded to the one decimal
    // set by P_DEC gives 106.6.
    ASSERT_TRUE(ItemSink().MarkupPrice(1.333));
    EXPECT_DOUBLE_EQ(Items().GetNumberByName("T_PRICE"), 106.6);
    // The tag of the item's size is made once; an existing tag keeps its price.
    ASSERT_TRUE(ItemSink().AddSizePrice(nullptr));
    const CValue other = CValue::FromInt(50);
    // Succeeds without adding a second tag or writing the 50: the tag keeps the 106.6 that the
    // first call, given no price, took from the item.
    ASSERT_TRUE(ItemSink().AddSizePrice(&other));
    CDbTable& tags = Table(49);
    ASSERT_EQ(tags.GetRecordCount(), 1u);
    // The tag's key is the size padded with spaces, followed by the item code.
    ASSERT_TRUE(tags.Seek("S         000030", false));
    EXPECT_DOUBLE_EQ(tags.GetNumberByName("T_PRICE"), 106.6);
}

} // namespace
