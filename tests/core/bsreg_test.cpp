// The journal of open tables across processes: a process killed with open tables is found at the
// next start and its tables reindexed; a live process's tables are left alone. And the versions.
#include "core/bsreg.h"

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "core/dbuse.h"
#include "res/strings.h"
#include "tests/core/dbtable_util_test.h"
#include "tests/core/services_fixture.h"
#include "tests/xbase/xbok.h"

namespace {

class BaseRegistryTest : public ProgramFolderTest {
protected:
    // In a child process: opens table 14 through a table-use set, and appends a record behind the
    // back of its index, as a process that dies before it writes its index leaves it.
    static bool OpenAndSpoil(const std::string& dbf)
    {
        // Never closed: the set stays open until the process ends.
        CDbUseSet* set = new CDbUseSet(14, 1);
        if (!set->Open())
            return false;
        CXbTable xb;
        if (xb.Open(dbf, XbOpenMode::Shared) != XB_OK || xb.AppendBlank() != XB_OK)
            return false;
        std::string image(xb.RecordLength(), ' ');
        image.replace(1, 3, "ZZZ");
        if (xb.WriteRecord(image) != XB_OK || xb.Commit() != XB_OK || xb.Close() != XB_OK)
            return false;
        return true;
    }

    // Whether table 14's index knows the record written behind its back.
    bool IndexHasSpoiledRecord()
    {
        CDbUseSet set(14, 1);
        EXPECT_TRUE(set.Open());
        return GetTableByNumber(14)->Seek("ZZZ", false);
    }

    // The rows of BSREG marked open, read without the journal.
    int OpenRows()
    {
        CXbTable xb;
        const int err = xb.Open(File("BSREG.DBF"), XbOpenMode::ReadOnly);
        EXPECT_EQ(err, XB_OK);
        const int field = xb.FieldIndex("BS_OPEN");
        if (err != XB_OK || field < 0)
            return -1;
        const uint32_t offset = xb.Fields()[size_t(field)].offset;
        int n = 0;
        for (bool ok = XbOk(xb.GoTop()); ok && !xb.Eof(); ok = XbOk(xb.Skip(1)))
            n += xb.RecordData()[offset] == 'T';
        return n;
    }

    std::string Firmvars() const { return File("WORK/FIRMVARS.DBF"); }
    // A child process opens FIRMVARS, spoils its index and is killed with the table open.
    void KilledWithTheTableOpen()
    {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (!OpenAndSpoil(Firmvars()))
                ::_exit(1);
            ::raise(SIGKILL);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
    }
};

TEST_F(BaseRegistryTest, ALiveProcessKeepsItsRowsAndItsTablesAreNotTouched)
{
    CBaseRegistry journal(dir);
    int up[2], down[2];
    ASSERT_EQ(::pipe(up), 0);
    ASSERT_EQ(::pipe(down), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only the parent's ends stay open here, so its end is seen even if it fails.
        ::close(up[0]);
        ::close(down[1]);
        char c = OpenAndSpoil(Firmvars()) ? 'y' : 'n';
        (void)!::write(up[1], &c, 1);
        (void)!::read(down[0], &c, 1);
        ::_exit(0);
    }
    ::close(up[1]);
    ::close(down[0]);
    char c = 0;
    ASSERT_EQ(::read(up[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');

    bool leftOpen = true;
    ASSERT_TRUE(journal.Open(&leftOpen));
    EXPECT_FALSE(leftOpen);
    journal.ReindexOpenTables();
    EXPECT_EQ(OpenRows(), 1);
    EXPECT_FALSE(IndexHasSpoiledRecord());

    (void)!::write(down[1], &c, 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
}

TEST_F(BaseRegistryTest, AKilledProcessIsFoundAtTheNextStartAndItsTablesReindexed)
{
    CBaseRegistry journal(dir);
    ASSERT_NO_FATAL_FAILURE(KilledWithTheTableOpen());

    bool leftOpen = false;
    ASSERT_TRUE(journal.Open(&leftOpen));
    EXPECT_TRUE(leftOpen);
    EXPECT_EQ(OpenRows(), 1);

    // A table outside the folders the journal may touch is left as it is.
    journal.SetKnownFolders({File("ELSEWHERE")});
    journal.ReindexOpenTables();
    EXPECT_EQ(OpenRows(), 1);

    journal.SetKnownFolders({});
    journal.ReindexOpenTables();
    EXPECT_EQ(OpenRows(), 0);
    EXPECT_TRUE(IndexHasSpoiledRecord());
    EXPECT_TRUE(ui.Questions().empty());

    // Every row a set notes is this process's own while its table is open.
    {
        CDbUseSet set(14, 1);
        ASSERT_TRUE(set.Open());
        EXPECT_EQ(OpenRows(), 1);
        bool again = true;
        journal.Close();
        ASSERT_TRUE(journal.Open(&again));
        EXPECT_FALSE(again);
    }
}

TEST_F(BaseRegistryTest, ARowWhoseFileIsGoneIsClearedWithoutAReindex)
{
    CBaseRegistry journal(dir);
    ASSERT_NO_FATAL_FAILURE(KilledWithTheTableOpen());
    std::filesystem::remove(Firmvars());
    journal.ReindexOpenTables();
    EXPECT_EQ(OpenRows(), 0);
}

TEST_F(BaseRegistryTest, VersionRowsAreKeptByNameRelativeToTheirFolderInLowerCase)
{
    CBaseVersions versions;
    EXPECT_TRUE(versions.OneFolder()); // Net_Dir and Work_Dir are one folder here
    CDbTable* table = GetTableByNumber(14);
    CDbTable* row = versions.FindOrAddVersion(table, File("WORK/FIRMVARS.DBF"), 0, false);
    ASSERT_NE(row, nullptr);
    EXPECT_DOUBLE_EQ(row->GetNumber(CBaseVersions::kLastVer), 12.0); // the seeded row
    const uint32_t seeded = row->GetRecNo();

    row = versions.FindOrAddVersion(table, File("WORK/2024/FirmVars.dbf"), 13, true);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->GetTrimmedText(CBaseVersions::kName), "2024/firmvars.dbf");
    EXPECT_NE(row->GetRecNo(), seeded);
    EXPECT_EQ(versions.FindOrAddVersion(table, File("WORK/2024/FIRMVARS.DBF"), 0, false)->GetRecNo(), row->GetRecNo());

    // A file outside the folder has no name relative to it.
    EXPECT_EQ(versions.FindOrAddVersion(table, File("TEMPL/FIRMVARS.DBF"), 0, false), nullptr);
    EXPECT_EQ(versions.FindOrAddVersion(table, "/elsewhere/FIRMVARS.DBF", 0, false), nullptr);
}

} // namespace

namespace {

TEST_F(BaseRegistryTest, EscDuringTheReindexLeavesTheRestForTheNextStart)
{
    CBaseRegistry journal(dir);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        CDbUseSet* set = new CDbUseSet(14, 1);
        set->Add(17, 1);
        ::_exit(set->Open() ? (::raise(SIGKILL), 0) : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_EQ(OpenRows(), 2);

    CBaseFixDlg dialog;
    dialog.m_reindex = &journal;
    ui.PressEsc();
    dialog.Run();
    ASSERT_EQ(ui.Progresses().size(), 1u);
    EXPECT_EQ(ui.Progresses()[0].caption, LoadString(742));
    EXPECT_TRUE(ui.Progresses()[0].closed);
    EXPECT_EQ(OpenRows(), 1);

    dialog.Run();
    EXPECT_EQ(OpenRows(), 0);
}

TEST_F(BaseRegistryTest, AnUpdateDialogRunsTheApplicationsMergeOfYearFolders)
{
    struct CHooks : CDbAppHooks {
        bool MergeYearFolders(CBaseFixDlg* dialog, bool allFirms) override
        {
            seen = dialog != nullptr && !allFirms;
            return true;
        }
        bool seen = false;
    } hooks;
    CDbAppHooks* before = SetDbAppHooks(&hooks);
    CBaseFixDlg dialog;
    dialog.m_updateMode = 1;
    dialog.m_allFirms = false;
    EXPECT_TRUE(dialog.Run());
    EXPECT_TRUE(hooks.seen);
    EXPECT_EQ(ui.Progresses().at(0).caption, LoadString(743));
    SetDbAppHooks(before);
    EXPECT_FALSE(dialog.Run()); // the default merges nothing
}

} // namespace

namespace {

class BaseVersionsTest : public DbTableTest {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(File("NET"));
        std::filesystem::create_directories(File("WORK"));
        GetVariable(SysVars().Sys_Dir).SetText(dir + "/");
        GetVariable(SysVars().Net_Dir).SetText(dir + "/NET/");
        GetVariable(SysVars().Work_Dir).SetText(dir + "/WORK/");
    }
    // The rows of a version table as "id name version ok".
    std::vector<std::string> Rows(const std::string& name)
    {
        std::vector<std::string> rows;
        CXbTable xb;
        EXPECT_EQ(xb.Open(File(name), XbOpenMode::ReadOnly), XB_OK);
        for (bool moved = XbOk(xb.GoTop()); moved && !xb.Eof(); moved = XbOk(xb.Skip(1))) {
            std::string r(xb.RecordData() + 1, xb.RecordLength() - 1);
            std::string id = r.substr(0, 2), file = r.substr(2, 255), ver = r.substr(257, 5), ok = r.substr(262, 1);
            file.erase(file.find_last_not_of(' ') + 1);
            ver.erase(0, ver.find_first_not_of(' '));
            rows.push_back(id + " " + file + " " + ver + " " + ok);
        }
        return rows;
    }
};

TEST_F(BaseVersionsTest, NewVersionTablesTakeOverTheOldRowsOfTheirFolderOnly)
{
    {
        CXbTable old;
        ASSERT_EQ(old.Create(File("BSUPD.DBF"), {XbF("BS_ID", 'C', 2), XbF("BS_NAME", 'C', 255),
                                                 XbF("LAST_VER", 'N', 5, 2), XbF("OK", 'L')}),
                  XB_OK);
        for (const std::string& name : {dir + "/NET/FirmVars.dbf", std::string("/elsewhere/blanks.dbf")}) {
            ASSERT_EQ(old.AppendBlank(), XB_OK);
            std::string image(old.RecordLength(), ' ');
            image.replace(1, 2, "14");
            image.replace(3, name.size(), name);
            image.replace(258, 5, "12.00");
            image[263] = 'T';
            ASSERT_EQ(old.WriteRecord(image), XB_OK);
            ASSERT_EQ(old.Commit(), XB_OK);
        }
        ASSERT_EQ(old.Close(), XB_OK);
    }
    {
        CBaseVersions versions;
        EXPECT_FALSE(versions.OneFolder());
        ASSERT_TRUE(versions.Open(true));
        versions.ResetOk(true);
    } // the tables close with the object
    EXPECT_EQ(Rows("NET/BSUPD.DBF"), (std::vector<std::string>{"14 firmvars.dbf 12.00 F"}));
    EXPECT_TRUE(Rows("WORK/BSUPD.DBF").empty());
}

} // namespace
