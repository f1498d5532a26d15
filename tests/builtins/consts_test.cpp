// XVAL over the seed's constants and their cache: keys at full width, one evaluation per constant,
// the group of the constant being computed, and the faults of the cache (failures, cycles, dates,
// codes too long for their field).
#include <filesystem>

#include "core/dbregistry.h"
#include "core/dbtable.h"
#include "library_fixture.h"
#include "shell/consts.h"
#include "xbase/codepage.h"

namespace {

// Evaluates XVAL from script text against two tables on disk: one holds formulas under a code and
// sub-code, the other the results already computed. A test appends its formulas, evaluates
// expressions and then reads the result table to see what was kept and under which type letter. To
// prove that a value came from the result table, a test changes the formula after the first
// evaluation and asks again.
class ConstsTest : public LibraryTablesTest {
protected:
    ConstsTest() : LibraryTablesTest(30, /*seed=*/true)
    {
        m_consts = &Define(18, "CONSTS", "WORK/CONSTS", 1, std::make_unique<CConstEvents>());
        m_cache = &Define(19, "CONSTVAL", "WORK/CONSTVAL");
    }
    void AddConst(const std::string& code, const std::string& subCode, const std::string& formula)
    {
        // A failed ASSERT leaves this helper but not the calling test, which goes on with the
        // failure recorded.
        ASSERT_TRUE(m_consts->Append(false, false, nullptr, nullptr));
        // Codes are passed at full width: six characters of CODE and four of SCODE join into the
        // ten-character key, such as 0000010005, that the tests seek.
        m_consts->PutTextByName("CODE", code);
        m_consts->PutTextByName("SCODE", subCode);
        m_consts->PutTextByName("FML", Utf8ToCp1251(formula));
        ASSERT_TRUE(m_consts->Flush());
    }
    // The cached type letter and text of a constant, "-" when it has no cache row.
    std::string Cached(const std::string& key)
    {
        if (!m_cache->Seek(key, false))
            return "-";
        // Fields are taken by number, so this depends on their order in the table.
        return m_cache->GetTrimmedText(2) + ":" + Cp1251ToUtf8(m_cache->GetTrimmedText(3));
    }
    void CloseBoth()
    {
        Release(*m_consts);
        Release(*m_cache);
    }

    CDbTable* m_consts = nullptr;
    CDbTable* m_cache = nullptr;
};

TEST_F(ConstsTest, AKeyIsFilledToItsFieldsAndAConstantIsComputedOnce)
{
    AddConst("000001", "0005", "6 * 2");
    // Both calls reach key 0000010005: 5 is filled to 0005 and 1 to 000001, whether given as
    // numbers or as text.
    CheckAll({{"XVAL(5, 1)", N(12, 6)}, {"XVAL('5', '1')", N(12, 6)}});
    EXPECT_EQ(Cached("0000010005"), "N:12.000000");
    // The cache stands for the formula until it is reset by other means.
    ASSERT_TRUE(m_consts->Seek("0000010005", false));
    m_consts->PutTextByName("FML", "99");
    ASSERT_TRUE(m_consts->Flush());
    // 12 and not 99 shows that the formula was not run again. XVAL() gives the same value while
    // the table stands on this record; XVAL(6, 1) names a constant that does not exist.
    CheckAll({{"XVAL(5, 1)", N(12, 6)}, {"XVAL()", N(12, 6)}, {"XVAL(6, 1)", T("#ОШИБКА")}});
}

TEST_F(ConstsTest, ValuesAndFaultsOfTheCache)
{
    AddConst("000001", "0002", "XVAL(3) + 1"); // its own group by sub-code alone
    AddConst("000001", "0003", "41");
    AddConst("000001", "0006", "'abc'");
    AddConst("000001", "0007", "1 = 1");
    AddConst("000001", "0009", "XVAL(9)");
    AddConst("000001", "0010", "XVAL(11)");
    AddConst("000001", "0011", "XVAL(10)");
    AddConst("000001", "0012", "1 +");
    // A decoy for XVAL(12345, 1): a sub-code cut to its last four digits would find this 7 instead
    // of giving the error text.
    AddConst("000001", "2345", "7");
    AddConst("000001", "0013", "");
    struct Row {
        const char* expression;
        Expect first, again;
        const char* cached;
    } rows[] = {
        {"XVAL(2, 1)", N(42, 6), N(42, 6), "N:42.000000"},
        {"XVAL(6, 1)", T("abc"), T("abc"), "C:abc"},
        {"XVAL(7, 1)", L(true), L(true), "L:T"},
        {"XVAL(9, 1)", T("#ОШИБКА"), T("#ОШИБКА"), "U:"},
        {"XVAL(10, 1)", T("#ОШИБКА"), T("#ОШИБКА"), "U:"},
        {"XVAL(12, 1)", T(""), T(""), "U:"},
        {"XVAL(12345, 1)", T("#ОШИБКА"), T("#ОШИБКА"), "-"},
        {"XVAL(5, 1234567)", T("#ОШИБКА"), T("#ОШИБКА"), "-"},
        {"XVAL(13, 1)", Nil(), Nil(), "U:"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.expression);
        // The expression runs twice, so a fault must give the same answer once its U: row has been
        // stored.
        Check({row.expression, row.first});
        Check({row.expression, row.again});
    }
    // Matched to rows by index, so a new row needs its key at the same place.
    const char* keys[] = {"0000010002", "0000010006", "0000010007", "0000010009", "0000010010",
                          "0000010012", "0000012345", "0000010005", "0000010013"};
    for (size_t i = 0; i < std::size(keys); ++i)
        EXPECT_EQ(Cached(keys[i]), rows[i].cached) << keys[i];
    EXPECT_EQ(Cached("0000010011"), "U:"); // the other end of the cycle is not kept either
    // Stored as a by-product: XVAL(2, 1) ran XVAL(3) + 1, which computed 41 first.
    EXPECT_EQ(Cached("0000010003"), "N:41.000000");
}

TEST_F(ConstsTest, ADateIsKeptWithItsCenturyAndReadBack)
{
    // Read back as DD.MM.YY, 2030 would come back as 1930.
    AddConst("000001", "0014", "SETDATE(4, 3, 2030)");
    AddConst("000001", "0015", "SETDATE(31, 12, 1999)");
    CheckAll({{"DTOS(XVAL(14, 1))", T("20300304")}, {"DTOS(XVAL(15, 1))", T("19991231")}});
    EXPECT_EQ(Cached("0000010014"), "D:20300304");
    EXPECT_EQ(Cached("0000010015"), "D:19991231");
    // The second read is the cache's: the formula no longer counts.
    ASSERT_TRUE(m_consts->Seek("0000010014", false));
    m_consts->PutTextByName("FML", "0");
    ASSERT_TRUE(m_consts->Flush());
    CheckAll({{"DTOS(XVAL(14, 1))", T("20300304")}, {"XVAL(15, 1) = SETDATE(31, 12, 1999)", L(true)}});
}

TEST_F(ConstsTest, TheCacheIsSharedByTheUsersOfTheDataFolder)
{
    CDbTable bases;
    ASSERT_TRUE(bases.Open(Path("BASES.DBF"), "BASES", true, true, 0));
    bool found = false;
    for (bases.GoTop(false); !bases.IsEof() && !found; bases.Skip(1, false)) {
        // 19 is the number under which the fixture defines CONSTVAL.
        if (bases.GetTrimmedTextByName("BS_ID") != "19")
            continue;
        found = true;
        EXPECT_EQ(bases.GetTrimmedTextByName("BS_SHARED"), "T");
        const std::string name = bases.GetTrimmedTextByName("BS_NAME");
        EXPECT_NE(name.find("Net_Dir)+\"CONSTVAL\""), std::string::npos) << name;
    }
    // Without this the test would pass when the loop met no such row.
    EXPECT_TRUE(found);
    bases.Close();
}

TEST_F(ConstsTest, TheCallOpensTheTablesItNeedsAndClosesThemAgain)
{
    AddConst("000001", "0005", "6 * 7");
    CloseBoth();
    CheckAll({{"XVAL()", Nil()}, {"XVAL(5, 1)", N(42, 6)}});
    EXPECT_FALSE(m_consts->IsTableOpen());
    EXPECT_FALSE(m_cache->IsTableOpen());
    ASSERT_TRUE(m_cache->Open(DbMakePath(m_cache->FileName(0), "DBF"), "CONSTVAL", true, false, 1));
    EXPECT_EQ(Cached("0000010005"), "N:42.000000");
}

TEST_F(ConstsTest, WithoutTheCacheTheValueIsGivenAndNothingStored)
{
    AddConst("000001", "0005", "6 * 7");
    Release(*m_cache);
    std::filesystem::remove(Path("WORK/CONSTVAL.DBF"));
    // The copy under TEMPL goes too, so neither file is left to open.
    std::filesystem::remove(Path("TEMPL/CONSTVAL.DBF"));
    CheckAll({{"XVAL(5, 1)", N(42, 6)}, {"XVAL(5, 1)", N(42, 6)}});
    EXPECT_FALSE(m_cache->IsTableOpen());
}

TEST_F(ConstsTest, CopyCodeDuplicatesAGroup)
{
    AddConst("000001", "0001", "1");
    AddConst("000001", "0002", "2");
    AddConst("000002", "0001", "3");
    auto* sink = dynamic_cast<CConstEvents*>(m_consts->Events());
    ASSERT_NE(sink, nullptr);
    sink->CopyCode("000001", "000003");
    CheckAll({{"XVAL(1, 3)", N(1, 6)}, {"XVAL(2, 3)", N(2, 6)}, {"XVAL(1, 2)", N(3, 6)}, {"XVAL(3, 3)", T("#ОШИБКА")}});
    // Three constants plus two copies; group 000002 is untouched.
    EXPECT_EQ(m_consts->GetRecordCount(), 5u);
}

} // namespace
