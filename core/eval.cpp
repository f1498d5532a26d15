#include "core/eval.h"

#include <algorithm>

#include "core/compiler.h"
#include "core/dbuse.h"
#include "core/msg.h"
#include "core/tableaccess.h"
#include "core/textform.h"
#include "res/ids.h"
#include "res/strings.h"
#include "xbase/codepage.h"

namespace {

CEval* g_eval = nullptr;

constexpr int kCommentOnly = -1;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::string Trimmed(const std::string& text)
{
    size_t b = 0, e = text.size();
    while (b < e && IsSpace(text[b]))
        ++b;
    while (e > b && IsSpace(text[e - 1]))
        --e;
    return text.substr(b, e - b);
}

const std::string& ErrorMarkText()
{
    static const std::string text = Utf8ToCp1251("#ОШИБКА");
    return text;
}

CEvalBlock* BlockOf(const CValue& value)
{
    return value.Type() == ValueTag::CodeBlock ? dynamic_cast<CEvalBlock*>(value.CodeBlock()) : nullptr;
}

CValue& NilSink()
{
    static CValue nil;
    nil.Clear();
    return nil;
}

} // namespace

CEval::CEval(const std::string& programFolder) : m_machine(*this), m_programFolder(programFolder)
{
    g_eval = this;
    int index = -1;
    if (CEvalName* entry = m_names.FindOrAdd("IF", index, true))
        entry->kind = kNameFunction;
    CEval::RegisterBuiltins();
    SetGroupStyleReader([] { return GetVariable(SysVars().IsBusy).ToInt(); });
}

CEval::~CEval()
{
    for (std::FILE* f : m_files.streams)
        if (f)
            std::fclose(f);
    m_files.streams.clear();
    if (m_files.closePort)
        m_files.closePort();
    if (g_eval == this) {
        g_eval = nullptr;
        SetGroupStyleReader(nullptr);
    }
}

void CEval::CloseTables()
{
    if (m_scriptTables)
        m_scriptTables->Close();
}

void CEval::RegisterBuiltins()
{
    AddVariable("NIL", CValue());
    RegisterSystemVariables(*this, m_programFolder);
}

namespace {
CEvalHandler g_sysValueBody = nullptr;
}

void SetSysValueBody(CEvalHandler body) { g_sysValueBody = body; }

int CEval::SysValue(CEvalArgs& args, CValue& result)
{
    if (g_sysValueBody)
        return g_sysValueBody(*this, args, result);
    result.Clear();
    return 0;
}

CEvalName* CEval::FindOrAddName(const std::string& name, int& index, bool system)
{
    return m_names.FindOrAdd(name, index, system);
}

CEvalName* CEval::FindName(const std::string& name)
{
    const int index = m_names.Find(name);
    return index < 0 ? nullptr : &m_names.At(index);
}

int CEval::AddVariable(const std::string& name, const CValue* initial)
{
    int index = -1;
    if (CEvalName* entry = m_names.FindOrAdd(name, index, true)) {
        entry->kind = kNameVariable;
        if (initial)
            entry->value.Assign(*initial);
        return index;
    }
    if (index < 0)
        return -1;
    // A variable under a function's name would break the function; NIL stays NIL.
    if (m_names.At(index).kind != kNameVariable)
        return -1;
    if (initial && index != CNameTable::kNilEntry)
        m_names.At(index).value.Assign(*initial);
    return index;
}

int CEval::AddLogicalVar(const std::string& name, bool value) { return AddVariable(name, CValue::FromLogical(value)); }

int CEval::AddNumericVar(const std::string& name, int value) { return AddVariable(name, CValue::FromInt(value)); }

int CEval::AddStringVar(const std::string& name, const char* text)
{
    return AddVariable(name, CValue::FromString(text ? text : ""));
}

bool CEval::AddFunction(const std::string& name, CEvalHandler handler, std::intptr_t word1, std::intptr_t word2)
{
    int index = -1;
    CEvalName* entry = m_names.FindOrAdd(name, index, true);
    if (!entry)
        return false;
    entry->kind = kNameFunction;
    entry->native.function = handler;
    entry->value.BindNative(&entry->native, word1, word2);
    return true;
}

bool CEval::AddMethod(const std::string& name, CEvalHandler handler, std::intptr_t word1, std::intptr_t word2)
{
    if (!AddFunction(name, handler, word1, word2))
        return false;
    m_names.At(m_names.Find(name)).kind = kNameMethod;
    return true;
}

CValue& CEval::Variable(int handle)
{
    if (handle == CNameTable::kNilEntry || !m_names.InUse(handle) || m_names.At(handle).kind != kNameVariable)
        return NilSink();
    return m_names.At(handle).value;
}

int CEval::FindTableNumber(const std::string& alias) { return m_tables ? m_tables->FindTableNumber(alias) : -1; }

bool CEval::SetShowErrors(bool on)
{
    const bool old = m_showErrors;
    m_showErrors = on;
    return old;
}

int CEval::CompileInto(const std::string& text, CEvalBlock& block)
{
    block.Clear();
    const std::string source = Trimmed(text);
    if (source.empty())
        return 0;
    // A comment compiles to nothing and raises nothing: the last error and its detail stay.
    if (source[0] == '*')
        return kCommentOnly;
    m_detail.clear();
    try {
        block.SetProgram(CompileProgram(*this, source));
    } catch (const CEvalException& e) {
        m_lastError = e.id;
        if (m_showErrors)
            ShowEvalError(e.id, nullptr);
        return e.id;
    }
    m_lastError = 0;
    return 0;
}

bool CEval::Compile(const std::string& text, CEvalBlock& block) { return CompileInto(text, block) == 0; }

bool CEval::Compile(const std::string& text, CValue& block)
{
    auto compiled = std::make_unique<CEvalBlock>();
    const bool ok = Compile(text, *compiled);
    block.SetCodeBlock(std::move(compiled));
    return ok;
}

bool CEval::Run(CEvalBlock& block, CValue* result, int count, const CValue* a1, const CValue* a2, const CValue* a3,
                const CValue* a4, const CValue* a5)
{
    if (!block.IsSet())
        return false;
    // Held for the whole run: the block may be emptied (by a failing nested run of itself) meanwhile.
    const std::shared_ptr<const CEvalProgram> program = block.Program();
    const CValue* args[5] = {a1, a2, a3, a4, a5};
    m_detail.clear();
    CValue value;
    const int error = m_machine.Execute(*program, std::clamp(count, 0, 5), args, value);
    if (error == 0) {
        m_lastError = 0;
        if (result) {
            if (result->IsRef())
                result->Assign(value);
            else
                result->Swap(value);
        }
        return true;
    }
    m_lastError = error;
    if (m_showErrors) {
        block.Clear();
        const std::string detail = m_detail;
        ShowEvalError(error, detail.c_str());
    }
    return false;
}

bool CEval::Run(CValue& block, CValue* result, int count, const CValue* a1, const CValue* a2, const CValue* a3,
                const CValue* a4, const CValue* a5)
{
    CEvalBlock* compiled = BlockOf(block);
    return compiled && Run(*compiled, result, count, a1, a2, a3, a4, a5);
}

bool CEval::EvalText(const std::string& text, CValue* result, int count, const CValue* a1, const CValue* a2,
                     const CValue* a3, const CValue* a4, const CValue* a5)
{
    CEvalBlock block;
    const int compiled = CompileInto(text, block);
    bool ok = compiled == 0 || compiled == kCommentOnly;
    bool failed = compiled != 0;
    if (compiled == 0) {
        if (block.IsSet()) {
            ok = Run(block, result, count, a1, a2, a3, a4, a5);
            failed = !ok;
        } else if (result) {
            result->SetString("");
        }
    }
    if (failed && result && !m_showErrors)
        result->SetText(ErrorMarkText());
    return ok;
}

CEval* GetEval() { return g_eval; }

CValue& GetVariable(int handle) { return g_eval ? g_eval->Variable(handle) : NilSink(); }

int FindVariable(const std::string& name)
{
    if (!g_eval)
        return -1;
    return g_eval->Names().Find(name);
}

int GetLastEvalError() { return g_eval ? g_eval->LastError() : 0; }

const std::string& GetLastEvalErrorDetail()
{
    static const std::string none;
    return g_eval ? g_eval->LastErrorDetail() : none;
}

bool SetShowErrors(bool on) { return g_eval ? g_eval->SetShowErrors(on) : true; }

int GetCurrentTable() { return g_eval ? g_eval->CurrentTable() : 0; }

void SetCurrentTable(int number)
{
    if (g_eval)
        g_eval->SetCurrentTable(number);
}

bool EvalText(const std::string& text, CValue* result, int count, const CValue* a1, const CValue* a2, const CValue* a3,
              const CValue* a4, const CValue* a5)
{
    return g_eval && g_eval->EvalText(text, result, count, a1, a2, a3, a4, a5);
}

bool EvalCodeBlock(CEvalBlock& block, CValue* result, int count, const CValue* a1, const CValue* a2, const CValue* a3,
                   const CValue* a4, const CValue* a5)
{
    return g_eval && g_eval->Run(block, result, count, a1, a2, a3, a4, a5);
}

bool EvalCodeBlock(CValue& block, CValue* result, int count, const CValue* a1, const CValue* a2, const CValue* a3,
                   const CValue* a4, const CValue* a5)
{
    return g_eval && g_eval->Run(block, result, count, a1, a2, a3, a4, a5);
}

bool CompileCodeBlock(const std::string& text, CEvalBlock& block) { return g_eval && g_eval->Compile(text, block); }
bool CompileCodeBlock(const std::string& text, CValue& block) { return g_eval && g_eval->Compile(text, block); }
bool CompileExpr(const std::string& text, CEvalBlock& block) { return g_eval && g_eval->Compile(text, block); }
bool CompileExpr(const std::string& text, CValue& block) { return g_eval && g_eval->Compile(text, block); }

bool CodeBlockIsSet(const CEvalBlock& block) { return block.IsSet(); }

bool CodeBlockIsSet(const CValue& block)
{
    const CEvalBlock* compiled = BlockOf(block);
    return compiled && compiled->IsSet();
}

bool EvalCondition(const std::string& text)
{
    if (Trimmed(text).empty())
        return true;
    CValue result;
    if (!EvalText(text, &result))
        return false;
    return result.Type() == ValueTag::Logical && result.ToLogical();
}

bool CompileAndRunQuiet(const std::string& text, const CValue* a1, const CValue* a2, const CValue* a3)
{
    if (text.empty())
        return true;
    if (!g_eval)
        return false;
    CEval& eval = *g_eval;
    // A comment is not run and shows nothing: what the last error holds is not its own.
    const std::string source = Trimmed(text);
    if (!source.empty() && source[0] == '*')
        return false;
    const bool shown = eval.SetShowErrors(false);
    CEvalBlock block;
    bool ok = eval.Compile(text, block);
    if (ok && block.IsSet())
        ok = eval.Run(block, nullptr, 3, a1, a2, a3);
    eval.SetShowErrors(shown);
    if (!ok && shown) {
        const std::string detail = eval.LastErrorDetail();
        ShowEvalError(eval.LastError(), detail.c_str());
        eval.ClearError();
    }
    return ok;
}

void GetErrorText(std::string& out, int id, const char* detail)
{
    out.clear();
    if (id == 0)
        return;
    const std::string& text = LoadString(id);
    if (text.empty()) {
        out = LoadString(kStrNoErrorText);
        return;
    }
    out = text;
    if (detail && *detail) {
        out += '\n';
        out += detail;
    }
}

void ShowEvalError(int id, const char* detail)
{
    if (id == 0)
        return;
    std::string text;
    GetErrorText(text, id, detail);
    MessageBoxText(text, id);
}
