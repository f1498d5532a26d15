/*
 * Plays the user's part in tests: questions are recorded and get their replies from what the test
 * prepared. Ask, Choose, InputValue and the file, colour and font pickers build a CAskedQuestion
 * and pass it to Next, which tries the standing rules and then the answer queue. A question
 * without a fitting answer fails the test and is refused, so the calling code can go on. Forms
 * take step lists from a queue of their own, and key polls take keys from another. Messages,
 * status texts and progress are only recorded.
 */
#include "host/testing/scripted_ui.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "res/strings.h"
#include "xbase/codepage.h"

namespace {

const char* KindName(EQuestionKind kind)
{
    switch (kind) {
    case EQuestionKind::YesNo: return "yes/no question";
    case EQuestionKind::Choice: return "choice";
    case EQuestionKind::Input: return "value input";
    case EQuestionKind::File: return "file dialog";
    case EQuestionKind::Color: return "colour dialog";
    case EQuestionKind::Font: return "font dialog";
    }
    return "?";
}

const char* AnswerName(CScriptedAnswer::EKind kind)
{
    switch (kind) {
    case CScriptedAnswer::Yes: return "Yes";
    case CScriptedAnswer::No: return "No";
    case CScriptedAnswer::Button: return "a button";
    case CScriptedAnswer::Text: return "a text";
    case CScriptedAnswer::File: return "a file";
    case CScriptedAnswer::Color: return "a colour";
    case CScriptedAnswer::Font: return "a font";
    case CScriptedAnswer::Cancel: return "Cancel";
    }
    return "?";
}

// Decides whether an answer is possible for a question, so that a script out of step with the
// program is noticed. Cancel fits every kind but yes/no, which has only its two buttons.
bool Fits(const CScriptedAnswer& a, const CAskedQuestion& q)
{
    switch (a.kind) {
    case CScriptedAnswer::Yes:
    case CScriptedAnswer::No: return q.kind == EQuestionKind::YesNo;
    case CScriptedAnswer::Button:
        // Buttons count from 1, and 0 is accepted as choosing none. With three buttons 0 to 3 are
        // in range, but a button with an empty label cannot be pressed.
        return q.kind == EQuestionKind::Choice && a.button >= 0 && a.button <= static_cast<int>(q.buttons.size())
               && (a.button == 0 || !q.buttons[a.button - 1].empty());
    case CScriptedAnswer::Text: return q.kind == EQuestionKind::Input;
    case CScriptedAnswer::File: return q.kind == EQuestionKind::File;
    case CScriptedAnswer::Color: return q.kind == EQuestionKind::Color;
    case CScriptedAnswer::Font: return q.kind == EQuestionKind::Font;
    case CScriptedAnswer::Cancel: return q.kind != EQuestionKind::YesNo;
    }
    return false;
}

CScriptedAnswer Make(CScriptedAnswer::EKind kind)
{
    CScriptedAnswer a;
    a.kind = kind;
    return a;
}

CScriptedAnswer MakeButton(int number)
{
    CScriptedAnswer a = Make(CScriptedAnswer::Button);
    a.button = number;
    return a;
}

// The reply used after a failure has been reported. It must itself fit the question, hence No for
// yes/no questions and Cancel for the rest.
CScriptedAnswer Refusal(const CAskedQuestion& q)
{
    return Make(q.kind == EQuestionKind::YesNo ? CScriptedAnswer::No : CScriptedAnswer::Cancel);
}

const std::string& TextOrString(const std::string& text, int id) { return text.empty() ? LoadString(id) : text; }

class CScriptedProgress : public CHostProgress {
public:
    CScriptedProgress(CProgressRecord& record, int cancelAt) : m_record(record), m_cancelAt(cancelAt) {}
    ~CScriptedProgress() override { m_record.closed = true; }
    void SetText(const std::string& text) override { m_record.texts.push_back(text); }
    void SetCaption(const std::string& caption) override { m_record.caption = caption; }
    void SetRange(int steps) override { m_record.range = steps; }
    void Step() override { ++m_record.steps; }
    bool Wait(int) override
    {
        // With m_cancelAt 3 the first two waits return true and the third returns false, as do all
        // later ones. At 0 or below, waits are not counted and never cancel.
        if (m_cancelAt > 0 && ++m_waits >= m_cancelAt)
            m_cancelled = true;
        return !m_cancelled;
    }
    bool Cancelled() const override { return m_cancelled; }

private:
    CProgressRecord& m_record;
    int m_cancelAt;
    int m_waits = 0;
    bool m_cancelled = false;
};

} // namespace

std::string DescribeQuestion(const CAskedQuestion& q)
{
    // Builds the text for failure messages, converted to UTF-8 because questions are kept in code
    // page 1251. A choice without an id, asking Go? with buttons A and B, reads: choice "Go?" [A |
    // B].
    std::string s = KindName(q.kind);
    if (q.id)
        s += " " + std::to_string(q.id);
    s += " \"" + Cp1251ToUtf8(q.text) + "\"";
    if (!q.buttons.empty()) {
        s += " [";
        for (size_t i = 0; i < q.buttons.size(); ++i)
            s += (i ? " | " : "") + Cp1251ToUtf8(q.buttons[i]);
        s += "]";
    }
    return s;
}

CScriptedUi::~CScriptedUi()
{
    // Only queued answers must be used up; a standing rule that never matched is no failure.
    if (!m_answers.empty())
        ADD_FAILURE() << m_answers.size()
                      << " scripted answer(s) left unused, the first: " << AnswerName(m_answers.front().kind);
}

CScriptedUi& CScriptedUi::Queue(CScriptedAnswer answer)
{
    m_answers.push_back(std::move(answer));
    return *this;
}

CScriptedUi& CScriptedUi::AnswerYes() { return Queue(Make(CScriptedAnswer::Yes)); }
CScriptedUi& CScriptedUi::AnswerNo() { return Queue(Make(CScriptedAnswer::No)); }
CScriptedUi& CScriptedUi::AnswerButton(int number) { return Queue(MakeButton(number)); }
CScriptedUi& CScriptedUi::AnswerCancel() { return Queue(Make(CScriptedAnswer::Cancel)); }

CScriptedUi& CScriptedUi::AnswerText(const std::string& text)
{
    CScriptedAnswer a = Make(CScriptedAnswer::Text);
    a.text = text;
    return Queue(std::move(a));
}

CScriptedUi& CScriptedUi::AnswerFile(const std::string& path)
{
    CScriptedAnswer a = Make(CScriptedAnswer::File);
    a.text = path;
    return Queue(std::move(a));
}

CScriptedUi& CScriptedUi::AnswerColor(CHostColor color)
{
    CScriptedAnswer a = Make(CScriptedAnswer::Color);
    a.color = color;
    return Queue(std::move(a));
}

CScriptedUi& CScriptedUi::AnswerFont(const CHostFont& font)
{
    CScriptedAnswer a = Make(CScriptedAnswer::Font);
    a.font = font;
    return Queue(std::move(a));
}

void CScriptedUi::KeepAnswering(const std::string& word, int times)
{
    Keep(
        [word](const CAskedQuestion& q) -> std::optional<CScriptedAnswer> {
            // The word may stand anywhere in a yes/no question, but must equal the whole label of
            // a choice button. Both compare bytes, so it has to be in the encoding of the
            // questions.
            if (q.kind == EQuestionKind::YesNo && q.text.find(word) != std::string::npos)
                return Make(CScriptedAnswer::Yes);
            if (q.kind == EQuestionKind::Choice) {
                const auto it = std::find(q.buttons.begin(), q.buttons.end(), word);
                // The position is turned into a button number counted from 1: a match at index 1
                // presses button 2.
                if (it != q.buttons.end())
                    return MakeButton(static_cast<int>(it - q.buttons.begin()) + 1);
            }
            return std::nullopt;
        },
        times);
}

void CScriptedUi::Keep(CStanding rule, int times) { m_standing.push_back({std::move(rule), times}); }

void CScriptedUi::PressKey(int key, int afterPolls) { m_keys.push_back({key, afterPolls}); }

// Clears what was recorded, not what was prepared: answers, standing rules and keys stay. The busy
// depth stays too, so a phase now open can still end properly.
void CScriptedUi::ClearRecords()
{
    m_messages.clear();
    m_questions.clear();
    m_status.clear();
    m_busyPhases = 0;
    m_polls = 0;
}

CScriptedAnswer CScriptedUi::Next(const CAskedQuestion& question)
{
    // Recorded before an answer is sought, so questions that fail the test appear in the records
    // as well.
    m_questions.push_back(question);
    // Rules are tried in the order they were added. One that gives nothing or an unfitting answer
    // is passed over without using up its count, and a match leaves the queue untouched.
    for (auto it = m_standing.begin(); it != m_standing.end(); ++it) {
        std::optional<CScriptedAnswer> a = it->rule(question);
        if (!a || !Fits(*a, question))
            continue;
        // A count of 2 serves two questions and is then erased; 0 or less never runs out. Erasing
        // invalidates the iterator, so the loop must be left right after it.
        if (it->times > 0 && --it->times == 0)
            m_standing.erase(it);
        return *a;
    }
    if (m_answers.empty()) {
        ADD_FAILURE() << "unexpected " << DescribeQuestion(question);
        return Refusal(question);
    }
    // The answer leaves the queue even if it does not fit, so the next question meets the next
    // answer.
    CScriptedAnswer a = std::move(m_answers.front());
    m_answers.pop_front();
    if (!Fits(a, question)) {
        ADD_FAILURE() << "the scripted answer " << AnswerName(a.kind) << " does not fit the "
                      << DescribeQuestion(question);
        return Refusal(question);
    }
    return a;
}

void CScriptedUi::ShowMessage(int id, const std::string& text, EHostIcon icon)
{
    m_messages.push_back({id, TextOrString(text, id), icon});
}

bool CScriptedUi::Ask(int id, const std::string& text, bool yesDefault)
{
    const CAskedQuestion q{EQuestionKind::YesNo,
                           id,
                           TextOrString(text, id),
                           {Utf8ToCp1251("Да"), Utf8ToCp1251("Нет")},
                           yesDefault ? 1 : 2};
    return Next(q).kind == CScriptedAnswer::Yes;
}

int CScriptedUi::Choose(const std::string& question, const std::vector<std::string>& choices, int defaultButton)
{
    CAskedQuestion q{EQuestionKind::Choice, 0, question, choices, defaultButton};
    // Trimmed before Next, so an answer naming button 6 does not fit even if the caller gave seven
    // choices. A default outside the remaining buttons becomes 1.
    if (q.buttons.size() > 5)
        q.buttons.resize(5);
    if (q.defaultButton < 1 || q.defaultButton > static_cast<int>(q.buttons.size()))
        q.defaultButton = 1;
    const CScriptedAnswer a = Next(q);
    return a.kind == CScriptedAnswer::Button ? a.button : 0;
}

bool CScriptedUi::InputValue(const CHostInputRequest& request, std::string& text)
{
    m_lastInput = request;
    const CAskedQuestion q{EQuestionKind::Input, 0, request.prompt, request.choices, 0};
    // A value the dialog rejects keeps it open: the next answer is the user's next try.
    for (;;) {
        // Each try goes through Next and is recorded as a question again. When the answers run
        // out, Next gives a Cancel, which ends the loop.
        const CScriptedAnswer a = Next(q);
        if (a.kind != CScriptedAnswer::Text)
            return false;
        // With a list of choices the text must equal one of them; anything else is a mistake in
        // the script, not a value to retry. The caller's text is left unchanged.
        if (!request.choices.empty()
            && std::find(request.choices.begin(), request.choices.end(), a.text) == request.choices.end()) {
            ADD_FAILURE() << "\"" << Cp1251ToUtf8(a.text) << "\" is not among the choices of the "
                          << DescribeQuestion(q);
            return false;
        }
        if (request.valid && !request.valid(a.text))
            continue;
        text = a.text;
        return true;
    }
}

std::string CScriptedUi::AskFileName(const CHostFileRequest& request)
{
    m_lastFile = request;
    const CAskedQuestion q{EQuestionKind::File, 0, request.title, {}, 0};
    const CScriptedAnswer a = Next(q);
    return a.kind == CScriptedAnswer::File ? a.text : std::string();
}

bool CScriptedUi::PickColor(CHostColor& color)
{
    const CScriptedAnswer a = Next({EQuestionKind::Color, 0, {}, {}, 0});
    if (a.kind != CScriptedAnswer::Color)
        return false;
    color = a.color;
    return true;
}

bool CScriptedUi::PickFont(CHostFont& font, bool)
{
    // The current face name serves as the question's text, so standing rules and failure messages
    // can tell which font was being changed.
    const CScriptedAnswer a = Next({EQuestionKind::Font, 0, font.face, {}, 0});
    if (a.kind != CScriptedAnswer::Font)
        return false;
    font = a.font;
    return true;
}

std::unique_ptr<CHostProgress> CScriptedUi::OpenProgress(const std::string& caption, const std::string& text, int steps)
{
    // The progress object writes to this record through a reference, so the record must stay in
    // place until the object is destroyed, which marks it closed.
    m_progresses.push_back({caption, {text}, steps, 0, false});
    return std::make_unique<CScriptedProgress>(m_progresses.back(), m_cancelProgressAt);
}

CHostSize CScriptedUi::MeasureText(const std::string& text, const CHostFont&)
{
    // The font is ignored and each byte has the same width, so layouts do not depend on installed
    // fonts: 4 bytes at width 7 measure 28.
    return {static_cast<int>(text.size()) * m_charWidth, m_lineHeight};
}

void CScriptedUi::BeginBusy()
{
    // Depth tracks the phases now open, while m_busyPhases counts every start, nested ones
    // included.
    ++m_busyDepth;
    ++m_busyPhases;
}

void CScriptedUi::EndBusy()
{
    if (m_busyDepth == 0) {
        ADD_FAILURE() << "a busy phase ended that never began";
        return;
    }
    --m_busyDepth;
}

void CScriptedUi::SetStatusText(const std::string& text) { m_status.push_back(text); }

bool CScriptedUi::PollKey(int key, int modifier)
{
    ++m_polls;
    if (m_keys.empty())
        return false;
    // Only the front key counts down. With afterPolls 2 the first two polls return false and the
    // third takes the key; the count of the key behind it starts after that.
    if (m_keys.front().afterPolls > 0) {
        --m_keys.front().afterPolls;
        return false;
    }
    // The key is used up even if the caller polled for another one or the held modifier differs.
    // Modifier 0 accepts whatever is held.
    const int pressed = m_keys.front().key;
    m_keys.pop_front();
    if (pressed != key)
        return false;
    return modifier == 0 || m_heldModifier == modifier;
}

CHostColor CScriptedUi::SystemColor(EHostSystemColor kind)
{
    switch (kind) {
    case EHostSystemColor::Window: return HostRgb(255, 255, 255);
    case EHostSystemColor::ButtonFace: return HostRgb(240, 240, 240);
    case EHostSystemColor::GrayText: return HostRgb(109, 109, 109);
    }
    return 0;
}

bool CScriptedUi::ClipboardText(std::string& text)
{
    // The text is overwritten even when the result is false.
    text = m_clipboard;
    return m_hasClipboard;
}

CScriptedUi& CScriptedUi::AnswerForm(std::vector<CFormStep> steps)
{
    m_formSteps.push_back(std::move(steps));
    return *this;
}

bool CScriptedUi::RunForm(CHostForm& form)
{
    m_shownForms.push_back({form.caption, form.controls, form.focus, false});
    // An index is kept, since a handler of this form may run another form and add to the list.
    const size_t shown = m_shownForms.size() - 1;
    if (m_formSteps.empty()) {
        ADD_FAILURE() << "unexpected form \"" << Cp1251ToUtf8(form.caption) << "\"";
        form.OnCancel();
        return false;
    }
    // The steps are taken off the queue before any handler runs, so a form opened from within this
    // one gets the next list.
    const std::vector<CFormStep> steps = std::move(m_formSteps.front());
    m_formSteps.pop_front();
    for (const CFormStep& step : steps) {
        // Looked up anew for each step, because an earlier handler may have changed the controls.
        // Id 0 names no control.
        CHostControl* control = step.id != 0 ? form.Find(step.id) : nullptr;
        // A step the user could not perform fails the test, but the steps after it still run.
        if (step.id != 0 && (!control || !control->enabled || (step.kind == CFormStep::Set && control->readOnly))) {
            ADD_FAILURE() << "form \"" << Cp1251ToUtf8(form.caption) << "\" has no enabled control " << step.id;
            continue;
        }
        switch (step.kind) {
        case CFormStep::Set:
            // The value and focus are set before OnChange, so the handler sees the form as it is
            // after the edit.
            control->value = step.text;
            form.focus = step.id;
            form.OnChange(step.id);
            break;
        case CFormStep::Select:
            control->selected = step.index;
            form.focus = step.id;
            form.OnChange(step.id);
            break;
        case CFormStep::Press: form.OnButton(step.id); break;
        case CFormStep::Help: form.OnHelp(step.id); break;
        case CFormStep::Ok:
            // A non-zero result is the control that refused the values: it gets the focus, the
            // form stays open and the next step follows, so a script can correct the value and
            // press Ok again.
            if (const int focus = form.OnOk(); focus != 0) {
                form.focus = focus;
                break;
            }
            m_shownForms[shown].confirmed = true;
            return true;
        case CFormStep::Cancel: form.OnCancel(); return false;
        }
    }
    // Reached when no step closed the form. It is cancelled, so the caller gets an ordinary
    // refusal after the failure.
    ADD_FAILURE() << "form \"" << Cp1251ToUtf8(form.caption) << "\" left open after its steps";
    form.OnCancel();
    return false;
}
