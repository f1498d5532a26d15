// Table built-ins over the current work area: the table of the run in progress (an alias inside the
// text selects another one for its term). Each function gives its stated result when no open table
// is there; only ADD_WIDX raises an error. USE and USECRT open the interpreter's own table-use set,
// which gives every table back as it was found when UNUSE, the next USE or the program's end closes it.
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "builtins/args.h"
#include "builtins/handlers.h"
#include "builtins/library.h"
#include "core/dbregistry.h"
#include "core/dbtable.h"
#include "core/dbuse.h"
#include "core/eval.h"
#include "core/names.h"
#include "xbase/codepage.h"
#include "res/ids.h"

namespace {

using namespace args;

CDbTable* Current(CEval& eval)
{
    const int number = eval.RunTable() >= 0 ? eval.RunTable() : eval.CurrentTable();
    CDbTable* table = GetTableByNumber(number);
    return table && table->IsTableOpen() ? table : nullptr;
}

int Result(CValue& result, CValue value)
{
    result = std::move(value);
    return 0;
}
int Logical(CValue& result, bool v) { return Result(result, CValue::FromLogical(v)); }
int Number(CValue& result, double v) { return Result(result, CValue::FromNumber(v, 0, 0)); }

// The temporary index of the scripts belongs to this process, so that two copies of the program
// sharing a work folder never build into each other's file.
std::string ScriptTempIndexPath()
{
    std::string path = TempIndexPath();
    const size_t dot = path.rfind('.');
    path.insert(dot == std::string::npos ? path.size() : dot, "_" + std::to_string(::getpid()));
    return path;
}

// The files built under this process's name, removed when it ends: each run has a name of its own,
// so files left behind would pile up in the work folder.
class CScriptTempIndexes {
public:
    static CScriptTempIndexes& Get()
    {
        static CScriptTempIndexes instance;
        return instance;
    }
    ~CScriptTempIndexes() { RemoveAll(); }
    void Add(const std::string& path)
    {
        m_owner = ::getpid();
        if (std::find(m_paths.begin(), m_paths.end(), path) == m_paths.end())
            m_paths.push_back(path);
    }
    void RemoveAll()
    {
        // A forked child that ends through exit() leaves its parent's files alone.
        if (::getpid() == m_owner) {
            for (const std::string& path : m_paths)
                ::unlink(path.c_str());
        }
        m_paths.clear();
    }

private:
    std::vector<std::string> m_paths;
    pid_t m_owner = 0;
};

} // namespace

void RemoveScriptTempIndexes() { CScriptTempIndexes::Get().RemoveAll(); }

namespace {

int Eof(CEval& eval, CEvalArgs&, CValue& result)
{
    CDbTable* t = Current(eval);
    return Logical(result, !t || t->IsEof());
}

int RecNo(CEval& eval, CEvalArgs&, CValue& result)
{
    CDbTable* t = Current(eval);
    return Number(result, t ? t->GetRecNo() : 0);
}

int GoTo(CEval& eval, CEvalArgs& a, CValue& result)
{
    CDbTable* t = Current(eval);
    if (!t)
        return Number(result, 0);
    Number(result, t->GetRecNo());
    const double n = args::Number(a, 0, 0);
    if (n >= 1 && n <= 4294967295.0)
        t->GoTo(uint32_t(n), true);
    return 0;
}

int GoTop(CEval& eval, CEvalArgs&, CValue& result)
{
    CDbTable* t = Current(eval);
    if (!t)
        return Number(result, 0);
    Number(result, t->GetRecNo());
    t->GoTop(true);
    return 0;
}

int Skip(CEval& eval, CEvalArgs& a, CValue& result)
{
    CDbTable* t = Current(eval);
    if (!t)
        return Logical(result, false);
    t->Skip(Int(a, 0, 1), true);
    return Logical(result, !t->IsEof());
}

int Seek(CEval& eval, CEvalArgs& a, CValue& result)
{
    CDbTable* t = Current(eval);
    return Logical(result, t && Has(a, 0) && t->SeekValue(a[0], true));
}

int GetRec(CEval& eval, CEvalArgs&, CValue& result)
{
    if (CDbTable* t = Current(eval))
        t->RecordToArray(result, 0, false, 0);
    return 0;
}

int FieldPos(CEval& eval, CEvalArgs& a, CValue& result)
{
    if (!IsString(a, 0))
        return 0;
    CDbTable* t = Current(eval);
    return Number(result, t ? t->GetFieldIndex(Text(a, 0).c_str()) : -1);
}

int IsField(CEval& eval, CEvalArgs& a, CValue& result)
{
    if (!IsString(a, 0))
        return 0;
    CDbTable* t = Current(eval);
    return Logical(result, t && t->GetFieldIndex(Text(a, 0).c_str()) >= 0);
}

int FieldGet(CEval& eval, CEvalArgs& a, CValue& result)
{
    CDbTable* t = Current(eval);
    if (t && IsNumber(a, 0) && !t->GetValue(a[0].ToInt(), result))
        result.Clear();
    return 0;
}

int FieldPut(CEval& eval, CEvalArgs& a, CValue& result)
{
    if (a.count < 2 || !IsNumber(a, 0))
        return kErrBadArguments;
    CDbTable* t = Current(eval);
    if (!t)
        return 0;
    const int field = a[0].ToInt();
    t->PutValueAt(field, a[1]);
    if (!t->GetValue(field, result))
        result.Clear();
    return 0;
}

int Deleted(CEval& eval, CEvalArgs&, CValue& result)
{
    CDbTable* t = Current(eval);
    return Logical(result, t && t->IsDeleted());
}

int Append(CEval& eval, CEvalArgs& a, CValue& result)
{
    CDbTable* t = Current(eval);
    return Logical(result, t && t->Append(args::Logical(a, 0, false), true, nullptr, nullptr));
}

int RDel(CEval& eval, CEvalArgs&, CValue& result)
{
    CDbTable* t = Current(eval);
    return Logical(result, t && t->Delete());
}

int Zap(CEval& eval, CEvalArgs&, CValue&)
{
    if (CDbTable* t = Current(eval))
        t->Zap();
    return 0;
}

int KeyReplace(CEval& eval, CEvalArgs& a, CValue& result)
{
    CDbTable* t = Current(eval);
    if (!t || a.count < 3 || !IsString(a, 0) || !IsString(a, 1))
        return Logical(result, false);
    // A value that is no text is written in its stored form (the table layer formats it for the
    // field), never as an empty text over every matching record.
    CValue value(a[2]);
    return Logical(result, t->ReplaceWhileKeyByName(Text(a, 0).c_str(), Text(a, 1), value));
}

int IndexOrd(CEval& eval, CEvalArgs&, CValue& result)
{
    CDbTable* t = Current(eval);
    return Number(result, t ? t->GetOrder() : 0);
}

int SetOrder(CEval& eval, CEvalArgs& a, CValue& result)
{
    CDbTable* t = Current(eval);
    return Number(result, t ? t->SetOrder(Int(a, 0, 0)) : 0);
}

int IndexKey(CEval& eval, CEvalArgs& a, CValue& result)
{
    CDbTable* t = Current(eval);
    return Result(result, CValue::FromCString(t ? t->GetIndexKey(Int(a, 0, 0)) : std::string()));
}

int SetFilter(CEval& eval, CEvalArgs& a, CValue& result)
{
    CDbTable* t = Current(eval);
    if (!t)
        return Logical(result, false);
    t->SetFilter(Text(a, 0));
    return Logical(result, t->FilterOn());
}

int SetRel(CEval& eval, CEvalArgs& a, CValue& result)
{
    CDbTable* t = Current(eval);
    if (!t)
        return Logical(result, false);
    if (a.count < 2) {
        t->ClearRelations();
        return Logical(result, false);
    }
    return Logical(result, IsString(a, 0) && IsNumber(a, 1) && t->AddRelation(Text(a, 0), a[1].ToInt()));
}

int AddWidx(CEval& eval, CEvalArgs& a, CValue& result)
{
    CDbTable* t = Current(eval);
    if (!t)
        return kErrNoSuchTable;
    const std::string path = ScriptTempIndexPath();
    std::string key = Text(a, 0);
    if (key.find_first_not_of(' ') == std::string::npos)
        return Logical(result, t->OpenIndex(path, false));
    for (char& c : key)
        c = char(UpperCp1251(static_cast<unsigned char>(c)));
    CScriptTempIndexes::Get().Add(path);
    return Logical(result, t->CreateIndex(path.c_str(), key, false));
}

int RLock(CEval& eval, CEvalArgs&, CValue& result)
{
    CDbTable* t = Current(eval);
    return Logical(result, t && t->Lock(true));
}

int FLock(CEval& eval, CEvalArgs&, CValue& result)
{
    CDbTable* t = Current(eval);
    return Logical(result, t && t->Lock(false));
}

int Unlock(CEval& eval, CEvalArgs& a, CValue& result)
{
    CDbTable* t = Current(eval);
    if (t)
        t->Unlock(args::Logical(a, 0, true));
    return Logical(result, t != nullptr);
}

int Alias(CEval& eval, CEvalArgs& a, CValue& result)
{
    // Without a number: the table the run started with, which an alias inside the text leaves alone.
    CDbTable* t = GetTableByNumber(IsNumber(a, 0) ? a[0].ToInt() : eval.CurrentTable());
    return Result(result, CValue::FromCString(t && t->IsTableOpen() ? t->GetAlias() : std::string()));
}

int DbSelect(CEval& eval, CEvalArgs& a, CValue& result)
{
    return Number(result, IsString(a, 0) ? eval.FindTableNumber(Text(a, 0)) : eval.CurrentTable());
}

int OpenScriptTables(CEval& eval, CEvalArgs& a, CValue& result, bool createWithoutAsking)
{
    if (a.count < 2)
        return kErrBadArguments;
    std::unique_ptr<CDbUseSet>& set = eval.ScriptTables();
    if (set)
        set->Close();
    set = std::make_unique<CDbUseSet>();
    for (int i = 0; i + 1 < a.count; i += 2)
        if (IsNumber(a, i))
            set->Add(a[i].ToInt(), Int(a, i + 1, 0));
    return Logical(result, set->Open(!createWithoutAsking, createWithoutAsking));
}

int Use(CEval& eval, CEvalArgs& a, CValue& result) { return OpenScriptTables(eval, a, result, false); }
int UseCrt(CEval& eval, CEvalArgs& a, CValue& result) { return OpenScriptTables(eval, a, result, true); }

int Unuse(CEval& eval, CEvalArgs&, CValue&)
{
    eval.CloseTables();
    return 0;
}

// The optional key of a scan: any value but NIL.
const CValue* ScanKey(const CEvalArgs& a, int i) { return Has(a, i) && !a[i].IsNil() ? &a[i] : nullptr; }

int ExpBase(CEval& eval, CEvalArgs& a, CValue& result)
{
    CDbTable* t = Current(eval);
    if (!t || !(IsString(a, 0) || TypeOf(a, 0) == ValueTag::CodeBlock))
        return Logical(result, false);
    CValue* p[3] = {};
    for (int i = 3; i < a.count && i < 6; ++i)
        p[i - 3] = &a[i];
    const bool done = t->ScanWhere(a[0], ScanKey(a, 1), Int(a, 2, -1), true, p[0], p[1], p[2]);
    return Logical(result, done);
}

int SumBase(CEval& eval, CEvalArgs& a, CValue& result)
{
    CDbTable* t = Current(eval);
    if (!t || !IsString(a, 0))
        return Number(result, 0);
    const int n = Int(a, 2, 0);
    const std::string text = "|v|" + std::string(n != 0 ? "" : "v+=") + "(" + Text(a, 0) + "),.t.";
    CValue sum;
    if (n > 0) {
        sum.MakeArray(n);
        for (int i = 0; i < n; ++i)
            sum.At(i) = CValue::FromNumber(0, 0, 0);
    } else {
        sum = CValue::FromNumber(0, 0, 0);
    }
    // The block adds into its parameter, which refers to the sum.
    CValue v;
    v.MakeRef(sum);
    if (!t->ScanWhere(CValue::FromCString(text), ScanKey(a, 1), -1, true, &v))
        return Number(result, 0);
    result.Assign(sum);
    return 0;
}

int CodeNext(CEval& eval, CEvalArgs& a, CValue& result)
{
    CDbTable* t = Current(eval);
    if (!t)
        return Logical(result, false);
    const std::string field = Text(a, 0);
    CValue local;
    CValue* out = Has(a, 2) ? &a[2] : &local;
    const bool ok =
        t->NextNumber(IsString(a, 0) ? field.c_str() : nullptr, args::Logical(a, 1, true), out, Int(a, 3, 1));
    return Logical(result, ok);
}

} // namespace

void RegisterTableFunctions(CEval& eval)
{
    eval.AddFunction("INDEXKEY", IndexKey);
    eval.AddFunction("INDEXORD", IndexOrd);
    eval.AddFunction("CODE_NEXT", CodeNext);
    eval.AddFunction("EXP_BASE", ExpBase);
    eval.AddFunction("SET_REL", SetRel);
    eval.AddFunction("EOF", Eof);
    eval.AddFunction("R_DEL", RDel);
    eval.AddFunction("SETORDER", SetOrder);
    eval.AddFunction("SEEK", Seek);
    eval.AddFunction("SET_FILTER", SetFilter);
    eval.AddFunction("APPEND", Append);
    eval.AddFunction("ISFIELD", IsField);
    eval.AddFunction("GETREC", GetRec);
    eval.AddFunction("SKIP", Skip);
    eval.AddFunction("RECNO", RecNo);
    eval.AddFunction("GOTO", GoTo);
    eval.AddFunction("GOTOP", GoTop);
    eval.AddFunction("USE", Use);
    eval.AddFunction("USECRT", UseCrt);
    eval.AddFunction("UNUSE", Unuse);
    eval.AddFunction("SUM_BASE", SumBase);
    eval.AddFunction("ADD_WIDX", AddWidx);
    eval.AddFunction("FIELDPOS", FieldPos);
    eval.AddFunction("FIELDGET", FieldGet);
    eval.AddFunction("FIELDPUT", FieldPut);
    eval.AddFunction("DELETED", Deleted);
    eval.AddFunction("ZAP", Zap);
    eval.AddFunction("RLOCK", RLock);
    eval.AddFunction("FLOCK", FLock);
    eval.AddFunction("UNLOCK", Unlock);
    eval.AddFunction("ALIAS", Alias);
    eval.AddFunction("DBSELECT", DbSelect);
    eval.AddFunction("KEYREPLACE", KeyReplace);
}
