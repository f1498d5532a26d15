#include "core/names.h"

#include <unistd.h>

#include <climits>

#include "core/eval.h"
#include "xbase/codepage.h"

namespace {

std::string UpperName(std::string_view name)
{
    std::string out(name);
    for (char& c : out)
        c = char(UpperCp1251(static_cast<unsigned char>(c)));
    return out;
}

CSysVarHandles g_sysVars;

} // namespace

bool NamesEqual(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (UpperCp1251(static_cast<unsigned char>(a[i])) != UpperCp1251(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

CNameTable::CNameTable() : m_entries(kSize) { m_byName.reserve(kSize); }

int CNameTable::Find(std::string_view name) const
{
    const auto it = m_byName.find(UpperName(name));
    return it == m_byName.end() ? -1 : it->second;
}

CEvalName* CNameTable::FindOrAdd(std::string_view name, int& index, bool system)
{
    std::string key = UpperName(name);
    const auto it = m_byName.find(key);
    if (it != m_byName.end()) {
        index = it->second;
        return nullptr;
    }
    if (m_last + 1 >= kSize)
        return nullptr;
    index = ++m_last;
    CEvalName& entry = m_entries[size_t(index)];
    entry.name = std::string(name);
    entry.system = system ? 1 : 0;
    m_byName.emplace(std::move(key), index);
    return &entry;
}

const CSysVarHandles& SysVars() { return g_sysVars; }

std::string ScriptFolderPath(std::string native)
{
    if (native.empty() || native.back() != '/')
        native += '/';
    for (char& c : native)
        if (c == '/')
            c = '\\';
    return Utf8ToCp1251(native);
}

std::string ProgramFolderPath()
{
    char buffer[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    std::string path = n > 0 ? std::string(buffer, size_t(n)) : std::string("/");
    path.erase(path.rfind('/') + 1);
    return ScriptFolderPath(path);
}

void RegisterSystemVariables(CEval& eval, const std::string& programFolder)
{
    CSysVarHandles& h = g_sysVars;
    auto L = [&](const char* name, bool v) { return eval.AddLogicalVar(name, v); };
    auto N = [&](const char* name, int v) { return eval.AddNumericVar(name, v); };
    auto C = [&](const char* name, const std::string& v) { return eval.AddStringVar(name, v.c_str()); };
    auto V = [&](const char* name) { return eval.AddVariable(name, CValue()); };

    h.IsMono = L("IsMono", false);
    h.IsBusy = N("IsBusy", 0);
    h.IsStart = L("IsStart", true);
    h.Is_NetWork = L("Is_NetWork", false);
    h.Sys_Dir = C("Sys_Dir", programFolder);
    h.Tmpl_Dir = C("Tmpl_Dir", programFolder + "TEMPL\\");
    h.Net_Dir = C("Net_Dir", programFolder + "WORK\\");
    h.Work_Dir = C("Work_Dir", programFolder + "WORK\\");
    h.Two_Dir = C("Two_Dir", "");
    h.IsTwo = L("IsTwo", false);
    h.Firm = C("Firm", "");
    h.A_Firm = V("A_Firm");
    h.IsRep = L("IsRep", false);
    h.Y_DIR = C("Y_DIR", "");
    h.F_HEAD = C("F_HEAD", "");
    h.N_FORM = C("N_FORM", "");
    h.User_Code = V("User_Code");
    h.User_Name = C("User_Name", "");
    h.Last_S = L("Last_S", false);
    h.OnlySet = L("OnlySet", false);
    h.SetDel = L("SetDel", false);
    h.CrgIn = L("CrgIn", false);
    h.Ret_Search = L("Ret_Search", false);
    h.Is_F12 = L("Is_F12", false);
    h.R_Work = N("R_Work", 0);
    h.CUR_W = V("CUR_W");
    h.Mess_Del = L("Mess_Del", true);
    h.Add_Strs = N("Add_Strs", 2);
    h.ISTOOLS = L("ISTOOLS", true);
    h.ISSTATUS = L("ISSTATUS", true);
    h.NoPic = L("NoPic", false);
    h.Is_Print = L("Is_Print", false);
    h.Print_Nxt = L("Print_Nxt", false);
    h.Is_Tree = L("Is_Tree", false);
    h.DopTbl = N("DopTbl", 0);
    h.In_Nxt = L("In_Nxt", false);
    h.In_Dop = L("In_Dop", false);
    h.Copy_Print = N("Copy_Print", 1);
    h.Min_Page = L("Min_Page", true);
    h.No_Blank = L("No_Blank", false);
    h.Pg_Start = N("Pg_Start", 1);
    h.Pg_Finish = N("Pg_Finish", 9999);
    h.Is_Ye = L("Is_Ye", false);
    h.MIN_NDS = N("MIN_NDS", 10);
    h.MAX_NDS = N("MAX_NDS", 20);
    h.D_Empty = L("D_Empty", false);
    h.F_INSET = L("F_INSET", false);
    h._UD = C("_UD", "");
}
