// The tree walker over a classifier table on real files: walks, numbering, pruning, loops.
#include "core/dbtree.h"

#include <cstdio>

#include "tests/core/dbtable_util_test.h"

namespace {

// An empty `up` puts the node at the top level. `root` marks a node that can hold others, not just
// a top one: the subgroups of Classifier have it set too.
struct CNode {
    std::string up, node;
    bool root;
};

// Counts the walker's callbacks so that a test can compare them with the known shape of its tree.
class CCountingTree : public CDbTree {
public:
    using CDbTree::CDbTree;
    bool VisitBefore(bool& skip, CValue*, CValue*, CValue*) override
    {
        ++before;
        // Node codes come padded to the field width, so the code to skip is padded before
        // comparing. The default "none" matches no node of these tests.
        skip = GetNodeCode() == Pad(skipCode);
        return true;
    }
    bool VisitAfter(bool& skip, CValue* a1, CValue* a2, CValue* a3) override
    {
        // Deletion runs through the same walk, so in that mode the base class must do its own work
        // here; such visits are not counted in `after`.
        if (InDeleteMode())
            return CDbTree::VisitAfter(skip, a1, a2, a3);
        ++after;
        return true;
    }
    void OnLoop() override
    {
        ++loops;
        loopAt = GetNodeCode();
    }
    bool VisitChild(CValue*, CValue*, CValue*) override
    {
        ++climbed;
        return true;
    }
    // Six is the width of NODE and UP_NODE. Six blanks therefore stand for the parent of the
    // top-level nodes, which is where the full walks start.
    static std::string Pad(std::string s)
    {
        s.resize(6, ' ');
        return s;
    }

    int before = 0, after = 0, loops = 0, climbed = 0;
    std::string loopAt, skipCode = "none";
};

class DbTreeTest : public DbTableTest {
protected:
    // Offsets in the record image: byte 0 is the deletion mark, UP_NODE starts at 1, NODE at 7,
    // ROOT at 13, N_NAME at 14, N_PP at 34 and ROWS at 37. Changing a field's width or place means
    // changing these numbers. N_NAME gets the node's code as well, so a test can look for the code
    // where a name is shown.
    void MakeTree(const std::vector<CNode>& nodes)
    {
        CXbTable xb;
        ASSERT_EQ(xb.Create(File("TREE.DBF"), {XbF("UP_NODE", 'C', 6), XbF("NODE", 'C', 6), XbF("ROOT", 'L'),
                                               XbF("N_NAME", 'C', 20), XbF("N_PP", 'C', 3), XbF("ROWS", 'N', 2)}),
                  XB_OK);
        for (const CNode& n : nodes) {
            ASSERT_EQ(xb.AppendBlank(), XB_OK);
            std::string image(xb.RecordLength(), ' ');
            image.replace(1, n.up.size(), n.up);
            image.replace(7, n.node.size(), n.node);
            image[13] = n.root ? 'T' : 'F';
            image.replace(14, n.node.size(), n.node);
            image.replace(37, 2, " 0");
            ASSERT_EQ(xb.WriteRecord(image), XB_OK);
        }
        ASSERT_EQ(xb.Close(), XB_OK);
        CDbTable& t = Define(5, "TREE");
        ASSERT_TRUE(OpenTable(5, "TREE.DBF", 0, false));
        // The table is opened without indexes to build them, then reopened with both. The second
        // open passes only their count, so the order of creation matters to the tests: order 1 is
        // by NODE, order 2 by UP_NODE.
        ASSERT_TRUE(t.CreateIndex(File("TREE").c_str(), "NODE", false));
        ASSERT_TRUE(t.CreateIndex(File("TREE_").c_str(), "UP_NODE", false));
        t.Close();
        ASSERT_TRUE(OpenTable(5, "TREE.DBF", 2, false));
        tree = std::make_shared<CCountingTree>(&t);
        t.SetTree(tree);
        ASSERT_TRUE(tree->BindFields());
    }
    CDbTable& Table() { return *GetTableByNumber(5); }
    // Counts in record order, passing over deleted records. It leaves the table at its end with
    // order 0, so a caller must set the order again before it seeks by code.
    int LiveRecords()
    {
        int n = 0;
        Table().SetOrder(0);
        for (Table().GoTop(false); !Table().IsEof(); Table().Skip(1, false))
            ++n;
        return n;
    }

    // 10 groups of 10 subgroups, 4890 items spread over the subgroups: 5000 nodes.
    static std::vector<CNode> Classifier()
    {
        std::vector<CNode> nodes;
        char code[16], up[16];
        for (int g = 0; g < 10; ++g) {
            std::snprintf(code, sizeof code, "T%02d", g);
            nodes.push_back({"", code, true});
        }
        for (int m = 0; m < 100; ++m) {
            std::snprintf(code, sizeof code, "M%03d", m);
            std::snprintf(up, sizeof up, "T%02d", m / 10);
            nodes.push_back({up, code, true});
        }
        // Item i goes under subgroup i % 100, so M000 to M089 get 49 items each and M090 to M099
        // get 48: 90 * 49 + 10 * 48 = 4890.
        for (int i = 0; i < 4890; ++i) {
            std::snprintf(code, sizeof code, "L%04d", i);
            std::snprintf(up, sizeof up, "M%03d", i % 100);
            nodes.push_back({up, code, false});
        }
        return nodes;
    }

    std::shared_ptr<CCountingTree> tree;
};

TEST_F(DbTreeTest, AClassifierOfFiveThousandNodesIsWalkedAndLeftWhereItStood)
{
    MakeTree(Classifier());
    Table().SetOrder(1);
    ASSERT_TRUE(Table().Seek("L0042", true));
    const uint32_t record = Table().GetRecNo();
    // Table 3 is not the tree's own table 5, so the check below shows that the walk puts the
    // current table back, along with the order and the record.
    eval.SetCurrentTable(3);
    EXPECT_TRUE(tree->Traverse(std::string(6, ' ')));
    EXPECT_EQ(tree->before, 5000);
    EXPECT_EQ(tree->after, 5000);
    EXPECT_EQ(tree->loops, 0);
    EXPECT_EQ(Table().GetOrder(), 1);
    EXPECT_EQ(Table().GetRecNo(), record);
    EXPECT_EQ(eval.CurrentTable(), 3);
    EXPECT_FALSE(tree->IsBusy());
    const std::string top = CCountingTree::Pad("T00");
    EXPECT_TRUE(tree->CheckLoop(&top));
}

TEST_F(DbTreeTest, ASkippedNodeLeavesOutItsSubtreeAndItsAfterVisit)
{
    MakeTree(Classifier());
    tree->skipCode = "T00"; // 10 subgroups and 490 items below it
    EXPECT_TRUE(tree->Traverse(std::string(6, ' ')));
    // T00 itself still gets its before-visit, so 5000 - 500 = 4500; it gets no after-visit, which
    // makes 4499.
    EXPECT_EQ(tree->before, 4500);
    EXPECT_EQ(tree->after, 4499);
}

TEST_F(DbTreeTest, NewNodesAreNumberedUnderTheirParent)
{
    MakeTree(Classifier());
    CDbTable& t = Table();
    t.SetOrder(1);
    ASSERT_TRUE(t.Seek("M005", true));
    // ROWS in the parent holds the last number given out, so the next code to try is M00504.
    t.PutInt(t.GetFieldIndex("ROWS"), 3);
    ASSERT_TRUE(t.Flush());
    ASSERT_TRUE(t.Append(false, true, nullptr, nullptr));
    t.PutText(t.GetFieldIndex("NODE"), "M00504"); // taken already: the counter goes on
    ASSERT_TRUE(t.Flush());
    ASSERT_TRUE(t.Append(false, true, nullptr, nullptr));
    // AddNode fills in the current record, so a blank one has to be appended first. Here 7 becomes
    // the N_PP text 007.
    ASSERT_TRUE(tree->AddNode(CCountingTree::Pad("M005"), 7, true, 4));
    ASSERT_TRUE(t.Flush());
    EXPECT_EQ(t.GetTrimmedText(t.GetFieldIndex("NODE")), "M00505");
    EXPECT_EQ(t.GetText(t.GetFieldIndex("N_PP")), "007");
    EXPECT_EQ(t.GetTrimmedText(t.GetFieldIndex("UP_NODE")), "M005");

    // A counter that needs a third digit has no room.
    ASSERT_TRUE(t.Seek("M006", true));
    // The next number would be 100, and M006100 has seven characters for a field of six. AddNode
    // then returns false and shows a message.
    t.PutInt(t.GetFieldIndex("ROWS"), 99);
    ASSERT_TRUE(t.Flush());
    ASSERT_TRUE(t.Append(false, true, nullptr, nullptr));
    EXPECT_FALSE(tree->AddNode(CCountingTree::Pad("M006"), 1, true, 4));
    ASSERT_FALSE(ui.Messages().empty());
    EXPECT_EQ(ui.Messages().back().id, 538);
}

TEST_F(DbTreeTest, DeletingAGroupPrunesItsWholeSubtree)
{
    MakeTree(Classifier());
    CDbTable& t = Table();
    t.SetOrder(1);
    ASSERT_TRUE(t.Seek("T01", true));
    EXPECT_TRUE(tree->DeleteNode(false, true));
    // The 501 are T01 itself, its 10 subgroups M010 to M019 and their 10 * 49 = 490 items. M025
    // belongs to T02 and has to survive.
    EXPECT_EQ(LiveRecords(), 5000 - 501);
    t.SetOrder(1);
    EXPECT_FALSE(t.Seek("M015", false));
    EXPECT_TRUE(t.Seek("M025", false));
}

TEST_F(DbTreeTest, AskedDeletionOfAGroupShowsItsNameAndNoDeletesNothing)
{
    MakeTree(Classifier());
    Table().SetOrder(1);
    ASSERT_TRUE(Table().Seek("T02", true));
    // The answer is queued before the call, since DeleteNode asks while it runs.
    ui.AnswerNo();
    EXPECT_FALSE(tree->DeleteNode(true, true));
    ASSERT_EQ(ui.Questions().size(), 1u);
    EXPECT_NE(ui.Questions()[0].text.find("T02"), std::string::npos);
    EXPECT_EQ(LiveRecords(), 5000);
}

TEST_F(DbTreeTest, AChainOfFiveThousandLevelsIsWalkedWithoutDeepRecursion)
{
    std::vector<CNode> chain;
    char code[16], up[16] = "";
    for (int i = 0; i < 5000; ++i) {
        std::snprintf(code, sizeof code, "C%04d", i);
        chain.push_back({up, code, true});
        // Copied after the push, so each node hangs from the one before it and C0000, with an
        // empty parent, is the only top node.
        std::snprintf(up, sizeof up, "%s", code);
    }
    MakeTree(chain);
    EXPECT_TRUE(tree->Traverse(std::string(6, ' ')));
    EXPECT_EQ(tree->before, 5000);
    const std::string top = CCountingTree::Pad("C0000");
    EXPECT_TRUE(tree->CheckLoop(&top));
}

TEST_F(DbTreeTest, ACycleInTheParentLinksIsReportedAndEndsTheWalk)
{
    // A under B and B under A, hanging from a proper group.
    MakeTree({{"", "G", true}, {"G", "A", true}, {"A", "B", true}, {"B", "A", true}, {"B", "X", false}});
    // The walk goes down G, A, B and meets A again below B, so A is the node reported, once.
    EXPECT_FALSE(tree->Traverse(std::string(6, ' ')));
    EXPECT_EQ(tree->loops, 1);
    EXPECT_EQ(tree->loopAt, CCountingTree::Pad("A"));

    // CheckLoop reports through the same OnLoop hook, so the counter starts again from zero.
    tree->loops = 0;
    const std::string a = CCountingTree::Pad("A");
    EXPECT_FALSE(tree->CheckLoop(&a));
    EXPECT_EQ(tree->loops, 1);
}

TEST_F(DbTreeTest, ClimbingParentLinksThatGoRoundStops)
{
    MakeTree({{"B", "A", true}, {"A", "B", true}});
    // Neither node has a top above it, so climbing from B leads to A and back to B. The limit on
    // `climbed` leaves room for when the repeat is noticed, but the climb must end and clear its
    // walking state.
    tree->WalkChildren(CCountingTree::Pad("B"), 1, nullptr, nullptr, nullptr);
    EXPECT_EQ(tree->loops, 1);
    EXPECT_LE(tree->climbed, 3);
    EXPECT_FALSE(tree->IsWalkingChildren());
}

TEST_F(DbTreeTest, AWalkFromANodeWithoutChildrenRunsOnlyTheNoChildrenHook)
{
    MakeTree(Classifier());
    // Traverse visits what lies below the given node and not the node itself. No record has L0001
    // as its parent, so both counts stay at 0 and the walk still succeeds.
    EXPECT_TRUE(tree->Traverse(CCountingTree::Pad("L0001")));
    EXPECT_EQ(tree->before, 0);
    EXPECT_EQ(tree->after, 0);
}

} // namespace
