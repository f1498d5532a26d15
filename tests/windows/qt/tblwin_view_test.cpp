// The grid view over a real table window: keys through the frames' queue to the window's commands,
// the in-place editor's commit into the record, the footer's total and the cell's text.
#include <QLineEdit>
#include <QTest>
#include <cstdio>

#include "qt_test_support.h"
#include "tests/windows/tblwin_fixture.h"
#include "windows/qt/qttableview.h"

namespace {

// Drives a table window through its Qt grid view, so each test crosses view, frame queue, window
// and record. The constructor registers the view maker first, and ViewOf then digs the grid out of
// the opened frame. A key sent to the grid takes effect in the window only after Drain, which is
// why a Drain follows each commit or opening key and comes before the checks. The tests set m_col
// directly to pick the edited column, and read the result back from the table with StoredQty
// rather than from the screen.
class TblWinViewTest : public TblWinTest {
protected:
    TblWinViewTest()
    {
        TestApp();
        m_desktop.frames.RegisterViewMaker(kViewTable, QtTableViewMaker(MakeTblViewWindow));
    }
    // Works only after the window is open. A missing frame or a view of another class gives
    // nullptr, which the tests assert on. The grid gets a fixed size and is shown, with its events
    // processed, so keys and painting meet a laid-out widget.
    CTblView* ViewOf(int number)
    {
        CScriptedFrame* frame = FrameOf(number);
        auto* host = frame ? dynamic_cast<CQtTableView*>(frame->View()) : nullptr;
        if (!host)
            return nullptr;
        CTblView* view = host->View();
        view->resize(500, 300);
        view->show();
        QApplication::processEvents();
        return view;
    }
};

} // namespace

TEST_F(TblWinViewTest, EditingACellCommitsItThroughTheWindow)
{
    MakeItems({{"Гвозди 100 мм", 10}, {"Шурупы", 5}, {"Дюбель", 7}});
    MakeWindow();
    CTblWin* window = Open30();
    ASSERT_NE(window, nullptr);
    CTblView* view = ViewOf(30);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(window->GetRowCount(), 3);
    // The footer is text, so the earlier text is kept to show that the commit changed it.
    const std::string before = window->m_columns[1].m_footer;
    const uint32_t record = window->m_rows[1].id; // "Дюбель": the rows follow the index on NAME
    const double old = StoredQty(record);

    QTest::keyClick(view, Qt::Key_Down);
    Drain();
    EXPECT_EQ(window->m_row, 1);
    window->m_col = 1; // the quantity
    QTest::keyClick(view, Qt::Key_Return);
    Drain();
    ASSERT_NE(view->TypedEditor(), nullptr);
    // Selecting the old value makes the typed digits replace it instead of joining it.
    view->TypedEditor()->SelectAll();
    QTest::keyClicks(view->TypedEditor()->Editor(), "42");
    QTest::keyClick(view->TypedEditor()->Editor(), Qt::Key_Return);
    Drain();
    EXPECT_EQ(view->TypedEditor(), nullptr);

    EXPECT_DOUBLE_EQ(StoredQty(record), 42.0);
    // The footer's total moved by the difference.
    EXPECT_NE(window->m_columns[1].m_footer, before);
    char total[32];
    // The quantities 10, 5 and 7 add up to 22; row 1 held 7, so the expected total is 22 - 7 + 42
    // = 57.00.
    std::snprintf(total, sizeof total, "%.2f", 22 - old + 42);
    EXPECT_NE(window->m_columns[1].m_footer.find(total), std::string::npos) << window->m_columns[1].m_footer;
    // repaint() paints at once, without waiting for the event loop, so the cache is read after the
    // new value has been drawn.
    view->viewport()->repaint();
    const CTextCacheEntry* entry = window->TextCache().EntryOfRow(1);
    ASSERT_NE(entry, nullptr);
    EXPECT_NE(entry->texts[1].find("42.00"), std::string::npos) << entry->texts[1];
}

TEST_F(TblWinViewTest, TheColumnsValidationBlockRefusesInTheField)
{
    MakeItems({{"Гвозди", 10}});
    // The window is described by hand here because its quantity column needs a validation block of
    // its own.
    AddWindow(30, {{"W_HEAD", "Товары"}, {"W_TTYPE", "2"}, {"W_BASES", "25,1"}, {"W_ISHEAD", "T"}});
    AddColumn(30, "  1", {{"CM_NAME", "NAME"}, {"CM_TYPE", "C"}, {"CM_LEN", "20"}, {"CM_WIDTH", "50"}});
    AddColumn(30, "  2",
              {{"CM_HEAD", "Кол-во"},
               {"CM_NAME", "QTY"},
               {"CM_TYPE", "N"},
               {"CM_LEN", "10"},
               {"CM_DEC", "2"},
               {"CM_WIDTH", "200"},
               {"CM_BVALID", "|w,v| v < 100"}});
    CTblWin* window = Open30();
    ASSERT_NE(window, nullptr);
    CTblView* view = ViewOf(30);
    ASSERT_NE(view, nullptr);
    window->m_col = 1;
    QTest::keyClick(view, Qt::Key_Return);
    Drain();
    ASSERT_NE(view->TypedEditor(), nullptr);
    view->TypedEditor()->SelectAll();
    QTest::keyClicks(view->TypedEditor()->Editor(), "142");
    QTest::keyClick(view->TypedEditor()->Editor(), Qt::Key_Return);
    Drain();
    // Refused: the editor stays with its text selected, the record keeps its value.
    ASSERT_NE(view->TypedEditor(), nullptr);
    // The refused number comes back formatted to the column: CM_LEN 10 with CM_DEC 2 turns "142"
    // into four spaces and "142.00".
    EXPECT_EQ(static_cast<QLineEdit*>(view->TypedEditor()->Editor())->selectedText(), "    142.00");
    EXPECT_DOUBLE_EQ(StoredQty(window->m_rows[0].id), 10.0);
    // The value is the block's second argument, after the window: 42 passes.
    QTest::keyClicks(view->TypedEditor()->Editor(), "42");
    // No SelectAll is needed before this second try: the refused text is still selected, so "42"
    // has replaced it.
    QTest::keyClick(view->TypedEditor()->Editor(), Qt::Key_Return);
    Drain();
    EXPECT_EQ(view->TypedEditor(), nullptr);
    EXPECT_FALSE(window->m_editing);
    EXPECT_DOUBLE_EQ(StoredQty(window->m_rows[0].id), 42.0);
}

TEST_F(TblWinViewTest, AListChoiceTheValidationBlockRefusesIsNotStored)
{
    MakeItems({{"Гвозди", 3}});
    AddRow(3, {{"C_ID", "QTYS"}, {"C_NPP", "1"}, {"C_ITEM", "Много"}, {"C_CMP", "50"}});
    AddRow(3, {{"C_ID", "QTYS"}, {"C_NPP", "2"}, {"C_ITEM", "Мало"}, {"C_CMP", "5"}});
    AddWindow(30, {{"W_HEAD", "Товары"}, {"W_TTYPE", "2"}, {"W_BASES", "25,1"}, {"W_ISHEAD", "T"}});
    AddColumn(30, "  1", {{"CM_NAME", "NAME"}, {"CM_TYPE", "C"}, {"CM_LEN", "20"}, {"CM_WIDTH", "50"}});
    AddColumn(30, "  2",
              {{"CM_HEAD", "Оценка"},
               {"CM_NAME", "QTY"},
               {"CM_TYPE", "N"},
               {"CM_LEN", "10"},
               {"CM_DEC", "2"},
               {"CM_WIDTH", "300"},
               {"CM_COMBO", "QTYS"},
               {"CM_BVALID", "|w,v| v < 10"}});
    CTblWin* window = Open30();
    ASSERT_NE(window, nullptr);
    CTblView* view = ViewOf(30);
    ASSERT_NE(view, nullptr);
    const uint32_t record = window->m_rows[0].id;
    window->m_col = 1;
    // The refused line goes first, while the record still holds its original 3: 50 < 10 fails and
    // 3 stays, then 5 < 10 passes and 5 is stored.
    for (const auto& [line, stored] : {std::pair{0, 3.0}, std::pair{1, 5.0}}) {
        SCOPED_TRACE(line);
        QTest::keyClick(view, Qt::Key_Return);
        Drain();
        QComboBox* list = view->ListEditor();
        ASSERT_NE(list, nullptr);
        // With the popup closed, the index and the Return key act on the combo box itself.
        list->hidePopup();
        list->setCurrentIndex(line);
        QTest::keyClick(list, Qt::Key_Return); // the choice goes to the window as its code
        Drain();
        EXPECT_DOUBLE_EQ(StoredQty(record), stored); // "Много" (50) refused, "Мало" (5) stored
        // Unlike the typed editor, which stays open on a refused value, a list choice ends the
        // editing either way.
        EXPECT_FALSE(window->m_editing);
        EXPECT_EQ(window->m_mode, 0);
    }
}
