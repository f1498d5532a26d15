#pragma once
// The scripted user of the tests. The test queues the answers before the action; every message,
// question, status text and progress window is recorded. A question that no queued or standing
// answer fits fails the test (a GoogleTest failure) and is answered with No or Cancel, and
// answers left unused at the end fail it too.
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/form.h"
#include "host/ui.h"

enum class EQuestionKind { YesNo, Choice, Input, File, Color, Font };

struct CAskedQuestion {
    EQuestionKind kind = EQuestionKind::YesNo;
    int id = 0;                       // string id, when asked by id
    std::string text;                 // the question, prompt or dialog title
    std::vector<std::string> buttons; // Да/Нет, or the choices
    int defaultButton = 0;            // 1-based
};

struct CScriptedAnswer {
    enum EKind { Yes, No, Button, Text, File, Color, Font, Cancel } kind = Cancel;
    int button = 0;
    std::string text; // Text, File
    CHostColor color = 0;
    CHostFont font;
};

// One step of the user in a form: a field typed, a list entry or check box chosen, a button, OK,
// Cancel or F1.
struct CFormStep {
    enum EKind { Set, Select, Press, Ok, Cancel, Help } kind = Ok;
    int id = 0;
    std::string text; // Set: the field's new text (a check box "1" or "0")
    int index = 0;    // Select: the entry

    static CFormStep Type(int id, const std::string& text) { return {Set, id, text, 0}; }
    static CFormStep Choose(int id, int index) { return {Select, id, {}, index}; }
    static CFormStep Button(int id) { return {Press, id, {}, 0}; }
    static CFormStep Confirm() { return {Ok, 0, {}, 0}; }
    static CFormStep Abort() { return {Cancel, 0, {}, 0}; }
    static CFormStep F1(int id) { return {Help, id, {}, 0}; }
};

// A form as the user first saw it.
struct CShownForm {
    std::string caption;
    std::vector<CHostControl> controls;
    int focus = 0;
    bool confirmed = false;
};

struct CShownMessage {
    int id = 0;
    std::string text; // the text shown: the given one, else the string of id
    EHostIcon icon = EHostIcon::Warning;
};

struct CProgressRecord {
    std::string caption;
    std::vector<std::string> texts; // the first text and every later one
    int range = 0;
    int steps = 0;
    bool closed = false;
};

class CScriptedUi : public CHostUi {
public:
    using CStanding = std::function<std::optional<CScriptedAnswer>(const CAskedQuestion&)>;

    CScriptedUi() = default;
    ~CScriptedUi() override;
    CScriptedUi(const CScriptedUi&) = delete;
    CScriptedUi& operator=(const CScriptedUi&) = delete;

    // Queued answers, taken in order by the questions of any kind. Cancel fits every question but
    // a yes/no one; an empty file name is a cancelled file dialog.
    CScriptedUi& AnswerYes();
    CScriptedUi& AnswerNo();
    CScriptedUi& AnswerButton(int number);
    CScriptedUi& AnswerText(const std::string& text);
    CScriptedUi& AnswerFile(const std::string& path);
    CScriptedUi& AnswerColor(CHostColor color);
    CScriptedUi& AnswerFont(const CHostFont& font);
    CScriptedUi& AnswerCancel();
    // The steps of the next form, played in order; a form with no steps queued fails the test.
    CScriptedUi& AnswerForm(std::vector<CFormStep> steps);
    size_t PendingAnswers() const { return m_answers.size(); }

    // A standing answer, asked before the queue: a choice that offers the button `word` gets that
    // button, a yes/no question whose text holds `word` gets Да ("keep answering Повторить").
    // times < 0: for good; otherwise that many times.
    void KeepAnswering(const std::string& word, int times = -1);
    void Keep(CStanding rule, int times = -1);
    void StopKeeping() { m_standing.clear(); }

    // Key presses for PollKey: taken by the poll after `afterPolls` polls that found nothing.
    void PressKey(int key, int afterPolls = 0);
    void PressEsc(int afterPolls = 0) { PressKey(kKeyEsc, afterPolls); }
    void HoldModifier(int modifier) { m_heldModifier = modifier; }
    // A progress window opened later is cancelled by the user at its n-th Wait (1-based).
    void CancelProgressAt(int wait) { m_cancelProgressAt = wait; }
    // MeasureText: every character this wide, every line this high.
    void SetCharSize(int width, int height) { m_charWidth = width, m_lineHeight = height; }

    const std::vector<CShownMessage>& Messages() const { return m_messages; }
    const std::vector<CAskedQuestion>& Questions() const { return m_questions; }
    const std::vector<CShownForm>& Forms() const { return m_shownForms; }
    const std::vector<std::string>& StatusTexts() const { return m_status; }
    const std::deque<CProgressRecord>& Progresses() const { return m_progresses; }
    int BusyDepth() const { return m_busyDepth; }
    int BusyPhases() const { return m_busyPhases; }
    int Polls() const { return m_polls; }
    // The whole request of the last value input and file dialog, for what they proposed.
    const CHostInputRequest& LastInputRequest() const { return m_lastInput; }
    const CHostFileRequest& LastFileRequest() const { return m_lastFile; }
    // Forgets what was recorded, but neither the answers nor the progress windows, which may still be open.
    void ClearRecords();

    void ShowMessage(int id, const std::string& text, EHostIcon icon) override;
    bool Ask(int id, const std::string& text, bool yesDefault) override;
    int Choose(const std::string& question, const std::vector<std::string>& choices, int defaultButton) override;
    bool InputValue(const CHostInputRequest& request, std::string& text) override;
    std::string AskFileName(const CHostFileRequest& request) override;
    bool PickColor(CHostColor& color) override;
    bool PickFont(CHostFont& font, bool effects) override;
    std::unique_ptr<CHostProgress> OpenProgress(const std::string& caption, const std::string& text,
                                                int steps) override;
    CHostSize MeasureText(const std::string& text, const CHostFont& font) override;
    void BeginBusy() override;
    void EndBusy() override;
    void SetStatusText(const std::string& text) override;
    bool PollKey(int key, int modifier = 0) override;
    bool RunForm(CHostForm& form) override;
    // Fixed colours: white window, light grey button face, dark grey text.
    CHostColor SystemColor(EHostSystemColor kind) override;
    bool ClipboardText(std::string& text) override;
    void SetClipboardText(const std::string& text) override
    {
        m_clipboard = text;
        m_hasClipboard = true;
    }
    // What the clipboard holds; none: no text.
    void SetClipboard(std::optional<std::string> text)
    {
        m_hasClipboard = text.has_value();
        m_clipboard = text.value_or(std::string());
    }
    const std::string& Clipboard() const { return m_clipboard; }
    bool HasClipboard() const { return m_hasClipboard; }

private:
    struct CStandingRule {
        CStanding rule;
        int times;
    };
    struct CPress {
        int key;
        int afterPolls;
    };

    CScriptedAnswer Next(const CAskedQuestion& question);
    CScriptedUi& Queue(CScriptedAnswer answer);

    std::deque<CScriptedAnswer> m_answers;
    std::vector<CStandingRule> m_standing;
    std::deque<CPress> m_keys;
    std::vector<CShownMessage> m_messages;
    std::deque<std::vector<CFormStep>> m_formSteps;
    std::vector<CShownForm> m_shownForms;
    std::vector<CAskedQuestion> m_questions;
    std::vector<std::string> m_status;
    std::deque<CProgressRecord> m_progresses;
    CHostInputRequest m_lastInput;
    CHostFileRequest m_lastFile;
    int m_heldModifier = 0;
    int m_cancelProgressAt = 0;
    int m_charWidth = 8;
    int m_lineHeight = 16;
    int m_busyDepth = 0;
    int m_busyPhases = 0;
    int m_polls = 0;
    std::string m_clipboard;
    bool m_hasClipboard = false;
};

// A readable description of a question for failure messages (UTF-8).
std::string DescribeQuestion(const CAskedQuestion& question);
