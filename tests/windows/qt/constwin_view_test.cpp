// Window 23 in the grid view, as a user sees it: the group's constants with their values, none
// cut off; LARIMOS_SCREENSHOT_DIR keeps the picture for a look.
#include <QImage>
#include <cstdlib>

#include "qt_test_support.h"
#include "shell/consts.h"
#include "tests/windows/tblwin_fixture.h"
#include "windows/qt/qttableview.h"
#include "windows/qt/tblview.h"
#include "windows/syswins.h"
#include "xbase/codepage.h"

namespace {

// The view maker is registered before any window opens, because the test expects the frame of
// window 23 to hold a CQtTableView. Tables 18 and 19 are only defined, not opened.
class ConstWinViewTest : public TblWinTest {
protected:
    ConstWinViewTest()
    {
        TestApp();
        m_desktop.frames.RegisterViewMaker(kViewTable, QtTableViewMaker(MakeTblViewWindow));
        Define(18, "CONSTS", "WORK/CONSTS", 1, std::make_unique<CConstEvents>(), /*open=*/false);
        Define(19, "CONSTVAL", "WORK/CONSTVAL", 1, nullptr, /*open=*/false);
        RegisterSystemWindows();
        // The test's rows carry the same 000001 in CODE; this is the group whose constants the
        // window lists.
        GetVariable(SysVars()._UD).SetText("000001");
        GetVariable(SysVars().D_Empty).SetLogical(false);
    }
    ~ConstWinViewTest() override { RegisterWinHandler(23, nullptr); }
};

TEST_F(ConstWinViewTest, TheGroupsConstantsWithTheirValues)
{
    const struct {
        const char* scode;
        const char* name;
        const char* formula;
    } rows[] = {{"0010", "Ставка НДС, %", "20"},
                {"0020", "Ставка НДС, доля", "20 / 100"},
                {"0030", "Название для счетов", "'ООО Ромашка'"},
                {"0040", "Ошибка в формуле", "1 +"}};
    for (const auto& r : rows)
        AddRow(
            18,
            {{"CODE", "000001"}, {"SCODE", r.scode}, {"NAME", Utf8ToCp1251(r.name)}, {"FML", Utf8ToCp1251(r.formula)}});
    // The constants are added before the window is built and opened, so all four are there when
    // the rows are counted.
    Build();
    ASSERT_TRUE(Open(23));
    auto* window = dynamic_cast<CTblWin*>(Win(23));
    ASSERT_NE(window, nullptr);
    auto* host = dynamic_cast<CQtTableView*>(FrameOf(23)->View());
    ASSERT_NE(host, nullptr);
    CTblView* view = host->View();
    const CHostRect r = FrameOf(23)->Rect();
    // The view is shown on its own here, so it takes its size from the frame's rectangle by hand.
    view->resize(r.right - r.left, r.bottom - r.top);
    view->show();
    QApplication::processEvents();
    ASSERT_EQ(window->GetRowCount(), 4);
    // Each value in its own kind, a number without its trailing zeros; a failing formula empty.
    std::vector<std::string> shown;
    for (int i = 0; i < 4; ++i) {
        window->GoToRow(i);
        std::string text;
        window->m_columns[2].CellText(text);
        // A blank text has no first non-blank character, so npos erases all of it and the failed
        // formula "1 +" compares equal to an empty string. The formula "20 / 100" gives 0.2.
        text.erase(0, text.find_first_not_of(' '));
        shown.push_back(Cp1251ToUtf8(text));
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"20", "0.2", "ООО Ромашка", ""}));
    const QImage image = view->grab().toImage();
    EXPECT_FALSE(image.isNull());
    // The picture is written only when the variable is set; an ordinary run leaves no file.
    if (const char* dir = std::getenv("LARIMOS_SCREENSHOT_DIR"))
        image.save(QString::fromLocal8Bit(dir) + "/constwin.png");
}

} // namespace
