#include "core/dialogs.h"

#include <algorithm>
#include <utility>

#include "core/array.h"
#include "core/msg.h"
#include "core/textform.h"
#include "host/ui.h"
#include "res/ids.h"
#include "res/strings.h"

namespace {

bool g_skipNextActivation = false;

// The value as the input field starts with it: the text a user would type for it.
std::string StartText(const CValue& v)
{
    std::string text;
    switch (v.Type()) {
    case ValueTag::Text:
    case ValueTag::Memo: {
        text = v.TextView();
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        return text;
    }
    case ValueTag::Date: return v.IsEmpty() ? std::string() : v.FormatAsText();
    default: return v.MakeTrimmedText().TextData();
    }
}

// The typed text as a value of the dialog value's own kind. A number keeps the dialog's width and
// decimals (the text does not carry them), a date is checked through the calendar and keeps the
// stored century unless a four-digit year is typed.
CValue ValueFromInput(const std::string& text, const CValue& like)
{
    CValue v;
    switch (like.GetTypeLetter()) {
    case 'N': {
        v.SetFromText(text, 'N', 0);
        v.SetNumber(v.ToDouble(), like.Width(), like.Decimals());
        break;
    }
    case 'D': v = CValue::FromDateKey(ParseDateText(text, true, DateWindowYear(), like.Year())); break;
    case 'L': v.SetFromText(text, 'L', 0); break;
    case 'M': v.SetFromText(text, 'M', like.Width()); break;
    default: v.SetFromText(text, 'C', like.Width()); break;
    }
    return v;
}

// A date that does not parse is refused as the typed date field refuses it; an empty one is taken.
bool AcceptableText(const std::string& text, const CValue& like)
{
    if (like.GetTypeLetter() != 'D')
        return true;
    const bool blank = text.find_first_not_of(" .") == std::string::npos;
    return blank || !ValueFromInput(text, like).IsEmpty();
}

} // namespace

void SetSkipNextActivation(bool skip) { g_skipNextActivation = skip; }

bool TakeSkipNextActivation() { return std::exchange(g_skipNextActivation, false); }

int ChooseValue(const std::string& question, int defaultIndex, const std::vector<std::string>& choices)
{
    CHostUi* ui = HostUi();
    if (!ui)
        return 0;
    std::vector<std::string> shown(choices.begin(), choices.begin() + std::min<size_t>(choices.size(), 5));
    SetSkipNextActivation(true);
    NoteUserTold();
    const int pressed = ui->Choose(question.empty() ? LoadString(kStrChooseValue) : question, shown, defaultIndex + 1);
    return pressed >= 1 && pressed <= static_cast<int>(shown.size()) ? pressed : 0;
}

bool RunInputDialog(const std::string& prompt, CValue& value, char kind, int width, int decimals, const CValue* choices,
                    std::function<bool(const CValue&)> valid)
{
    CHostUi* ui = HostUi();
    if (!ui)
        return false;
    CValue edited = CValue::FromFieldDef(kind, width, decimals);
    if (!value.IsEmpty()) {
        edited.Assign(value);
        // A text's width is its length: it is padded or cut to the width instead.
        if (edited.IsString() && width > 0)
            edited.SetFromText(std::string(edited.TextView()), edited.GetTypeLetter(), width);
        else if (edited.IsNumeric())
            edited = CValue::FromNumber(edited.ToDouble(), width, decimals);
    }

    CHostInputRequest request;
    request.prompt = prompt;
    request.kind = kind;
    request.width = kind == 'D' ? 8 : width;
    request.decimals = kind == 'D' ? 0 : decimals;
    request.text = StartText(edited);
    if (choices && choices->IsArray()) {
        for (const CValue& c : *choices->Array())
            request.choices.push_back(CValue(c).ToText());
    }
    request.valid = [&edited, &valid](const std::string& text) {
        if (!AcceptableText(text, edited))
            return false;
        return !valid || valid(ValueFromInput(text, edited));
    };
    std::string text;
    if (!ui->InputValue(request, text))
        return false;
    value.Assign(ValueFromInput(text, edited));
    return true;
}
