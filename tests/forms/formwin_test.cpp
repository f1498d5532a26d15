// The form window opened from a table window through a print window (the seed's window 18 over a
// generated folder): its source, the entry formula, the form tables, closing a changed form,
// FixBlanks and the code a form falls back to, a form read incompletely, and a form opened to
// print that prints through the recording printing and closes.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "builtins/library.h"
#include "core/dbuse.h"
#include "forms/blankrender.h"
#include "forms/blankstore.h"
#include "forms/blankwin.h"
#include "forms/printdriver.h"
#include "host/testing/recording_printing.h"
#include "shell/counters.h"
#include "tests/forms/form_rows.h"
#include "tests/windows/tblwin_fixture.h"
#include "windows/wincmd.h"

namespace {

constexpr int kPrintWindow = 41; // the print window's stand-in: table 15 with W_INWIND 18
constexpr int kFormWindow = 18;
constexpr int kCmdPrint = 57607, kCmdPreview = 57609, kCmdForEditing = 32800;

// The form view of the tests: it records the commands that reach it and prints as the Qt view does.
class CFakeFormView : public CHostFormView {
public:
    CFakeFormView(CBlankWin& form, std::vector<int>& log) : m_form(form), m_renderer(form), m_log(log)
    {
        form.m_View = this;
    }
    // The scripted frames keep their views until the desktop goes, after every window: the form is
    // gone by then, so the view does not reach back into it.
    void OnViewCommand(int id) override
    {
        m_log.push_back(id);
        if (id == kCmdPrint)
            PrintFormWindow(m_form, m_renderer);
        else if (id == kCmdPreview)
            m_form.AfterPrintJob(false); // the preview closed
    }
    void Focus() override {}
    void EnsureCellVisible(int, int) override {}
    void UpdateScrollSizes() override {}
    void Repaint(bool) override {}
    bool IsPainting() const override { return false; }

private:
    CBlankWin& m_form;
    CBlankRenderer m_renderer;
    std::vector<int>& m_log;
};

class FormWinTest : public TblWinTest {
protected:
    FormWinTest()
    {
        RegisterScriptLibrary(m_eval);
        RegisterFormWindowClass();
        m_desktop.printing = &m_printing;
        m_desktop.frames.RegisterViewMaker(kViewForm, [this](CHostFrame&, CHostViewClient& client) {
            auto* form = dynamic_cast<CBlankWin*>(dynamic_cast<CFrameClient&>(client).Window());
            return std::unique_ptr<CHostView>(form ? new CFakeFormView(*form, m_viewCommands) : nullptr);
        });
        m_eval.SetShowErrors(false);
        Define(15, "BLANKS", "WORK/BLANKS", 2, std::make_unique<CBlankEvents>(), /*open=*/false);
        Define(16, "BCELLS", "WORK/BCELLS", 1, std::make_unique<CBlankCellEvents>(), /*open=*/false);
        Define(17, "COUNTERS", "WORK/COUNTERS", 1, std::make_unique<CDocNumberEvents>(), /*open=*/false);
        std::vector<std::pair<std::string, double>> rows;
        for (int i = 0; i < 10; ++i)
            rows.emplace_back("item" + std::to_string(i), i);
        MakeItems(rows);
        MakeWindow();
        AddWindow(kPrintWindow, {{"W_HEAD", "Печать"}, {"W_TTYPE", "2"}, {"W_BASES", "15,1"}, {"W_INWIND", "18"}});
        AddColumn(kPrintWindow, "  1", {{"CM_HEAD", "Бланк"}, {"CM_NAME", "CODE"}, {"CM_TYPE", "C"}, {"CM_LEN", "6"}});
    }
    ~FormWinTest() override { RegisterWindowClass(5, nullptr); }

    // A header with the code and rows of the given numbers of cells (texts "row.cell").
    uint32_t AddForm(const std::string& code, std::vector<int> cells, const std::string& fml = {})
    {
        CDbUseSet use(15, 1);
        use.Add(16, 1);
        EXPECT_TRUE(use.Open());
        CDbTable& headers = Table(15);
        EXPECT_TRUE(headers.Append(false, false, nullptr, nullptr));
        headers.PutTextByName("CODE", code);
        headers.PutTextByName("N_OBJ", "30");
        headers.PutTextByName("FML", fml);
        EXPECT_TRUE(headers.Flush());
        const uint32_t record = headers.GetRecNo();
        CBlankWin form;
        EXPECT_TRUE(GetBlankEvents()->Load(form));
        FillFormRows(form, cells);
        EXPECT_TRUE(GetBlankEvents()->Save(form));
        return record;
    }

    // Window 30, the print window opened by it standing on the header, and the form it enters.
    CBlankWin* OpenForm(uint32_t header)
    {
        Build();
        if (!Open(30) || !Open(kPrintWindow, Win(30)))
            return nullptr;
        auto* print = dynamic_cast<CTblWin*>(Win(kPrintWindow));
        for (int i = 0; print && i < print->GetRowCount() && Table(15).GetRecNo() != header; ++i)
            print->GoToRow(i);
        EXPECT_EQ(Table(15).GetRecNo(), header);
        if (!CDataWin::OpenAndShow(Win(kFormWindow), print, false, false, nullptr, false))
            return nullptr;
        return Form();
    }
    CBlankWin* Form() { return dynamic_cast<CBlankWin*>(Win(kFormWindow)); }

    // The form's rows in table 16 under a code, as N_PP texts.
    std::vector<std::string> StoredNumbers(const std::string& code)
    {
        CDbUseSet use(16, 1);
        EXPECT_TRUE(use.Open());
        CDbTable& t = Table(16);
        std::vector<std::string> numbers;
        for (t.GoTop(false); !t.IsEof(); t.Skip(1, false))
            if (!t.IsDeleted() && t.GetTrimmedTextByName("CODE") == code)
                numbers.push_back(t.GetTrimmedTextByName("N_PP"));
        return numbers;
    }
    std::string StoredCode(uint32_t header) { return Field(15, header, "CODE"); }
    void SetCounter(int last)
    {
        CDbUseSet use(17, 1);
        ASSERT_TRUE(use.Open());
        CDbTable& t = Table(17);
        ASSERT_TRUE(t.Append(false, false, nullptr, nullptr));
        t.PutTextByName("D_CODE", "BLK");
        t.PutTextByName("D_DATE", "      ");
        t.PutInt(t.GetFieldIndex("D_LAST"), last);
        ASSERT_TRUE(t.Flush());
    }
    void Answer(bool yes) { yes ? Ui().AnswerYes() : Ui().AnswerNo(); }

    CRecordingPrinting m_printing;
    std::vector<int> m_viewCommands;
};

TEST_F(FormWinTest, OpensOverItsHeaderWithTheTableWindowAsSource)
{
    const uint32_t header = AddForm("100", {2, 1});
    CBlankWin* form = OpenForm(header);
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->m_IsOpen);
    EXPECT_EQ(form->m_Code, "100");
    ASSERT_EQ(form->GetRowCount(), 2);
    EXPECT_EQ(form->RowAt(0)->m_Cells[1].m_Text, "0.1");
    ASSERT_NE(form->m_Source, nullptr);
    EXPECT_EQ(form->m_Source->Window(), Win(30));
    EXPECT_EQ(GetVariable(FindVariable("PFrame")).Window(), Win(30));
    EXPECT_FALSE(form->IsModified());
    EXPECT_FALSE(form->IsReadOnly());
    // Shown in a frame of its own with the form view, which nothing was posted to.
    ASSERT_NE(FrameOf(kFormWindow), nullptr);
    EXPECT_EQ(FrameOf(kFormWindow)->Request().viewKind, kViewForm);
    Drain();
    EXPECT_TRUE(m_viewCommands.empty());
    EXPECT_EQ(form->StatusText(), Utf8ToCp1251("сверху 10.00 мм   слева 10.00 мм"));
    form->GoNextRow();
    EXPECT_EQ(form->StatusText(), Utf8ToCp1251("сверху 15.00 мм   слева 10.00 мм"));
    // Closing puts the source back where it stood and forgets it; nothing changed, nothing asked.
    form->Close();
    EXPECT_EQ(form->m_Source, nullptr);
    EXPECT_TRUE(GetVariable(FindVariable("PFrame")).IsNil());
    EXPECT_TRUE(Ui().Questions().empty());
}

// Every move through the cells is followed by the idle pass, which shows where the current cell
// stands on the page in the status line.
TEST_F(FormWinTest, TheStatusLineFollowsTheCurrentCellAtEachIdlePass)
{
    CBlankWin* form = OpenForm(AddForm("100", {2, 1}));
    ASSERT_NE(form, nullptr);
    Drain();
    m_app.m_statusIdle = true;
    const auto idle = [this] {
        m_app.MainFrame()->OnIdle(true);
        Drain();
        return Cp1251ToUtf8(m_desktop.frames.Pane(kPaneMessage));
    };
    EXPECT_EQ(idle(), "сверху 10.00 мм   слева 10.00 мм");
    form->GoRight();
    EXPECT_EQ(idle(), "сверху 10.00 мм   слева 35.40 мм");
    form->GoNextRow();
    EXPECT_EQ(idle(), "сверху 15.00 мм   слева 10.00 мм");
}

TEST_F(FormWinTest, AFormWithoutRowsGetsOneEmptyRow)
{
    CBlankWin* form = OpenForm(AddForm("7", {}));
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(form->GetRowCount(), 1);
    EXPECT_EQ(form->RowAt(0)->DataCellCount(), 0u);
    EXPECT_FALSE(form->IsModified());
}

TEST_F(FormWinTest, ClosingAChangedFormAsksAndYesSavesUnderACodeOfItsOwn)
{
    SetCounter(41);
    const uint32_t header = AddForm("100", {2, 1});
    CBlankWin* form = OpenForm(header);
    ASSERT_NE(form, nullptr);
    form->m_Rows[1].m_Cells[0].m_Text = "changed";
    form->m_Rows[1].m_Cells[0].m_TextChanged = true;
    form->SetModified();
    Answer(true);
    form->Close();
    ASSERT_EQ(Ui().Questions().size(), 1u);
    EXPECT_EQ(Ui().Questions()[0].text, Utf8ToCp1251("Бланк был изменен и не записан\n Записать?"));
    // FixBlanks: the next BLK number, zero-filled to CODE's width; the header keeps its record and
    // its rows and cells move with it.
    EXPECT_EQ(StoredCode(header), "*00042");
    EXPECT_TRUE(StoredNumbers("100").empty());
    EXPECT_EQ(StoredNumbers("*00042"), (std::vector<std::string>{"000", "000000", "000001", "001", "001000"}));
    // The form list shows the new code once it is active again.
    EXPECT_TRUE(Win(kPrintWindow)->m_reloadPending);

    // Opened again and saved, it keeps the code.
    Ui().ClearRecords();
    form = OpenForm(header);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->m_Code, "*00042");
    EXPECT_EQ(form->RowAt(1)->m_Cells[0].m_Text, "changed");
    form->SetModified();
    EXPECT_TRUE(form->Save(true));
    EXPECT_EQ(StoredCode(header), "*00042");
    form->Close();
    EXPECT_TRUE(Ui().Questions().empty());
}

TEST_F(FormWinTest, NoKeepsTheStoredForm)
{
    const uint32_t header = AddForm("100", {1});
    CBlankWin* form = OpenForm(header);
    ASSERT_NE(form, nullptr);
    form->AddRow(false, false, false, 0);
    ASSERT_TRUE(form->IsModified());
    Answer(false);
    form->Close();
    EXPECT_EQ(Ui().Questions().size(), 1u);
    EXPECT_EQ(StoredCode(header), "100");
    EXPECT_EQ(StoredNumbers("100"), (std::vector<std::string>{"000", "000000"}));
}

TEST_F(FormWinTest, WithoutANumberTheFallbackCodeOnlyWhenNoOtherFormHasIt)
{
    // The counter at the end of its range gives no number.
    SetCounter(99999);
    const uint32_t other = AddForm("*00", {1});
    const uint32_t header = AddForm("100", {1});
    CBlankWin* form = OpenForm(header);
    ASSERT_NE(form, nullptr);
    form->SetModified();
    Ui().ClearRecords();
    EXPECT_FALSE(form->Save(true));
    EXPECT_TRUE(form->IsModified());
    EXPECT_EQ(Ui().Messages().back().text, Utf8ToCp1251("Бланк не записан: нет свободного кода."));
    EXPECT_EQ(StoredCode(header), "100");
    EXPECT_EQ(StoredNumbers("*00"), (std::vector<std::string>{"000", "000000"}));

    // Once no form has it, the fallback code is taken.
    {
        CDbUseSet use(15, 1);
        ASSERT_TRUE(use.Open());
        Table(15).GoTo(other, false);
        Table(15).PutTextByName("CODE", "5");
        ASSERT_TRUE(Table(15).Flush());
    }
    EXPECT_TRUE(form->Save(true));
    EXPECT_FALSE(form->IsModified());
    EXPECT_EQ(StoredCode(header), "*00");
    EXPECT_EQ(StoredNumbers("*00"), (std::vector<std::string>{"000", "000000"}));
    form->Close();
}

TEST_F(FormWinTest, AnEntryFormulaThatSaysNoRefusesUnlessOpenedForEditing)
{
    const uint32_t header = AddForm("100", {1}, "{|w| Copy_Print := 5, .F.}");
    GetVariable(SysVars().Copy_Print) = CValue::FromInt(2);
    EXPECT_EQ(OpenForm(header), nullptr);
    EXPECT_FALSE(Win(kFormWindow)->m_open);
    EXPECT_EQ(GetVariable(SysVars().Copy_Print).ToInt(), 2);
    EXPECT_EQ(FrameOf(kFormWindow), nullptr);

    Win(kPrintWindow)->Close();
    Win(30)->Close();
    m_app.m_printCommand = kCmdForEditing;
    CBlankWin* form = OpenForm(header);
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->m_IsOpen);
    Drain();
    EXPECT_TRUE(m_viewCommands.empty()); // opened for editing: nothing printed
    form->Close();
    EXPECT_EQ(GetVariable(SysVars().Copy_Print).ToInt(), 2);
    m_app.m_printCommand = 0;
}

TEST_F(FormWinTest, WithoutTheFormTablesNoForm)
{
    const uint32_t header = AddForm("100", {1});
    // A form window whose tables leave table 16 closed.
    AddWindow(42, {{"W_TTYPE", "5"}, {"W_HEAD", "Бланк"}, {"W_BASES", "15"}});
    Build();
    ASSERT_TRUE(Open(30));
    ASSERT_TRUE(Open(kPrintWindow, Win(30)));
    auto* print = dynamic_cast<CTblWin*>(Win(kPrintWindow));
    for (int i = 0; i < print->GetRowCount() && Table(15).GetRecNo() != header; ++i)
        print->GoToRow(i);
    EXPECT_FALSE(CDataWin::OpenAndShow(Win(42), print, false, false, nullptr, false));
    EXPECT_FALSE(Win(42)->m_open);
    EXPECT_EQ(FrameOf(42), nullptr);
    ASSERT_EQ(Ui().Messages().size(), 1u);
    EXPECT_EQ(Ui().Messages()[0].text, Utf8ToCp1251("Таблицы бланков не открыты."));
}

TEST_F(FormWinTest, AFormReadIncompletelyOpensReadOnly)
{
    const uint32_t header = AddForm("100", {2});
    {
        // The second cell's memo block points past the end of the memo file.
        CDbUseSet use(16, 1);
        ASSERT_TRUE(use.Open());
        CDbTable& t = Table(16);
        for (t.GoTop(false); !t.IsEof() && t.GetTrimmedTextByName("N_PP") != "000001"; t.Skip(1, false)) {
        }
        ASSERT_FALSE(t.IsEof());
        const CDbField& text = t.Fields()[size_t(t.GetFieldIndex("TEXT"))];
        std::string record = t.GetRecordBuffer();
        record.replace(size_t(text.offset), size_t(text.width), std::string(size_t(text.width - 6), ' ') + "999999");
        t.SetRecordText(record);
        ASSERT_TRUE(t.StoreRecord());
    }
    Ui().AnswerButton(1); // Повторить: the table layer goes on without the text
    CBlankWin* form = OpenForm(header);
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->IsReadOnly());
    EXPECT_EQ(Ui().Messages().back().text, Utf8ToCp1251("Бланк прочитан не полностью и открыт только для просмотра."));
    Ui().ClearRecords();
    form->EditCell(false);
    ASSERT_EQ(Ui().Messages().size(), 1u);
    EXPECT_EQ(Ui().Messages()[0].id, 500);
    form->SetModified();
    form->Close(); // read-only: neither asked nor saved
    EXPECT_TRUE(Ui().Questions().empty());
    EXPECT_EQ(StoredNumbers("100"), (std::vector<std::string>{"000", "000000", "000001"}));
}

TEST_F(FormWinTest, OpenedToPrintItPrintsAndCloses)
{
    const uint32_t header = AddForm("100", {2});
    m_app.m_printCommand = kCmdPrint;
    CBlankWin* form = OpenForm(header);
    ASSERT_NE(form, nullptr);
    Drain();
    EXPECT_EQ(m_viewCommands, std::vector<int>{kCmdPrint});
    ASSERT_EQ(m_printing.JobsOf(CPrintJobRecord::Printer), 1);
    EXPECT_TRUE(m_printing.Jobs().back()->ended);
    EXPECT_FALSE(form->m_open);
    EXPECT_TRUE(FrameOf(kFormWindow) == nullptr || FrameOf(kFormWindow)->IsDestroyed());
    m_app.m_printCommand = 0;
}

TEST_F(FormWinTest, WindowMenuItemsOfAReadOnlyFormAndOfTheEndCell)
{
    CBlankWin* form = OpenForm(AddForm("100", {1}));
    ASSERT_NE(form, nullptr);
    bool enabled = true;
    form->UpdateWindowMenuItem(33054, enabled);
    EXPECT_TRUE(enabled);
    form->GoLastColumn();
    form->UpdateWindowMenuItem(33055, enabled);
    EXPECT_FALSE(enabled);
    enabled = true;
    form->UpdateWindowMenuItem(33049, enabled);
    EXPECT_TRUE(enabled);
    form->m_readOnly = true;
    form->UpdateWindowMenuItem(33049, enabled);
    EXPECT_FALSE(enabled);
    EXPECT_TRUE(form->CommandEnabled(CommandId(kWcWindowMenu)));
}

} // namespace
