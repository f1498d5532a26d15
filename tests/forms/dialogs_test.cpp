// The form editor's dialogs as models through the scripted user: row parameters, page set-up and
// the cell property sheet, with their rules and checks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/msg.h"
#include "forms/blankrow.h"
#include "forms/blankwin.h"
#include "forms/cellparams.h"
#include "forms/formdlg.h"
#include "forms/formpicture.h"
#include "forms/rowparams.h"
#include "host/testing/scripted_ui.h"
#include "xbase/codepage.h"

namespace {

using S = CFormStep;
using RP = CRowParamModel;
using PS = CPageSetupModel;
using CP = CCellParamsModel;

// Captions and messages are compared in code page 1251, so a UTF-8 literal with Russian text must
// pass through here before it is compared.
std::string U(const char* utf8) { return Utf8ToCp1251(utf8); }

// Width and height differ, so a test that reads back a height of 20 knows that the cell holds the
// picture made by the fixture's loader.
class CFakePicture : public CHostPicture {
public:
    int Width() const override { return 10; }
    int Height() const override { return 20; }
};

// Every test starts with a form of three rows, each with two data cells and an end-of-row cell.
// Tests keep references and pointers into m_Rows, which hold only while no row or cell is added or
// removed.
class FormDialogs : public testing::Test {
protected:
    FormDialogs() : m_scope(m_ui)
    {
        // The path decides the outcome: one containing "good" yields a picture, while another
        // yields nullptr, which the cell sheet reports as a picture that was not read. The loader
        // that was set before is kept so that the destructor can put it back for later tests.
        m_previousLoader = SetFormPictureLoader([](const std::string& path) -> std::unique_ptr<CHostPicture> {
            if (path.find("good") == std::string::npos)
                return nullptr;
            return std::make_unique<CFakePicture>();
        });
        for (int i = 0; i < 3; ++i) {
            CBlankRow row;
            row.m_Owner = &m_win;
            row.InsertCell(nullptr);
            row.InsertCell(nullptr);
            row.EnsureEndCell();
            m_win.m_Rows.push_back(row);
        }
    }
    ~FormDialogs() override { SetFormPictureLoader(m_previousLoader); }

    // The record shows the form as it opened, not as the script left it, so opening values are
    // checked here and results are checked on the row, cell or page. At least one form must have
    // been shown before the call.
    const CShownForm& Shown() const { return m_ui.Forms().back(); }
    // Looks the control up by id in the last form shown. The tests dereference the result
    // directly, so an id they ask for has to be on that form.
    const CHostControl* ShownControl(int id) const
    {
        for (const CHostControl& c : Shown().controls)
            if (c.id == id)
                return &c;
        return nullptr;
    }

    // The order of these members matters: m_scope is built from m_ui, so m_ui has to be
    // constructed first and destroyed after it.
    CScriptedUi m_ui;
    CHostUiScope m_scope;
    CFormPictureLoader m_previousLoader;
    CBlankWin m_win;
};

TEST(FormDialogText, MillimetresBothWays)
{
    // Lengths are whole hundredths of a millimetre. The text drops trailing zeros, so 2540 gives
    // "25.4" and 2000 gives "20", but it keeps the zeros after the point, so 5 gives "0.05".
    const struct {
        int hundredths;
        const char* text;
    } cases[] = {{2540, "25.4"}, {2000, "20"}, {5, "0.05"}, {20, "0.2"}, {12345, "123.45"}, {0, "0"}};
    for (const auto& c : cases) {
        EXPECT_EQ(MmText(c.hundredths), c.text);
        double mm = 0;
        ASSERT_TRUE(ParseDecimal(c.text, mm));
        // A fraction such as 0.05 has no exact double, yet the way back has to land on the same
        // integer, or opening and confirming a dialog would shift a length.
        EXPECT_EQ(MmToHundredths(mm), c.hundredths) << c.text;
    }
    double mm = 0;
    // A decimal comma is read like a point.
    EXPECT_TRUE(ParseDecimal("12,5", mm));
    EXPECT_DOUBLE_EQ(mm, 12.5);
    // The whole text has to be a number: empty text, a second point or a unit after the digits is
    // refused.
    for (const char* bad : {"", "abc", "1.2.3", "5мм"})
        EXPECT_FALSE(ParseDecimal(bad, mm)) << bad;
}

// ---- row parameters ----

TEST_F(FormDialogs, RowParamsShowTheRowAndTakeItsAnswers)
{
    CBlankRow& row = m_win.m_Rows[0];
    row.m_Condition = "X>1";
    row.m_Height = 750;
    row.m_PrintOn = 2;
    // An '@' row with a repeat of 4 shows that the dialog goes by the kind: the repeat opens as 0
    // and disabled although the row holds a value.
    row.m_Kind = '@';
    row.m_Repeat = 4;
    // Steps run in the order listed. The repeat field opens disabled for this row, so kind 2,
    // which is '#', is chosen before the repeat is typed.
    m_ui.AnswerForm({S::Type(RP::kHeight, "12.34"), S::Choose(RP::kKind, 2), S::Type(RP::kRepeat, "3"),
                     S::Choose(RP::kPrintOn, 1), S::Type(RP::kFormula, "Y"), S::Confirm()});
    ASSERT_TRUE(row.EditParams({&row}));
    EXPECT_EQ(Shown().caption, U("Параметры строки"));
    // 750 hundredths are shown as 7.5; the typed 12.34 reaches the row as 1234 and does not appear
    // in this record.
    EXPECT_EQ(ShownControl(RP::kHeight)->value, "7.5");
    EXPECT_EQ(ShownControl(RP::kKind)->selected, 3);
    EXPECT_EQ(ShownControl(RP::kRepeat)->value, "0"); // not a '#' row
    EXPECT_FALSE(ShownControl(RP::kRepeat)->enabled);
    // With one row there is nothing to share the height with, so the check for it is disabled.
    EXPECT_FALSE(ShownControl(RP::kAllHeights)->enabled);
    EXPECT_EQ(ShownControl(RP::kPrintOn)->selected, 2);
    EXPECT_EQ(ShownControl(RP::kFormula)->width, 255); // no cells table open
    EXPECT_EQ(Shown().focus, RP::kHeight);
    EXPECT_EQ(row.m_Height, 1234);
    EXPECT_EQ(row.m_Kind, '#');
    EXPECT_EQ(row.m_Repeat, 3);
    EXPECT_EQ(row.m_PrintOn, 1);
    EXPECT_EQ(row.m_Condition, "Y");
    EXPECT_TRUE(m_win.IsModified());
}

TEST_F(FormDialogs, RowParamsKindOtherThanFixedBlockStoresNoRepeat)
{
    CBlankRow& row = m_win.m_Rows[0];
    row.m_Kind = '#';
    row.m_Repeat = 5;
    // The indexes of kKinds except 2, which is '#', the kind that keeps a repeat.
    for (int kind : {0, 1, 3, 4}) {
        // The previous pass stored another kind and a repeat of 0, so both are set again;
        // otherwise the check for 0 would prove nothing.
        row.m_Kind = '#';
        row.m_Repeat = 5;
        m_ui.AnswerForm({S::Choose(RP::kKind, kind), S::Confirm()});
        ASSERT_TRUE(row.EditParams({&row}));
        // The position chosen in the list is the index into kKinds of the character stored in the
        // row.
        EXPECT_EQ(row.m_Kind, RP::kKinds[kind]);
        EXPECT_EQ(row.m_Repeat, 0) << kind;
    }
}

TEST_F(FormDialogs, RowParamsForSeveralRowsShareOnlyTheHeight)
{
    std::vector<CBlankRow*> rows{&m_win.m_Rows[0], &m_win.m_Rows[1], &m_win.m_Rows[2]};
    m_win.m_Rows[1].m_Condition = "keep";
    // Typing "1" into a check box ticks it and "0" clears it. With the check ticked, 8 mm is
    // stored as 800 in all three rows.
    m_ui.AnswerForm({S::Type(RP::kHeight, "8"), S::Type(RP::kAllHeights, "1"), S::Confirm()});
    ASSERT_TRUE(rows[0]->EditParams(rows));
    // These belong to a single row, so they are disabled when several are edited; the condition
    // "keep" in the second row must survive.
    for (int id : {RP::kRepeat, RP::kPrintOn, RP::kFormula, RP::kKind})
        EXPECT_FALSE(ShownControl(id)->enabled) << id;
    EXPECT_TRUE(ShownControl(RP::kAllHeights)->enabled);
    for (CBlankRow* row : rows)
        EXPECT_EQ(row->m_Height, 800);
    EXPECT_EQ(m_win.m_Rows[1].m_Condition, "keep");

    // Without the check only the first row changes.
    m_ui.AnswerForm({S::Type(RP::kHeight, "9"), S::Confirm()});
    ASSERT_TRUE(rows[0]->EditParams(rows));
    EXPECT_EQ(rows[0]->m_Height, 900);
    EXPECT_EQ(rows[1]->m_Height, 800);
}

TEST_F(FormDialogs, RowParamsRefuseAHeightOutOfRangeAndCancelChangesNothing)
{
    CBlankRow& row = m_win.m_Rows[0];
    // The lower limit comes from the form: 50 hundredths give the 0.5 in the message. Both ends
    // are allowed, so 0.5 and 300 are taken while 0.4 and 300.5 are refused.
    m_win.m_MinSize = 50;
    const struct {
        const char* typed;
        bool taken;
    } cases[] = {{"0.4", false}, {"0.5", true}, {"300", true}, {"300.5", false}, {"x", false}};
    for (const auto& c : cases) {
        // Messages pile up in the scripted user, so they are dropped before each case to let the
        // count of one refer to that case alone.
        m_ui.ClearRecords();
        row.m_Height = 500;
        if (c.taken) {
            m_ui.AnswerForm({S::Type(RP::kHeight, c.typed), S::Confirm()});
            EXPECT_TRUE(row.EditParams({&row}));
            EXPECT_TRUE(m_ui.Messages().empty()) << c.typed;
        } else {
            // A refused confirmation leaves the dialog open with its message, so the script needs
            // a further step to close it. EditParams then returns false and the height stays 500.
            m_ui.AnswerForm({S::Type(RP::kHeight, c.typed), S::Confirm(), S::Abort()});
            EXPECT_FALSE(row.EditParams({&row}));
            ASSERT_EQ(m_ui.Messages().size(), 1u) << c.typed;
            EXPECT_EQ(m_ui.Messages()[0].text, U("Введите число от 0.5 до 300.")) << c.typed;
            EXPECT_EQ(row.m_Height, 500);
        }
    }
    // One character over the 255 that the formula field takes; the condition stays empty as it
    // was.
    m_ui.AnswerForm({S::Type(RP::kFormula, std::string(256, 'a')), S::Confirm(), S::Abort()});
    EXPECT_FALSE(row.EditParams({&row}));
    EXPECT_TRUE(row.m_Condition.empty());
}

// ---- page set-up ----

TEST_F(FormDialogs, PageSetupTurnsThePaperWithItsMargins)
{
    int32_t width = 21000, height = 29700;
    // The first margin is the left one and the second the top one, as the typed values in the next
    // test show. Four different numbers make a wrong turn visible.
    std::array<int32_t, 4> margins{1000, 2000, 3000, 4000};
    // The same orientation is chosen twice on purpose: the second choice must not turn the page
    // again, so the result is that of a single turn.
    m_ui.AnswerForm({S::Choose(PS::kOrientation, 1), S::Choose(PS::kOrientation, 1), S::Confirm()});
    ASSERT_TRUE(RunPageSetup(width, height, margins));
    EXPECT_EQ(Shown().caption, U("Параметры страницы"));
    // No orientation is passed in: it follows from the paper, 0 when the width is less than the
    // height and 1 in the second run, where 29700 is wider than 21000.
    EXPECT_EQ(ShownControl(PS::kOrientation)->selected, 0);
    EXPECT_EQ(ShownControl(PS::kLeft)->value, "10");
    EXPECT_EQ(width, 29700);
    EXPECT_EQ(height, 21000);
    // Turning moves each margin one place towards the front and the first to the end: 1000, 2000,
    // 3000, 4000 becomes 2000, 3000, 4000, 1000.
    EXPECT_EQ(margins, (std::array<int32_t, 4>{2000, 3000, 4000, 1000}));

    // Turning back shifts the margins the other way, so two opposite turns restore the page
    // exactly.
    m_ui.AnswerForm({S::Choose(PS::kOrientation, 0), S::Confirm()});
    ASSERT_TRUE(RunPageSetup(width, height, margins));
    EXPECT_EQ(ShownControl(PS::kOrientation)->selected, 1);
    EXPECT_EQ(width, 21000);
    EXPECT_EQ(height, 29700);
    EXPECT_EQ(margins, (std::array<int32_t, 4>{1000, 2000, 3000, 4000}));
}

TEST_F(FormDialogs, PageSetupTakesMarginsAsTypedAndTurnsTypedOnes)
{
    int32_t width = 21000, height = 29700;
    std::array<int32_t, 4> margins{1000, 1000, 1000, 1000};
    // No range: 1 mm and 250 mm are stored as typed; a typed margin turns with the page.
    m_ui.AnswerForm(
        {S::Type(PS::kLeft, "1"), S::Type(PS::kTop, "250.55"), S::Choose(PS::kOrientation, 1), S::Confirm()});
    ASSERT_TRUE(RunPageSetup(width, height, margins));
    // Before the turn the margins are 100, 25055, 1000, 1000. The turn brings the typed top to the
    // front and sends the typed left to the end.
    EXPECT_EQ(margins, (std::array<int32_t, 4>{25055, 1000, 1000, 100}));

    // Margins have no range, so the message asks just for a number. The caller's size and margins
    // are written on confirmation, so aborting leaves them alone.
    m_ui.AnswerForm({S::Type(PS::kRight, "abc"), S::Confirm(), S::Abort()});
    EXPECT_FALSE(RunPageSetup(width, height, margins));
    EXPECT_EQ(m_ui.Messages().back().text, U("Введите число."));
    EXPECT_EQ(margins, (std::array<int32_t, 4>{25055, 1000, 1000, 100}));
}

// ---- cell property sheet ----

TEST_F(FormDialogs, CellSheetOfOneCellOpensAtItsFormula)
{
    CBlankCell& cell = m_win.m_Rows[0].m_Cells[0];
    cell.m_Formula = "2*2";
    cell.m_Type = kCellResult;
    cell.m_Width = 3000;
    // The span counts the rows beyond the cell's own: 2 is shown as 3 rows, and the typed 1 is
    // stored as 0.
    cell.m_RowSpan = 2;
    // One bit per side, 15 being the full frame. Top is 8 and left is 4; right and bottom share 1
    // and 2.
    cell.m_Borders = 15;
    cell.m_BorderStyle = 3;
    cell.m_FillColor = 0x123456;
    m_ui.AnswerForm({S::Type(CP::kWidth, "12.5"), S::Choose(CP::kHAlign, 2), S::Choose(CP::kVAlign, 1),
                     S::Type(CP::kRows, "1"), S::Type(CP::kFormula, "3*3"), S::Choose(CP::kDisplay, 3),
                     S::Type(CP::kLeft, "0"), S::Choose(CP::kLine, 2), S::Choose(CP::kTextColor, 4),
                     S::Choose(CP::kPattern, 5), S::Confirm()});
    ASSERT_TRUE(RunCellParams({&cell}));
    const CShownForm& shown = Shown();
    EXPECT_EQ(shown.caption, U("Параметры ячейки"));
    const std::vector<std::string> pages{U("Параметры"), U("Выравнивание"), U("Рамка"), U("Заливка")};
    EXPECT_EQ(m_ui.Forms().size(), 1u);
    // A single cell opens with the formula page first and the focus in the formula. For several
    // cells the order differs: the width page comes first and the formula page last.
    EXPECT_EQ(shown.focus, CP::kFormula);
    EXPECT_EQ(ShownControl(CP::kFormula)->page, 0);
    EXPECT_EQ(ShownControl(CP::kWidth)->page, 1);
    EXPECT_EQ(ShownControl(CP::kWidth)->value, "30");
    EXPECT_EQ(ShownControl(CP::kRows)->value, "3");
    EXPECT_EQ(ShownControl(CP::kDisplay)->selected, 1);
    // The whole-frame checks are derived from the sides: 15 ticks this one, and the other stays
    // clear because some side is set.
    EXPECT_EQ(ShownControl(CP::kAll)->value, "1");
    EXPECT_EQ(ShownControl(CP::kNone)->value, "0");
    EXPECT_EQ(ShownControl(CP::kLine)->selected, 3);
    // The group checks choose what is copied to further cells, so with one cell they are disabled.
    for (int id : {CP::kGroupWidth, CP::kGroupDisplay, CP::kGroupFrame, CP::kGroupFill})
        EXPECT_FALSE(ShownControl(id)->enabled) << id;
    // A colour outside the sixteen is an extra entry, selected.
    const CHostControl* fill = ShownControl(CP::kFillColor);
    ASSERT_EQ(fill->colours.size(), 17u);
    EXPECT_EQ(fill->colours[16], 0x123456u);
    EXPECT_EQ(fill->selected, 16);
    EXPECT_EQ(ShownControl(CP::kTextColor)->selected, 0);
    EXPECT_EQ(ShownControl(CP::kSample)->fill, 0x123456u);

    EXPECT_EQ(cell.m_Width, 1250);
    EXPECT_EQ(cell.m_HAlign, 2);
    EXPECT_EQ(cell.m_VAlign, 1);
    EXPECT_EQ(cell.m_RowSpan, 0);
    EXPECT_EQ(cell.m_Formula, "3*3");
    EXPECT_EQ(cell.m_Type, kCellResultText);
    // The script clears the left side, so 15 loses its 4 and 11 remains.
    EXPECT_EQ(cell.m_Borders, 8 | 2 | 1);
    EXPECT_EQ(cell.m_BorderStyle, 2);
    EXPECT_EQ(cell.m_TextColor, HostRgb(192, 0, 0));
    EXPECT_EQ(cell.m_FillColor, 0x123456u);
    EXPECT_EQ(cell.m_Pattern, 5);
}

TEST_F(FormDialogs, CellSheetFrameChecks)
{
    CBlankCell& cell = m_win.m_Rows[0].m_Cells[0];
    // Steps act on the sides left by the step before: ticking the full frame gives 15 and clearing
    // the top leaves 7. Ticking the four sides singly also reaches 15.
    const struct {
        std::vector<CFormStep> steps;
        int borders;
    } cases[] = {
        {{S::Type(CP::kAll, "1")}, 15},
        {{S::Type(CP::kAll, "1"), S::Type(CP::kTop, "0")}, 7},
        {{S::Type(CP::kAll, "1"), S::Type(CP::kNone, "1")}, 0},
        {{S::Type(CP::kBottom, "1"), S::Type(CP::kRight, "1")}, 3},
        {{S::Type(CP::kLeft, "1"), S::Type(CP::kTop, "1"), S::Type(CP::kRight, "1"), S::Type(CP::kBottom, "1")}, 15},
    };
    for (const auto& c : cases) {
        cell.m_Borders = 0;
        std::vector<CFormStep> steps = c.steps;
        steps.push_back(S::Confirm());
        m_ui.AnswerForm(steps);
        ASSERT_TRUE(RunCellParams({&cell}));
        EXPECT_EQ(cell.m_Borders, c.borders);
    }
    // "Рамка вокруг" after one side cleared: the sides shown and the two whole-frame checks agree.
    cell.m_Borders = 15;
    // The sheet edits its own copy of the sides, so aborting after the top was cleared leaves the
    // cell's 15.
    m_ui.AnswerForm({S::Type(CP::kTop, "0"), S::Abort()});
    EXPECT_FALSE(RunCellParams({&cell}));
    EXPECT_EQ(cell.m_Borders, 15);
}

TEST_F(FormDialogs, CellSheetOfSeveralCellsCopiesOnlyWhatIsChecked)
{
    CBlankRow& row = m_win.m_Rows[0];
    std::vector<CBlankCell*> cells{&row.m_Cells[0], &row.m_Cells[1], &m_win.m_Rows[1].m_Cells[0]};
    cells[2]->m_Type = kCellPicture;
    cells[2]->m_Formula = "pic.bmp";
    cells[1]->m_Formula = "keep";
    // The width, display and pattern groups are ticked, but alignment, frame and fill colour are
    // not, although their values change too. This separates what the first cell takes from what
    // the others receive.
    m_ui.AnswerForm({S::Type(CP::kWidth, "40"), S::Choose(CP::kHAlign, 1), S::Type(CP::kGroupWidth, "1"),
                     S::Choose(CP::kDisplay, 1), S::Type(CP::kGroupDisplay, "1"), S::Type(CP::kAll, "1"),
                     S::Choose(CP::kFillColor, 9), S::Type(CP::kGroupPattern, "1"), S::Choose(CP::kPattern, 2),
                     S::Confirm()});
    ASSERT_TRUE(RunCellParams(cells));
    EXPECT_EQ(ShownControl(CP::kWidth)->page, 0);
    EXPECT_EQ(ShownControl(CP::kFormula)->page, 3);
    EXPECT_EQ(Shown().focus, CP::kWidth);
    EXPECT_FALSE(ShownControl(CP::kRows)->enabled);
    EXPECT_FALSE(ShownControl(CP::kKind)->enabled);
    EXPECT_TRUE(ShownControl(CP::kFormula)->readOnly);
    EXPECT_TRUE(ShownControl(CP::kGroupWidth)->enabled);
    // The first cell takes every value shown.
    EXPECT_EQ(cells[0]->m_Width, 4000);
    EXPECT_EQ(cells[0]->m_HAlign, 1);
    EXPECT_EQ(cells[0]->m_Type, kCellResult);
    EXPECT_EQ(cells[0]->m_Borders, 15);
    EXPECT_EQ(cells[0]->m_FillColor, HostRgb(0, 0, 255));
    EXPECT_EQ(cells[0]->m_Pattern, 2);
    // The others what their checks say; a picture keeps its type.
    for (CBlankCell* other : {cells[1], cells[2]}) {
        EXPECT_EQ(other->m_Width, 4000);
        EXPECT_EQ(other->m_HAlign, 0);
        EXPECT_EQ(other->m_Borders, 0);
        // The fill colour was chosen without its check, so the other cells keep white, while the
        // pattern with its check arrives.
        EXPECT_EQ(other->m_FillColor, 0xFFFFFFu);
        EXPECT_EQ(other->m_Pattern, 2);
    }
    EXPECT_EQ(cells[1]->m_Type, kCellResult);
    EXPECT_EQ(cells[1]->m_Formula, "keep");
    EXPECT_EQ(cells[2]->m_Type, kCellPicture);
}

// With a picture first, the display list is disabled and shows entry 0. The ticked display check
// must then copy nothing, or the second cell would lose its result type.
TEST_F(FormDialogs, CellSheetOfSeveralWithAPictureFirstKeepsItsType)
{
    CBlankRow& row = m_win.m_Rows[0];
    std::vector<CBlankCell*> cells{&row.m_Cells[0], &row.m_Cells[1]};
    cells[0]->m_Type = kCellPicture;
    cells[1]->m_Type = kCellResult;
    m_ui.AnswerForm({S::Type(CP::kGroupDisplay, "1"), S::Confirm()});
    ASSERT_TRUE(RunCellParams(cells));
    EXPECT_FALSE(ShownControl(CP::kDisplay)->enabled);
    EXPECT_EQ(ShownControl(CP::kDisplay)->selected, 0);
    EXPECT_EQ(cells[0]->m_Type, kCellPicture);
    EXPECT_EQ(cells[1]->m_Type, kCellResult);
}

TEST_F(FormDialogs, CellSheetPictureChosenAndBackToOrdinary)
{
    CBlankCell& cell = m_win.m_Rows[0].m_Cells[0];
    cell.m_Type = kCellResult;
    cell.m_TextChanged = false;
    // The file answer is queued before the form runs, because choosing kind 1 asks for the file
    // while the sheet is still open.
    m_ui.AnswerFile("/tmp/good.bmp");
    m_ui.AnswerForm({S::Choose(CP::kKind, 1), S::Confirm()});
    ASSERT_TRUE(RunCellParams({&cell}));
    EXPECT_EQ(m_ui.LastFileRequest().filters.size(), 1u);
    EXPECT_EQ(cell.m_Type, kCellPicture);
    // A picture cell keeps the path of its file in the formula.
    EXPECT_EQ(cell.m_Formula, "/tmp/good.bmp");
    ASSERT_NE(cell.m_Picture, nullptr);
    EXPECT_EQ(cell.m_Picture->Height(), 20);
    EXPECT_FALSE(cell.m_TextChanged);

    // Back to ordinary: the picture goes, and the text of a text type is written at the next save.
    m_ui.AnswerForm({S::Choose(CP::kKind, 0), S::Type(CP::kFormula, ""), S::Choose(CP::kDisplay, 2), S::Confirm()});
    ASSERT_TRUE(RunCellParams({&cell}));
    EXPECT_TRUE(ShownControl(CP::kFormula)->readOnly);
    EXPECT_EQ(cell.m_Type, kCellTextResult);
    EXPECT_EQ(cell.m_Picture, nullptr);
    EXPECT_TRUE(cell.m_TextChanged);
}

TEST_F(FormDialogs, CellSheetPictureThatCannotBeReadOrIsCancelled)
{
    CBlankCell& cell = m_win.m_Rows[0].m_Cells[0];
    // File answers are used in order: the first choice gets a path the loader refuses and shows
    // one message, the second an empty path, which counts as cancelled and shows none. Confirming
    // then leaves an ordinary text cell.
    m_ui.AnswerFile("/tmp/bad.bmp").AnswerFile("");
    m_ui.AnswerForm({S::Choose(CP::kKind, 1), S::Choose(CP::kKind, 1), S::Confirm()});
    ASSERT_TRUE(RunCellParams({&cell}));
    ASSERT_EQ(m_ui.Messages().size(), 1u);
    EXPECT_EQ(m_ui.Messages()[0].text, U("Рисунок не прочитан:\n/tmp/bad.bmp"));
    EXPECT_EQ(cell.m_Type, kCellText);
    EXPECT_TRUE(cell.m_Formula.empty());
}

TEST_F(FormDialogs, CellSheetTextTypeMarksTheTextToBeWritten)
{
    // A result cell's stored text was never read: switched to a text type it must be saved again.
    const struct {
        uint8_t from;
        int display;
        bool marked;
    } cases[] = {{kCellResult, 0, true}, {kCellResult, 2, true}, {kCellResult, 1, false}, {kCellText, 0, false}};
    // Display entries 0 and 2 are text types, so a result cell switched to them is marked. Entry 1
    // keeps it a result cell, and a cell that was text already needs no mark.
    for (const auto& c : cases) {
        CBlankCell& cell = m_win.m_Rows[0].m_Cells[0];
        cell.m_Type = c.from;
        cell.m_TextChanged = false;
        m_ui.AnswerForm({S::Choose(CP::kDisplay, c.display), S::Confirm()});
        ASSERT_TRUE(RunCellParams({&cell}));
        EXPECT_EQ(cell.m_TextChanged, c.marked) << int(c.from) << " " << c.display;
    }
}

TEST_F(FormDialogs, CellSheetOtherColourAndChecks)
{
    CBlankCell& cell = m_win.m_Rows[0].m_Cells[0];
    // The fill button is pressed first and takes the colour; the text button gets the cancel, so
    // the text colour stays 0.
    m_ui.AnswerColor(0x010203).AnswerCancel();
    m_ui.AnswerForm({S::Button(CP::kOtherFill), S::Button(CP::kOtherText), S::Confirm()});
    ASSERT_TRUE(RunCellParams({&cell}));
    EXPECT_EQ(cell.m_FillColor, 0x010203u);
    EXPECT_EQ(cell.m_TextColor, 0u);

    const struct {
        int id;
        const char* typed;
        const char* message;
    } bad[] = {{CP::kWidth, "0.4", "Введите число от 0.5 до 500."},
               {CP::kWidth, "501", "Введите число от 0.5 до 500."},
               {CP::kRows, "61", "Введите целое число от 1 до 60."},
               {CP::kRows, "0", "Введите целое число от 1 до 60."},
               {CP::kFormula, nullptr, "Введите не более 255 символов."}};
    for (const auto& c : bad) {
        m_ui.ClearRecords();
        const std::string typed = c.typed ? c.typed : std::string(256, 'x');
        m_ui.AnswerForm({S::Type(c.id, typed), S::Confirm(), S::Abort()});
        EXPECT_FALSE(RunCellParams({&cell}));
        ASSERT_EQ(m_ui.Messages().size(), 1u);
        EXPECT_EQ(m_ui.Messages()[0].text, U(c.message));
    }
    // The width is still the one the cell was created with, so none of the refused values was
    // stored.
    EXPECT_EQ(cell.m_Width, 2540);
}

} // namespace
