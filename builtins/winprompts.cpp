// The built-ins that run a window for the script: one value asked in window 19, a record chosen in
// a window, the cash-register formulas of a chosen entry, the print set-up of the active window,
// and the period moved by a window's command.
#include <string>

#include "builtins/args.h"
#include "builtins/handlers.h"
#include "builtins/winaccess.h"
#include "core/dbtable.h"
#include "core/dbuse.h"
#include "core/eval.h"
#include "core/names.h"
#include "res/ids.h"
#include "shell/mainapp.h"
#include "shell/period.h"
#include "shell/winservices.h"
#include "windows/datawin.h"

namespace {

using namespace args;

constexpr int kMacroWindow = 2;
constexpr int kFormulasTable = 22;

// A compiled block of a text argument; NIL when it is absent or does not compile.
CValue BlockArg(CEval& eval, const CEvalArgs& a, int i)
{
    CValue block;
    if (!IsString(a, i) || !eval.Compile(Text(a, i), block))
        return CValue();
    return block;
}

int Ask(CEval& eval, CEvalArgs& a, CValue& result)
{
    if (a.count < 2)
        return kErrBadArguments;
    result.Clear();
    if (!IsString(a, 0) || !WindowServices())
        return 0;
    CValue value = a[1].Deref();
    char type = value.GetTypeLetter();
    int width = value.Width();
    int decimals = value.Decimals();
    if (IsString(a, 2) && !a[2].TextView().empty())
        type = a[2].TextView()[0];
    width = Int(a, 3, width);
    decimals = Int(a, 4, decimals);
    if (type != value.GetTypeLetter())
        value = CValue::FromFieldDef(type, width, decimals);
    const CValue valid = BlockArg(eval, a, 5);
    const CValue search = BlockArg(eval, a, 6);
    CPromptRequest request;
    request.prompt = Text(a, 0);
    request.value = &value;
    request.type = type;
    request.width = width;
    request.decimals = decimals;
    request.valid = valid.IsNil() ? nullptr : &valid;
    request.search = search.IsNil() ? nullptr : &search;
    const bool taken = WindowServices()->PromptValue(request);
    if (taken)
        a[1].Deref() = value;
    result = CValue::FromLogical(taken);
    return 0;
}

int TblSearch(CEval&, CEvalArgs& a, CValue& result)
{
    if (!IsNumber(a, 0))
        return kErrBadArguments;
    if (!WindowByNumber(Int(a, 0)) || !WindowServices())
        return kErrNoWindow;
    const CValue initial = Has(a, 1) ? a[1].Deref() : CValue();
    result = CValue::FromLogical(
        WindowServices()->SelectInWindow(Int(a, 0), Has(a, 1) ? &initial : nullptr, Logical(a, 2, false)));
    return 0;
}

// The chosen value of a pick: Last_S, or the text of its first element when it left an array.
CValue PickedKey()
{
    const CValue& last = GetVariable(SysVars().Last_S).Deref();
    if (last.IsArray())
        return last.Count() > 0 ? last.At(0).Deref() : CValue();
    return last;
}

int DoMacro(CEval&, CEvalArgs& a, CValue& result)
{
    if (!IsString(a, 0))
        return kErrBadArguments;
    result = CValue::FromLogical(false);
    const CValue initial = a[0].Deref();
    if (!WindowServices() || !WindowServices()->SelectInWindow(kMacroWindow, &initial, false))
        return 0;
    const CValue key = PickedKey();
    CDbUseSet use(kFormulasTable, 2);
    if (!use.Open())
        return 0;
    CDbTable* table = use.At(0).Table();
    CValue formula;
    formula.SetText("exec(FKKM->FML)");
    result = CValue::FromLogical(table->ScanWhere(formula, &key, -1, true));
    return 0;
}

int Print(CEval&, CEvalArgs& a, CValue& result)
{
    result.Clear();
    CMainApp* app = GetApp();
    if (!app || !WindowServices())
        return 0;
    const std::string name = Text(a, 0);
    WindowServices()->PrintWindow(app->m_activeWindow, /*toWindow=*/false, /*value=*/false, Logical(a, 1, false),
                                  name.c_str());
    return 0;
}

int NextPeriod(CEval&, CEvalArgs& a, CValue& result)
{
    if (a.count < 2)
        return kErrBadArguments;
    CDataWin* w = WindowOf(a[0]);
    if (!w)
        return kErrNoWindow;
    const int code = Int(a, 1);
    CPeriod* period = GetPeriod();
    if (period && period->OnCommand(code, w->Number())) {
        w->Reopen();
        result = CValue::FromInt(0);
    } else {
        result = CValue::FromInt(code);
    }
    return 0;
}

} // namespace

void RegisterPromptFunctions(CEval& eval)
{
    eval.AddFunction("ASK", Ask);
    eval.AddFunction("TBLSEARCH", TblSearch);
    eval.AddFunction("DOMACRO", DoMacro);
    eval.AddFunction("PRINT", Print);
    eval.AddFunction("NEXT_P", NextPeriod);
}
