// The nodes (table 13) and the procedures (table 21) over the seed's tables: a new record gets the
// next code, a copy or a pasted record takes its constants or formula lines along (a procedure
// code shorter than its field included), a deleted leaf node takes its constants, a group keeps
// them, and a closed dependent table leaves the record alone.
#include <gtest/gtest.h>

#include <memory>

#include "core/dbtree.h"
#include "shell/consts.h"
#include "shell/nodes.h"
#include "tests/shell/systable_fixture.h"

namespace {

// The codes in `field` of every undeleted record of `t`, in its current order.
std::vector<std::string> Codes(CDbTable& t, const char* field)
{
    std::vector<std::string> out;
    for (t.GoTop(false); !t.IsEof(); t.Skip(1, false))
        out.push_back(t.GetTrimmedTextByName(field));
    return out;
}

class NodesTest : public SysTableTest {
protected:
    NodesTest()
    {
        m_nodes = &Define(13, "NODES", "NODES", 2, std::make_unique<CNodeEvents>());
        m_consts = &Define(18, "CONSTS", "WORK/CONSTS", 1, std::make_unique<CConstEvents>());
        auto tree = std::make_shared<CDbTree>(m_nodes);
        tree->BindFields();
        m_nodes->SetTree(tree);
        AppendRow(*m_nodes, {{"NODE", "000001"}, {"ROOT", "F"}});
        AppendRow(*m_nodes, {{"NODE", "000002"}, {"ROOT", "T"}});
        for (const char* sub : {"0010", "0020"})
            AppendRow(*m_consts, {{"CODE", "000001"}, {"SCODE", sub}, {"FML", "1"}});
        AppendRow(*m_consts, {{"CODE", "000002"}, {"SCODE", "0010"}, {"FML", "2"}});
        m_nodes->SetOrder(1);
        m_consts->SetOrder(1);
    }
    void GoToNode(const std::string& code) { ASSERT_TRUE(m_nodes->Seek(code, false)); }
    std::vector<std::string> ConstantsOf(const std::string& code)
    {
        std::vector<std::string> out;
        for (m_consts->GoTop(false); !m_consts->IsEof(); m_consts->Skip(1, false))
            if (m_consts->GetTrimmedTextByName("CODE") == code)
                out.push_back(m_consts->GetTrimmedTextByName("SCODE"));
        return out;
    }

    CDbTable* m_nodes = nullptr;
    CDbTable* m_consts = nullptr;
};

TEST_F(NodesTest, ACopyOfALeafTakesItsConstantsAGroupNone)
{
    GoToNode("000001");
    ASSERT_TRUE(m_nodes->Append(/*copy=*/true, false, nullptr, nullptr));
    EXPECT_EQ(m_nodes->GetTrimmedTextByName("NODE"), "000003");
    EXPECT_EQ(ConstantsOf("000003"), (std::vector<std::string>{"0010", "0020"}));
    EXPECT_EQ(ConstantsOf("000001"), (std::vector<std::string>{"0010", "0020"}));

    GoToNode("000002");
    ASSERT_TRUE(m_nodes->Append(true, false, nullptr, nullptr));
    EXPECT_EQ(m_nodes->GetTrimmedTextByName("NODE"), "000004");
    EXPECT_TRUE(ConstantsOf("000004").empty());

    // A pasted leaf: the array's fields, a new code, the constants of the array's code.
    GoToNode("000001");
    CValue array;
    ASSERT_TRUE(m_nodes->RecordToArray(array, 0, false, 0));
    ASSERT_TRUE(m_nodes->Append(false, false, &array, nullptr));
    EXPECT_EQ(m_nodes->GetTrimmedTextByName("NODE"), "000005");
    EXPECT_EQ(ConstantsOf("000005"), (std::vector<std::string>{"0010", "0020"}));

    // A blank node copies nothing; with table 18 closed a copy has no constants, and stays.
    ASSERT_TRUE(m_nodes->Append(false, false, nullptr, nullptr));
    EXPECT_TRUE(ConstantsOf(m_nodes->GetTrimmedTextByName("NODE")).empty());
    const size_t constants = Codes(*m_consts, "CODE").size();
    m_consts->Close();
    GoToNode("000001");
    ASSERT_TRUE(m_nodes->Append(true, false, nullptr, nullptr));
    EXPECT_EQ(m_nodes->GetTrimmedTextByName("NODE"), "000007");
    ASSERT_TRUE(OpenTable(*m_consts));
    EXPECT_EQ(Codes(*m_consts, "CODE").size(), constants);
}

TEST_F(NodesTest, ADeletedLeafTakesItsConstantsAGroupKeepsThem)
{
    GoToNode("000002");
    ASSERT_TRUE(m_nodes->Delete());
    EXPECT_EQ(ConstantsOf("000002"), (std::vector<std::string>{"0010"}));

    m_consts->Close();
    GoToNode("000001");
    EXPECT_FALSE(m_nodes->Delete()); // table 18 closed: the leaf stays
    EXPECT_EQ(Codes(*m_nodes, "NODE"), (std::vector<std::string>{"000001"}));

    ASSERT_TRUE(OpenTable(*m_consts));
    m_consts->SetOrder(1);
    GoToNode("000001");
    ASSERT_TRUE(m_nodes->Delete());
    EXPECT_TRUE(ConstantsOf("000001").empty());
    EXPECT_EQ(ConstantsOf("000002"), (std::vector<std::string>{"0010"}));
}

class ProcsTest : public SysTableTest {
protected:
    ProcsTest()
    {
        m_procs = &Define(21, "PROCS", "WORK/PROCS", 1, std::make_unique<CReqListEvents>());
        m_lines = &Define(22, "FKKM", "WORK/FKKM", 2, nullptr);
        // Codes shorter than their field.
        AppendRow(*m_procs, {{"CODE", "1"}, {"NAME", "one"}});
        AppendRow(*m_procs, {{"CODE", "2"}, {"NAME", "two"}});
        for (const char* npp : {"001", "002"})
            AppendRow(*m_lines, {{"CODE", "1"}, {"N_PP", npp}, {"FML", "1"}});
        AppendRow(*m_lines, {{"CODE", "2"}, {"N_PP", "001"}, {"FML", "2"}});
        m_procs->SetOrder(1);
        m_lines->SetOrder(2);
    }
    std::vector<std::string> LinesOf(const std::string& code)
    {
        std::vector<std::string> out;
        for (m_lines->GoTop(false); !m_lines->IsEof(); m_lines->Skip(1, false))
            if (m_lines->GetTrimmedTextByName("CODE") == code)
                out.push_back(m_lines->GetTrimmedTextByName("N_PP"));
        return out;
    }
    std::string NewCode() const { return m_procs->GetTrimmedTextByName("CODE"); }
    bool Included() const { return m_procs->GetLogical(m_procs->GetFieldIndex("F_INC")); }

    CDbTable* m_procs = nullptr;
    CDbTable* m_lines = nullptr;
};

TEST_F(ProcsTest, APastedOrCopiedProcedureTakesItsFormulaLines)
{
    ASSERT_TRUE(m_procs->Seek("1", false));
    CValue array;
    ASSERT_TRUE(m_procs->RecordToArray(array, 0, false, 0));
    // The array's first element is DOP, not the code: the code goes in front, as a paste gives it.
    array.At(0) = CValue::FromString("1");
    ASSERT_TRUE(m_procs->Append(false, false, &array, nullptr));
    const std::string pasted = NewCode();
    EXPECT_NE(pasted, "1");
    EXPECT_NE(pasted, "2");
    EXPECT_TRUE(Included());
    EXPECT_EQ(LinesOf(pasted), (std::vector<std::string>{"001", "002"}));

    ASSERT_TRUE(m_procs->Seek("2", false));
    ASSERT_TRUE(m_procs->Append(/*copy=*/true, false, nullptr, nullptr));
    EXPECT_EQ(LinesOf(NewCode()), (std::vector<std::string>{"001"}));

    // A blank procedure is numbered and included, nothing else.
    const size_t lines = Codes(*m_lines, "CODE").size();
    ASSERT_TRUE(m_procs->Append(false, false, nullptr, nullptr));
    EXPECT_FALSE(NewCode().empty());
    EXPECT_TRUE(Included());
    EXPECT_EQ(Codes(*m_lines, "CODE").size(), lines);

    // Table 22 closed: the copy stays, without lines.
    m_lines->Close();
    ASSERT_TRUE(m_procs->Seek("1", false));
    ASSERT_TRUE(m_procs->Append(true, false, nullptr, nullptr));
    const std::string lonely = NewCode();
    ASSERT_TRUE(OpenTable(*m_lines));
    EXPECT_TRUE(LinesOf(lonely).empty());
}

} // namespace
