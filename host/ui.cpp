#include "host/ui.h"

#include "host/form.h"

#include "xbase/codepage.h"

namespace {

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

std::vector<std::string_view> Split(std::string_view s, char sep)
{
    std::vector<std::string_view> parts;
    for (;;) {
        const size_t at = s.find(sep);
        parts.push_back(s.substr(0, at));
        if (at == std::string_view::npos)
            return parts;
        s.remove_prefix(at + 1);
    }
}

} // namespace

std::vector<CHostFileFilter> ParseFileFilter(std::string_view filter)
{
    std::vector<CHostFileFilter> result;
    const auto parts = Split(filter, '|');
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        CHostFileFilter f;
        f.description = std::string(Trim(parts[i]));
        for (std::string_view p : Split(parts[i + 1], ';'))
            if (!Trim(p).empty())
                f.patterns.emplace_back(Trim(p));
        if (!f.patterns.empty())
            result.push_back(std::move(f));
    }
    return result;
}

const std::string& HostSampleText()
{
    static const std::string sample =
        Utf8ToCp1251("РАСЧЕТ длины и ШИРИНЫ уЙQ __ячейки фонта 1234567890 KORVINEX_FOR_WINDOWS ДОБАВКА для точности");
    return sample;
}

int CHostUi::AverageCharWidth(const CHostFont& font)
{
    const std::string& sample = HostSampleText();
    return MeasureText(sample, font).width / static_cast<int>(sample.size());
}

void WipeSecret(std::string& text)
{
    // Through a volatile pointer, so that the stores are not dropped as dead.
    volatile char* p = text.data();
    for (size_t i = 0; i < text.size(); ++i)
        p[i] = 0;
    text.clear();
}

bool CHostUi::InputSecret(const CHostInputRequest& request, const std::function<void(std::string_view)>& use)
{
    CHostInputRequest hidden = request;
    hidden.password = true;
    std::string typed;
    const bool ok = InputValue(hidden, typed);
    if (ok)
        use(typed);
    WipeSecret(typed);
    return ok;
}

bool CHostUi::RunForm(CHostForm& form)
{
    form.OnCancel();
    return false;
}
