/*
 * Runs script expressions for the tests and compares their outcome with what a case expects. An
 * expression goes from UTF-8 to CP1251, through the interpreter, and its result is converted back
 * to UTF-8 wherever texts are compared or shown. The two free functions take any interpreter, and
 * the fixture's methods pass their own. Cases of one list share that interpreter, so variables set
 * by one are seen by the next and their order matters. The table fixture adds a folder and a table
 * registry, and closes the tables before it removes the files.
 */
#include "library_fixture.h"

#include <utility>

#include "core/dbtable.h"
#include "tests/shell/test_tables.h"

LibraryTest::LibraryTest()
{
    // The library comes first, because PUBLICS below is one of its functions.
    RegisterScriptLibrary(eval);
    // With display off, expected failures leave no messages among those that a test counts.
    eval.SetShowErrors(false);
    // Names that the cases use as variables.
    Run("PUBLICS('A', 'B', 'T', 'X', 'V', 'N', 'S')");
}

LibraryTest::~LibraryTest() = default;

CValue LibraryTest::Run(std::string_view utf8, bool* ok) { return RunScript(eval, utf8, ok); }

void LibraryTest::Check(const Case& c) { CheckScript(eval, c); }

CValue RunScript(CEval& eval, std::string_view utf8, bool* ok)
{
    CValue result;
    const bool done = eval.EvalText(Cp1251(utf8), &result);
    if (ok)
        *ok = done;
    return result;
}

std::string LibraryTest::TextOf(std::string_view utf8) { return Utf8(Run(utf8).FormatAsText()); }

void CheckScript(CEval& eval, const Case& c)
{
    SCOPED_TRACE(c.text);
    bool ok = false;
    const CValue result = RunScript(eval, c.text, &ok);
    const Expect& e = c.expect;
    // A failed run has no value to compare, so the check ends with the error number.
    if (e.kind == Expect::Error) {
        EXPECT_FALSE(ok);
        EXPECT_EQ(eval.LastError(), e.error);
        return;
    }
    // A failed ASSERT leaves only this function, so CheckAll still goes on to the next case.
    ASSERT_TRUE(ok) << "error " << eval.LastError() << " " << Utf8(eval.LastErrorDetail());
    switch (e.kind) {
    case Expect::Text:
        EXPECT_EQ(result.GetTypeLetter(), 'C');
        EXPECT_EQ(Utf8(result.TextView()), e.text);
        break;
    case Expect::Shown: EXPECT_EQ(Utf8(result.FormatAsText()), e.text); break;
    case Expect::Number:
        ASSERT_EQ(result.GetTypeLetter(), 'N') << Utf8(result.FormatAsText());
        EXPECT_NEAR(result.ToDouble(), e.number, 1e-9);
        if (e.decimals >= 0) {
            // The result may refer to a variable, so the decimals are read from the value behind
            // it.
            EXPECT_EQ(result.Deref().Decimals(), e.decimals);
        }
        break;
    case Expect::Logical:
        ASSERT_EQ(result.GetTypeLetter(), 'L') << Utf8(result.FormatAsText());
        EXPECT_EQ(result.ToLogical(), e.flag);
        break;
    case Expect::Nil: EXPECT_TRUE(result.IsNil()) << Utf8(result.FormatAsText()); break;
    case Expect::Error: break;
    }
}

void LibraryTest::CheckAll(std::initializer_list<Case> cases)
{
    for (const Case& c : cases)
        Check(c);
}

LibraryTablesTest::LibraryTablesTest(int tableCount, bool seed) : m_dir(TestFolder("builtins_").string())
{
    PrepareTestTables(m_dir, tableCount, seed);
    eval.SetTableAccess(&GetDbTableAccess());
}

LibraryTablesTest::~LibraryTablesTest()
{
    // The interpreter lives in the base class and still exists here. Its tables are closed before
    // their files are removed.
    eval.CloseTables();
    DropTestTables(m_dir);
}

CDbTable& LibraryTablesTest::Define(int number, const std::string& alias, const std::string& relative, int indexCount,
                                    std::unique_ptr<CDbEvents> sink, bool open)
{
    return DefineTestTable(number, alias, Path(relative), indexCount, std::move(sink), open);
}

void LibraryTablesTest::Release(CDbTable& table)
{
    table.Close();
    // Define may leave the table counted as in use; the count is cleared so that the next set
    // treats it as unused.
    table.UseCount() = 0;
}
