// Start-up on a generated program folder: the table list, the firm and the saved variables.
#include "tests/shell/program_folder.h"

#include "core/eval.h"
#include "shell/firms.h"
#include "shell/mainapp.h"
#include "core/dbuse.h"
#include "xbase/codepage.h"

namespace {

// Checks what a start builds from the folder's tables: BASES fills the registry, FIRMS gives the
// folders of the current firm, and the variables tables give values that are stored as expression
// text and evaluated on loading. InitInstance runs the whole chain, while LoadBases,
// LoadVariables, SaveVariables and ReopenFirm are also called directly to test one link. The
// registry has to be loaded before the variables, since their table is reached by its number. Rows
// are changed and flushed before the step that reads them.
class StartupTest : public ProgramFolderTest {
protected:
    CPeriod m_period{&m_today};
    CMainApp m_app;

    // Looks the variable up by name, so it also reaches those that come only from a table row,
    // such as X_FIRM. The text is in code page 1251 and needs converting before it is compared
    // with a Cyrillic literal.
    std::string Var(const char* name) { return CValue(GetVariable(FindVariable(name))).ToText(); }
};

TEST_F(StartupTest, TableListFillsTheRegistryWithSinks)
{
    ASSERT_TRUE(m_app.InitInstance(m_desktop))
        << (m_desktop.ui.Messages().empty() ? "" : Cp1251ToUtf8(m_desktop.ui.Messages()[0].text));
    EXPECT_TRUE(m_desktop.ui.Messages().empty());
    // Numbers index the registry from 0, so 71 needs 72 entries. Gaps count too: 20 has an entry
    // with an empty alias.
    ASSERT_EQ(GetTables().size(), 72u); // the highest number of the seed is 71
    EXPECT_EQ(GetTableByNumber(1)->GetAlias(), "BASES");
    EXPECT_EQ(GetTableByNumber(9)->GetAlias(), "FIRMS");
    EXPECT_EQ(GetTableByNumber(14)->TableNumber(), 14);
    EXPECT_EQ(GetTableByNumber(33)->GetDefinedIndexCount(), 4);
    EXPECT_TRUE(GetTableByNumber(19)->SharedByDefault());
    EXPECT_FALSE(GetTableByNumber(40)->SharedByDefault());
    EXPECT_TRUE(CodeBlockIsSet(GetTableByNumber(12)->NameBlock()));
    EXPECT_TRUE(GetTableByNumber(20)->GetAlias().empty()); // not listed
    EXPECT_NE(dynamic_cast<CFirmEvents*>(GetTableByNumber(9)->Events()), nullptr);
    for (int n : {2, 4, 5, 6, 7, 8, 13, 15, 16, 17, 18, 21})
        EXPECT_NE(GetTableByNumber(n)->Events(), nullptr) << n;
    for (int n : {3, 10, 11, 12, 14, 19, 22, 25, 33})
        EXPECT_EQ(GetTableByNumber(n)->Events(), nullptr) << n;
    EXPECT_EQ(m_eval.FindTableNumber("SYSVARS"), 12);

    // The firm and the program's saved variables.
    const std::string work = ScriptPath(m_dir.string() + "/WORK/");
    // F_PATH and F_WORK both hold the relative WORK, which is expanded to the full folder with a
    // closing separator.
    EXPECT_EQ(GetVariable(SysVars().Net_Dir).TextView(), work);
    EXPECT_EQ(GetVariable(SysVars().Work_Dir).TextView(), work);
    EXPECT_EQ(Cp1251ToUtf8(Var("Firm")), "Моя фирма");
    EXPECT_EQ(GetVariable(SysVars().A_Firm).Count(), 8);
    EXPECT_EQ(Var("Add_Strs"), "2");
    EXPECT_TRUE(GetVariable(SysVars().Mess_Del).ToLogical());
    EXPECT_FALSE(GetVariable(SysVars().IsStart).ToLogical());
    EXPECT_EQ(GetVariable(SysVars().User_Code).TextView(), "00");
    {
        CDbTable firms;
        ASSERT_TRUE(OpenFile(firms, "FIRMS"));
        firms.GoTop(false);
        EXPECT_EQ(firms.GetTrimmedTextByName("F_PATH"), "WORK"); // relative: the folder may move
        EXPECT_EQ(firms.GetTrimmedTextByName("F_WORK"), "WORK");
    }

    EXPECT_TRUE(m_app.SaveAllModified());
    m_app.ExitInstance();
    // The entries outlive the exit, but none may still hold its file open.
    for (auto& t : GetTables())
        EXPECT_FALSE(t->IsTableOpen());
    // The default is 1, so the check fails if the exit did not write the 0 at all.
    EXPECT_EQ(m_desktop.profile.GetInt("Start", "Worked", 1), 0);
}

TEST_F(StartupTest, RegistrySizeIsTheHighestNumberWhereverItsRowStands)
{
    {
        // Order BASES by description, so that the last row is not the highest number.
        CDbTable bases;
        ASSERT_TRUE(OpenFile(bases, "BASES", 0));
        ASSERT_TRUE(bases.CreateIndex((m_dir / "BASES.NTX").c_str(), "BS_PROMPT", false));
        bases.GoBottom(false);
        // Guards the premise: if 71 came last in this order too, a size taken from the last row
        // would pass unnoticed.
        ASSERT_NE(bases.GetIntByName("BS_ID"), 71);
        // An excluded row beyond every other number gets no entry.
        AppendRow(bases, {{"BS_ID", "90"}, {"BS_INC", ".F."}, {"BS_ALIAS", "GONE"}});
    }
    ASSERT_TRUE(m_app.LoadBases());
    // Counting the excluded row 90 would give 91 entries.
    EXPECT_EQ(GetTables().size(), 72u);
    EXPECT_EQ(GetTableByNumber(71)->GetAlias(), "WOUT");
    EXPECT_EQ(FindTableNumber("GONE"), -1);
}

TEST_F(StartupTest, MissingTableListEndsTheStart)
{
    std::filesystem::remove(m_dir / "BASES.DBF");
    EXPECT_FALSE(m_app.InitInstance(m_desktop));
    ASSERT_FALSE(m_desktop.ui.Messages().empty());
    EXPECT_EQ(m_desktop.ui.Messages()[0].id, 541);
    EXPECT_EQ(m_desktop.Shown(), 0);
    // A start that fails this early leaves no mark, so the next one is not taken for a second
    // copy.
    EXPECT_FALSE(m_desktop.profile.Has("Start", "Worked"));
}

TEST_F(StartupTest, FirmThatCannotOpenEndsTheStart)
{
    {
        CDbTable firms;
        ASSERT_TRUE(OpenFile(firms, "FIRMS"));
        firms.GoTop(false);
        // Nothing can be created beneath /dev/null, which is a device and not a folder, so opening
        // this firm fails even for a superuser.
        firms.PutTextByName("F_PATH", "\\dev\\null\\FIRM");
        ASSERT_TRUE(firms.Flush());
    }
    EXPECT_FALSE(m_app.InitInstance(m_desktop));
    ASSERT_EQ(m_desktop.ui.Messages().size(), 1u);
    EXPECT_NE(Cp1251ToUtf8(m_desktop.ui.Messages()[0].text).find("Фирма не открыта"), std::string::npos);
    EXPECT_EQ(m_desktop.Shown(), 0);
    EXPECT_EQ(GetVariable(SysVars().Net_Dir).TextView(), ScriptPath(m_dir.string() + "/WORK/")); // as before
}

TEST_F(StartupTest, SavedVariablesKeepTheirKind)
{
    ASSERT_TRUE(m_app.InitInstance(m_desktop));
    // The three seeded rows are written back; give them values of other kinds.
    GetVariable(SysVars().Mess_Del) = CValue::FromDate(CDate::Make(1931, 7, 4));
    // With an apostrophe and double quotes in one text, no single pair of quotes can enclose the
    // saved form.
    GetVariable(SysVars().Add_Strs).SetText("O'Brien \"и\" сын");
    // An empty text has to come back as a string, not as a value without a kind.
    GetVariable(SysVars().NoPic).SetText("");
    ASSERT_TRUE(m_app.SaveVariables());
    // The values are wiped or given another kind first, so that a load which changes nothing
    // cannot pass.
    GetVariable(SysVars().Mess_Del).Clear();
    GetVariable(SysVars().Add_Strs).Clear();
    GetVariable(SysVars().NoPic).SetLogical(true);
    ASSERT_TRUE(m_app.LoadVariables(true));
    EXPECT_TRUE(m_desktop.ui.Messages().empty());
    const CValue& date = GetVariable(SysVars().Mess_Del);
    ASSERT_TRUE(date.IsDate());
    // The key is year, month, day. The year 1931 shows that the century is kept, since 31 alone
    // could be read as 2031.
    EXPECT_EQ(date.ToDateKey(), "19310704");
    EXPECT_EQ(GetVariable(SysVars().Add_Strs).TextView(), "O'Brien \"и\" сын");
    EXPECT_TRUE(GetVariable(SysVars().NoPic).IsString());
    EXPECT_TRUE(GetVariable(SysVars().NoPic).TextView().empty());
}

TEST(SavedValueText, EvaluatesBackToTheValue)
{
    CScriptedUi ui;
    // Declared after the scripted user, so it is destroyed first and never outlives the object it
    // refers to.
    CHostUiScope scope(ui);
    CEval eval("\\prog\\");
    // This evaluator stands alone without the program's functions, and the saved dates need CTOD
    // to evaluate.
    eval.AddFunction("CTOD", StubCtod);
    // The quote cases go from none, through each kind alone, to both kinds alternating. The empty
    // text and the empty date check that a blank value keeps its kind.
    const CValue cases[] = {
        CValue::FromString("abc"),
        CValue::FromString("it's"),
        CValue::FromString("say \"hi\""),
        CValue::FromString("'\"'\"both'"),
        CValue::FromString(""),
        CValue::FromLogical(true),
        CValue::FromLogical(false),
        CValue::FromDouble(12.5),
        CValue::FromInt(-3),
        CValue::FromDate(CDate::Make(2030, 12, 31)),
        CValue::EmptyDate(),
    };
    for (const CValue& c : cases) {
        const std::string text = SavedValueText(c);
        CValue back;
        ASSERT_TRUE(eval.EvalText(text, &back)) << text;
        // The kind is compared apart from the value, so that an equal value of another kind is not
        // accepted.
        EXPECT_EQ(back.GetTypeLetter(), c.GetTypeLetter()) << text;
        EXPECT_TRUE(back.Equals(c)) << text;
    }
    EXPECT_EQ(SavedValueText(CValue::FromString("abc")), "'abc'");
    EXPECT_EQ(SavedValueText(CValue::FromLogical(true)), ".T.");
}

TEST_F(StartupTest, FailingValueIsMarkedAndLoadsQuietlyAfterwards)
{
    // Only the registry is loaded, so the row can be spoiled before any variable has been read
    // from it.
    ASSERT_TRUE(m_app.LoadBases());
    {
        CDbUseSet use(12, 1);
        ASSERT_TRUE(use.Open());
        CDbTable* t = use.At(0).Table();
        t->GoTop(false); // Add_Strs, in name order
        // The expression breaks off after the plus, so it cannot be evaluated.
        t->PutTextByName("VAR_VALUE", "(1+");
        ASSERT_TRUE(t->Flush());
    }
    ASSERT_TRUE(m_app.LoadVariables(true));
    EXPECT_EQ(m_desktop.ui.Messages().size(), 1u); // the interpreter's error
    EXPECT_TRUE(GetVariable(SysVars().Add_Strs).IsNil());
    EXPECT_TRUE(GetVariable(SysVars().Mess_Del).ToLogical()); // the next row keeps its own value
    {
        CDbUseSet use(12, 1);
        ASSERT_TRUE(use.Open());
        use.At(0).Table()->GoTop(false);
        // The failed text is kept behind a leading asterisk, which makes later loads pass over it
        // without a message.
        EXPECT_EQ(use.At(0).Table()->GetTrimmedTextByName("VAR_VALUE"), "*(1+");
    }
    // Drops the first load's error, so that the next check sees messages of the second load alone.
    m_desktop.ui.ClearRecords();
    ASSERT_TRUE(m_app.LoadVariables(true));
    EXPECT_TRUE(m_desktop.ui.Messages().empty());
}

TEST_F(StartupTest, FirmChangeReloadsTheFirmsVariables)
{
    // Firm one has X_FIRM 'one'; firm two, in a folder of its own, 'two'; firm three has no folder
    // yet, and its variables table is made from the master copy without a question.
    {
        CDbTable vars;
        ASSERT_TRUE(OpenFile(vars, "WORK/FIRMVARS"));
        AppendRow(vars, {{"VAR_NAME", "X_FIRM"}, {"VAR_VALUE", "'one'"}});
    }
    std::filesystem::create_directories(m_dir / "TWO");
    for (const char* f : {"FIRMVARS.DBF", "FIRMVARS.NTX"})
        std::filesystem::copy_file(m_dir / "TEMPL" / f, m_dir / "TWO" / f);
    {
        CDbTable vars;
        ASSERT_TRUE(OpenFile(vars, "TWO/FIRMVARS"));
        AppendRow(vars, {{"VAR_NAME", "X_FIRM"}, {"VAR_VALUE", "'two'"}});
        CDbTable firms;
        ASSERT_TRUE(OpenFile(firms, "FIRMS"));
        // This path is absolute, unlike the relative WORK of the first firm, so both forms are
        // covered.
        AppendRow(firms, {{"F_NAME", Utf8ToCp1251("Я2")}, {"F_PATH", ScriptPath(m_dir.string() + "/TWO")}});
        AppendRow(
            firms,
            {{"F_NAME", Utf8ToCp1251("Я3")}, {"F_PATH", ScriptPath(m_dir.string() + "/THREE")}, {"F_TWO", "\\B"}});
    }
    ASSERT_TRUE(m_app.InitInstance(m_desktop));
    EXPECT_EQ(Var("X_FIRM"), "one");

    // Table 9 is FIRMS. ReopenFirm takes the firm from its current record, so the set stays open
    // while the test moves through the rows.
    CDbUseSet use(9, 1);
    ASSERT_TRUE(use.Open());
    CDbTable* firms = use.At(0).Table();
    firms->GoTop(false);
    firms->Skip(1, false);
    ASSERT_TRUE(m_app.ReopenFirm(false));
    EXPECT_EQ(Var("X_FIRM"), "two");
    // Three bytes are compared because the Cyrillic letter takes two in UTF-8 and the digit one.
    EXPECT_EQ(Cp1251ToUtf8(Var("Firm")).substr(0, 3), "Я2");
    EXPECT_EQ(GetVariable(SysVars().Net_Dir).TextView(), ScriptPath(m_dir.string() + "/TWO/"));
    // Firm two was appended without F_TWO, which leaves IsTwo false. Firm three has \B there,
    // which turns it on and gives Two_Dir a closing separator.
    EXPECT_FALSE(GetVariable(SysVars().IsTwo).ToLogical());

    firms->Skip(1, false);
    ASSERT_TRUE(m_app.ReopenFirm(true));
    EXPECT_TRUE(std::filesystem::exists(m_dir / "THREE" / "FIRMVARS.DBF"));
    EXPECT_TRUE(GetVariable(SysVars().IsTwo).ToLogical());
    EXPECT_EQ(GetVariable(SysVars().Two_Dir).TextView(), "\\B\\");
    // The firm is remembered by record number: the seeded row is 1 and the two appended ones are 2
    // and 3.
    EXPECT_EQ(GetFirmEvents()->LastFirmRecord(), 3u);
    EXPECT_TRUE(m_desktop.ui.Messages().empty());
    EXPECT_EQ(m_desktop.OtherQuestions(), 0u);
}

} // namespace
