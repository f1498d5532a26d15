// The first start of a fresh folder and the upgrade of every copy of the tables, through the whole
// start on a generated program folder.
#include "tests/shell/program_folder.h"

#include <fstream>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

#include "core/dbfileops.h"
#include "core/dbuse.h"
#include "shell/firms.h"
#include "shell/mainapp.h"
#include "shell/setupkey.h"
#include "shell/winservices.h"
#include "xbase/table.h"

namespace fs = std::filesystem;

namespace {

// The window objects as far as the first start needs them: window 9 runs the given answer; the
// login's window 14 picks the first user.
class CFirmWindowServices : public CLoginWindows {
public:
    bool OpenWindow(int number, CDataWin* caller, bool modal) override
    {
        if (number == kUsers)
            return CLoginWindows::OpenWindow(number, caller, modal);
        if (number != 1) // the main menu opens at every start
            opened.push_back(number);
        head = std::string(GetVariable(SysVars().F_HEAD).TextView());
        form = GetVariable(SysVars().N_FORM).ToText();
        if (number == 9 && modal && answer)
            answer(*GetTableByNumber(9));
        return number == 9;
    }

    std::function<void(CDbTable& firms)> answer;
    std::vector<int> opened;
    std::string head, form;
};

// Records every copy the merge rebuilds, with the year folder it lies in.
class CRecordingApp : public CMainApp {
public:
    bool OnMergeTable(CDbTable*, int number, double, double) override
    {
        const std::string folder(GetVariable(SysVars().Y_DIR).TextView());
        const size_t end = folder.find_last_of('\\');
        const size_t begin = folder.find_last_of('\\', end - 1);
        merged.push_back({number, folder.substr(begin + 1, end - begin - 1)});
        return false;
    }
    std::vector<std::pair<int, std::string>> merged;
};

const std::vector<std::string> kYearFolders = {"2006", "2006.TMP", "2005", "2005.TMP", "2004", "2004.TMP",
                                               "2003", "2003.TMP", "2002", "2002.TMP", "2001", "2001.TMP"};

CValue OldDocsStructure()
{
    CValue s;
    s.MakeArray(0);
    for (const auto& [name, width] : {std::pair{"D_NUM", 8}, std::pair{"S_CODE", 2}}) {
        CValue f;
        f.MakeArray(0);
        f.ArrayAppend(CValue::FromString(name));
        f.ArrayAppend(CValue::FromString("C"));
        f.ArrayAppend(CValue::FromInt(width));
        f.ArrayAppend(CValue::FromInt(0));
        s.ArrayAppend(f);
    }
    return s;
}

// SUBSTR as the library has it, for the filters of BASES (the library is not part of the shell).
int StubSubstr(CEval&, CEvalArgs& args, CValue& result)
{
    const std::string_view text = args.count > 0 ? args[0].TextView() : std::string_view();
    const size_t from = args.count > 1 ? size_t(std::max(args[1].ToInt(), 1) - 1) : 0;
    const size_t length = args.count > 2 ? size_t(std::max(args[2].ToInt(), 0)) : std::string_view::npos;
    result = CValue::FromCString(std::string(from < text.size() ? text.substr(from, length) : std::string_view()));
    return 0;
}

class SetupTest : public ProgramFolderTest {
protected:
    SetupTest()
    {
        SetWindowServices(&m_windows);
        m_eval.AddFunction("SUBSTR", StubSubstr);
    }
    ~SetupTest() override { SetWindowServices(nullptr); }

    std::string FirmField(const char* name)
    {
        CDbTable firms;
        EXPECT_TRUE(OpenFile(firms, "FIRMS"));
        firms.GoTop(false);
        return firms.GetTrimmedTextByName(name);
    }
    int StoredState()
    {
        int state = 0;
        m_desktop.profile.ReadState(state);
        return state;
    }
    // An old copy of the documents in every year folder of the firm, with one record each.
    void MakeOldDocumentCopies()
    {
        for (const std::string& year : kYearFolders) {
            const fs::path folder = m_dir / "WORK" / year;
            fs::create_directories(folder);
            ASSERT_TRUE(CreateTableFromStructure((folder / "0301DOC").string(), OldDocsStructure(), false));
            CDbTable t;
            ASSERT_TRUE(t.Open((folder / "0301DOC").string(), "OLD", false, false, 0));
            AppendRow(t, {{"D_NUM", year}});
        }
    }
    int FieldCount(const fs::path& dbf)
    {
        CDbTable t;
        if (!t.Open(dbf.string(), "C", false, false, 0))
            return -1;
        return int(t.Fields().size());
    }
    std::string MessageText(size_t i) { return Cp1251ToUtf8(m_desktop.ui.Messages().at(i).text); }
    std::vector<std::string> DocumentFolders(const CRecordingApp& app)
    {
        std::vector<std::string> out;
        for (const auto& [number, folder] : app.merged)
            if (number == 33)
                out.push_back(folder);
        return out;
    }

    CDate m_day = CDate::Make(2005, 3, 14);
    CPeriod m_period{&m_day};
    CFirmWindowServices m_windows;
};

TEST_F(SetupTest, AFreshFolderGetsTheFirmWindowAndThenTheAdministratorsLogin)
{
    m_windows.answer = [](CDbTable& firms) {
        firms.PutTextByName("F_NAME", Utf8ToCp1251("Ромашка"));
        firms.PutTextByName("F_PATH", "DATA");
        firms.PutTextByName("F_WORK", "DATA");
        ASSERT_TRUE(firms.Flush());
    };
    CMainApp app;
    ASSERT_TRUE(app.InitInstance(m_desktop));
    EXPECT_EQ(m_windows.opened, (std::vector<int>{9}));
    EXPECT_EQ(Cp1251ToUtf8(m_windows.head), "Первый запуск программы");
    EXPECT_EQ(m_windows.form, "15");
    EXPECT_EQ(GetVariable(SysVars().N_FORM).ToText(), ""); // put back
    EXPECT_EQ(Cp1251ToUtf8(FirmField("F_NAME")), "Ромашка");
    EXPECT_EQ(FirmField("F_PATH"), "DATA");
    EXPECT_TRUE(fs::is_directory(m_dir / "DATA"));
    EXPECT_EQ(StoredState(), kSetupNormal);
    EXPECT_EQ(GetVariable(SysVars().User_Code).TextView(), "00");
    EXPECT_TRUE(m_desktop.ui.Messages().empty());
    app.ExitInstance();
}

TEST_F(SetupTest, AFirmFolderThatCannotBeMadeEndsTheStartAndKeepsTheFirstStart)
{
    // A file where a folder should be: no folder under it can be made, not even by root.
    std::ofstream(m_dir / "PLAIN") << "a file";
    m_windows.answer = [](CDbTable& firms) {
        firms.PutTextByName("F_PATH", "PLAIN\\DATA");
        ASSERT_TRUE(firms.Flush());
    };
    {
        CMainApp app;
        EXPECT_FALSE(app.InitInstance(m_desktop));
        app.ExitInstance();
    }
    ASSERT_FALSE(m_desktop.ui.Messages().empty());
    EXPECT_EQ(MessageText(m_desktop.ui.Messages().size() - 1),
              "Фирма не открыта: её папки недоступны. Работа программы прекращается.");
    EXPECT_EQ(StoredState(), kSetupFirstStart);
}

TEST_F(SetupTest, TheDataAndTheStoreDecideTogether)
{
    struct CCase {
        const char* name;
        bool opened; // the first firm's F_PATH was written by an open
        int stored;  // 0: no state
        bool window;
    };
    for (const CCase& c :
         {CCase{"opened, no state", true, 0, false}, CCase{"fresh, state 1958", false, kSetupNormal, true},
          CCase{"fresh, no state", false, 0, true}, CCase{"opened, state 1958", true, kSetupNormal, false}}) {
        SCOPED_TRACE(c.name);
        SetFirmFolders(c.opened ? "WORK" : "", c.opened ? "WORK" : "");
        CTestDesktop desktop;
        if (c.stored)
            desktop.profile.WriteState(c.stored);
        m_windows.opened.clear();
        CMainApp app;
        ASSERT_TRUE(app.InitInstance(desktop));
        EXPECT_EQ(m_windows.opened, c.window ? std::vector<int>{9} : std::vector<int>{});
        int state = 0;
        desktop.profile.ReadState(state);
        EXPECT_EQ(state, kSetupNormal);
        EXPECT_EQ(desktop.OtherQuestions(), 0u);
        app.ExitInstance();
    }
}

TEST_F(SetupTest, AWorkingDataFolderTurnsTheFirstStartIntoTheUpgradeQuestion)
{
    SetFirmFolders("WORK", "WORK");
    std::ofstream(m_dir / "WORK" / "REGSYS.DBF") << "marker";
    m_desktop.profile.WriteState(kSetupFirstStart);
    m_desktop.ui.AnswerButton(3); // Отменить
    CMainApp app;
    ASSERT_TRUE(app.InitInstance(m_desktop));
    EXPECT_TRUE(m_windows.opened.empty());
    ASSERT_EQ(m_desktop.OtherQuestions(), 1u);
    EXPECT_EQ(Cp1251ToUtf8(m_desktop.ui.Questions().at(0).text), "Обновление Баз данных под новую версию");
    EXPECT_EQ(StoredState(), kSetupUpgrade); // asked again at the next start
    EXPECT_TRUE(m_desktop.ui.Messages().empty());
    app.ExitInstance();
}

TEST_F(SetupTest, TheUpgradeVisitsEveryYearFolderDownwardsAndEndsInNormalWork)
{
    SetFirmFolders("WORK", "WORK");
    MakeOldDocumentCopies();
    m_desktop.profile.WriteState(kSetupUpgrade);
    m_desktop.ui.AnswerButton(1); // Все Базы
    CRecordingApp app;
    ASSERT_TRUE(app.InitInstance(m_desktop));
    EXPECT_EQ(DocumentFolders(app), kYearFolders);
    EXPECT_EQ(StoredState(), kSetupNormal);
    EXPECT_TRUE(m_desktop.ui.Messages().empty());
    for (const auto& [number, folder] : app.merged)
        EXPECT_NE(number, 38) << "BS_APP 3 takes no part";
    EXPECT_FALSE(app.m_merging);
    EXPECT_FALSE(GetVariable(SysVars().IsMono).ToLogical());
    EXPECT_EQ(GetPeriod()->m_year, 2005);
    const int masterFields = FieldCount(m_dir / "TEMPL" / "DOCS.DBF");
    ASSERT_GT(masterFields, 2);
    CDbTable versions;
    ASSERT_TRUE(OpenFile(versions, "WORK/BSUPD"));
    for (const std::string& year : kYearFolders) {
        EXPECT_EQ(FieldCount(m_dir / "WORK" / year / "0301DOC.DBF"), masterFields) << year;
        std::string name = year + "/0301doc.dbf";
        for (char& ch : name)
            ch = char(std::tolower(static_cast<unsigned char>(ch)));
        ASSERT_TRUE(versions.Seek("33" + name, true)) << name;
        EXPECT_TRUE(versions.GetLogical(3)) << year;
        EXPECT_EQ(versions.GetNumber(2), 12) << year;
    }
    app.ExitInstance();
}

TEST_F(SetupTest, LocalTablesOnlyLeaveTheSharedOnes)
{
    SetFirmFolders("WORK", "WORK");
    MakeOldDocumentCopies();
    m_desktop.profile.WriteState(kSetupUpgrade);
    m_desktop.ui.AnswerButton(2); // Локальные Базы
    CRecordingApp app;
    ASSERT_TRUE(app.InitInstance(m_desktop));
    EXPECT_TRUE(DocumentFolders(app).empty());
    for (const auto& [number, folder] : app.merged)
        EXPECT_FALSE(GetTableByNumber(number)->SharedByDefault()) << number;
    EXPECT_EQ(FieldCount(m_dir / "WORK" / "2005" / "0301DOC.DBF"), 2);
    EXPECT_EQ(StoredState(), kSetupNormal);
    app.ExitInstance();
}

TEST_F(SetupTest, ACopyHeldByAnotherProcessLeavesTheUpgradeForTheNextStart)
{
    SetFirmFolders("WORK", "WORK");
    MakeOldDocumentCopies();
    const std::string held = (m_dir / "WORK" / "2005" / "0301DOC.DBF").string();
    int go[2], ready[2];
    ASSERT_EQ(::pipe(go), 0);
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        CXbTable table;
        const bool opened = table.Open(held, XbOpenMode::Shared) == XB_OK;
        char byte = opened ? 'o' : 'f';
        (void)!::write(ready[1], &byte, 1);
        (void)!::read(go[0], &byte, 1);
        ::_exit(0);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'o');

    m_desktop.profile.WriteState(kSetupUpgrade);
    m_desktop.ui.AnswerButton(1);
    {
        CRecordingApp app;
        ASSERT_TRUE(app.InitInstance(m_desktop));
        EXPECT_EQ(DocumentFolders(app), (std::vector<std::string>{"2006", "2006.TMP", "2005"}));
        ASSERT_FALSE(m_desktop.ui.Messages().empty());
        EXPECT_EQ(MessageText(m_desktop.ui.Messages().size() - 1),
                  "Обновление баз не закончено: таблица 33, папка 2005. Оно будет предложено при следующем "
                  "запуске.");
        EXPECT_EQ(StoredState(), kSetupUpgrade);
        EXPECT_GT(FieldCount(m_dir / "WORK" / "2006" / "0301DOC.DBF"), 2); // done copies keep it
        EXPECT_EQ(FieldCount(m_dir / "WORK" / "2004" / "0301DOC.DBF"), 2);
        app.ExitInstance();
    }
    ASSERT_EQ(::write(go[1], "g", 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    for (int fd : {go[0], go[1], ready[0], ready[1]})
        ::close(fd);

    CTestDesktop again;
    int state = kSetupUpgrade;
    again.profile.WriteState(state);
    again.ui.AnswerButton(1);
    CRecordingApp app;
    ASSERT_TRUE(app.InitInstance(again));
    again.profile.ReadState(state);
    EXPECT_EQ(state, kSetupNormal);
    EXPECT_GT(FieldCount(m_dir / "WORK" / "2001.TMP" / "0301DOC.DBF"), 2);
    app.ExitInstance();
}

TEST_F(SetupTest, TheManualUpgradeStoppedOrCancelledStaysPending)
{
    SetFirmFolders("WORK", "WORK");
    MakeOldDocumentCopies();
    CRecordingApp app;
    ASSERT_TRUE(app.InitInstance(m_desktop));
    ASSERT_EQ(StoredState(), kSetupNormal);

    m_desktop.ui.AnswerButton(3); // Отменить
    EXPECT_TRUE(app.UpgradeBases());
    EXPECT_EQ(StoredState(), kSetupUpgrade);
    EXPECT_TRUE(app.merged.empty());

    m_desktop.ui.AnswerButton(1);
    m_desktop.ui.PressEsc();
    EXPECT_TRUE(app.UpgradeBases());
    EXPECT_EQ(app.UpdateFailure(), Utf8ToCp1251("прервано клавишей Esc"));
    EXPECT_EQ(StoredState(), kSetupUpgrade);
    EXPECT_EQ(app.merged.size(), 1u);                             // the step at work is finished
    EXPECT_EQ(GetVariable(SysVars().User_Code).TextView(), "00"); // logged in again
    app.ExitInstance();
}

} // namespace
