// "Настройка печати" as a model: the desktop's printers and the PDF file, paper and orientation,
// into the application's printer settings.
#include <gtest/gtest.h>

#include "core/msg.h"
#include "host/testing/scripted_ui.h"
#include "shell/mainapp.h"
#include "shell/printsetup.h"
#include "xbase/codepage.h"

namespace {

using M = CPrintSetupModel;
using S = CFormStep;

TEST(PrintSetup, ShowsTheSettingsAndTakesTheChoice)
{
    CMainApp app;
    app.m_printer = "laser";
    const std::vector<std::string> printers{"ink", "laser"};
    {
        M model(printers, "ink", app);
        EXPECT_EQ(model.caption, Utf8ToCp1251("Настройка печати"));
        const CHostControl* printer = model.Find(M::kPrinter);
        ASSERT_EQ(printer->items.size(), 3u);
        EXPECT_EQ(printer->items[2], Utf8ToCp1251("Файл PDF"));
        EXPECT_EQ(printer->selected, 1);
        EXPECT_EQ(model.Find(M::kPaper)->selected, 0); // A4
        EXPECT_EQ(model.Find(M::kOrientation)->selected, 0);
    }
    CScriptedUi ui;
    CHostUiScope scope(ui);
    // No printing of the desktop: only the PDF file is offered, and chosen.
    ui.AnswerForm({S::Choose(M::kPaper, 2), S::Choose(M::kOrientation, 1), S::Confirm()});
    ASSERT_TRUE(RunPrintSetup(app));
    EXPECT_EQ(ui.Forms().back().controls[0].items.size(), 1u);
    EXPECT_TRUE(app.m_printToPdf);
    EXPECT_EQ(app.m_printer, "laser");
    EXPECT_EQ(app.m_printerPaper, 11);
    EXPECT_EQ(app.m_printerOrientation, 2);

    M back(printers, "ink", app);
    EXPECT_EQ(back.Find(M::kPrinter)->selected, 2);
    EXPECT_EQ(back.Find(M::kPaper)->selected, 2);
    back.Find(M::kPrinter)->selected = 0;
    back.Find(M::kPaper)->selected = 1;
    back.Apply(app);
    EXPECT_FALSE(app.m_printToPdf);
    EXPECT_EQ(app.m_printer, "ink");
    EXPECT_EQ(app.m_printerPaper, 8);

    ui.AnswerForm({S::Choose(M::kPaper, 0), S::Abort()});
    EXPECT_FALSE(RunPrintSetup(app));
    EXPECT_EQ(app.m_printerPaper, 8);
}

} // namespace
