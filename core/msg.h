#pragma once
// Talking to the user from the logic: message boxes and yes/no questions by text or string id, and
// the Esc polling of long loops. They go to the desktop registered at start (the Qt one, or the
// scripted one of a test); without one, messages go nowhere and every question is answered No.
#include <string>
#include <string_view>

class CHostUi;

// Registers the desktop for the helpers; returns the one registered before. Not owned.
CHostUi* SetHostUi(CHostUi* ui);
CHostUi* HostUi();

// Registers a desktop for one scope (a test, a nested start) and restores the previous one.
class CHostUiScope {
public:
    explicit CHostUiScope(CHostUi& ui) : m_previous(SetHostUi(&ui)) {}
    ~CHostUiScope() { SetHostUi(m_previous); }
    CHostUiScope(const CHostUiScope&) = delete;
    CHostUiScope& operator=(const CHostUiScope&) = delete;

private:
    CHostUi* m_previous;
};

// Shows the text, or else string `id` (0: 500 "Корректировка запрещена"); OK button; information
// icon when `information`, exclamation otherwise.
void MessageBoxText(std::string_view text, int id = 0, bool information = false);
void MessageBoxInfo(std::string_view text, int id = 0);
// Asks the text, else string `id`, else "Да или Нет?"; true for Да. Да is the default button when
// `yesDefault`, else Нет.
bool AskYesNo(std::string_view text, int id = 0, bool yesDefault = true);
// How many messages and questions the helpers have put to the user so far: a caller compares two
// readings to learn whether a refusal was explained.
int UserToldCount();
void NoteUserTold();

// Long loops call it now and then: true when `key` is the first key press waiting (taken); with a
// modifier, whether that modifier is held. Other waiting keys are handled as usual.
bool PollKey(int key, int modifier = 0);

// A message text with its "%s" places filled in order by the arguments, as text only: a '%' in an
// argument never acts as a format.
std::string FillMessage(std::string_view pattern, std::initializer_list<std::string_view> args);
