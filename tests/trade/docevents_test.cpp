// Document headers: numbering per store and month, register numbers, copies, the pseudo documents
// of a store and sub-period, display numbers, titles and the guards.
#include "tests/trade/trade_fixture.h"

#include <unistd.h>

#include "core/dbuse.h"
#include "trade/docevents.h"
#include "trade/doctypes.h"
#include "xbase/codepage.h"

namespace {

// Keeps the document table and its companions open in one use set for a whole test. A test that
// moves to another month or year calls OpenDocs again after SetDate, so that the tables are those
// of the new period.
class DocEventsTest : public CTradeFixture {
protected:
    DocEventsTest() { OpenDocs(); }

    // A void function of its own because ASSERT_TRUE returns from where it stands, which a
    // constructor does not allow. A failure here ends OpenDocs but not the constructor.
    void OpenDocs()
    {
        m_use = std::make_unique<CDbUseSet>(33, 1);
        m_use->Add(17, 1);
        m_use->Add(27, 1);
        m_use->Add(31, 1);
        ASSERT_TRUE(m_use->Open(false, true, true));
    }
    CDbTable& Docs() { return Table(33); }
    // The cast result is dereferenced at once, so table 33 must be open with a CDocEvents
    // attached.
    CDocEvents& Sink() { return *dynamic_cast<CDocEvents*>(Docs().Events()); }
    // Appends a new document for the store key; its number, or "" when refused.
    std::string NewDoc(const char* key)
    {
        // The key decides the numbering: a store code such as 01 draws the next number, while
        // eight digits are used as the number itself.
        CValue value = CValue::FromString(key);
        if (!Docs().Append(false, false, &value, nullptr))
            return "";
        // The new row stays current after the flush, and the tests read its other fields from
        // there.
        EXPECT_TRUE(Docs().Flush());
        return Docs().GetTrimmedTextByName("D_NUM");
    }
    int LiveRows()
    {
        // The walk leaves the table at its end, so a caller has to seek again before it reads a
        // current row.
        int n = 0;
        for (Docs().GoTop(false); !Docs().IsEof(); Docs().Skip(1, false))
            n += !Docs().IsDeleted();
        return n;
    }
    // Writes the counter row directly: `last` is the number already used, so the next document
    // would get last + 1.
    void SetCounter(const char* code, const char* subKey, int last)
    {
        CDbTable& t = Table(17);
        AppendRow(t, {{"D_CODE", code}, {"D_DATE", subKey}, {"D_LAST", std::to_string(last)}});
    }

    std::unique_ptr<CDbUseSet> m_use;
};

TEST_F(DocEventsTest, NumbersFollowTheStoreAndMonthCounter)
{
    // Two digits of store, two of month and four of counter: 01 + 03 + 0001. D_DOC shows the same
    // number as store/counter.
    EXPECT_EQ(NewDoc("01"), "01030001");
    EXPECT_EQ(Docs().GetTrimmedTextByName("S_CODE"), "01");
    EXPECT_EQ(Docs().GetTrimmedTextByName("C_CODE"), "01");
    EXPECT_EQ(Docs().GetTrimmedTextByName("D_DOC"), "01/0001");
    EXPECT_TRUE(Docs().GetLogical(Docs().GetFieldIndex("D_NEW")));
    EXPECT_EQ(Docs().GetFieldValue(Docs().GetFieldIndex("D_DATE")).ToDateKey(), "20260314"); // today
    // A number already in the table is passed over.
    AppendRow(Docs(), {{"D_NUM", "01030002"}});
    // The counter stands at 1 and would give 0002, which the row above already has, so the
    // document gets 0003.
    EXPECT_EQ(NewDoc("01"), "01030003");
    // Store 02 has a counter of its own and is not moved by the three numbers of store 01.
    EXPECT_EQ(NewDoc("02"), "02030001");
    // A whole number is taken as it is.
    EXPECT_EQ(NewDoc("01039999"), "01039999");
    // The working day wins over today.
    m_period.m_workingDate = Date(2026, 3, 2);
    NewDoc("01");
    EXPECT_EQ(Docs().GetFieldValue(Docs().GetFieldIndex("D_DATE")).ToDateKey(), "20260302");
    // The next month starts again from 1, in its own files.
    SetDate(2026, 4, 2);
    // SetDate alone does not exchange the open tables; without this the April document would go
    // into the March set.
    OpenDocs();
    EXPECT_EQ(NewDoc("01"), "01040001");
}

TEST_F(DocEventsTest, ACounterAtItsLimitRefusesTheDocument)
{
    // 9999 fills the four counter digits, so no further number fits for store 01 in March.
    SetCounter("S01", "202603", 9999);
    const int before = LiveRows();
    EXPECT_EQ(NewDoc("01"), "");
    // The refusal must come without a half-made row, hence the count taken before the attempt.
    EXPECT_EQ(LiveRows(), before);
    ASSERT_FALSE(m_desktop.ui.Messages().empty());
    EXPECT_EQ(m_desktop.ui.Messages().back().id, 538);
}

TEST_F(DocEventsTest, AQuarterHasNoMonthToNumberIn)
{
    // A document number needs two month digits, which a quarter cannot supply. The append is
    // refused with a single message and leaves no row.
    m_period.SetRange(0, 1, 0, true, true);
    EXPECT_EQ(NewDoc("01"), "");
    ASSERT_EQ(m_desktop.ui.Messages().size(), 1u);
    EXPECT_EQ(m_desktop.ui.Messages()[0].id, 877);
    EXPECT_EQ(LiveRows(), 0);
}

TEST_F(DocEventsTest, RegisterNumbersPerTypeAndYear)
{
    // AssignRegisterNumber writes to the current row, so a document has to exist first.
    NewDoc("01");
    const std::string t22 = "22", t11 = "11";
    ASSERT_TRUE(Sink().AssignRegisterNumber(&t22));
    EXPECT_EQ(Docs().GetTrimmedTextByName("D_DOC"), "22/0001");
    // A repeated call on the same row takes a further number instead of keeping the first: 0001
    // becomes 0002. Type 11 then starts at 0001, as each of the two types counts for itself.
    ASSERT_TRUE(Sink().AssignRegisterNumber(&t22));
    EXPECT_EQ(Docs().GetTrimmedTextByName("D_DOC"), "22/0002");
    ASSERT_TRUE(Sink().AssignRegisterNumber(&t11));
    EXPECT_EQ(Docs().GetTrimmedTextByName("D_DOC"), "11/0001");
    // The row's own type when none is given; none at all does nothing.
    Docs().PutTextByName("D_TYPE", "22");
    // The type read from the row continues the same counter as the type passed in, hence 0003
    // after 0002.
    ASSERT_TRUE(Sink().AssignRegisterNumber(nullptr));
    EXPECT_EQ(Docs().GetTrimmedTextByName("D_DOC"), "22/0003");
    Docs().PutTextByName("D_TYPE", "");
    EXPECT_FALSE(Sink().AssignRegisterNumber(nullptr));
    // In a new year type 22 starts again at 0001, although it had reached 0003.
    SetDate(2027, 1, 5);
    OpenDocs();
    NewDoc("01");
    ASSERT_TRUE(Sink().AssignRegisterNumber(&t22));
    EXPECT_EQ(Docs().GetTrimmedTextByName("D_DOC"), "22/0001");
}

TEST_F(DocEventsTest, ACopyDatedBeforeThePeriod)
{
    // The appended row is current, which makes it the source that Append copies when its first
    // argument is true.
    AppendRow(
        Docs(),
        {{"D_NUM", "01020007"}, {"D_DATE", "20260210"}, {"D_SUM", "100.50"}, {"D_DOC", "01/0007"}, {"D_TYPE", "22"}});
    CValue key = CValue::FromString("01");
    ASSERT_TRUE(Docs().Append(true, false, &key, nullptr));
    ASSERT_TRUE(Docs().Flush());
    EXPECT_EQ(Docs().GetTrimmedTextByName("D_NUM"), "01030001");
    // The source's 10 February lies before March, so the copy gets the first day of the period,
    // not today's date. The sum is reset to 0, while the register number and type are kept.
    EXPECT_EQ(Docs().GetFieldValue(Docs().GetFieldIndex("D_DATE")).ToDateKey(), "20260301");
    EXPECT_EQ(Docs().GetNumberByName("D_SUM"), 0);
    EXPECT_EQ(Docs().GetTrimmedTextByName("D_DOC"), "01/0007");
    EXPECT_EQ(Docs().GetTrimmedTextByName("D_TYPE"), "22");
}

TEST_F(DocEventsTest, PseudoDocumentsAreNumberedByStoreAndSubPeriod)
{
    // March has two sub-periods (to the 15th and from the 16th), April only its whole-month row.
    struct {
        // The expected numbers are store and month followed by dots and the sub-period: 20 March
        // in store 01 gives 0103..02 for the unidentified receipts and 0103.002 for the opening
        // rests. The dots keep both apart from the all-digit ordinary numbers.
        int month, day;
        const char* store;
        bool wholesale;
        const char *unknown, *opening, *first;
    } cases[] = {
        {4, 20, "01", true, "0104..01", "0104.001", "01.04.26"},
        {3, 5, "01", true, "0103..01", "0103.001", "01.03.26"},
        {3, 20, "01", true, "0103..02", "0103.002", "16.03.26"},
        {3, 20, "02", false, "0203..02", "0203.002", "16.03.26"},
    };
    // The table is not reopened between the cases, so their rows add up in it and the expected
    // count runs on.
    int rows = LiveRows();
    for (const auto& c : cases) {
        const std::string label = std::string(c.store) + " " + std::to_string(c.month) + "/" + std::to_string(c.day);
        SetDate(2026, c.month, c.day);
        std::string opening, unknown;
        // The second pass must find the documents of the first and return the same numbers; that
        // is why the count below grows by 2 and not by 4.
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(Sink().MakeOpeningDocuments(c.store, c.wholesale, &opening, &unknown)) << label;
            EXPECT_EQ(unknown, c.unknown) << label;
            EXPECT_EQ(opening, c.opening) << label;
        }
        rows += 2;
        EXPECT_EQ(LiveRows(), rows) << label;
        // The lines and the carry-over find the store's unidentified receipts by this number.
        EXPECT_EQ(FormatDocRef(c.store, false), c.unknown) << label;
        struct {
            const char* number;
            const char* type;
            std::string memo;
        } made[] = {{c.unknown, "10", "Неизвестные распределенные поступления"},
                    {c.opening, "00", std::string("Остатки на ") + c.first}};
        for (const auto& m : made) {
            ASSERT_TRUE(Docs().Seek(m.number, false)) << label << " " << m.number;
            EXPECT_EQ(Docs().GetTrimmedTextByName("D_NUM"), m.number) << label;
            EXPECT_EQ(Docs().GetTrimmedTextByName("S_CODE"), c.store) << label;
            EXPECT_EQ(Docs().GetTrimmedTextByName("D_TYPE"), m.type) << label;
            EXPECT_EQ(Docs().GetTrimmedTextByName("D_FROM"), "0") << label;
            EXPECT_EQ(Docs().GetIntByName("D_OPT"), c.wholesale ? 2 : 0) << label;
            EXPECT_EQ(Cp1251ToUtf8(Docs().GetTrimmedTextByName("D_MEMO")), m.memo) << label;
            // The date is the first day of the sub-period, not the day worked on: 20 March gives
            // 16.03.26.
            EXPECT_EQ(Docs().GetFieldValue(Docs().GetFieldIndex("D_DATE")).FormatAsText(false, true), c.first) << label;
        }
    }
    // No ordinary number went to them.
    SetDate(2026, 3, 20);
    // Both stores still begin at 0001, so the pseudo documents used up nothing from the counters.
    EXPECT_EQ(NewDoc("01"), "01030001");
    EXPECT_EQ(NewDoc("02"), "02030001");
}

TEST_F(DocEventsTest, NoPseudoDocumentsWithoutASubPeriodCode)
{
    SetDate(2026, 3, 20);
    // Cleared after SetDate, which would otherwise fill the prefix again.
    m_period.m_numberPrefix.clear();
    const int rows = LiveRows();
    // Filled beforehand to show that a refusal empties both results.
    std::string opening = "x", unknown = "x";
    EXPECT_FALSE(Sink().MakeOpeningDocuments("01", false, &opening, &unknown));
    EXPECT_EQ(opening, "");
    EXPECT_EQ(unknown, "");
    EXPECT_EQ(LiveRows(), rows);
}

TEST_F(DocEventsTest, DisplayNumbers)
{
    AppendRow(Docs(), {{"D_NUM", "01030005"}, {"D_DATE", "20260307"}});
    AppendRow(Docs(), {{"D_NUM", "0103.001"}, {"D_DATE", "20260301"}});
    // A number found in the table shows its row's date. One not found, or not looked up because of
    // noSeek, shows the month named by its third and fourth digits, 03 being Март. A date written
    // after the number is used as given, and a number of the wrong length yields the blank
    // pattern.
    struct {
        const char* number;
        bool withDate, noSeek;
        const char* text;
    } cases[] = {
        {"01030005", false, false, "01/0005"},
        {"01030005", true, false, "01/0005 07.03.26"},
        {"01030006", true, false, "01/0006 Март"},
        {"01030005", true, true, "01/0005 Март"},
        {"", false, true, "  /    "},
        {"0103001", false, false, "  /    "},
        {"0103.001", true, false, "01/.001 01.03.26"},
        {"01030009 12.02.26", true, false, "01/0009 12.02.26"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Cp1251ToUtf8(Sink().NumberText(c.number, c.withDate, c.noSeek)), c.text) << c.number;
    // Empty: the current row's.
    ASSERT_TRUE(Docs().Seek("01030005", false));
    // With noSeek false an empty number means the current row; with noSeek true the table above
    // expects the blank pattern for it.
    EXPECT_EQ(Sink().NumberText("", false, false), "01/0005");
}

TEST_F(DocEventsTest, TitlesLongAndShort)
{
    // The title finds the type's name by the two digits that begin a popup line, so 22 gives the
    // first entry.
    m_services.m_popups[10] = {
        {Utf8ToCp1251("22 Продажа"), 1}, {Utf8ToCp1251("13 Перемещение"), 2}, {Utf8ToCp1251("31 Переоценка"), 3}};
    AppendRow(Table(31), {{"C_CODE", "20001"}, {"C_NAME", "Покупатель"}});
    AppendRow(Docs(), {{"D_NUM", "01030001"}, {"D_TYPE", "22"}, {"D_FROM", "20001"}});
    AppendRow(Docs(), {{"D_NUM", "01030002"}, {"D_TYPE", "31"}, {"D_FROM", "0"}});
    const std::string n1 = "01030001", n2 = "01030002", missing = "01030009", t13 = "13", party = "30201";
    EXPECT_EQ(Cp1251ToUtf8(Sink().Title(&n1, nullptr, nullptr, false)), "Вид: 22 Продажа Основной склад Покупатель");
    // The short form drops the type's name when a store and partner follow. Type 31 with D_FROM 0
    // has neither, so it keeps its name in both forms.
    EXPECT_EQ(Cp1251ToUtf8(Sink().Title(&n1, nullptr, nullptr, true)), "Вид: 22 Основной склад Покупатель");
    EXPECT_EQ(Cp1251ToUtf8(Sink().Title(&n2, nullptr, nullptr, false)), "Вид: 31 Переоценка");
    EXPECT_EQ(Cp1251ToUtf8(Sink().Title(&n2, nullptr, nullptr, true)), "Вид: 31 Переоценка");
    // No row has this number, so the type and party passed by the caller take the place of the
    // row's fields. Without them only the label is left.
    EXPECT_EQ(Cp1251ToUtf8(Sink().Title(&missing, &t13, &party, false)), "Вид: 13 Перемещение Основной склад");
    EXPECT_EQ(Cp1251ToUtf8(Sink().Title(&missing, nullptr, nullptr, false)), "Вид: ");
    // The current row without a number.
    ASSERT_TRUE(Docs().Seek("01030002", false));
    EXPECT_EQ(Cp1251ToUtf8(Sink().Title(nullptr, nullptr, nullptr, false)), "Вид: 31 Переоценка");
}

TEST_F(DocEventsTest, AClosedDocumentWithTheFiveButtons)
{
    AppendRow(Docs(), {{"D_NUM", "01030001"}, {"D_DATE", "20260305"}, {"D_CLOSED", "T"}});
    AppendRow(Docs(), {{"D_NUM", "01030002"}, {"D_DATE", "20260305"}});
    const std::string closed = "01030001", open = "01030002";
    // The prepared answer has to be set before the call that asks; its button number comes back
    // through `choice`.
    m_desktop.ui.AnswerButton(4);
    int choice = 0;
    EXPECT_TRUE(Sink().CheckClosed(true, &closed, &choice));
    EXPECT_EQ(choice, 4);
    ASSERT_EQ(m_desktop.ui.Questions().size(), 1u);
    const CAskedQuestion& q = m_desktop.ui.Questions()[0];
    EXPECT_EQ(Cp1251ToUtf8(q.text), "Накладная Рег.№  01/0001\nот 05.03.26 закрыта!");
    ASSERT_EQ(q.buttons.size(), 5u);
    EXPECT_EQ(Cp1251ToUtf8(q.buttons[4]), "Разрешить Все");
    // Without a place for the choice there is nothing to ask: a plain message appears, and the
    // result is still true for a closed document.
    EXPECT_TRUE(Sink().CheckClosed(true, &closed, nullptr));
    EXPECT_EQ(m_desktop.ui.Messages().size(), 1u);
    // An open document gives false and asks nothing, so the question count stays at 1.
    EXPECT_FALSE(Sink().CheckClosed(true, &open, &choice));
    EXPECT_EQ(m_desktop.ui.Questions().size(), 1u);
}

TEST_F(DocEventsTest, TheAccountingMarkAsksBeforeAChange)
{
    AppendRow(Docs(), {{"D_NUM", "01030001"}, {"B_CODE", "BUH1"}, {"D_CLOSED", "T"}});
    // The answer No returns false and leaves B_CODE as it was; the caller must then give up its
    // change.
    m_desktop.ui.AnswerNo();
    EXPECT_FALSE(Sink().CheckAccountingMark());
    EXPECT_EQ(Docs().GetTrimmedTextByName("B_CODE"), "BUH1");
    ASSERT_EQ(m_desktop.ui.Questions().size(), 1u);
    EXPECT_EQ(m_desktop.ui.Questions()[0].id, 843);
    EXPECT_EQ(m_desktop.ui.Questions()[0].defaultButton, 2); // Нет
    // Reopening the closed document needs the same question; Yes clears the mark.
    m_desktop.ui.AnswerYes();
    // One Yes covers both steps: the mark is cleared and the document is opened.
    EXPECT_TRUE(Sink().SetClosed(/*open=*/true));
    EXPECT_EQ(Docs().GetTrimmedTextByName("B_CODE"), "");
    EXPECT_FALSE(Docs().GetLogical(Docs().GetFieldIndex("D_CLOSED")));
    EXPECT_TRUE(Sink().ConfirmAccountingMark());
}

TEST_F(DocEventsTest, MarkChangedOnTheHeaderOfANumber)
{
    // Two rows share this number. The first has a D_NPP and is a row of the document; the second
    // has none and is the header, which is the one to be marked.
    AppendRow(Docs(), {{"D_NUM", "01030001"}, {"D_NPP", "01"}, {"D_NEW", "F"}});
    AppendRow(Docs(), {{"D_NUM", "01030001"}, {"D_NEW", "F"}});
    AppendRow(Docs(), {{"D_NUM", "01030002"}, {"D_NEW", "F"}});
    // The table stands on another document here; MarkChanged has to search for its number and then
    // return to this record.
    const uint32_t current = Docs().GetRecNo();
    const std::string number = "01030001";
    Sink().MarkChanged(&number);
    EXPECT_EQ(Docs().GetRecNo(), current);
    // Records are numbered in the order they were appended, so 2 is the header and 1 its row.
    Docs().GoTo(2, false);
    EXPECT_TRUE(Docs().GetLogical(Docs().GetFieldIndex("D_NEW")));
    Docs().GoTo(1, false);
    EXPECT_FALSE(Docs().GetLogical(Docs().GetFieldIndex("D_NEW")));
}

TEST_F(DocEventsTest, TwoProcessesTakingOneDocumentsUserLock)
{
    AppendRow(Docs(), {{"D_NUM", "01030001"}});
    // Written out before the fork, as the children read the document from the file and not from
    // this process's buffers.
    Docs().Flush();
    // Each process opens the file on its own and takes the document as a user of its own code.
    const std::string path = Docs().GetFilePath();
    // Closed before the fork so that the children do not inherit an open table; each opens its
    // own.
    m_use.reset();
    // `ready` holds both children back until they can start together; `results` carries one letter
    // from each to the parent.
    int ready[2], results[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(results), 0);
    pid_t children[2];
    for (int i = 0; i < 2; ++i) {
        children[i] = ForkUser();
        ASSERT_GE(children[i], 0);
        if (children[i] == 0) {
            // Different codes are needed because a user's own code in U_CODE does not count as a
            // lock.
            GetVariable(SysVars().User_Code).SetText(i == 0 ? "01" : "02");
            CDbUseSet use(33, 1);
            bool ok = use.Open();
            char go = 0;
            // Blocks until the parent writes. The file is already open by then, so the two
            // attempts come close together. The parent sends two bytes, one for each child.
            ok = ok && ::read(ready[0], &go, 1) == 1;
            ok = ok && Table(33).Seek("01030001", false);
            // The loser sees the winner's code after 819; a refused lock counts as held too.
            m_desktop.ui.Keep(AnswerYesToAll);
            const bool held = ok && Sink().CheckUserLock(/*quiet=*/false);
            // e stands for a failed preparation, h for a document held by the other, t for one
            // taken.
            const char result = !ok ? 'e' : held ? 'h' : 't';
            (void)!::write(results[1], &result, 1);
            ::_exit(0);
        }
    }
    (void)!::write(ready[1], "gg", 2);
    std::string got = ReadUserResults(results, 2);
    for (pid_t child : children)
        EXPECT_TRUE(UserFinished(child));
    // Either child may finish first, so the letters are sorted; "ht" means exactly one took the
    // document.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, "ht");
    OpenDocs();
    ASSERT_TRUE(Docs().Seek("01030001", false));
    // Which child wins is left open, so the checks below use the code found in the row.
    const std::string holder = Docs().GetTrimmedTextByName("U_CODE");
    EXPECT_TRUE(holder == "01" || holder == "02") << holder;
    // In this process another user's code is a lock held by another: 819 with its code.
    GetVariable(SysVars().User_Code).SetText("03");
    EXPECT_TRUE(Sink().CheckUserLock(false));
    ASSERT_EQ(m_desktop.ui.Messages().size(), 1u);
    EXPECT_EQ(m_desktop.ui.Messages()[0].id, 819);
    EXPECT_NE(m_desktop.ui.Messages()[0].text.find(holder), std::string::npos);
    // The quiet call gives the same answer but adds no message, so the count stays at 1.
    EXPECT_TRUE(Sink().CheckUserLock(true));
    EXPECT_EQ(m_desktop.ui.Messages().size(), 1u);
    GetVariable(SysVars().User_Code).SetText(holder);
    // The holder is not locked out by its own code.
    EXPECT_FALSE(Sink().CheckUserLock(false));
}

} // namespace
