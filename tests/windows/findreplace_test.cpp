// The find and replace dialog's logic over a table window: caption, successive finds, misses,
// replace and replace-all, the texts kept for the next dialog.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/windows/tblwin_fixture.h"
#include "windows/findreplace.h"
#include "windows/wincmd.h"

namespace {

// Drives the find and replace dialog of a table window without real UI: the fixture installs a
// maker that hands each dialog controller a fake view, which records the caption and counts beeps.
// A test opens window 30, posts the find or replace command and drains the queue, then takes the
// controller from the frame's slot and sets its public texts and flags directly. Results are read
// from the window's row and names, the recorded message ids and the beep count. The previous maker
// is put back when the fixture ends.
struct CFakeFindView : CFindDialogView {
    explicit CFakeFindView(int& beeps) : m_beeps(beeps) {}
    void SetCaption(const std::string& caption) override { shown = caption; }
    void Beep() override { ++m_beeps; }
    std::string shown;
    // A reference to the fixture's counter, so the count stays readable whatever happens to the
    // view and adds up over several dialogs.
    int& m_beeps;
};

class FindReplaceTest : public TblWinTest {
protected:
    FindReplaceTest()
    {
        // The maker captures this, so it must not stay installed after the fixture is gone; the
        // returned one is kept for the destructor.
        m_previous = SetFindDialogMaker([this](CFindReplaceController&) {
            ++m_made;
            return std::make_unique<CFakeFindView>(m_beeps);
        });
    }
    ~FindReplaceTest() override { SetFindDialogMaker(m_previous); }

    // Window 30 on Axe, Bat, Cat, Dog, Hat (rows in that order), the cursor on Axe's name, and its
    // find dialog opened by the find command.
    CTblWin* OpenWithDialog(bool replace)
    {
        MakeItems({{"Dog", 4}, {"Bat", 2}, {"Hat", 5}, {"Axe", 1}, {"Cat", 3}});
        MakeWindow();
        CTblWin* w = Open30();
        if (!w)
            return nullptr;
        // Posting only queues the command; the dialog is there to fetch once Drain has run.
        m_desktop.frames.PostCommand(FrameOf(30), replace ? kIdReplace : kIdFind);
        Drain();
        return w;
    }
    CFindReplaceController* Dialog(CTblWin& w)
    {
        CFindSlot& slot = w.Frame()->FindSlot();
        // The pointer is borrowed from the slot. It is null when the slot is closed or holds
        // another kind of dialog, and must be fetched again after a close.
        return slot.open ? dynamic_cast<CFindReplaceController*>(slot.dialog.get()) : nullptr;
    }
    std::vector<int> MessageIds() const
    {
        std::vector<int> ids;
        for (const CShownMessage& m : Ui().Messages())
            ids.push_back(m.id);
        return ids;
    }

    CFindDialogMaker m_previous;
    int m_made = 0;
    int m_beeps = 0;
};

} // namespace

TEST_F(FindReplaceTest, TheCaptionFollowsTheCurrentColumn)
{
    CTblWin* w = OpenWithDialog(false);
    ASSERT_NE(w, nullptr);
    CFindReplaceController* find = Dialog(*w);
    ASSERT_NE(find, nullptr);
    EXPECT_TRUE(find->IsColumnBound());
    EXPECT_EQ(find->Caption(), Utf8ToCp1251("Поиск: Поле ") + w->Columns()[0].m_title);
    EXPECT_EQ(static_cast<CFakeFindView*>(find->View())->shown, find->Caption());
    find->findText = "at";
    find->FindNext();
    // The find has ended the new-search state; moving to another column brings it back below,
    // along with a new caption.
    EXPECT_FALSE(find->NewSearch());
    w->GoRight();
    find->OnPointerEnter();
    EXPECT_EQ(find->Caption(), Utf8ToCp1251("Поиск: Поле ") + w->Columns()[1].m_title);
    EXPECT_TRUE(find->NewSearch());
}

TEST_F(FindReplaceTest, FindNextStartsAfterTheLastMatchAndAMissStaysWhereItBegan)
{
    CTblWin* w = OpenWithDialog(false);
    ASSERT_NE(w, nullptr);
    CFindReplaceController* find = Dialog(*w);
    ASSERT_NE(find, nullptr);
    find->findText = "AT"; // case ignored
    struct Step {
        bool down;
        int row; // after the find
        // Down from Axe (row 0) the matches are 1, 2 and 4, skipping Dog at 3; the fourth find
        // misses and stays on 4. Going up from there gives 2 and 1, then a miss on 1.
        bool missed;
    } steps[] = {{true, 1, false},  {true, 2, false},  {true, 4, false}, {true, 4, true},
                 {false, 2, false}, {false, 1, false}, {false, 1, true}};
    for (const Step& s : steps) {
        // Without this, a message from an earlier step would still be in the list compared below.
        Ui().ClearRecords();
        find->down = s.down;
        find->FindNext();
        EXPECT_EQ(w->m_row, s.row) << s.down << " " << s.row;
        EXPECT_EQ(find->Found(), !s.missed);
        EXPECT_EQ(MessageIds(), s.missed ? std::vector<int>{769} : std::vector<int>{});
    }
    // Match case: no "AT" anywhere; the row stays.
    Ui().ClearRecords();
    find->matchCase = true;
    find->down = true;
    find->FindNext();
    EXPECT_EQ(w->m_row, 1);
    EXPECT_EQ(MessageIds(), std::vector<int>{769});
}

TEST_F(FindReplaceTest, ReplaceBeepsBeforeAFindAndReplaceAllCountsItsReplacements)
{
    CTblWin* w = OpenWithDialog(true);
    ASSERT_NE(w, nullptr);
    CFindReplaceController* find = Dialog(*w);
    ASSERT_NE(find, nullptr);
    EXPECT_EQ(find->Caption(), Utf8ToCp1251("Замена: Поле ") + w->Columns()[0].m_title);
    find->findText = "at";
    find->replaceText = "ot";
    // Nothing has been found yet, so this beeps once and leaves the names alone.
    find->Replace();
    EXPECT_EQ(m_beeps, 1);
    EXPECT_EQ(Names(*w), (std::vector<std::string>{"Axe", "Bat", "Cat", "Dog", "Hat"}));

    find->FindNext();
    // The find stopped on Bat, so this replaces it, and the beep count stays at 1.
    find->Replace();
    EXPECT_EQ(m_beeps, 1);
    EXPECT_EQ(Names(*w), (std::vector<std::string>{"Axe", "Bot", "Cat", "Dog", "Hat"}));

    Ui().ClearRecords();
    // Bat is already Bot, so from the top only Cat and Hat still match, which gives the count of 2
    // in message 770.
    w->GoToRow(0);
    find->ReplaceAll();
    EXPECT_EQ(Names(*w), (std::vector<std::string>{"Axe", "Bot", "Cot", "Dog", "Hot"}));
    ASSERT_EQ(MessageIds(), std::vector<int>{770});
    EXPECT_EQ(Ui().Messages()[0].text, Utf8ToCp1251("Сделано 2 замены"));

    Ui().ClearRecords();
    // No name contains "at" any more: the result is the miss message 769 instead of a count of
    // zero, and the row stays at 3.
    w->GoToRow(3);
    find->ReplaceAll();
    EXPECT_EQ(MessageIds(), std::vector<int>{769});
    EXPECT_EQ(w->m_row, 3);
}

TEST_F(FindReplaceTest, ReplaceAllOfThreeAndAnEmptyFindTextDoesNothing)
{
    CTblWin* w = OpenWithDialog(true);
    ASSERT_NE(w, nullptr);
    CFindReplaceController* find = Dialog(*w);
    ASSERT_NE(find, nullptr);
    // An empty text must neither match everywhere nor count as a miss: no message appears and no
    // name changes.
    find->findText = "";
    find->replaceText = "x";
    find->FindNext();
    find->ReplaceAll();
    EXPECT_TRUE(Ui().Messages().empty());
    EXPECT_EQ(Names(*w), (std::vector<std::string>{"Axe", "Bat", "Cat", "Dog", "Hat"}));

    find->findText = "at";
    find->ReplaceAll();
    EXPECT_EQ(Names(*w), (std::vector<std::string>{"Axe", "Bx", "Cx", "Dog", "Hx"}));
    ASSERT_EQ(MessageIds(), std::vector<int>{770});
    EXPECT_EQ(Ui().Messages()[0].text, Utf8ToCp1251("Сделано 3 замены"));
}

TEST_F(FindReplaceTest, ClosingKeepsTheTextsAndMatchCaseForTheNextDialog)
{
    CTblWin* w = OpenWithDialog(true);
    ASSERT_NE(w, nullptr);
    CFindReplaceController* find = Dialog(*w);
    ASSERT_NE(find, nullptr);
    find->findText = "Cat";
    find->replaceText = "Cow";
    find->matchCase = true;
    // Closing empties the frame's slot, so the old pointer is not used again and Dialog is called
    // for the new controller.
    find->OnClosing();
    EXPECT_FALSE(w->Frame()->FindDialogOpen());
    EXPECT_EQ(w->Frame()->FindSlot().dialog, nullptr);

    // Reopened with the find command rather than replace, yet the replace text is still carried
    // over.
    m_desktop.frames.PostCommand(FrameOf(30), kIdFind);
    Drain();
    find = Dialog(*w);
    ASSERT_NE(find, nullptr);
    EXPECT_EQ(find->findText, "Cat");
    EXPECT_EQ(find->replaceText, "Cow");
    EXPECT_TRUE(find->matchCase);
    // A window command closes the dialog; its texts are kept as well.
    find->findText = "Dog";
    m_desktop.frames.PostCommand(FrameOf(30), CommandId(kWcDown));
    Drain();
    EXPECT_FALSE(w->Frame()->FindDialogOpen());
    // Read from the application because the dialog has left the slot by now.
    EXPECT_EQ(GetApp()->m_lastFindText, "Dog");
    // One dialog from OpenWithDialog and one from the second find command; the window command made
    // none.
    EXPECT_EQ(m_made, 2);
}
