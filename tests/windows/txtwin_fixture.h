#pragma once
// A table window over NOTES (NAME C(10), BODY M): window 40 with the memo in column 1, and the text
// window 7 (the seed's) that Enter on the memo opens modally.
#include <gtest/gtest.h>

#include <string>

#include "core/dbfileops.h"
#include "core/dbtable.h"
#include "host/testing/scripted_frames.h"
#include "tests/windows/tblwin_fixture.h"
#include "windows/txtwin.h"
#include "windows/wincmd.h"

inline constexpr int kNotes = 26;

class NotesTest : public TblWinTest {
protected:
    // NOTES (NAME C(10), BODY M) with two records, window 40 on it with the memo in column 1, and
    // the text window 7.
    CTblWin* OpenNotes(bool readOnlyColumn = false)
    {
        EXPECT_TRUE(
            CreateTableFromStructure(Path("NOTES.DBF"), TableStructure({{"NAME", "C", 10}, {"BODY", "M", 10}}), false));
        {
            CDbTable t;
            EXPECT_TRUE(t.Open(Path("NOTES.DBF"), "NOTES", true, false, 0));
            for (const char* name : {"first", "second"}) {
                EXPECT_TRUE(t.Append(false, false, nullptr, nullptr));
                t.PutText(0, name);
                EXPECT_TRUE(t.PutValueAt(1, CValue::FromMemo(std::string("old ") + name)));
                EXPECT_TRUE(t.Flush());
            }
            t.Close();
        }
        Define(kNotes, "NOTES", "NOTES", 0, nullptr, /*open=*/false);
        AddWindow(40, {{"W_HEAD", "Заметки"}, {"W_TTYPE", "2"}, {"W_BASES", "26,0"}});
        AddColumn(40, "  1", {{"CM_HEAD", "Имя"}, {"CM_NAME", "NAME"}, {"CM_TYPE", "C"}, {"CM_LEN", "10"}});
        AddColumn(40, "  2",
                  {{"CM_HEAD", "Текст"},
                   {"CM_NAME", "BODY"},
                   {"CM_TYPE", "M"},
                   {"CM_LEN", "10"},
                   {"CM_NEDIT", readOnlyColumn ? "T" : "F"}});
        Build();
        if (!Open(40))
            return nullptr;
        auto* w = dynamic_cast<CTblWin*>(Win(40));
        if (w) {
            w->GoToRow(0);
            w->m_col = 1;
        }
        return w;
    }

    // The text window's frames get the scripted text view.
    void UseScriptedTextView()
    {
        m_desktop.frames.RegisterViewMaker(kViewText, [](CHostFrame&, CHostViewClient& client) {
            auto view = std::make_unique<CScriptedTextView>();
            if (auto* window = dynamic_cast<CTxtWin*>(&client))
                window->AttachView(*view);
            return std::unique_ptr<CHostView>(std::move(view));
        });
    }
    CTxtWin* Text() { return dynamic_cast<CTxtWin*>(Win(7)); }
    CScriptedTextView* TextView()
    {
        return FrameOf(7) ? dynamic_cast<CScriptedTextView*>(FrameOf(7)->View()) : nullptr;
    }
    // The user's key in the text window, as its view posts it.
    void Press(int code) { m_desktop.frames.PostCommand(FrameOf(7), CommandId(code)); }

    // The memo of record `record` as another open reads it.
    std::string StoredBody(uint32_t record)
    {
        CDbTable t;
        EXPECT_TRUE(t.Open(Path("NOTES.DBF"), "OTHER", true, true, 0));
        t.GoTo(record, false);
        CValue v;
        t.GetValue(1, v);
        return std::string(v.TextView());
    }

    // Enter on the memo cell opens the text window modally; `script` runs inside it.
    void EditMemo(CTblWin& w, CScriptedFrames::CModalScript script)
    {
        m_desktop.frames.QueueModal(std::move(script));
        m_desktop.frames.PostCommand(FrameOf(40), CommandId(kWcEdit));
        Drain();
        w.GoToRow(0);
    }
};
