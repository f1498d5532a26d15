#include "core/msg.h"

#include "host/ui.h"
#include "res/ids.h"
#include "res/strings.h"
#include "xbase/codepage.h"

namespace {

CHostUi* g_ui = nullptr;
int g_told = 0;

} // namespace

CHostUi* SetHostUi(CHostUi* ui)
{
    CHostUi* previous = g_ui;
    g_ui = ui;
    return previous;
}

CHostUi* HostUi() { return g_ui; }

int UserToldCount() { return g_told; }

void NoteUserTold() { ++g_told; }

void MessageBoxText(std::string_view text, int id, bool information)
{
    if (!g_ui)
        return;
    if (text.empty() && id == 0)
        id = kMsgEditForbidden;
    ++g_told;
    g_ui->ShowMessage(id, std::string(text), information ? EHostIcon::Information : EHostIcon::Warning);
}

void MessageBoxInfo(std::string_view text, int id) { MessageBoxText(text, id, true); }

bool AskYesNo(std::string_view text, int id, bool yesDefault)
{
    if (!g_ui)
        return false;
    static const std::string kYesOrNo = Utf8ToCp1251("Да или Нет?");
    ++g_told;
    if (text.empty() && id == 0)
        return g_ui->Ask(0, kYesOrNo, yesDefault);
    return g_ui->Ask(id, std::string(text), yesDefault);
}

bool PollKey(int key, int modifier) { return g_ui && g_ui->PollKey(key, modifier); }

std::string FillMessage(std::string_view pattern, std::initializer_list<std::string_view> args)
{
    std::string out;
    auto arg = args.begin();
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 's') {
            if (arg != args.end())
                out += *arg++;
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}
