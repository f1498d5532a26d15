// What an open that fails tells the user: a busy file (537), a file that does not open (530), both
// without the description line when the table has none, and a file that can never be opened for
// writing, which is no "busy" file.
#include "tests/core/dbtable_util_test.h"
#include "tests/core/readonly_folder.h"

namespace {

TEST_F(DbTableTest, BusyAndFailedOpensLeaveOutAMissingDescription)
{
    MakeGoods(ThreeGoods());
    std::filesystem::create_directory(File("D.DBF")); // exists, yet no table opens from it
    CXbTable holder;
    ASSERT_EQ(holder.Open(File("B.DBF"), XbOpenMode::Exclusive), XB_OK);
    const std::string retry = "\nПовторить?";
    struct Case {
        const char* file;
        bool described;
        std::string question; // UTF-8
    } cases[] = {
        {"B.DBF", true, "Файл " + File("B.DBF") + " \n'Товары' \n(или его запись) занят в сети!" + retry},
        {"B.DBF", false, "Файл " + File("B.DBF") + " \n(или его запись) занят в сети!" + retry},
        {"D.DBF", true, "Ошибка открытия файла (занят в сети?)\n" + File("D.DBF") + "\n'Товары'" + retry},
        {"D.DBF", false, "Ошибка открытия файла (занят в сети?)\n" + File("D.DBF") + retry},
    };
    for (const Case& c : cases) {
        ui.ClearRecords();
        ui.AnswerNo();
        CDbTable own;
        CDbTable& t = c.described ? Define(15, "B") : own;
        EXPECT_FALSE(t.Open(File(c.file), "B", true, false, 0));
        ASSERT_EQ(ui.Questions().size(), 1u) << c.file;
        EXPECT_EQ(Utf8(ui.Questions()[0].text), c.question);
    }
}

// An open answered "Повторить" that then succeeds is no engine error for an operation comparing
// the error count before and after; one declined is.
TEST_F(DbTableTest, ABusyOpenTriedAgainUntilItOpensCountsNoError)
{
    MakeGoods(ThreeGoods());
    CXbTable holder;
    ASSERT_EQ(holder.Open(File("B.DBF"), XbOpenMode::Exclusive), XB_OK);
    ui.Keep([&](const CAskedQuestion&) -> std::optional<CScriptedAnswer> {
        if (ui.Questions().size() == 2) {
            EXPECT_EQ(holder.Close(), XB_OK); // the other user lets it go
        }
        CScriptedAnswer a;
        a.kind = CScriptedAnswer::Yes;
        return a;
    });
    const int before = GetEngineErrorRecord().count;
    CDbTable& t = Define(15, "B");
    ASSERT_TRUE(t.Open(File("B.DBF"), "B", true, false, 0));
    EXPECT_EQ(ui.Questions().size(), 2u);
    EXPECT_EQ(GetEngineErrorRecord().count, before);
    t.Close();
    ui.StopKeeping();
    ASSERT_EQ(holder.Open(File("B.DBF"), XbOpenMode::Exclusive), XB_OK);
    ui.AnswerNo();
    EXPECT_FALSE(t.Open(File("B.DBF"), "B", true, false, 0));
    EXPECT_EQ(GetEngineErrorRecord().count, before + 1);
}

TEST_F(DbTableTest, AFileThatCannotBeWrittenSaysSo)
{
    MakeGoods(ThreeGoods());
    Define(15, "B");
    const int status = RunOnReadOnlyFolder(dir, [&] {
        ui.AnswerYes().AnswerNo(); // a retry changes nothing
        CDbTable& t = *GetTableByNumber(15);
        const bool opened = t.Open(File("B.DBF"), "B", true, false, 0);
        return !opened && ui.Questions().size() == 2
               && Utf8(ui.Questions()[1].text) == "Нет прав на запись: " + File("B.DBF") + "\nПовторить?";
    });
    if (status == 77)
        GTEST_SKIP() << "neither a read-only mount nor file permissions can refuse this user";
    EXPECT_EQ(status, 0);
    // Read-only opens are not refused.
    CDbTable& t = *GetTableByNumber(15);
    EXPECT_EQ(RunOnReadOnlyFolder(dir, [&] { return t.Open(File("B.DBF"), "B", true, true, 0); }), 0);
}

} // namespace
