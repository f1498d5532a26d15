/*
 * Drives the typed-input logic without a real control: a test loads a value, sends keys and
 * characters, then checks the text, the selection and the returned action. The fixture plays the
 * line edit and applies to the shared State() whatever the logic leaves to the control. Validation
 * and search blocks are compiled from source text, with a recording window as their first argument
 * and as the target of lookups. Messages go to a scripted UI held by the fixture. The date window
 * year and the calculator hook outlive a single object, so they are put back after use.
 */
#include "windows/typedinput.h"

#include <gtest/gtest.h>

#include "core/date.h"
#include "core/eval.h"
#include "core/msg.h"
#include "core/names.h"
#include "windows/wincmd.h"
#include "host/testing/scripted_ui.h"
#include "host/testing/text.h"

namespace {

// Lets a block compile and then fail when it runs: it returns an error number and leaves the
// result untouched.
int Fail(CEval&, CEvalArgs&, CValue&) { return 523; }

// The blocks' window: a number as the first argument, and a record of the windows called.
class CRecordingWindow : public CTypedInputWindow {
public:
    // The blocks below count on this number: one tests w = 77, another gets window number 7 from w
    // - 70.
    CValue BlockArgument() override { return CValue::FromInt(77); }
    bool CallWindow(int number, const CValue& parameter) override
    {
        calls.push_back({number, CValue(parameter).ToText()});
        return pick;
    }
    struct CCall {
        int number;
        std::string parameter;
    };
    std::vector<CCall> calls;
    // What CallWindow returns: true stands for a user who picked a row, false for one who left
    // without a choice.
    bool pick = true;
};

class TypedInputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fixed year makes two-digit years resolve the same way whenever the tests run.
        SetDateWindowYear(2026);
        m_eval.AddFunction("FAIL", Fail);
    }
    void TearDown() override { SetDateWindowYear(0); }

    // Types characters as the widget hands them over; what the logic leaves to the control is
    // inserted as a line edit would.
    void Type(std::string_view chars)
    {
        for (char c : chars) {
            // Backspace goes through the key handler first. If that deals with it, the character
            // must not follow, or it would delete twice; other characters skip this step and use
            // an empty action.
            const CTypedAction a = c == '\b' ? m_input.OnKeyDown(kVkBack, false, false) : CTypedAction{};
            if (c == '\b' && !a.toControl)
                continue;
            const CTypedAction action = m_input.OnChar(c);
            m_beeps += action.beep ? 1 : 0;
            if (!action.toControl)
                continue;
            CTypedText& s = m_input.State();
            // With nothing selected, Backspace widens the selection one character to the left, and
            // the replace below erases it. At position 0 it stays empty and nothing is removed.
            if (c == '\b') {
                if (s.selStart == s.selEnd && s.selStart > 0)
                    --s.selStart;
            }
            s.text.replace(s.selStart, s.selEnd - s.selStart, c == '\b' ? "" : std::string(1, c));
            s.selStart = s.selEnd = s.selStart + (c == '\b' ? 0 : 1);
        }
    }
    CTypedAction Key(int key) { return m_input.OnKeyDown(key, false, false); }
    void SelectAll() { m_input.State().selStart = 0, m_input.State().selEnd = int(m_input.Text().size()); }
    void Caret(int at) { m_input.State().selStart = m_input.State().selEnd = at; }
    // Gives the end of the selection, which is the caret when nothing is selected; after SelectAll
    // it is the text's length.
    int CaretPos() const { return m_input.State().selEnd; }

    CEval m_eval{"\\prog\\"};
    CScriptedUi m_ui;
    // Declared after m_ui, which it refers to, so it is destroyed first and the UI outlives its
    // use.
    CHostUiScope m_scope{m_ui};
    CTypedInput m_input;
    // Counts only beeps from characters sent by Type, and adds up until a test resets it. A beep
    // from Key is seen in the returned action.
    int m_beeps = 0;
};

} // namespace

TEST_F(TypedInputTest, KindsMasksAndShownTexts)
{
    struct Case {
        CValue value;
        char kind;
        int width;
        int decimals;
        int point1;
        int point2;
        std::string mask;
        std::string text;
    };
    // For a number the first point is width - decimals - 1: 10 - 2 - 1 = 7, and 3 - 2 - 1 = 0; -1
    // means no point. A zero that fits shows as the bare mask. Text loses its trailing spaces,
    // while the width stays 8.
    const Case cases[] = {
        {CValue::FromNumber(12.5, 10, 2), 'N', 10, 2, 7, -1, "       .00", "     12.50"},
        {CValue::FromNumber(0, 10, 2), 'N', 10, 2, 7, -1, "       .00", "       .00"},
        {CValue::FromNumber(0, 3, 2), 'N', 3, 2, 0, -1, ".00", "***"}, // 0.00 does not fit in 3
        {CValue::FromNumber(42, 5, 0), 'N', 5, 0, -1, -1, "", "   42"},
        {CValue::FromDateKey("20260305"), 'D', 8, 0, 2, 5, "  .  .  ", "05.03.26"},
        {CValue::EmptyDate(), 'D', 8, 0, 2, 5, "  .  .  ", "  .  .  "},
        {CValue::FromText(Cp1251("Гвозди  "), 'C'), 'C', 8, 0, -1, -1, "", Cp1251("Гвозди")},
    };
    for (const Case& c : cases) {
        // One input object goes through all the cases, so each load has to replace kind, width,
        // points and mask completely, and must not count as a change by the user.
        m_input.SetFromValue(c.value);
        EXPECT_EQ(m_input.Kind(), c.kind);
        EXPECT_EQ(m_input.Width(), c.width);
        EXPECT_EQ(m_input.Decimals(), c.decimals);
        EXPECT_EQ(m_input.FirstPoint(), c.point1);
        EXPECT_EQ(m_input.SecondPoint(), c.point2);
        EXPECT_EQ(m_input.Mask(), c.mask);
        EXPECT_EQ(m_input.Text(), c.text) << Utf8(c.text);
        EXPECT_FALSE(m_input.Modified());
    }
    // N width 3 with 2 decimals is not typed in mask mode: the control limits it to the width.
    m_input.SetFromValue(CValue::FromNumber(0, 3, 2));
    EXPECT_FALSE(m_input.MaskMode());
    EXPECT_EQ(m_input.MaxLength(), 3);
    // Loading left the caret at 0, so both characters land before the three stars. Type does not
    // apply MaxLength, which is why the text can grow to 5 characters.
    Type("1.");
    EXPECT_EQ(m_input.Text(), "1.***"); // the control inserted them; nothing re-merges here
}

TEST_F(TypedInputTest, F11SelectsAllWhenTheFieldHasAMask)
{
    int runs = 0;
    // The hook is shared beyond this input, so the previous one is kept and set again at the end.
    const CCalculatorHook previous = SetCalculatorHook([&runs](CValue& result) {
        ++runs;
        result = CValue::FromNumber(1.5, 0, 2);
        return true;
    });
    // Width 3 with 2 decimals puts the point at 0: there is a point, so all is selected, but no
    // mask mode, so no re-merge. Width 10 gives point 7 and both flags; the text value further
    // down has no point and gets no select-all.
    m_input.SetFromValue(CValue::FromNumber(7, 3, 2));
    CTypedAction a = Key(kVkF11);
    EXPECT_TRUE(a.insert);
    EXPECT_TRUE(a.selectAllFirst); // first point 0
    EXPECT_FALSE(a.remergeAfterInsert);
    EXPECT_EQ(a.insertText, "1.50");
    m_input.SetFromValue(CValue::FromNumber(7, 10, 2));
    a = Key(kVkF11);
    EXPECT_TRUE(a.selectAllFirst);
    EXPECT_TRUE(a.remergeAfterInsert);
    m_input.SetFromValue(CValue::FromText("abc", 'C'));
    a = Key(kVkF11);
    EXPECT_FALSE(a.selectAllFirst);
    EXPECT_EQ(runs, 3);

    // With no hook set, F11 can only beep and has nothing to insert.
    SetCalculatorHook(nullptr);
    a = Key(kVkF11);
    EXPECT_TRUE(a.beep);
    EXPECT_FALSE(a.insert);
    SetCalculatorHook(previous);
}

TEST_F(TypedInputTest, DateTyping)
{
    m_input.SetFromValue(CValue::EmptyDate());
    Caret(0);
    // The point ends the day early: the single digit is aligned to "05" and the caret jumps over
    // the point to 3.
    Type("5.");
    EXPECT_EQ(m_input.Text(), "05.  .  ");
    EXPECT_EQ(CaretPos(), 3);
    EXPECT_TRUE(m_input.Modified());

    // Enter with only the day fills month and year with zeros, then the date check refuses.
    CTypedAction a = Key(kVkReturn);
    EXPECT_EQ(m_input.Text(), "05.00.00");
    EXPECT_FALSE(a.accepted);
    EXPECT_TRUE(a.swallowed);
    ASSERT_EQ(m_ui.Messages().size(), 1u);
    EXPECT_EQ(m_ui.Messages()[0].id, 779);
    EXPECT_EQ(Utf8(m_ui.Messages()[0].text), "Неверная дата!");
    // A refusal selects the whole text, so the next digit typed starts the date afresh, as the
    // lines below rely on.
    EXPECT_EQ(m_input.State().selStart, 0);
    EXPECT_EQ(m_input.State().selEnd, 8);

    // Typed over the selection, digit by digit: the points are skipped.
    Type("0703");
    EXPECT_EQ(m_input.Text(), "07.03.  ");
    Type("26");
    EXPECT_EQ(m_input.Text(), "07.03.26");
    a = Key(kVkReturn);
    EXPECT_TRUE(a.accepted);
    EXPECT_EQ(m_input.TextValue().ToDateKey(), "20260307");

    // A blank date accepts without the date message.
    m_input.SetFromValue(CValue::EmptyDate());
    a = Key(kVkReturn);
    EXPECT_TRUE(a.accepted);
    EXPECT_EQ(m_input.Text(), "  .  .  ");
    // Still the one message from the refused date above; the blank date added none.
    EXPECT_EQ(m_ui.Messages().size(), 1u);
    // All three parts emptied by hand give the blank date too.
    m_input.SetFromValue(CValue::FromDateKey("20260307"));
    m_input.SetText("00.00.00");
    Key(kVkTab);
    EXPECT_EQ(m_input.Text(), "  .  .  ");
}

TEST_F(TypedInputTest, ATwoDigitYearKeepsTheLoadedCentury)
{
    struct Case {
        const char* loaded;
        const char* typed;
        const char* expected;
    };
    // A two-digit year takes the century of the loaded date: 25 over 1925 stays 1925, and 99 over
    // 2026 gives 2099. Four digits are taken as typed. With a blank date loaded, the window year
    // 2026 decides, and 25 becomes 2025.
    for (const Case& c : {Case{"19250305", "06.03.25", "19250306"}, Case{"19250305", "06.03.1999", "19990306"},
                          Case{"        ", "06.03.25", "20250306"}, Case{"20260305", "06.03.99", "20990306"}}) {
        m_input.SetFromValue(CValue::FromDateKey(c.loaded));
        m_input.SetText(c.typed);
        EXPECT_EQ(m_input.TextValue().ToDateKey(), c.expected) << c.loaded << " " << c.typed;
    }
}

TEST_F(TypedInputTest, NumbersCommaAndPoint)
{
    m_input.SetFromValue(CValue::FromNumber(0, 10, 2));
    SelectAll();
    // The comma works as the point: 4 is aligned to the left of it, 5 becomes the first decimal at
    // index 8, and the caret ends at 9. The 7 typed next overwrites the zero there.
    Type("4,5");
    EXPECT_EQ(m_input.Text(), "      4.50");
    EXPECT_EQ(CaretPos(), 9);
    Type("7");
    EXPECT_EQ(m_input.Text(), "      4.57");
    Type("x");
    EXPECT_EQ(m_beeps, 1);
    EXPECT_EQ(m_input.Text(), "      4.57");
    EXPECT_TRUE(Key(kVkReturn).accepted);
    EXPECT_DOUBLE_EQ(m_input.TextValue().ToDouble(), 4.57);

    // Without decimals the point beeps and changes nothing; Enter and Esc are not characters here.
    m_input.SetFromValue(CValue::FromNumber(42, 5, 0));
    // Kept for comparison: a refused point or comma has to leave even the leading spaces as they
    // were.
    const std::string before = m_input.Text();
    m_beeps = 0;
    Type(".,");
    EXPECT_EQ(m_beeps, 2);
    EXPECT_EQ(m_input.Text(), before);
    EXPECT_TRUE(m_input.OnChar('\r').swallowed);
    EXPECT_FALSE(m_input.OnChar('\r').beep);
    // Text fields take every character.
    m_input.SetFromValue(CValue::FromText("ab", 'C'));
    EXPECT_TRUE(m_input.OnChar('.').toControl);
}

TEST_F(TypedInputTest, BackspaceAndArrowsInMaskMode)
{
    m_input.SetFromValue(CValue::FromDateKey("20260312"));
    ASSERT_EQ(m_input.Text(), "12.03.26");
    struct Case {
        int caret;
        int key;
        int expected;
    };
    // Left from after a point lands before the character that precedes it; Right from before that
    // character lands after the point.
    for (const Case& c : {Case{3, kVkLeft, 1}, Case{1, kVkRight, 3}, Case{6, kVkLeft, 4}, Case{4, kVkRight, 6},
                          Case{2, kVkLeft, 1}, Case{0, kVkLeft, 0}, Case{8, kVkRight, 8}, Case{7, kVkLeft, 6}}) {
        Caret(c.caret);
        // The action reports a change even at the ends, where the caret stays at 0 or 8, so this
        // flag does not mean that the text differs.
        EXPECT_TRUE(Key(c.key).changed);
        EXPECT_EQ(CaretPos(), c.expected) << c.caret << " " << c.key;
        EXPECT_EQ(m_input.Text(), "12.03.26");
    }
    Caret(3);
    Type("\b"); // Left past the point, then Delete and a re-merge
    EXPECT_EQ(m_input.Text(), "1 .03.26");
    EXPECT_EQ(CaretPos(), 1);
    Caret(8);
    Type("\b");
    EXPECT_EQ(m_input.Text(), "01.03.2 "); // the caret past the points re-aligns day and month
    // Delete takes the leading 0 of "01"; the 1 moves left and a space fills the day, so the
    // points stay at 2 and 5.
    Caret(0);
    EXPECT_TRUE(Key(kVkDelete).changed);
    EXPECT_EQ(m_input.Text(), "1 .03.2 ");
}

TEST_F(TypedInputTest, ValidationBlocksAndCallback)
{
    CRecordingWindow window;
    m_input.SetBlockWindow(&window);
    CEvalBlock empty;
    ASSERT_TRUE(CompileCodeBlock("", empty));
    CEvalBlock bigEnough;
    // The block gets the window's argument and the typed value. With w at 77, the value 5 passes v
    // > 3 and 2 does not.
    ASSERT_TRUE(CompileCodeBlock("|w,v| w = 77 .AND. v > 3", bigEnough));
    CEvalBlock failing;
    ASSERT_TRUE(CompileCodeBlock("|w,v| FAIL(v)", failing));
    struct Case {
        const CEvalBlock* block;
        double value;
        bool accepted;
    };
    // No block and an empty block both accept. A block that fails to run refuses, just like one
    // that gives false.
    for (const Case& c : {Case{nullptr, 1, true}, Case{&empty, 1, true}, Case{&bigEnough, 5, true},
                          Case{&bigEnough, 2, false}, Case{&failing, 5, false}}) {
        m_input.SetValidationBlock(c.block);
        m_input.SetFromValue(CValue::FromNumber(c.value, 10, 2));
        const CTypedAction a = Key(kVkReturn);
        EXPECT_EQ(a.accepted, c.accepted) << c.value;
        if (!c.accepted) {
            // After a refusal the whole field, 10 characters wide, is selected for retyping.
            EXPECT_EQ(m_input.State().selStart, 0);
            EXPECT_EQ(m_input.State().selEnd, 10);
        }
    }
    EXPECT_TRUE(failing.IsSet()); // the column keeps its block after a failed run of the copy
    // The callback decides for the one-value input window.
    std::string seen;
    // The empty block accepts by itself, so the refusal of "no" below can come only from the
    // callback.
    m_input.SetValidationBlock(&empty);
    m_input.SetCallback([&seen](const std::string& text) {
        seen = text;
        return text == "ok";
    });
    m_input.SetFromValue(CValue::FromText("no", 'C'));
    EXPECT_FALSE(Key(kVkReturn).accepted);
    EXPECT_EQ(seen, "no");
    m_input.SetText("ok");
    EXPECT_TRUE(Key(kVkReturn).accepted);
}

TEST_F(TypedInputTest, DialogFieldsAcceptOnlyAChange)
{
    m_input.SetDialogMode(true);
    m_input.SetFromValue(CValue::FromText("abc", 'C'));
    // An unchanged field lets Enter move on to the next one without accepting, so nothing is
    // validated or stored for it. Once the control reports a change, Tab does both.
    CTypedAction a = m_input.OnKeyDown(kVkReturn, false, false, /*controlModified=*/false);
    EXPECT_FALSE(a.accepted);
    EXPECT_TRUE(a.nextField);
    a = m_input.OnKeyDown(kVkTab, false, false, /*controlModified=*/true);
    EXPECT_TRUE(a.accepted);
    EXPECT_TRUE(a.nextField);
    EXPECT_TRUE(Key(kVkEscape).cancelled);
}

TEST_F(TypedInputTest, StatusText)
{
    std::string out = "kept";
    m_input.SetFromValue(CValue::FromText("abcdef", 'C'));
    Caret(3);
    ASSERT_TRUE(m_input.StatusText(out));
    EXPECT_EQ(Utf8(out), "Строка: 3 / 6");
    m_input.SetFromValue(CValue::FromNumber(1, 10, 2));
    // The first number is the caret, taken from the selection's end, so selecting all 10
    // characters shows 10 / 10. The second is the text's length.
    SelectAll();
    ASSERT_TRUE(m_input.StatusText(out));
    EXPECT_EQ(Utf8(out), "Число: 10 / 10");
    m_input.SetFromValue(CValue::EmptyDate());
    ASSERT_TRUE(m_input.StatusText(out));
    EXPECT_EQ(Utf8(out), "Дата: 0 / 8");
    m_input.SetFromValue(CValue::FromLogical(true));
    out = "kept";
    // A logical value has no status text: the call returns false and must leave the caller's
    // string as it was.
    EXPECT_FALSE(m_input.StatusText(out));
    EXPECT_EQ(out, "kept");
}

TEST_F(TypedInputTest, LookupSteps)
{
    CRecordingWindow window;
    CEvalBlock search;
    // One block serves all the steps, told apart by s: 1 gives the window's number, 2 the
    // parameter passed to it, 3 the text to insert after a pick, 4 whether only the selection is
    // replaced. Here w - 70 is 77 - 70 = 7.
    ASSERT_TRUE(CompileCodeBlock(
        Cp1251("|w,s,v| IF(s = 1, w - 70, IF(s = 2, v + '!', IF(s = 3, 'Гвозди', IF(s = 4, .F., 0))))"), search));
    m_input.SetFromValue(CValue::FromText("ab", 'C'));
    EXPECT_FALSE(m_input.CanLookup());
    m_input.SetSearchBlock(&search);
    // The search block alone is not enough: the lookup also needs the block window, which supplies
    // w and opens the numbered window.
    EXPECT_FALSE(m_input.CanLookup());
    m_input.SetBlockWindow(&window);
    ASSERT_TRUE(m_input.CanLookup());

    CTypedAction a = Key(kVkF10);
    ASSERT_EQ(window.calls.size(), 1u);
    EXPECT_EQ(window.calls[0].number, 7);
    EXPECT_EQ(window.calls[0].parameter, "ab!");
    EXPECT_TRUE(a.insert);
    EXPECT_TRUE(a.selectAllFirst); // step 4 gave false
    EXPECT_EQ(Utf8(a.insertText), "Гвозди");

    // No pick keeps the text: nothing to insert.
    window.pick = false;
    a = m_input.Lookup();
    // The window was still called, so the count rises to 2; only the steps after the pick are
    // dropped.
    EXPECT_EQ(window.calls.size(), 2u);
    EXPECT_FALSE(a.insert);

    // Step 4 not false: the text goes over the selection only.
    CEvalBlock keep;
    // Step 2 falls through to .T. here, so the window gets that as its parameter; the test looks
    // only at the number 3 and the flags.
    ASSERT_TRUE(CompileCodeBlock("|w,s,v| IF(s = 1, 3, IF(s = 3, 'x', .T.))", keep));
    m_input.SetSearchBlock(&keep);
    window.pick = true;
    a = m_input.Lookup();
    EXPECT_EQ(window.calls.back().number, 3);
    EXPECT_TRUE(a.insert);
    EXPECT_FALSE(a.selectAllFirst);

    // A step 1 that fails to run does nothing at all.
    CEvalBlock broken;
    ASSERT_TRUE(CompileCodeBlock("|w,s,v| IF(s = 1, FAIL(), 3)", broken));
    m_input.SetSearchBlock(&broken);
    // Remembered because the window must not be called when its number could not be worked out.
    const size_t calls = window.calls.size();
    a = m_input.Lookup();
    EXPECT_FALSE(a.insert);
    EXPECT_EQ(window.calls.size(), calls);
}
