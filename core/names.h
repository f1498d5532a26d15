#pragma once
// The interpreter's name table (variables, functions, object methods) and the handles of the system
// variables that the framework reads and writes before the script library exists.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/value.h"

class CEval;

// Arguments of a native call: consecutive slots of the interpreter's stack, in source order. A
// handler may change them; an argument passed by reference (@v, or an array) changes the caller's
// variable.
struct CEvalArgs {
    CValue* first = nullptr;
    int count = 0;
    CValue& operator[](int i) const { return first[i]; }
};

// A built-in: returns 0, or a string-table id that ends the run as its error. It always sets
// `result`, which is a fresh NIL value for every call.
using CEvalHandler = int (*)(CEval& eval, CEvalArgs& args, CValue& result);

class CNativeHandler {
public:
    CEvalHandler function = nullptr;
};

enum ENameKind : int16_t { kNameFree = 0, kNameVariable = 1, kNameFunction = 2, kNameMethod = 5 };

struct CEvalName {
    CValue value; // a variable's value, or the native function (tag 14)
    std::string name;
    int16_t kind = kNameFree;
    uint8_t system = 0;    // 1 registered by the program, 0 declared by a script
    CNativeHandler native; // what `value` binds for a function or method
};

// Compares two names without regard to case (CP1251 letters included).
bool NamesEqual(std::string_view a, std::string_view b);

class CNameTable {
public:
    static constexpr int kSize = 512;
    static constexpr int kIfEntry = 0;  // expanded inline by the compiler, never called
    static constexpr int kNilEntry = 1; // read-only NIL; what a bad handle reads

    CNameTable();
    // The index of a name in use, -1 when none.
    int Find(std::string_view name) const;
    // A new entry (kind to be set by the caller), or none when the name exists (`index` gets its
    // index) or the table is full (`index` untouched).
    CEvalName* FindOrAdd(std::string_view name, int& index, bool system);
    CEvalName& At(int index) { return m_entries[size_t(index)]; }
    const CEvalName& At(int index) const { return m_entries[size_t(index)]; }
    bool InUse(int index) const { return index >= 0 && index <= m_last; }
    int Last() const { return m_last; }

private:
    std::vector<CEvalName> m_entries;              // allocated once, so that handles and pointers stay valid
    std::unordered_map<std::string, int> m_byName; // upper-cased name -> index
    int m_last = -1;
};

// Handles of the system variables registered by the interpreter itself, so that the table layer, the
// shell and the windows can read them (GetVariable) before the script library registers the rest.
struct CSysVarHandles {
    int IsMono = -1, IsBusy = -1, IsStart = -1, Is_NetWork = -1;
    int Sys_Dir = -1, Tmpl_Dir = -1, Net_Dir = -1, Work_Dir = -1;
    int Two_Dir = -1, IsTwo = -1, Firm = -1, A_Firm = -1, IsRep = -1, Y_DIR = -1;
    int F_HEAD = -1, N_FORM = -1, User_Code = -1, User_Name = -1, Last_S = -1, OnlySet = -1;
    int SetDel = -1, CrgIn = -1, Ret_Search = -1, Is_F12 = -1, R_Work = -1, CUR_W = -1;
    int Mess_Del = -1, Add_Strs = -1, ISTOOLS = -1, ISSTATUS = -1, NoPic = -1, Is_Print = -1;
    int Print_Nxt = -1, Is_Tree = -1, DopTbl = -1, In_Nxt = -1, In_Dop = -1;
    int Copy_Print = -1, Min_Page = -1, No_Blank = -1, Pg_Start = -1, Pg_Finish = -1;
    int Is_Ye = -1, MIN_NDS = -1, MAX_NDS = -1, D_Empty = -1, F_INSET = -1, _UD = -1;
};
const CSysVarHandles& SysVars();

// Registers the system variables above with their initial values; `programFolder` is the program
// folder as a script path (backslashes, trailing backslash).
void RegisterSystemVariables(CEval& eval, const std::string& programFolder);

// A native folder (UTF-8) as the script path the program holds: backslashes, a trailing one, CP1251.
std::string ScriptFolderPath(std::string native);
// The executable's folder as a script path, e.g. "\opt\larimos\"; the interpreter's default
// where no program folder is given.
std::string ProgramFolderPath();
