// Message boxes, the yes/no question, the choice among answers, the shown text of a value-list entry
// and the password text of the current user.
#include <string>
#include <vector>

#include "builtins/args.h"
#include "builtins/handlers.h"
#include "core/dbtable.h"
#include "core/dbuse.h"
#include "core/dialogs.h"
#include "core/eval.h"
#include "core/msg.h"
#include "res/ids.h"
#include "shell/users.h"
#include "xbase/codepage.h"

namespace {

using namespace args;

constexpr int kValueListTable = 3;

int MessDeny(CEval&, CEvalArgs& a, CValue&)
{
    MessageBoxText(Text(a, 0), 0, false);
    return 0;
}

int Message(CEval&, CEvalArgs& a, CValue&)
{
    MessageBoxInfo(Text(a, 0), 0);
    return 0;
}

int YesNo(CEval&, CEvalArgs& a, CValue& result)
{
    result = CValue::FromLogical(AskYesNo(Text(a, 0), 0, Logical(a, 1, true)));
    return 0;
}

int Alert(CEval&, CEvalArgs& a, CValue& result)
{
    static const std::string kChoose = Utf8ToCp1251("Выбрать");
    const std::string question = IsText(a, 0) ? Text(a, 0) : kChoose;
    std::vector<std::string> choices;
    int preselected = 0; // 1-based, as the script counts
    for (int i = 1; i < a.count; ++i) {
        if (IsText(a, i) && choices.size() < 5)
            choices.push_back(Text(a, i));
        else if (IsNumber(a, i))
            preselected = a[i].ToInt();
    }
    const int index = preselected > 0 ? preselected - 1 : 0;
    result = CValue::FromInt(ChooseValue(question, index, choices));
    return 0;
}

int GetCombo(CEval&, CEvalArgs& a, CValue& result)
{
    if (!IsString(a, 0) || !IsString(a, 1))
        return kErrBadArguments;
    result.SetText("");
    CDbUseSet use(kValueListTable, 1);
    if (!use.Open())
        return 0;
    CDbTable* t = use.At(0).Table();
    const std::string code = Text(a, 0);
    const std::string value = Text(a, 1);
    if (t->GetFieldCount() < 4 || code.empty() || !t->Seek(code, false))
        return 0;
    // The list code is compared at the field's full width: a shorter code names no list.
    for (; !t->IsEof() && t->GetText(0) == code; t->Skip(1, false)) {
        if (t->GetTrimmedText(3) == value) {
            result.SetText(t->GetTrimmedText(2));
            break;
        }
    }
    return 0;
}

int Rdp(CEval&, CEvalArgs&, CValue& result)
{
    result = UserPasswordForScript();
    return 0;
}

} // namespace

void RegisterMessageFunctions(CEval& eval)
{
    eval.AddFunction("MESS_DENY", MessDeny);
    eval.AddFunction("MESSAGE", Message);
    eval.AddFunction("YES_NO", YesNo);
    eval.AddFunction("ALERT", Alert);
    eval.AddFunction("GETCOMBO", GetCombo);
    eval.AddFunction("RDP", Rdp);
}
