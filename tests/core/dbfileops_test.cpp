// Whole-file operations on real files: create from a structure, restructure (also stopped by a
// kill at each of its steps), append-from, the copy of a table's files and the merge of its copies.
#include "core/dbfileops.h"

#include <cerrno>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "core/bsreg.h"
#include "xbase/xbfile.h"
#include "tests/core/dbtable_util_test.h"
#include "tests/xbase/xbok.h"

namespace {

namespace fs = std::filesystem;

// Builds the form that table creation and restructure take: an outer array with one inner array
// for each field, holding name, type, width and decimals in that order. An empty list still gives
// an array, of length zero.
CValue Structure(const std::vector<std::tuple<const char*, const char*, int, int>>& fields)
{
    CValue s;
    s.MakeArray(0);
    for (const auto& [name, type, width, decimals] : fields) {
        CValue f;
        f.MakeArray(0);
        f.ArrayAppend(CValue::FromString(name));
        f.ArrayAppend(CValue::FromString(type));
        f.ArrayAppend(CValue::FromInt(width));
        f.ArrayAppend(CValue::FromInt(decimals));
        s.ArrayAppend(f);
    }
    return s;
}

// The goods table's new form: CODE wider, QTY and OK gone, a new field.
CValue NewGoodsStructure()
{
    // QTY is absent and SHELF present here; Read looks for these two names to tell the old form of
    // the file from the new.
    return Structure(
        {{"CODE", "C", 8, 0}, {"NAME", "C", 20, 0}, {"DAT", "D", 8, 0}, {"NOTE", "M", 10, 0}, {"SHELF", "C", 4, 0}});
}

class DbFileOpsTest : public DbTableTest {
protected:
    // B.DBF with three goods, a memo on the first, the second deleted, and an index on CODE.
    void MakeIndexedGoods()
    {
        // The records lie in the file as 00003, 00001, 00002. Record 1 below is therefore 00003,
        // which gets the memo, and record 2 is 00001, which gets the deletion mark.
        MakeGoods(ThreeGoods());
        CDbTable& t = Define(3, "GOODS", 1);
        ASSERT_TRUE(OpenTable(3, "B.DBF", 0, false));
        ASSERT_TRUE(t.CreateIndex(File("B").c_str(), "CODE", false));
        t.GoTop(false);
        t.SetOrder(0);
        t.GoTo(1, false);
        t.PutMemo(t.GetFieldIndex("NOTE"), Cp1251("Сорт антоновка"));
        t.GoTo(2, false);
        ASSERT_TRUE(t.Delete());
        t.Close();
    }
    CDbTable& Goods() { return *GetTableByNumber(3); }

    // What a table file holds, read with the engine: record count, deleted records, codes.
    struct CContent {
        uint32_t count = 0;
        int deleted = 0;
        std::vector<std::string> codes;
        bool hasQty = false, hasShelf = false;
    };
    // Uses a separate read-only CXbTable rather than table 3, so the result comes from the file
    // itself. The file must have a CODE field.
    CContent Read(const std::string& name)
    {
        CContent c;
        CXbTable xb;
        EXPECT_EQ(xb.Open(File(name), XbOpenMode::ReadOnly), XB_OK);
        // Otherwise the walk would pass over the deleted record, and the codes would come out one
        // short.
        xb.SetHideDeleted(false);
        c.count = xb.RecordCount();
        c.hasQty = xb.FieldIndex("QTY") >= 0;
        c.hasShelf = xb.FieldIndex("SHELF") >= 0;
        const CXbField& code = xb.Fields()[size_t(xb.FieldIndex("CODE"))];
        for (bool ok = XbOk(xb.GoTop()); ok && !xb.Eof(); ok = XbOk(xb.Skip(1))) {
            c.deleted += xb.IsDeleted();
            std::string s(xb.RecordData() + code.offset, code.len);
            // Cuts the padding, so the same expected codes fit a CODE of 5 or of 8 characters. For
            // an all-blank code find_last_not_of gives npos, npos + 1 is 0, and the string becomes
            // empty.
            s.erase(s.find_last_not_of(' ') + 1);
            c.codes.push_back(s);
        }
        return c;
    }
};

TEST_F(DbFileOpsTest, CreatingFromAStructure)
{
    EXPECT_FALSE(CreateTableFromStructure(File("N.DBF"), Structure({}), false));
    EXPECT_FALSE(fs::exists(File("N.DBF")));

    MakeGoods(ThreeGoods());
    std::ofstream(File("B.NTX")) << "old index";
    std::ofstream(File("B_.NTX")) << "old index";
    const std::string before = ReadBytes(File("B.DBF"));
    // The answer has to be queued before the call that asks. After No the old file must keep its
    // bytes.
    ui.AnswerNo();
    EXPECT_FALSE(CreateTableFromStructure(File("B"), Structure({{"A", "C", 3, 0}}), true));
    EXPECT_EQ(ui.Questions().at(0).id, 542);
    EXPECT_EQ(ReadBytes(File("B.DBF")), before);

    ui.AnswerYes();
    ASSERT_TRUE(CreateTableFromStructure(File("B"), Structure({{"A", "C", 3, 0}}), true));
    // The memo and the indexes of the old structure went with it.
    EXPECT_FALSE(fs::exists(File("B.DBT")));
    EXPECT_FALSE(fs::exists(File("B.NTX")));
    EXPECT_FALSE(fs::exists(File("B_.NTX")));
    CXbTable xb;
    ASSERT_EQ(xb.Open(File("B.DBF"), XbOpenMode::ReadOnly), XB_OK);
    EXPECT_EQ(xb.RecordCount(), 0u);
    EXPECT_EQ(xb.Fields().size(), 1u);
}

TEST_F(DbFileOpsTest, RestructureKeepsEveryRecordThroughAWidthChangeAndAddedAndRemovedFields)
{
    MakeIndexedGoods();
    ASSERT_TRUE(OpenTable(3, "B.DBF", 1, false));
    // A field is lost when the new structure lacks its name; CODE, which merely grows from 5 to 8
    // characters, is not listed.
    EXPECT_EQ(FieldsLostByStructure(Goods(), NewGoodsStructure()), (std::vector<std::string>{"QTY", "OK"}));
    ASSERT_TRUE(Goods().Restructure(NewGoodsStructure()));
    EXPECT_TRUE(ui.Messages().empty()); // the structure editor asks, not the restructure

    CDbTable& t = Goods();
    ASSERT_TRUE(t.IsTableOpen());
    EXPECT_EQ(t.GetFieldWidth(t.GetFieldIndex("CODE")), 8);
    EXPECT_LT(t.GetFieldIndex("QTY"), 0);
    EXPECT_EQ(t.GetRecordCount(), 3u);
    t.SetOrder(1);
    // Finding the code through order 1 shows that the index works with the wider CODE.
    ASSERT_TRUE(t.Seek("00003", true));
    EXPECT_EQ(t.GetTrimmedText(t.GetFieldIndex("NAME")), Cp1251("Яблоко"));
    EXPECT_EQ(t.GetTrimmedText(t.GetFieldIndex("SHELF")), "");
    std::string memo;
    EXPECT_TRUE(t.GetMemo(t.GetFieldIndex("NOTE"), memo));
    EXPECT_EQ(memo, Cp1251("Сорт антоновка"));
    t.Close();

    const CContent c = Read("B.DBF");
    EXPECT_EQ(c.count, 3u);
    EXPECT_EQ(c.deleted, 1); // the deleted record came along with its mark
    EXPECT_EQ(c.codes, (std::vector<std::string>{"00003", "00001", "00002"}));
    // Nothing of the work is left beside the table.
    for (const auto& e : fs::directory_iterator(dir))
        EXPECT_TRUE(e.path().extension() == ".DBF" || e.path().extension() == ".DBT" || e.path().extension() == ".NTX")
            << e.path();
}

TEST_F(DbFileOpsTest, ARestructureThatFailsLeavesTheOriginalAsItWas)
{
    MakeIndexedGoods();
    ASSERT_TRUE(OpenTable(3, "B.DBF", 1, false));
    const std::string before = ReadBytes(File("B.DBF"));
    // The index key names CODE, which the new structure lacks: the new files cannot be indexed.
    EXPECT_FALSE(Goods().Restructure(Structure({{"NAME", "C", 20, 0}})));
    ui.ClearRecords();
    EXPECT_TRUE(Goods().IsTableOpen());
    EXPECT_GE(Goods().GetFieldIndex("QTY"), 0);
    Goods().Close();
    // Compared after Close, so a write held back until closing would show up too.
    EXPECT_EQ(ReadBytes(File("B.DBF")), before);
    EXPECT_TRUE(fs::exists(File("B.DBT")));
}

// The hook call that ends the process, counted from 1. At 0 nothing is killed, since g_steps is
// raised before the comparison.
int g_killAt = 0;
int g_steps = 0;
// Counts its own calls and ignores the number it is handed. SIGKILL cannot be caught, so no
// destructor runs and nothing still buffered in the process is written out.
void KillAtStep(int)
{
    if (++g_steps == g_killAt)
        ::raise(SIGKILL);
}

TEST_F(DbFileOpsTest, ARestructureKilledAtAnyStepLeavesTheOriginalOrTheFinishedTable)
{
    // The restructure calls the hook seven times. Rounds 1 to 7 die at the call of that number;
    // round 8 finds no eighth call and runs to the end.
    for (int step = 1; step <= 8; ++step) {
        SCOPED_TRACE(step);
        for (const auto& e : fs::directory_iterator(dir))
            fs::remove_all(e.path());
        MakeIndexedGoods();
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Set after the fork, so the parent can recover the files without being killed itself.
            g_killAt = step;
            SetRestructureStepHook(KillAtStep);
            const bool ok = OpenTable(3, "B.DBF", 1, false) && Goods().Restructure(NewGoodsStructure());
            ::_exit(ok ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_EQ(step <= 7, WIFSIGNALED(status));

        // The next run finds either table whole.
        EXPECT_TRUE(RecoverRestructure(File("B")));
        const CContent c = Read("B.DBF");
        EXPECT_EQ(c.count, 3u);
        EXPECT_EQ(c.deleted, 1);
        EXPECT_EQ(c.codes, (std::vector<std::string>{"00003", "00001", "00002"}));
        // Exactly one of the two fields must be there; both or neither would mean a mixture of the
        // structures.
        EXPECT_NE(c.hasQty, c.hasShelf);
        // From the fourth call on, recovery must end with the new table; for rounds 1 to 3 either
        // form is accepted.
        if (step >= 4) { // the new files were complete
            EXPECT_TRUE(c.hasShelf);
        }
        ASSERT_TRUE(OpenTable(3, "B.DBF", 1, false));
        // Good data is not enough: the index must match the table that survived, so a code is
        // sought through it.
        Goods().SetOrder(1);
        EXPECT_TRUE(Goods().Seek("00002", false));
        Goods().Close();
        for (const auto& e : fs::directory_iterator(dir))
            EXPECT_FALSE(e.is_directory() || e.path().extension() == ".RS$") << e.path();
    }
}

TEST_F(DbFileOpsTest, AppendFromCopiesFieldsOfTheSameNameAndTypeAndDeletedRecordsOnlyWhenAsked)
{
    MakeGoods(ThreeGoods(), "SRC.DBF");
    {
        CDbTable src;
        ASSERT_TRUE(src.Open(File("SRC.DBF"), "SRC", false, false, 0));
        src.GoTo(3, false);
        ASSERT_TRUE(src.Delete());
        src.Close();
    }
    // QTY is text here: not the same type, not copied. EXTRA has no partner.
    ASSERT_TRUE(CreateTableFromStructure(
        File("DST"), Structure({{"CODE", "C", 5, 0}, {"QTY", "C", 8, 0}, {"EXTRA", "C", 3, 0}}), false));
    CDbTable& t = Define(4, "DST");
    ASSERT_TRUE(OpenTable(4, "DST.DBF"));
    ASSERT_TRUE(t.AppendFrom(File("SRC.DBF"), false, ""));
    EXPECT_EQ(t.GetRecordCount(), 2u);
    EXPECT_TRUE(t.IsOpenedShared()); // the exclusive use was given back
    t.GoTop(false);
    // Fields 0, 1 and 2 are CODE, QTY and EXTRA: the code was copied, the others stayed blank.
    EXPECT_EQ(t.GetTrimmedText(0), "00003");
    EXPECT_EQ(t.GetTrimmedText(1), "");
    EXPECT_EQ(t.GetTrimmedText(2), "");

    // Deleted records are wanted now, and the filter drops 00001, which leaves 00003 and 00002.
    // Two more records on top of the earlier two make 4, and the last is 00002, still marked
    // deleted.
    ASSERT_TRUE(t.AppendFrom(File("SRC.DBF"), true, "CODE != \"00001\""));
    EXPECT_EQ(t.GetRecordCount(), 4u);
    t.GoTo(4, false);
    EXPECT_EQ(t.GetTrimmedText(0), "00002");
    EXPECT_TRUE(t.IsDeleted());

    EXPECT_FALSE(t.AppendFrom(File("NONE.DBF"), false, ""));
    EXPECT_EQ(ui.Messages().back().id, 541);
}

TEST_F(DbFileOpsTest, CopyingTableFilesReplacesAllOrNothing)
{
    MakeIndexedGoods();
    fs::copy_file(File("B.NTX"), File("B_.NTX"));
    MakeGoods({{"00009", "Слива", 1, "20240101", true}}, "T.DBF");
    const std::string target = ReadBytes(File("T.DBF"));

    // Two indexes are asked for and the second is now missing. The target must stay untouched:
    // T.DBF keeps its bytes and no T.NTX appears, although B.NTX could have been copied.
    fs::remove(File("B_.NTX"));
    EXPECT_FALSE(CopyTableFiles(File("B"), 2, File("T"), true));
    EXPECT_EQ(ui.Messages().back().id, 541);
    EXPECT_EQ(ReadBytes(File("T.DBF")), target);
    EXPECT_FALSE(fs::exists(File("T.NTX")));

    fs::copy_file(File("B.NTX"), File("B_.NTX"));
    const std::string source = ReadBytes(File("B.DBF"));
    // With true as the last argument the set is moved, so the B files must be gone afterwards.
    ASSERT_TRUE(CopyTableFiles(File("B"), 2, File("T"), true));
    EXPECT_EQ(ReadBytes(File("T.DBF")), source);
    for (const char* f : {"T.DBT", "T.NTX", "T_.NTX"})
        EXPECT_TRUE(fs::exists(File(f))) << f;
    for (const char* f : {"B.DBF", "B.DBT", "B.NTX", "B_.NTX"})
        EXPECT_FALSE(fs::exists(File(f))) << f;
    for (const auto& e : fs::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().rfind(".CPY$", 0), std::string::npos) << e.path();
}

namespace {
// Fails every write of more than one record: the batches of an exclusive table's appends.
ssize_t FailBatches(int fd, const void* data, size_t len, off_t offset)
{
    // A record in this test is 14 bytes: the deletion flag, 5 for CODE and 8 for QTY. One record
    // passes, while 40 in a single write would be 560 bytes and fail. The caller sees a full disk,
    // reported through errno as pwrite does.
    if (len > 200) {
        errno = ENOSPC;
        return -1;
    }
    return ::pwrite(fd, data, len, offset);
}
} // namespace

TEST_F(DbFileOpsTest, AnAppendFromWritesItsRecordsInBatchesAndAFailedBatchFailsIt)
{
    for (const char* name : {"SRC.DBF", "B.DBF"}) {
        CXbTable xb;
        ASSERT_EQ(xb.Create(File(name), {XbF("CODE", 'C', 5), XbF("QTY", 'N', 8, 2)}), XB_OK);
        // The test on the name fills SRC.DBF alone; B.DBF gets the same fields and stays empty.
        for (int i = 0; std::string(name) == "SRC.DBF" && i < 40; ++i) {
            ASSERT_EQ(xb.AppendBlank(), XB_OK);
            // The image must be exactly one record long: a blank deletion flag, five characters of
            // CODE, then seven spaces and a digit for QTY. The remainder of 10 keeps that number
            // to one digit.
            ASSERT_EQ(xb.WriteRecord(" 00001" + std::string(7, ' ') + std::to_string(i % 10)), XB_OK);
        }
        ASSERT_EQ(xb.Close(), XB_OK);
    }
    CDbTable& t = Define(3, "GOODS");
    ASSERT_TRUE(OpenTable(3, "B.DBF", 0, false));
    const std::string before = ReadBytes(File("B.DBF"));
    // Set after both tables are made and taken out again before the second append, which has to
    // write normally.
    XbSetWriteFunction(FailBatches);
    ui.AnswerButton(1); // the write error: not the end of the program
    EXPECT_FALSE(t.AppendFrom(File("SRC.DBF"), false, ""));
    XbSetWriteFunction(nullptr);
    EXPECT_EQ(ui.Questions().size(), 1u);
    t.Close();
    // Nothing of the failed batch may remain in the file, its header included.
    EXPECT_EQ(ReadBytes(File("B.DBF")), before);

    ASSERT_TRUE(OpenTable(3, "B.DBF", 0, false));
    EXPECT_TRUE(t.AppendFrom(File("SRC.DBF"), false, ""));
    t.Close();
    CXbTable xb;
    ASSERT_EQ(xb.Open(File("B.DBF"), XbOpenMode::ReadOnly), XB_OK);
    EXPECT_EQ(xb.RecordCount(), 40u);
}

TEST_F(DbFileOpsTest, ACopyOfTableFilesKilledAtAnyStepLeavesTheOldSetOrTheNewSet)
{
    // Calls of the step hook: files copied, plan written, then one a rename (data, memo, index).
    for (int step = 1; step <= 6; ++step) {
        SCOPED_TRACE(step);
        for (const auto& e : fs::directory_iterator(dir))
            fs::remove_all(e.path());
        MakeIndexedGoods();
        // The old set differs from B in codes, record count and memo, so the checks after recovery
        // can tell the two sets apart.
        MakeGoods({{"00009", "Слива", 1, "20230101", false}, {"00008", "Айва", 2, "20230101", false}}, "T.DBF");
        CDbTable& old = Define(4, "T", 1);
        ASSERT_TRUE(OpenTable(4, "T.DBF", 0, false));
        ASSERT_TRUE(old.CreateIndex(File("T").c_str(), "CODE", false));
        old.SetOrder(0);
        old.GoTo(1, false);
        old.PutMemo(old.GetFieldIndex("NOTE"), Cp1251("Старая запись"));
        old.Close();
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The restructure test uses the same counter and hook, so the child starts its count
            // from zero.
            g_steps = 0;
            g_killAt = step;
            SetRestructureStepHook(KillAtStep);
            ::_exit(CopyTableFiles(File("B"), 1, File("T"), false) ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_EQ(step <= 5, WIFSIGNALED(status));

        EXPECT_TRUE(RecoverRestructure(File("T")));
        // Without a plan recovery keeps the old set; with one it carries the renames through. A
        // kill at step 2 has renamed nothing yet, but must still end with the new set.
        const bool copied = step >= 2; // the plan was written
        ASSERT_TRUE(OpenTable(4, "T.DBF", 1, false));
        old.SetOrder(1);
        EXPECT_EQ(old.Seek(copied ? "00002" : "00008", false), true);
        // Code 00002 is record 3 of B and 00008 is record 2 of the old T, so the number fits only
        // if index and data belong together.
        EXPECT_EQ(old.GetRecNo(), copied ? 3u : 2u);
        old.SetOrder(0);
        old.GoTo(1, false);
        std::string memo;
        old.GetMemo(old.GetFieldIndex("NOTE"), memo);
        EXPECT_EQ(memo, Cp1251(copied ? "Сорт антоновка" : "Старая запись"));
        old.Close();
        EXPECT_EQ(Read("T.DBF").count, copied ? 3u : 2u);
        for (const auto& e : fs::directory_iterator(dir)) {
            const std::string ext = e.path().extension().string();
            EXPECT_TRUE(ext == ".DBF" || ext == ".DBT" || ext == ".NTX") << e.path();
        }
    }
}

} // namespace

namespace {

class CRecordingProgress : public CDbFileProgress {
public:
    void ShowText(const std::string& text) override { texts.push_back(text); }
    void Step() override { ++steps; }
    std::vector<std::string> texts;
    int steps = 0;
};

class DbMergeTest : public DbFileOpsTest {
protected:
    // Lays out two yearly copies in the goods structure and a master in TEMPL with a wider CODE, a
    // new EXTRA and no QTY, then defines table 6 over them.
    void SetUp() override
    {
        // The three variables share one folder, so a copy's name relative to it comes out as
        // y2023/docs.dbf.
        for (int h : {SysVars().Net_Dir, SysVars().Work_Dir, SysVars().Sys_Dir})
            GetVariable(h).SetText(dir + "/");
        fs::create_directories(File("TEMPL"));
        for (const char* year : {"Y2023", "Y2024"}) {
            fs::create_directories(File(year));
            MakeGoods(ThreeGoods(), std::string(year) + "/DOCS.DBF");
        }
        ASSERT_TRUE(CreateTableFromStructure(
            File("TEMPL/DOCS"), Structure({{"CODE", "C", 8, 0}, {"NAME", "C", 20, 0}, {"EXTRA", "C", 3, 0}}), false));
        CDbTableDef def;
        def.number = 6;
        def.alias = "DOCS";
        def.description = "DOCS";
        def.version = 13;
        // The block answers by number: 1 gives the master, 2 the mask that matches the copies in
        // both year folders, and any other number the one table in Y2024.
        def.nameBlock =
            "|n| IF(n=1, \"" + dir + "/TEMPL/DOCS\", IF(n=2, \"" + dir + "/Y*/DOCS\", \"" + dir + "/Y2024/DOCS\"))";
        ASSERT_TRUE(GetTableByNumber(6)->Define(def));
    }
    CDbTable& Docs() { return *GetTableByNumber(6); }
};

TEST_F(DbMergeTest, EveryCopyIsBroughtToTheMastersStructureWithItsRecordsAndItsVersionNoted)
{
    CBaseVersions versions;
    CRecordingProgress progress;
    ASSERT_TRUE(Docs().MergeFiles(13, "", 1, &versions, &progress));
    // One step for each yearly copy; the master is not counted.
    EXPECT_EQ(progress.steps, 2);
    ASSERT_EQ(progress.texts.size(), 2u);
    EXPECT_NE(progress.texts[0].find("y2023/docs.dbf"), std::string::npos);
    for (const char* year : {"Y2023", "Y2024"}) {
        SCOPED_TRACE(year);
        CXbTable xb;
        ASSERT_EQ(xb.Open(File(std::string(year) + "/DOCS.DBF"), XbOpenMode::ReadOnly), XB_OK);
        EXPECT_GE(xb.FieldIndex("EXTRA"), 0);
        EXPECT_LT(xb.FieldIndex("QTY"), 0);
        EXPECT_EQ(xb.RecordCount(), 3u);
        CDbTable* row = versions.FindOrAddVersion(&Docs(), File(std::string(year) + "/DOCS.DBF"), 0, false);
        ASSERT_NE(row, nullptr);
        EXPECT_DOUBLE_EQ(row->GetNumber(CBaseVersions::kLastVer), 13);
        EXPECT_TRUE(row->GetLogical(CBaseVersions::kOk));
    }
    // Up to date now: a second merge leaves the files alone.
    const std::string merged = ReadBytes(File("Y2024/DOCS.DBF"));
    // The first merge noted version 13 for both copies, so this one finds nothing to do. It also
    // runs without a progress object.
    ASSERT_TRUE(Docs().MergeFiles(13, "", 1, &versions, nullptr));
    EXPECT_EQ(ReadBytes(File("Y2024/DOCS.DBF")), merged);
    for (const auto& e : fs::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().rfind("MRG$", 0), std::string::npos) << e.path();
}

TEST_F(DbMergeTest, ACopyThatAnotherProcessHasOpenIsNotOverwritten)
{
    int up[2], down[2];
    ASSERT_EQ(::pipe(up), 0);
    ASSERT_EQ(::pipe(down), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child keeps the table open until the parent writes to the second pipe or closes it. Each
    // side closes the ends it does not use, so either one sees the other's death as end of file.
    if (child == 0) {
        ::close(up[0]);
        ::close(down[1]);
        CXbTable xb;
        char c = xb.Open(File("Y2024/DOCS.DBF"), XbOpenMode::Shared) == XB_OK ? 'y' : 'n';
        (void)!::write(up[1], &c, 1);
        (void)!::read(down[0], &c, 1);
        ::_exit(0);
    }
    ::close(up[1]);
    ::close(down[0]);
    char c = 0;
    // Waits for the child's open, so the merge cannot run ahead of it. If the child dies first,
    // read gives 0 and the test fails instead of hanging.
    ASSERT_EQ(::read(up[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    const std::string before = ReadBytes(File("Y2024/DOCS.DBF"));
    {
        CBaseVersions versions;
        // One busy copy makes the whole merge report failure, though the Y2023 copy is free.
        EXPECT_FALSE(Docs().MergeFiles(13, "", 1, &versions, nullptr));
    }
    EXPECT_EQ(ui.Messages().back().id, 537);
    EXPECT_EQ(ReadBytes(File("Y2024/DOCS.DBF")), before);
    (void)!::write(down[1], &c, 1);
    int status = 0;
    // The byte written above lets the child exit; without it this wait would not end.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
}

} // namespace
