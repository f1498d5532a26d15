/*
 * Runs CTblView on a fake window of four columns and a hundred rows: mouse and key events go to
 * the view, and the checks read what the fake recorded, such as the current cell, commands,
 * accepted values and column widths. Key commands and editor results are posted, so a test has to
 * call Drain() before it looks at them, while marker clicks and edge drags take effect at once.
 * The last two tests cover the layer for the engine: EditorValue(), which turns a request into a
 * typed value, and CQtTableView, which wraps a view.
 */
#include "windows/qt/tblview.h"

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include "core/msg.h"
#include "fake_tblwindow.h"
#include "host/qt/qt_ui.h"
#include "host/testing/text.h"
#include "qt_test_support.h"
#include "core/date.h"
#include "windows/qt/getedit.h"
#include "windows/qt/qttableview.h"

namespace {

// Characters outside ASCII, as a keyboard layout would give them.
void TypeText(QWidget* widget, const QString& text)
{
    for (const QChar c : text) {
        // Digits, the blank and small Latin letters get their real key code, so 4 gives Key_4.
        // toLatin1() returns 0 for a Cyrillic letter, which therefore goes out as Key_unknown and
        // is known only by its text.
        const Qt::Key key = c.isDigit()                                  ? Qt::Key(Qt::Key_0 + c.digitValue())
                            : c == u' '                                  ? Qt::Key_Space
                            : c.toLatin1() >= 'a' && c.toLatin1() <= 'z' ? Qt::Key(Qt::Key_A + (c.toLatin1() - 'a'))
                                                                         : Qt::Key_unknown;
        QTest::sendKeyEvent(QTest::Press, widget, key, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, widget, key, QString(c), Qt::NoModifier);
    }
}

// Row i is named after its own number, which lets the search test tell rows apart. Column 0 has no
// title and is the marker column, where a click selects a row.
class TblViewTest : public testing::Test {
protected:
    void SetUp() override
    {
        TestApp();
        m_window.AddColumn("", 20);
        m_window.AddColumn(Cp1251("Наименование"), 160);
        m_window.AddColumn(Cp1251("Кол-во"), 70, kColAlignRight);
        m_window.AddColumn(Cp1251("Цена"), 70, kColAlignRight);
        for (int i = 0; i < m_rows; ++i)
            m_window.AddRow({"", Cp1251("Товар ") + std::to_string(i), std::to_string(i), "1.00"});
    }

    // The size is set before InitialUpdate, so the first layout already has it, and the pending
    // events are run before a test starts to count or click.
    CTblView& Show(int width = 400, int height = 300)
    {
        CTblView& view = m_window.MakeView();
        view.resize(width, height);
        view.show();
        view.InitialUpdate();
        QApplication::processEvents();
        return view;
    }
    void Click(CTblView& view, int x, int y) { QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(x, y)); }
    // repaint() paints before it returns; update() would only queue a paint, and the counts read
    // next would miss it.
    void Repaint(CTblView& view) { view.viewport()->repaint(); }

    CQtUi m_ui;
    CHostUiScope m_scope{m_ui};
    // Declared after the UI scope, so the window is destroyed while the scope is still in force.
    CFakeTblWindow m_window;
    int m_rows = 100;
};

} // namespace

TEST_F(TblViewTest, APaintFormatsOnlyTheVisibleRows)
{
    CTblView& view = Show();
    const int visible = view.VisibleRows();
    ASSERT_GT(visible, 3);
    ASSERT_LT(visible, m_rows);
    // Each formatted row asks every shown column once.
    const auto rowsFormatted = [this] { return m_window.cellTexts / m_window.ColumnCount(); };
    Repaint(view);
    // The counter still includes the first paint from Show(), so the two paints together may
    // format one page, plus one row for a part of a row at the bottom edge.
    EXPECT_LE(rowsFormatted(), visible + 1);

    m_window.cellTexts = 0;
    Repaint(view);
    EXPECT_EQ(rowsFormatted(), 0); // a repaint formats nothing

    // The current cell moves from row 0 to row 1, so both rows look different, yet their texts are
    // reused.
    QTest::keyClick(&view, Qt::Key_Down);
    m_window.Drain();
    Repaint(view);
    EXPECT_EQ(m_window.CurrentRow(), 1);
    EXPECT_EQ(rowsFormatted(), 0); // Down inside the page

    // Goes from row 1 to the last visible row: with 12 visible rows, ten steps end at row 11, and
    // nothing has scrolled yet.
    for (int i = 1; i < visible - 1; ++i)
        m_window.RunCommand(CommandId(kWcDown));
    Repaint(view);
    ASSERT_EQ(view.FirstVisibleRow(), 0);
    m_window.cellTexts = 0;
    QTest::keyClick(&view, Qt::Key_Down); // from the bottom row: a scroll by one
    m_window.Drain();
    Repaint(view);
    EXPECT_EQ(view.FirstVisibleRow(), 1);
    // Only the row that came into view is formatted; the others keep their texts.
    EXPECT_EQ(rowsFormatted(), 1);
    EXPECT_EQ(view.verticalScrollBar()->value(), 1);
}

TEST_F(TblViewTest, KeysBeforeTheRowsAreLoadedAreDropped)
{
    m_window.loaded = false;
    CTblView& view = Show();
    QTest::keyClick(&view, Qt::Key_Down);
    m_window.Drain();
    EXPECT_TRUE(m_window.commands.empty());
    // The rows are loaded only after the early key has been drained. The list below then holds the
    // Return alone, so the Down was dropped and not kept for later.
    m_window.loaded = true;
    QTest::keyClick(&view, Qt::Key_Return);
    m_window.Drain();
    EXPECT_EQ(m_window.commands, std::vector<int>{CommandId(kWcEdit)});
}

TEST_F(TblViewTest, MarkerClickTogglesSelectionWithoutMovingTheCell)
{
    CTblView& view = Show();
    // Three pixels below the top of row 2. The clicks at x = 5 fall in the marker column, which is
    // 20 wide.
    const int y = view.Layout().RowsRect().top + view.Layout().RowHeight() * 2 + 3;
    Click(view, 5, y);
    EXPECT_TRUE(m_window.IsRowSelected(2));
    EXPECT_EQ(m_window.CurrentRow(), 0);
    Click(view, 5, y);
    EXPECT_FALSE(m_window.IsRowSelected(2));
    // A click on a cell moves there.
    Click(view, view.Layout().ColumnRight(2) - 5, y);
    EXPECT_EQ(m_window.CurrentRow(), 2);
    EXPECT_EQ(m_window.CurrentColumn(), 2);
}

TEST_F(TblViewTest, AnEdgeDraggedToItsColumnsLeftEdgeGivesWidthZero)
{
    CTblView& view = Show();
    const CGridLayout& grid = view.Layout();
    // Both edges are read before the drag, because grid refers to the live layout and changes with
    // it.
    const int right = grid.ColumnRight(2);
    const int left = right - grid.ColumnWidth(2);
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, QPoint(right - 2, 5));
    // Goes 30 pixels past the column's left edge, where the plain difference would be negative;
    // the width stops at 0.
    QTest::mouseMove(view.viewport(), QPoint(left - 30, 5));
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, QPoint(left - 30, 5));
    EXPECT_EQ(m_window.Column(2).m_displayWidth, 0);
    EXPECT_TRUE(m_window.Column(2).m_changed);
    EXPECT_TRUE(m_window.layoutChanged);
    EXPECT_EQ(m_window.ColumnCount(), 4); // still in the window, no longer drawn
    EXPECT_EQ(view.Layout().DrawnColumns().size(), 3u);

    // A row boundary dragged onto its own row's top keeps one text line.
    const int boundary = grid.RowsRect().top + grid.RowHeight();
    // There is no move event in this drag, so the release point alone has to set the height. It
    // lies 10 pixels above the row's top and would give a negative one.
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, QPoint(3, boundary - 2));
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, QPoint(3, grid.RowsRect().top - 10));
    EXPECT_EQ(m_window.heights.row, GridLineHeight(1, view.CharHeight()));
}

TEST_F(TblViewTest, DoubleClicks)
{
    CTblView& view = Show();
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, QPoint(5, 5)); // column 0's header
    m_window.Drain();
    // Column 0 has no parameters to edit, so a double click on its header does nothing.
    EXPECT_TRUE(m_window.paramsEdited.empty());
    EXPECT_TRUE(m_window.commands.empty());
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, QPoint(view.Layout().ColumnRight(1) - 20, 5));
    // The parameters open directly from the double click, without a Drain().
    EXPECT_EQ(m_window.paramsEdited, std::vector<int>{1});
    const int y = view.Layout().RowsRect().top + 4;
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, QPoint(view.Layout().ColumnRight(1) - 20, y));
    m_window.Drain();
    EXPECT_EQ(m_window.commands, std::vector<int>{CommandId(kWcEdit)}); // Enter, as the key map says
}

TEST_F(TblViewTest, TheTypedEditorAcceptsAndWindow19KeepsItOnAClick)
{
    // The same steps run for two window numbers: a click elsewhere closes the editor of window 30
    // and discards its value, while window 19 keeps the editor open.
    for (int number : {30, 19}) {
        m_window.number = number;
        m_window.accepted.clear();
        CTblView& view = Show();
        CTblEditorRequest request;
        request.value = CValue::FromNumber(5, 10, 2);
        ASSERT_TRUE(view.OpenTypedEditor(request));
        // The fake does not learn of the editor from the view, so the test sets its editing state
        // by hand.
        m_window.editing = true;
        ASSERT_NE(view.TypedEditor(), nullptr);
        EXPECT_EQ(static_cast<QLineEdit*>(view.TypedEditor()->Editor())->selectedText(), "      5.00");
        Click(view, view.Layout().ColumnRight(2) - 5, view.Layout().RowsRect().top + 40);
        if (number == 19) {
            ASSERT_NE(view.TypedEditor(), nullptr);
            view.TypedEditor()->SelectAll(); // losing the focus dropped the selection
            QTest::keyClicks(view.TypedEditor()->Editor(), "42");
            QTest::keyClick(view.TypedEditor()->Editor(), Qt::Key_Return);
            m_window.Drain();
            EXPECT_EQ(view.TypedEditor(), nullptr);
            // The value comes back padded to its width of ten, as the field showed it.
            EXPECT_EQ(m_window.accepted, std::vector<std::string>{"     42.00"});
        } else {
            EXPECT_EQ(view.TypedEditor(), nullptr);
            EXPECT_TRUE(m_window.accepted.empty());
        }
    }
}

TEST_F(TblViewTest, TheListEditorReportsItsChoiceOnly)
{
    CTblView& view = Show();
    ASSERT_TRUE(view.OpenListEditor({Cp1251("Приход"), Cp1251("Расход")}, 1));
    m_window.editing = true;
    QComboBox* list = view.ListEditor();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->currentIndex(), 1);
    EXPECT_EQ(list->maxVisibleItems(), 5);
    // The keys below are meant for the box itself, so its popup is closed first.
    list->hidePopup();
    QTest::keyClick(list, Qt::Key_Escape);
    m_window.Drain();
    EXPECT_EQ(view.ListEditor(), nullptr);
    EXPECT_TRUE(m_window.listAccepted.empty());

    // An index of -1 means no current choice, and the list then starts at its first entry.
    ASSERT_TRUE(view.OpenListEditor({"a", "b", "c"}, -1));
    // Fetched again, since Esc closed the first list.
    list = view.ListEditor();
    EXPECT_EQ(list->currentIndex(), 0);
    list->hidePopup();
    list->setCurrentIndex(2);
    QTest::keyClick(list, Qt::Key_Return);
    m_window.Drain();
    // The 2 appears once, so changing the index reported nothing and only Return did.
    EXPECT_EQ(m_window.listAccepted, std::vector<int>{2});
}

TEST_F(TblViewTest, TheSearchBar)
{
    CTblView& view = Show();
    // "Товар 4" is found; "Товар 4x" is not: the bar closes.
    QTimer::singleShot(0, [] {
        QWidget* bar = QApplication::activeModalWidget();
        ASSERT_NE(bar, nullptr);
        // The first letter is typed into the view and opens the bar; these go into its line edit.
        // At 4 the search stands on row 4, ahead of row 40, and the x matches no row, so it is
        // left out of the search text.
        TypeText(bar->findChild<QLineEdit*>(), QString::fromUtf8("овар 4x"));
    });
    TypeText(&view, QString::fromUtf8("Т"));
    m_window.Drain(); // opens the bar, which the typing above closes
    EXPECT_FALSE(m_window.searchBarOpen);
    EXPECT_EQ(m_window.CurrentRow(), 4);
    EXPECT_EQ(Utf8(m_window.SearchText()), "Товар 4");
    EXPECT_TRUE(m_window.commands.empty());

    // Queued first because the bar runs modally inside Drain(): the lambda works in that loop and
    // has to close the bar, here by Return, which also starts editing the row found.
    QTimer::singleShot(0, [] {
        QWidget* bar = QApplication::activeModalWidget();
        ASSERT_NE(bar, nullptr);
        EXPECT_NE(bar->findChild<QLineEdit*>()->text(), QString());
        QTest::keyClick(bar->findChild<QLineEdit*>(), Qt::Key_Return);
    });
    TypeText(&view, QString::fromUtf8("Т"));
    m_window.Drain();
    EXPECT_EQ(m_window.commands, std::vector<int>{CommandId(kWcEdit)});
}

TEST(QtTableViewTest, EditorValuesFromTheEnginesRequest)
{
    SetDateWindowYear(2026);
    struct Case {
        char kind;
        int width;
        int decimals;
        const char* text;
        // The full year of the stored date, needed because the text carries two digits: with the
        // window at 2026, 25 alone would be read as 2025, whereas 1925 has to survive an edit that
        // changes nothing.
        int storedYear;
        const char* shown;
    };
    // The number is padded to its width, an empty date shows the bare mask, and the text ab stays
    // two characters long despite its width of 6.
    for (const Case& c : {Case{'N', 10, 2, "12.5", 0, "     12.50"}, Case{'D', 8, 0, "05.03.25", 1925, "05.03.25"},
                          Case{'D', 8, 0, "", 0, "  .  .  "}, Case{'C', 6, 0, "ab", 0, "ab"}}) {
        CHostEditorRequest request;
        request.kind = c.kind;
        request.width = c.width;
        request.decimals = c.decimals;
        request.text = c.text;
        request.storedYear = c.storedYear;
        CTypedInput input;
        input.SetFromValue(EditorValue(request));
        EXPECT_EQ(input.Text(), c.shown) << c.text;
        EXPECT_EQ(input.Kind(), c.kind);
    }
    CHostEditorRequest date;
    date.kind = 'D';
    date.text = "05.03.25";
    date.storedYear = 1925;
    EXPECT_EQ(EditorValue(date).ToDateKey(), "19250305");
    // This test has no fixture, so it resets the year itself.
    SetDateWindowYear(0);
}

TEST_F(TblViewTest, TheEnginesTableView)
{
    CQtTableView host(m_window);
    CTblView* view = host.View();
    // The view was made by CQtTableView and not by the fake's MakeView(), so the window has to be
    // told about it.
    m_window.Attach(view);
    view->resize(400, 300);
    view->show();
    view->InitialUpdate();
    const CHostRect wanted = host.WantedRect();
    // The four column widths give 320, and the wanted width is one pixel more.
    EXPECT_EQ(wanted.Width(), 20 + 160 + 70 + 70 + 1);
    host.Relayout(); // posted, not run
    m_window.Drain();
    CHostEditorRequest request;
    request.kind = 'N';
    request.width = 10;
    request.decimals = 2;
    request.text = "3";
    ASSERT_TRUE(host.OpenTypedEditor(request));
    // The request names no search, so the editor must not offer one.
    EXPECT_FALSE(host.EditorOffersSearch());
    EXPECT_EQ(view->TypedEditor()->Text(), "      3.00");
    host.CloseEditors();
    EXPECT_EQ(view->TypedEditor(), nullptr);
    CHostView* asView = static_cast<CQtView*>(&host);
    // A cast across from one base to the other must reach the table interface of the same object;
    // dynamic_cast would give null if that base were missing or ambiguous.
    EXPECT_EQ(dynamic_cast<CHostTableView*>(asView), static_cast<CHostTableView*>(&host));
}
