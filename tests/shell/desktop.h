#pragma once
// The desktop of the start-up tests: the scripted user, an in-memory profile and, until the window
// engine is installed, window 14 as the login needs it.
#include <string>

#include "host/testing/memory_profile.h"
#include "host/testing/scripted_frames.h"
#include "host/testing/scripted_ui.h"
#include "shell/mainapp.h"
#include "tests/shell/login_windows.h"
#include "shell/users.h"
#include "xbase/codepage.h"

#include <sodium.h>

class CTestDesktop : public CAppDesktop {
public:
    // The login of the start: the first user of window 14, whose password (set by the administrator's
    // first login) is kTestPassword; cheap hashes keep the tests fast.
    static constexpr const char* kTestPassword = "test1";
    CTestDesktop()
    {
        SetPasswordHashCost(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
        ui.Keep([](const CAskedQuestion& q) -> std::optional<CScriptedAnswer> {
            CScriptedAnswer a;
            if (q.kind == EQuestionKind::Input && IsLoginQuestion(q)) {
                a.kind = CScriptedAnswer::Text;
                a.text = kTestPassword;
                return a;
            }
            return std::nullopt;
        });
    }
    static bool IsLoginQuestion(const CAskedQuestion& q)
    {
        return q.text.find(Utf8ToCp1251("Пароль")) != std::string::npos;
    }
    // The questions asked besides those of the login.
    size_t OtherQuestions() const
    {
        size_t n = 0;
        for (const CAskedQuestion& q : ui.Questions())
            n += !IsLoginQuestion(q);
        return n;
    }

    CHostUi& Ui() override { return ui; }
    CHostProfile* OpenProfile(const std::string& k, const std::string& name) override
    {
        key = k;
        profileName = name;
        return &profile;
    }
    CHostInstallState* OpenInstallState(const std::string&, const std::string&) override { return &profile; }
    CHostFrames& Frames() override { return frames; }
    CHostHelp& Help() override { return help; }
    CHostPrinting* Printing() override { return printing; }

    // 1 when the main frame was shown.
    int Shown() const { return frames.MainShown() ? 1 : 0; }
    // The exits posted to the main frame and not yet run.
    int ExitsPosted() const
    {
        int n = 0;
        for (const CPostedCommand& c : frames.Queue())
            n += !c.target && c.id == 57665;
        return n;
    }
    std::string Title() const { return frames.MainRequest().title; }

    CScriptedUi ui;
    CLoginWindows windows;
    CScriptedFrames frames;
    CScriptedHelp help;
    CMemoryProfile profile;
    std::string key, profileName;
    CHostPrinting* printing = nullptr; // none: the desktop cannot print
};
