#include "builtins/library.h"

#include <charconv>

#include "builtins/args.h"
#include "builtins/handlers.h"
#include "core/eval.h"
#include "core/names.h"
#include "core/pathmap.h"
#include "shell/mainapp.h"

namespace {

CLibVarHandles g_libVars;
CScriptServices g_services;

bool IsWhite(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

void RegisterLibraryVariables(CEval& eval)
{
    CLibVarHandles& h = g_libVars;
    auto L = [&](const char* name, bool v) { return eval.AddLogicalVar(name, v); };
    auto N = [&](const char* name, int v) { return eval.AddNumericVar(name, v); };
    auto C = [&](const char* name, const std::string& v) { return eval.AddStringVar(name, v.c_str()); };

    const std::string sysDir(GetVariable(SysVars().Sys_Dir).TextView());
    h.TMP_DIR = C("TMP_DIR", sysDir + "TMP\\");
    h.U_COUNT = N("U_COUNT", 1);
    h.Pg_Count = N("Pg_Count", 0);
    h.Save_Vars = L("Save_Vars", false);
    h.To_File = L("To_File", false);
    h.Stop = L("Stop", false);
    h.Repit = L("Repit", false);
    h.OnPlace = L("OnPlace", false);
    h.BSize = N("BSize", 0);
    h.IsLast = L("IsLast", false);
    h.SkipStr = L("SkipStr", false);
    h.PFrame = N("PFrame", 0);
    h.KeepFoot = L("KeepFoot", true);
    h.StopBlock = L("StopBlock", false);
    h.NAME_DIR = C("NAME_DIR", "");
    h.NAME_BUX = C("NAME_BUX", "");
    h.NAME_KAS = C("NAME_KAS", "");
    h.NAME_KLAD = C("NAME_KLAD", "");
    h.B_KPP = C("B_KPP", "");
    // The application copies its alternate-unit option over this at start.
    h.Inc_Ye = L("Inc_Ye", false);
    h.FixBlanks = L("FixBlanks", true);
    h.LASTRTF = C("LASTRTF", "");

    // The current window starts as a window object without a window, so that a method called on it
    // before any frame had the focus reports a missing window rather than a non-object.
    CValue& current = GetVariable(SysVars().CUR_W);
    if (current.IsNil())
        current = CValue::FromWindow(nullptr);
}

} // namespace

void RegisterScriptLibrary(CEval& eval)
{
    RegisterLibraryVariables(eval);
    RegisterTextFunctions(eval);
    RegisterFlowFunctions(eval);
    RegisterTableFunctions(eval);
    RegisterFileFunctions(eval);
    RegisterDateFunctions(eval);
    RegisterMessageFunctions(eval);
    RegisterWaitFunctions(eval);
    RegisterConstFunctions(eval);
    RegisterFormFunctions(eval);
    RegisterWindowFunctions(eval);
    RegisterColumnFunctions(eval);
    RegisterPromptFunctions(eval);
    // The virtual body, so that a module's interpreter answers its own codes first.
    eval.AddFunction("SYSVALUE", [](CEval& e, CEvalArgs& a, CValue& result) { return e.SysValue(a, result); });
    if (const CMainApp* app = GetApp())
        GetVariable(SysVars().Is_NetWork).SetLogical(app->m_multiUser);
}

const CLibVarHandles& LibVars() { return g_libVars; }

CScriptServices SetScriptServices(CScriptServices services)
{
    std::swap(services, g_services);
    return services;
}

const CScriptServices& ScriptServices() { return g_services; }

std::function<bool(std::string_view, std::string&)> MapThrough(const CPathMap& map)
{
    return [&map](std::string_view path, std::string& native) { return map.Map(path, native); };
}

double args::ParseNumber(std::string_view text, int* decimals)
{
    if (decimals)
        *decimals = 0;
    size_t i = 0;
    while (i < text.size() && IsWhite(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    // from_chars takes no sign of its own beyond '-', so the sign is read here and applied after.
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        return 0;
    double v = 0;
    const auto r = std::from_chars(text.data() + i, text.data() + text.size(), v);
    if (r.ec != std::errc() && r.ec != std::errc::result_out_of_range)
        return 0;
    if (decimals) {
        const std::string_view read(text.data() + i, size_t(r.ptr - (text.data() + i)));
        const size_t point = read.find('.');
        if (point != std::string_view::npos) {
            size_t n = 0;
            while (point + 1 + n < read.size() && read[point + 1 + n] >= '0' && read[point + 1 + n] <= '9')
                ++n;
            *decimals = int(n > 6 ? 6 : n);
        }
    }
    return negative ? -v : v;
}
