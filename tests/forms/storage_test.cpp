// Forms in tables 15 and 16 of a seed-generated program folder: the records of rows and cells,
// whole codes, renames, copies and deletes, bad stored values and damaged memos, shared saves.
#include <gtest/gtest.h>

#include <map>
#include <sys/wait.h>
#include <unistd.h>

#include "core/dbuse.h"
#include "forms/blankstore.h"
#include "forms/blankwin.h"
#include "tests/forms/form_rows.h"
#include "tests/shell/systable_fixture.h"

namespace {

// Headers live in table 15 and cells in table 16, and the event objects given to the two
// definitions tie them together. Tests go through GetBlankEvents() to load and save, then look at
// the raw records of the cell table.
class StorageTest : public SysTableTest {
protected:
    StorageTest()
    {
        m_eval.SetShowErrors(false);
        m_headers = &Define(15, "BLANKS", "WORK/BLANKS", 2, std::make_unique<CBlankEvents>());
        m_cells = &Define(16, "BCELLS", "WORK/BCELLS", 1, std::make_unique<CBlankCellEvents>());
    }

    // A header record with the code, its form window loaded from it.
    uint32_t AddHeader(const std::string& code)
    {
        // The new record already has a code of its own after Append; it is overwritten here so
        // that a test can choose the code.
        EXPECT_TRUE(m_headers->Append(false, false, nullptr, nullptr));
        m_headers->PutTextByName("CODE", code);
        EXPECT_TRUE(m_headers->Flush());
        return m_headers->GetRecNo();
    }

    void Load(CBlankWin& form, uint32_t header)
    {
        // The events load from the current record of the header table, so the table has to stand
        // on the wanted header first.
        m_headers->GoTo(header, false);
        ASSERT_TRUE(GetBlankEvents()->Load(form));
    }

    // A form of rows with the given numbers of cells.
    static void Fill(CBlankWin& form, std::vector<int> cells) { FillFormRows(form, cells); }

    // N_PP of the live records of a code, in key order, with their record numbers.
    std::vector<std::pair<std::string, uint32_t>> Records(const std::string& code)
    {
        // The whole table is walked and codes are compared entire, not by their beginning, so "1"
        // does not pick up "10". The walk leaves the cell table at its end, so a caller that needs
        // a certain record has to go to it again.
        std::vector<std::pair<std::string, uint32_t>> records;
        m_cells->GoTop(false);
        for (; !m_cells->IsEof(); m_cells->Skip(1, false))
            if (!m_cells->IsDeleted() && m_cells->GetTrimmedTextByName("CODE") == code)
                records.emplace_back(m_cells->GetTrimmedTextByName("N_PP"), m_cells->GetRecNo());
        return records;
    }

    std::vector<std::string> Numbers(const std::string& code)
    {
        std::vector<std::string> numbers;
        for (const auto& record : Records(code))
            numbers.push_back(record.first);
        return numbers;
    }

    // Both point to what Define returned; the fixture does not delete them.
    CDbTable* m_headers = nullptr;
    CDbTable* m_cells = nullptr;
};

} // namespace

TEST_F(StorageTest, TwoRowsOfTwoCellsAreSixRecordsAndLoadBack)
{
    const uint32_t header = AddHeader("1");
    CBlankWin form;
    Load(form, header);
    // A header without cell records loads as an empty form with the A4 width and margins of 10 mm.
    EXPECT_TRUE(form.m_Rows.empty());
    EXPECT_EQ(form.m_PageWidth, 21000);
    EXPECT_EQ(form.m_Margins[2], 1000);
    Fill(form, {2, 2});
    form.m_Rows[1].m_Kind = '*';
    form.m_Rows[1].m_Condition = "SRC";
    form.m_Rows[0].m_Cells[1].m_Borders = 9;
    ASSERT_TRUE(GetBlankEvents()->Save(form));
    // A row's key is its number in three digits, and a cell's key is that of its row followed by
    // three digits for the column, so in key order a row comes just before its cells. Two rows and
    // four cells make six; the end-of-row cell is not stored.
    EXPECT_EQ(Numbers("1"), (std::vector<std::string>{"000", "000000", "000001", "001", "001000", "001001"}));

    // A second window is loaded so that the checks see what the tables hold, not what the first
    // window still has in memory.
    CBlankWin again;
    Load(again, header);
    ASSERT_EQ(again.m_Rows.size(), 2u);
    EXPECT_FALSE(again.m_ReadIncomplete);
    EXPECT_EQ(again.m_Rows[1].m_Kind, '*');
    EXPECT_EQ(again.m_Rows[1].m_Condition, "SRC");
    ASSERT_EQ(again.m_Rows[0].m_Cells.size(), 3u); // with the end-of-row cell
    EXPECT_EQ(again.m_Rows[0].m_Cells[1].m_Text, "0.1");
    EXPECT_EQ(again.m_Rows[0].m_Cells[1].m_Borders, 9);
    EXPECT_EQ(again.m_Rows[0].m_Cells[2].m_Type, kCellEndOfRow);
}

TEST_F(StorageTest, DeletingTheFirstRowRenumbersInTheSameRecords)
{
    const uint32_t header = AddHeader("1");
    CBlankWin form;
    Load(form, header);
    Fill(form, {2, 2});
    ASSERT_TRUE(GetBlankEvents()->Save(form));
    // Entries 0 to 2 are the first row with its cells and 3 to 5 the second row with its own.
    const auto before = Records("1");
    form.m_Rows.erase(form.m_Rows.begin());
    ASSERT_TRUE(GetBlankEvents()->Save(form));
    const auto after = Records("1");
    ASSERT_EQ(after.size(), 3u);
    // The second row keeps its three records and just gets new numbers: the record that was "001"
    // is now "000". The records of the erased row are no longer live.
    EXPECT_EQ(after[0], std::make_pair(std::string("000"), before[3].second));
    EXPECT_EQ(after[1], std::make_pair(std::string("000000"), before[4].second));
    EXPECT_EQ(after[2], std::make_pair(std::string("000001"), before[5].second));
}

TEST_F(StorageTest, FormsOneTenAndHundredAreKeptApart)
{
    std::map<std::string, uint32_t> headers;
    // Each code is the beginning of the next, so a search by the start of the key would mix the
    // forms up.
    for (const char* code : {"1", "10", "100"}) {
        headers[code] = AddHeader(code);
        CBlankWin form;
        Load(form, headers[code]);
        Fill(form, {1});
        ASSERT_TRUE(GetBlankEvents()->Save(form));
    }
    // saving "1" again sweeps nothing of the others
    CBlankWin one;
    Load(one, headers["1"]);
    ASSERT_EQ(one.m_Rows.size(), 1u);
    Fill(one, {1, 1});
    ASSERT_TRUE(GetBlankEvents()->Save(one));
    EXPECT_EQ(Numbers("10").size(), 2u);
    EXPECT_EQ(Numbers("100").size(), 2u);
    // Two rows of one cell make four records: the new rows replaced the loaded one and were not
    // added to it.
    EXPECT_EQ(Numbers("1").size(), 4u);
    // renaming "1" moves only its own rows
    one.m_Code = "*7";
    // Saving under a changed code moves the existing records to it, so the old code is left with
    // none.
    ASSERT_TRUE(GetBlankEvents()->Save(one));
    EXPECT_EQ(Numbers("1").size(), 0u);
    EXPECT_EQ(Numbers("*7").size(), 4u);
    EXPECT_EQ(Numbers("10").size(), 2u);
    // deleting "10" deletes only its own
    m_headers->GoTo(headers["10"], false);
    // The cells are deleted through the events of the header table; the test itself does not touch
    // the cell table here.
    ASSERT_TRUE(m_headers->Delete());
    EXPECT_EQ(Numbers("10").size(), 0u);
    EXPECT_EQ(Numbers("100").size(), 2u);
    EXPECT_EQ(Numbers("*7").size(), 4u);
}

TEST_F(StorageTest, ColoursAndTextsOfStoredCells)
{
    const uint32_t header = AddHeader("5");
    CBlankWin form;
    Load(form, header);
    Fill(form, {3});
    // The pointer goes into the row's vector and holds as long as no cell is added. Saving fills
    // in the record numbers that are read through it below.
    CBlankCell* cells = form.m_Rows[0].m_Cells.data();
    cells[0].m_FillColor = 0;        // black fill
    cells[0].m_TextColor = 0xFFFFFF; // white text
    cells[1].m_Type = kCellResult;
    // A cell that shows just its result has no use for a text, so its memo must come out empty.
    cells[1].m_Text = "kept out";
    ASSERT_TRUE(GetBlankEvents()->Save(form));
    m_cells->GoTo(static_cast<uint32_t>(cells[0].m_RecNo), false);
    // The number is 0x02000000: the low three bytes are the black colour and the top byte marks it
    // as set. A plain 0 can then mean that no colour was stored, which reads back as a white fill
    // or black text.
    EXPECT_EQ(m_cells->GetIntByName("BKCLR"), 33554432);
    std::string memo;
    m_cells->GoTo(static_cast<uint32_t>(cells[1].m_RecNo), false);
    m_cells->GetMemo(m_cells->GetFieldIndex("TEXT"), memo);
    EXPECT_EQ(memo, "");
    // a cell written by another program with 0 colours and values out of range
    m_cells->GoTo(static_cast<uint32_t>(cells[2].m_RecNo), false);
    for (auto [name, value] : {std::pair{"BKCLR", "0"},
                               {"PANCLR", "0"},
                               {"TYPE", "7"},
                               {"SIZE", "5"},
                               {"PAT", "9"},
                               {"BSTYLE", "4"},
                               {"BORDER", "31"},
                               {"FONT", "nonsense"}})
        m_cells->PutTextByName(name, value);
    ASSERT_TRUE(m_cells->Flush());

    CBlankWin again;
    Load(again, header);
    ASSERT_EQ(again.m_Rows.size(), 1u);
    const CBlankCell* read = again.m_Rows[0].m_Cells.data();
    EXPECT_EQ(read[0].m_FillColor, 0u);
    EXPECT_EQ(read[0].m_TextColor, 0xFFFFFFu);
    // The bad record is still read, with each value brought into range: the unknown type becomes
    // text, a width of 5 becomes 20, the pattern and border style fall back to 0, borders 31 come
    // back as 15, and the unreadable font gives way to the form's own.
    EXPECT_EQ(read[2].m_FillColor, 0xFFFFFFu);
    EXPECT_EQ(read[2].m_TextColor, 0u);
    EXPECT_EQ(read[2].m_Type, kCellText);
    EXPECT_EQ(read[2].m_Width, 20);
    EXPECT_EQ(read[2].m_Pattern, 0);
    EXPECT_EQ(read[2].m_BorderStyle, 0);
    EXPECT_EQ(read[2].m_Borders, 15);
    EXPECT_EQ(read[2].m_Font, again.m_Font);
}

TEST_F(StorageTest, ADamagedMemoMarksTheFormReadIncompletely)
{
    const uint32_t header = AddHeader("6");
    CBlankWin form;
    Load(form, header);
    Fill(form, {2});
    ASSERT_TRUE(GetBlankEvents()->Save(form));
    // the first cell's memo points far past the end of the memo file
    m_cells->GoTo(static_cast<uint32_t>(form.m_Rows[0].m_Cells[0].m_RecNo), false);
    const CDbField& text = m_cells->Fields()[size_t(m_cells->GetFieldIndex("TEXT"))];
    std::string record = m_cells->GetRecordBuffer();
    // The number is padded with blanks on the left to the full width of the field, so the fields
    // after it keep their places in the record.
    record.replace(size_t(text.offset), size_t(text.width), std::string(size_t(text.width - 6), ' ') + "999999");
    m_cells->SetRecordText(record);
    ASSERT_TRUE(m_cells->StoreRecord());

    CBlankWin again;
    // The answer has to be queued before loading, because the question comes up in the middle of
    // it.
    m_ui.AnswerButton(1); // Повторить: the table layer goes on without the text
    Load(again, header);
    EXPECT_TRUE(again.m_ReadIncomplete);
    ASSERT_EQ(again.m_Rows.size(), 1u);
    EXPECT_EQ(again.m_Rows[0].m_Cells[1].m_Text, "0.1"); // the row reads on
    // The form is marked as changed so that the refusal to save can be put down to the incomplete
    // reading and not to there being nothing to store. Saving would replace the lost text with an
    // empty one.
    again.SetModified();
    EXPECT_FALSE(GetBlankEvents()->Save(again));
    EXPECT_EQ(Numbers("6").size(), 3u);
}

TEST_F(StorageTest, MoreThanAThousandRowsAreNotSaved)
{
    const uint32_t header = AddHeader("8");
    CBlankWin form;
    Load(form, header);
    // One row over the limit, without cells. Three digits number the rows from 000 to 999, so row
    // 1001 would have no key.
    Fill(form, std::vector<int>(1001, 0));
    EXPECT_FALSE(GetBlankEvents()->Save(form));
    // The count is checked before anything is written, so no part of the form is stored.
    EXPECT_TRUE(Numbers("8").empty());
    ASSERT_EQ(m_ui.Messages().size(), 1u);
    EXPECT_EQ(Utf8(m_ui.Messages()[0].text), "В бланке не может быть больше 1000 строк.");
}

TEST_F(StorageTest, ARecordAnotherUserDeletedIsNotReused)
{
    const uint32_t header = AddHeader("9");
    CBlankWin form;
    Load(form, header);
    Fill(form, {1, 1});
    ASSERT_TRUE(GetBlankEvents()->Save(form));
    // another user's save deleted the second row's record meanwhile
    m_cells->GoTo(static_cast<uint32_t>(form.m_Rows[1].m_RecNo), false);
    ASSERT_TRUE(m_cells->Delete());
    form.SetModified();
    ASSERT_TRUE(GetBlankEvents()->Save(form));
    CBlankWin again;
    Load(again, header);
    EXPECT_EQ(again.m_Rows.size(), 2u);
    // Deleted records are left out of this list, so "001" here means that the second row has a
    // live record again.
    EXPECT_EQ(Numbers("9"), (std::vector<std::string>{"000", "000000", "001", "001000"}));
}

TEST_F(StorageTest, AppendingHeaders)
{
    // a new header: the next code, A4 and 10 mm margins
    ASSERT_TRUE(m_headers->Append(false, false, nullptr, nullptr));
    const std::string fresh = m_headers->GetTrimmedTextByName("CODE");
    EXPECT_FALSE(fresh.empty());
    EXPECT_EQ(m_headers->GetIntByName("WIDTH"), 21000);
    EXPECT_EQ(m_headers->GetIntByName("BOTTOM"), 1000);
    EXPECT_EQ(m_headers->GetIntByName("F_INC"), 1);
    CBlankWin form;
    Load(form, m_headers->GetRecNo());
    Fill(form, {1});
    ASSERT_TRUE(GetBlankEvents()->Save(form));
    // a duplicate copies its rows under its own code
    m_headers->GoTo(static_cast<uint32_t>(form.m_HeaderRecNo), false);
    ASSERT_TRUE(m_headers->Append(true, false, nullptr, nullptr));
    const std::string copy = m_headers->GetTrimmedTextByName("CODE");
    EXPECT_NE(copy, fresh);
    // The numbers match while the codes differ: the copy has rows of its own, and the original
    // keeps its set.
    EXPECT_EQ(Numbers(copy), Numbers(fresh));
    // from an array: its first element names the form whose rows are copied
    CValue values;
    m_headers->GoTo(static_cast<uint32_t>(form.m_HeaderRecNo), false);
    // The array carries the old code as well. It tells which rows to copy, but the new header
    // still gets a fresh code, as the checks below show.
    m_headers->RecordToArray(values, 0, false, 0);
    ASSERT_TRUE(m_headers->Append(false, false, nullptr, &values));
    const std::string third = m_headers->GetTrimmedTextByName("CODE");
    EXPECT_NE(third, fresh);
    EXPECT_NE(third, copy);
    EXPECT_EQ(Numbers(third), Numbers(fresh));
}

TEST_F(StorageTest, WithoutTheCellTableHeadersAreNotDeleted)
{
    const uint32_t header = AddHeader("3");
    m_cells->Close();
    m_headers->GoTo(header, false);
    // With the cell table closed the rows could not be deleted along with their header, so the
    // header is kept.
    EXPECT_FALSE(m_headers->Delete());
    EXPECT_FALSE(m_headers->IsDeleted());
}

TEST_F(StorageTest, ASaveWaitsForTheHeaderLockOfAnotherSave)
{
    const uint32_t header = AddHeader("4");
    CBlankWin form;
    Load(form, header);
    Fill(form, {1});
    form.SetModified();
    // One pipe for each direction: the child reports that it has the lock, and the parent later
    // tells it to let go. No step depends on timing.
    int toChild[2], toParent[2];
    ASSERT_EQ(::pipe(toChild), 0);
    ASSERT_EQ(::pipe(toParent), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // another user's save, through an open of its own, holds the header until told to let go
        m_headers->Close();
        // The child sends '1' when both the opening and the lock succeeded, so the parent does not
        // go on to test against a lock that is not there.
        const char held = OpenTable(*m_headers) && m_headers->HoldRecordLock(header) ? '1' : '0';
        char go = 0;
        if (::write(toParent[1], &held, 1) != 1 || ::read(toChild[0], &go, 1) != 1)
            _exit(2);
        // The child leaves with _exit so that it does not run the destructors and the rest of the
        // test program a second time.
        _exit(0);
    }
    char held = 0;
    // This read blocks until the child has answered, so the save below is sure to meet a held
    // lock.
    ASSERT_EQ(::read(toParent[0], &held, 1), 1);
    ASSERT_EQ(held, '1');
    m_ui.AnswerNo(); // not again
    EXPECT_FALSE(GetBlankEvents()->Save(form));
    EXPECT_TRUE(Numbers("4").empty());
    ASSERT_EQ(::write(toChild[1], "x", 1), 1);
    int status = 0;
    // Waiting for the child to end makes sure that its lock is gone before the second save is
    // tried.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int fd : {toChild[0], toChild[1], toParent[0], toParent[1]})
        ::close(fd);
    // The same window is saved once more without being changed again, so the failed attempt must
    // have left it ready to save.
    EXPECT_TRUE(GetBlankEvents()->Save(form));
    EXPECT_EQ(Numbers("4").size(), 2u);
}
