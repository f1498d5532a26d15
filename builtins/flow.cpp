// Control-flow built-ins (the language has no statements), code blocks, user variables, arrays and
// the generic value tests. Loops and EXEC run blocks from inside a handler: the nested run uses the
// stack above this call's arguments, so the arguments stay valid meanwhile.
#include <cmath>
#include <string>

#include "builtins/args.h"
#include "builtins/handlers.h"
#include "core/codeblock.h"
#include "core/eval.h"
#include "core/machine.h"
#include "core/msg.h"
#include "host/ui.h"
#include "res/ids.h"

namespace {

using namespace args;

constexpr int kPublicNameLength = 10;
constexpr int kEscPollInterval = 500;

// Restores the interpreter's show-errors flag when the scope ends.
class CShowErrorsGuard {
public:
    CShowErrorsGuard(CEval& eval, bool on) : m_eval(eval), m_saved(eval.SetShowErrors(on)) {}
    ~CShowErrorsGuard() { m_eval.SetShowErrors(m_saved); }
    CShowErrorsGuard(const CShowErrorsGuard&) = delete;
    CShowErrorsGuard& operator=(const CShowErrorsGuard&) = delete;

private:
    CEval& m_eval;
    bool m_saved;
};

// A block argument as a block of its own: a copy of a block value, or a text compiled on the spot.
bool TakeBlock(CEval& eval, const CEvalArgs& a, int i, CValue& block)
{
    if (TypeOf(a, i) == ValueTag::CodeBlock) {
        block.Assign(a[i]);
        return true;
    }
    return IsString(a, i) && eval.Compile(std::string(a[i].TextView()), block);
}

int List(CEval&, CEvalArgs& a, CValue& result)
{
    if (a.count > 0)
        result.Assign(a[a.count - 1]);
    return 0;
}

int Exec(CEval& eval, CEvalArgs& a, CValue& result)
{
    CShowErrorsGuard quiet(eval, false);
    CValue block;
    if (!TakeBlock(eval, a, 0, block))
        return kErrBadParameters;
    if (!CodeBlockIsSet(block))
        return 0;
    const CValue* p[5] = {};
    const int count = std::min(a.count - 1, 5);
    for (int i = 0; i < count; ++i)
        p[i] = &a[i + 1];
    if (eval.Run(block, &result, count, p[0], p[1], p[2], p[3], p[4]))
        return 0;
    result.Clear();
    return eval.LastError() != 0 ? eval.LastError() : kErrBadParameters;
}

int Syntax(CEval&, CEvalArgs& a, CValue& result)
{
    const CValue* p[3] = {};
    for (int i = 1; i < a.count && i <= 3; ++i)
        p[i - 1] = &a[i];
    result = CValue::FromLogical(CompileAndRunQuiet(Text(a, 0), p[0], p[1], p[2]));
    return 0;
}

int ReadBlock(CEval& eval, CEvalArgs& a, CValue& result)
{
    if (!IsString(a, 0))
        return 0;
    CShowErrorsGuard shown(eval, Logical(a, 1, eval.ShowErrors()));
    if (!eval.Compile(std::string(a[0].TextView()), result))
        result.Clear();
    return 0;
}

std::string PublicName(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return std::string(text.substr(0, kPublicNameLength));
}

int Publics(CEval& eval, CEvalArgs& a, CValue& result)
{
    bool all = true;
    for (int i = 0; i < a.count && all; ++i) {
        if (!IsText(a, i))
            continue;
        const std::string name = PublicName(a[i].TextView());
        if (name.empty())
            continue;
        int index = -1;
        if (CEvalName* entry = eval.FindOrAddName(name, index, false)) {
            entry->kind = kNameVariable;
            entry->value.Clear();
            continue;
        }
        if (index < 0) {
            MessageBoxText({}, kMsgNoVariableMemory);
            all = false;
        } else {
            const CEvalName& entry = eval.Names().At(index);
            if (entry.system || entry.kind != kNameVariable) {
                MessageBoxText({}, kMsgSystemVariableName);
                all = false;
            }
        }
    }
    result = CValue::FromLogical(all);
    return 0;
}

int While(CEval& eval, CEvalArgs& a, CValue& result)
{
    CValue condition, body;
    if (a.count != 2 || !TakeBlock(eval, a, 0, condition) || !TakeBlock(eval, a, 1, body))
        return kErrBadArguments;
    int count = 0;
    CValue test;
    if (eval.Run(condition, &test)) {
        while (IsTrue(test)) {
            if (!eval.Run(body, nullptr))
                break;
            ++count;
            if (count % kEscPollInterval == 0 && PollKey(kKeyEsc))
                break;
            if (!eval.Run(condition, &test))
                break;
        }
    }
    result = CValue::FromInt(count);
    return 0;
}

int For(CEval& eval, CEvalArgs& a, CValue& result)
{
    CValue body;
    if (a.count != 3 || !IsNumber(a, 0) || !IsNumber(a, 1) || !TakeBlock(eval, a, 2, body))
        return kErrBadArguments;
    const double to = a[1].ToDouble();
    bool ok = true;
    for (double i = std::trunc(a[0].ToDouble()); ok && i <= to; i += 1) {
        const CValue counter = CValue::FromNumber(i, 0, 0);
        ok = eval.Run(body, nullptr, 1, &counter);
    }
    result = CValue::FromLogical(ok);
    return 0;
}

int Array(CEval&, CEvalArgs& a, CValue& result)
{
    result.MakeArray(a.count);
    for (int i = 0; i < a.count; ++i)
        result.At(i).Assign(a[i]);
    return 0;
}

int Aadd(CEval&, CEvalArgs& a, CValue& result)
{
    if (a.count < 2)
        return kErrBadArguments;
    const bool growable = a[0].IsNil() || a[0].IsArray();
    result = CValue::FromInt(growable ? a[0].ArrayAppend(a[1]) : 0);
    return 0;
}

int Adel(CEval&, CEvalArgs& a, CValue& result)
{
    if (a.count < 2)
        return kErrBadArguments;
    if (IsNumber(a, 1))
        a[0].ArrayDelete(a[1].ToInt());
    result = CValue::FromInt(a[0].Count());
    return 0;
}

int ExtNpp(CEval&, CEvalArgs& a, CValue& result)
{
    if (!Has(a, 0)) {
        result.SetText("");
        return 0;
    }
    result.Assign(a[0].MakeNext());
    return 0;
}

int Empty(CEval&, CEvalArgs& a, CValue& result)
{
    result = CValue::FromLogical(!Has(a, 0) || a[0].IsEmpty());
    return 0;
}

int Len(CEval&, CEvalArgs& a, CValue& result)
{
    int length = 0;
    if (Has(a, 0)) {
        const CValue& v = a[0].Deref();
        switch (v.Tag()) {
        case ValueTag::Nil: length = 0; break;
        case ValueTag::Date: length = 8; break;
        case ValueTag::Logical: length = 1; break;
        default: length = v.Width(); break;
        }
    }
    result = CValue::FromInt(length);
    return 0;
}

} // namespace

void RegisterFlowFunctions(CEval& eval)
{
    eval.AddFunction("LIST", List);
    eval.AddFunction("EXEC", Exec);
    eval.AddFunction("SYNTAX", Syntax);
    eval.AddFunction("READBLOCK", ReadBlock);
    eval.AddFunction("PUBLICS", Publics);
    eval.AddFunction("WHILE", While);
    eval.AddFunction("FOR", For);
    eval.AddFunction("ARRAY", Array);
    eval.AddFunction("AADD", Aadd);
    eval.AddFunction("ADEL", Adel);
    eval.AddFunction("EXT_NPP", ExtNpp);
    eval.AddFunction("EMPTY", Empty);
    eval.AddFunction("LEN", Len);
}
