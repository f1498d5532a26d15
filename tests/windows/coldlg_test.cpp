// The column dialog's model: what each type lets the user change, the limits OK checks, the radios,
// and the column taking the answer; the colour blocks' logic.
#include <gtest/gtest.h>

#include "core/msg.h"
#include "host/testing/scripted_ui.h"
#include "windows/coldlg.h"
#include "windows/colors.h"
#include "xbase/codepage.h"

namespace {

using M = CColumnDlgModel;

// False both for a disabled control and for an id the model does not have, so a failed check does
// not tell the two apart.
bool Enabled(CColumnDlgModel& m, int id) { return m.Find(id) && m.Find(id)->enabled; }

// Each row gives a type letter, its shown name and the groups of controls that become enabled.
// Only 'N' opens decimals and the number options; only 'C' opens wrapping; width is open for these
// two alone.
TEST(ColumnDlgModelTest, WhatEachTypeLetsTheUserChange)
{
    struct Case {
        char type;
        const char* name;
        bool width, decimals, numberOptions, wrap;
    } cases[] = {
        {'C', "Строка", true, false, false, true},       {'D', "Дата", false, false, false, false},
        {'L', "Логический", false, false, false, false}, {'M', "Текст", false, false, false, false},
        {'N', "Число", true, true, true, false},         {'X', "Любой", false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        CColumnDlgModel m;
        // The letter and the alignment are set before Initialise, which builds the controls'
        // labels, states and values from them.
        m.typeLetter = c.type;
        m.alignment = 1;
        m.Initialise();
        EXPECT_EQ(m.Find(M::kTypeName)->label, Utf8ToCp1251(c.name));
        EXPECT_EQ(Enabled(m, M::kWidth), c.width);
        EXPECT_EQ(Enabled(m, M::kDecimals), c.decimals);
        for (int id : {M::kSum, M::kSeparator, M::kHideZeros})
            EXPECT_EQ(Enabled(m, id), c.numberOptions) << id;
        EXPECT_EQ(Enabled(m, M::kWrap), c.wrap);
        EXPECT_TRUE(Enabled(m, M::kTitle) && Enabled(m, M::kDisable));
        // The name and the number are shown but stay closed for every type in the table.
        EXPECT_FALSE(Enabled(m, M::kName) || Enabled(m, M::kNumber));
        // Alignment 1 is the right radio; the test below shows that centre is 2.
        EXPECT_EQ(m.Find(M::kRight)->value, "1");
        EXPECT_EQ(m.Find(M::kLeft)->value, "0");
    }
}

TEST(ColumnDlgModelTest, OkChecksTheLimitsAndTheRadiosStayOne)
{
    CScriptedUi ui;
    CHostUiScope scope(ui);
    CColumnDlgModel m;
    m.typeLetter = 'N';
    m.width = 10;
    m.decimals = 2;
    m.maxWidth = 10;
    m.maxDecimals = 3;
    m.alignment = 0;
    m.Initialise();
    // A refused OK keeps the form open, so one script covers three attempts. Width 11 exceeds 10
    // and gives the first message; width 8 passes but decimals 4 exceed 3, giving the second;
    // decimals 3 equals its limit and is accepted. Each refusal shows one message.
    ui.AnswerForm({CFormStep::Type(M::kWidth, "11"), CFormStep::Confirm(), CFormStep::Type(M::kWidth, "8"),
                   CFormStep::Type(M::kDecimals, "4"), CFormStep::Confirm(), CFormStep::Type(M::kDecimals, "3"),
                   CFormStep::Type(M::kCentre, "1"), CFormStep::Type(M::kSeparator, ","), CFormStep::Type(M::kSum, "1"),
                   CFormStep::Confirm()});
    ASSERT_TRUE(ui.RunForm(m));
    ASSERT_EQ(ui.Messages().size(), 2u);
    EXPECT_EQ(ui.Messages()[0].text, Utf8ToCp1251("Введите целое число от 1 до 10."));
    EXPECT_EQ(ui.Messages()[1].text, Utf8ToCp1251("Введите целое число от 0 до 3."));
    EXPECT_EQ(m.width, 8);
    EXPECT_EQ(m.decimals, 3);
    EXPECT_EQ(m.alignment, 2);
    // Choosing centre also cleared the left radio, which the script never touched.
    EXPECT_EQ(m.Find(M::kLeft)->value, "0");
    EXPECT_EQ(m.separator, ",");
    EXPECT_TRUE(m.sumSupport);

    // Cancel leaves the members as they were.
    CColumnDlgModel other;
    other.typeLetter = 'C';
    other.title = "old";
    other.Initialise();
    // Typing changes the control's value only; the title member would take it on an accepted OK,
    // which Abort never reaches.
    ui.AnswerForm({CFormStep::Type(M::kTitle, "new"), CFormStep::Abort()});
    EXPECT_FALSE(ui.RunForm(other));
    EXPECT_EQ(other.title, "old");
}

TEST(ColorsTest, StandardColorsAndHatchStyles)
{
    EXPECT_EQ(StandardColor(0), HostRgb(0, 0, 0));
    EXPECT_EQ(StandardColor(6), HostRgb(192, 128, 0));
    EXPECT_EQ(StandardColor(15), HostRgb(255, 255, 255));
    // The table ends at index 15; a number past it gives 0.
    EXPECT_EQ(StandardColor(16), 0u);
    struct Case {
        int pattern, style;
    } cases[] = {{0, 0}, {1, 0}, {2, 1}, {6, 5}, {7, 0}, {-1, 0}};
    // Patterns 2 to 6 map to the number one lower, as 2 to 1 and 6 to 5 show at the ends. Pattern
    // 7 and the negative one lie outside and fall back to 0, the same result that 0 and 1 give.
    for (const Case& c : cases)
        EXPECT_EQ(HatchStyleOfPattern(c.pattern), c.style) << c.pattern;
}

} // namespace
