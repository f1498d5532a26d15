// Window 17, the print set-up, opened from its seed row by the print commands over the seed's form
// headers (table 15) and a few forms of the test's own window; the form window it passes into is a
// recording stand-in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/dbregistry.h"
#include "core/dbtable.h"
#include "core/dbuse.h"
#include "core/names.h"
#include "tests/windows/engine_fixture.h"
#include "windows/syswins.h"
#include "windows/tblwin.h"
#include "windows/wincmd.h"
#include "xbase/codepage.h"

namespace {

// The window being printed. Forms belong to it through N_OBJ, and it stays open in each test as
// the caller of window 17.
constexpr int kPrinted = 40;
// The window that window 17 passes into once a form is settled; it only has to open and be closed.
constexpr int kFormStandIn = 48;

class PrintSetupTest : public EngineTest {
protected:
    PrintSetupTest()
    {
        RegisterSystemWindows();
        Define(15, "BLANKS", "WORK/BLANKS", 2, std::make_unique<CDbEvents>(), /*open=*/false);
        // The seed's window 17 passes into the stand-in instead of the form window.
        Update(6, SeedRecordOf(17), {{"W_INWIND", std::to_string(kFormStandIn)}});
        AddWindow(kFormStandIn, {{"W_TTYPE", "3"}}); // table 15 stays where window 17 left it
        m_app.handlers[kFormStandIn] = nullptr;
        AddWindow(kPrinted, {{"W_TTYPE", "3"}});
        struct CForm {
            const char *code, *label, *include, *condition;
        };
        // The forms differ in what lets them through. Form 2 has F_INC 0, so a print skips it;
        // form 3 has a condition that is never true; form 4 has one that always is. Forms 1 and 4
        // share the beginning "Накладная", which the search by name relies on.
        const CForm forms[] = {{"1", "Накладная", "1", ""},
                               {"2", "Счёт", "0", ""},
                               {"3", "Акт", "1", "1 = 2"},
                               {"4", "Накладная короткая", "1", ".T."}};
        for (const CForm& f : forms)
            AddRow(15, {{"CODE", f.code},
                        {"N_OBJ", std::to_string(kPrinted)},
                        {"F_LABEL", Utf8ToCp1251(f.label)},
                        {"F_INC", f.include},
                        {"W_INC", f.condition}});
        Build();
        EXPECT_TRUE(Open(kPrinted));
    }
    ~PrintSetupTest() override
    {
        for (int n : {1, 6, 8, 10, 11, 12, 13, 17, 19, 20})
            RegisterWinHandler(n, nullptr);
    }
    // Finds a window's row in table 6 by key. The number is returned by value, so it stays usable
    // after the local use set has closed the table.
    uint32_t SeedRecordOf(int window)
    {
        CDbUseSet use(6, 1);
        EXPECT_TRUE(use.Open());
        CDbTable& t = Table(6);
        EXPECT_TRUE(t.Seek(WindowKey(window), false));
        return t.GetRecNo();
    }
    CTblWin* SetupWindow() { return dynamic_cast<CTblWin*>(Win(17)); }
    // The forms window 17 lists, by CODE.
    std::vector<std::string> Codes()
    {
        std::vector<std::string> codes;
        CTblWin* w = SetupWindow();
        // Walks the window's own rows, so the list shows what the user would see. The current row
        // is left on the last one. Without a window the list is empty.
        for (int i = 0; w && i < w->GetRowCount(); ++i) {
            w->GoToRow(i);
            codes.push_back(w->MainTable()->GetTrimmedTextByName("CODE"));
        }
        return codes;
    }
};

TEST_F(PrintSetupTest, TheFormsListedPerPrintModeAndTheSinglePrintFormEnteredAtOnce)
{
    struct CCase {
        const char* what;
        bool toWindow, value, preview;
        const char* form;
        bool noBlank;
        std::vector<std::string> listed; // window 17 shown with these forms; empty: passed into
        const char* entered;             // the form the stand-in opened on
    };
    // F12 goes by the condition alone, so form 2 is listed although its F_INC is 0. Ctrl+F12 drops
    // the condition as well. A print needs both, leaving 1 and 4. "Накладная к" fits only
    // "Накладная короткая", so form 4 is entered at once. "Счёт" names form 2, which a print
    // leaves out, so the default "00" is used.
    const CCase cases[] = {
        {"F12: the forms whose condition holds", true, false, false, nullptr, false, {"1", "2", "4"}, nullptr},
        {"Ctrl+F12: every form", true, true, false, nullptr, false, {"1", "2", "3", "4"}, nullptr},
        {"without a form: the default one", true, false, false, nullptr, true, {"00"}, nullptr},
        {"print: included forms, two of them", false, false, false, nullptr, false, {"1", "4"}, nullptr},
        {"preview by name: one form goes straight in", false, false, true, "Накладная к", false, {}, "4"},
        {"print by a name no included form has: the default", false, false, false, "Счёт", false, {}, "00"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.what);
        Var(SysVars().No_Blank) = CValue::FromLogical(c.noBlank);
        m_app.log.clear();
        const int runs = m_desktop.frames.ModalRuns();
        // The script must be queued first, as PrintWindow() returns only when the modal run has
        // ended.
        m_desktop.frames.QueueModal([&](CScriptedFrames&) {
            CTblWin* w = SetupWindow();
            ASSERT_TRUE(w && w->m_open);
            EXPECT_EQ(w->Caller(), Win(kPrinted));
            EXPECT_EQ(w->m_readOnly, !c.toWindow);
            EXPECT_EQ(Var(SysVars().Is_F12).ToLogical(), c.value);
            if (c.entered) {
                ASSERT_TRUE(Win(kFormStandIn)->m_open);
                EXPECT_EQ(Win(kFormStandIn)->Caller(), w);
                // Table 15 still stands on the record that window 17 chose, so its CODE tells
                // which form was entered.
                EXPECT_EQ(Table(15).GetTrimmedTextByName("CODE"), c.entered);
                Win(kFormStandIn)->Close();
            } else {
                EXPECT_FALSE(Win(kFormStandIn)->m_open);
                EXPECT_EQ(Codes(), c.listed);
                w->Close();
            }
        });
        // Kept in a variable of its own because PrintWindow() gets a bare pointer into it; a null
        // pointer means that no form was named.
        const std::string form = c.form ? Utf8ToCp1251(c.form) : std::string();
        m_objects->PrintWindow(Win(kPrinted), c.toWindow, c.value, c.preview, c.form ? form.c_str() : nullptr);
        // One modal run covers both paths: passing into the form window does not start a second
        // one.
        EXPECT_EQ(m_desktop.frames.ModalRuns(), runs + 1);
        EXPECT_FALSE(SetupWindow()->m_open);
        EXPECT_EQ(m_app.m_printCommand, 0);
    }
    Var(SysVars().No_Blank) = CValue::FromLogical(false);
}

TEST_F(PrintSetupTest, ANewFormBelongsToThePrintedWindow)
{
    m_desktop.frames.QueueModal([&](CScriptedFrames&) {
        CTblWin* w = SetupWindow();
        ASSERT_TRUE(w->AddRows(1, false, false, false));
        // The new row must carry the printed window's number, or it would not be listed for that
        // window next time.
        EXPECT_EQ(w->MainTable()->GetTrimmedTextByName("N_OBJ"), std::to_string(kPrinted));
        w->Close();
    });
    // Goes through the frame's command, as a key or menu would, and not through PrintWindow().
    // Drain() then carries it out, and with it the queued script.
    FrameOf(kPrinted)->Events().OnFrameCommand(CommandId(kWcPrint));
    Drain();
    EXPECT_EQ(m_desktop.frames.ModalRuns(), 1);
}

TEST_F(PrintSetupTest, APrintWithoutASuitableOrDefaultFormOpensNothing)
{
    {
        // The inner block closes the table again before the print starts.
        CDbUseSet use(15, 1);
        ASSERT_TRUE(use.Open());
        CDbTable& t = Table(15);
        for (t.GoTop(false); !t.IsEof(); t.Skip(1, false)) {
            if (t.GetTrimmedTextByName("N_OBJ") == "00") {
                ASSERT_TRUE(t.Delete());
            }
        }
    }
    // The four forms are filed under 40, so with 41 none fits, and the deleted "00" rows leave no
    // default to fall back on.
    Win(kPrinted)->m_printNumber = 41; // a print number without forms of its own
    m_objects->PrintWindow(Win(kPrinted), false, false, false, nullptr);
    EXPECT_EQ(m_desktop.frames.ModalRuns(), 0);
    EXPECT_FALSE(SetupWindow()->m_open);
    // The user gets exactly one message, and no modal run is started.
    ASSERT_EQ(m_ui.Messages().size(), 1u);
    EXPECT_EQ(Cp1251ToUtf8(m_ui.Messages()[0].text), "Для окна нет бланка печати.");
    EXPECT_EQ(m_app.m_printCommand, 0);
}

} // namespace
