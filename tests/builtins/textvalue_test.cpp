// TXT_VALUE: the text of the text window while it is the focused one, an empty text for any other.
#include "builtins/library.h"
#include "library_fixture.h"
#include "tests/windows/txtwin_fixture.h"

namespace {

class TextValueTest : public NotesTest {
protected:
    TextValueTest()
    {
        UseScriptedTextView();
        RegisterScriptLibrary(m_eval);
        m_eval.SetShowErrors(false);
        SetUser("1");
    }
};

TEST_F(TextValueTest, TheTextWindowsTextWhileItHasTheFocus)
{
    CTblWin* w = OpenNotes();
    ASSERT_NE(w, nullptr);
    CheckScript(m_eval, {"TXT_VALUE()", T("")}); // the table window has the focus
    bool ran = false;
    EditMemo(*w, [&](CScriptedFrames&) {
        ran = true;
        CheckScript(m_eval, {"TXT_VALUE()", T("old first")});
        Press(kWcClose);
    });
    EXPECT_TRUE(ran);
}

} // namespace
