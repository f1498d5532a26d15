// Any text through the compiler and the machine: an error id or a value, never a crash, a read past
// the text or a sanitizer report. Fields come from an in-memory record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/eval.h"
#include "core/tableaccess.h"

namespace {

class CFuzzTable : public CTableFields, public CTableAccess {
public:
    CFuzzTable()
    {
        m_values.push_back(CValue::FromString("11"));
        m_values.push_back(CValue::FromNumber(150, 12, 2));
        m_values.push_back(CValue::FromDateKey("20030305"));
        m_values.push_back(CValue::FromLogical(true));
    }
    bool IsOpen() const override { return true; }
    std::string Alias() const override { return "DOC"; }
    uint64_t LayoutId() const override { return m_layout; }
    int GetFieldIndex(const std::string& name) const override
    {
        static const char* const names[] = {"D_TYPE", "D_SUM", "D_DATE", "D_OK"};
        for (int i = 0; i < 4; ++i)
            if (NamesEqual(names[i], name))
                return i;
        return -1;
    }
    bool GetValue(int field, CValue& out) override
    {
        out.Assign(m_values[size_t(field)]);
        return true;
    }
    bool PutValueAt(int field, const CValue& value) override
    {
        if (value.GetTypeLetter() != m_values[size_t(field)].GetTypeLetter())
            return false;
        m_values[size_t(field)].Assign(value);
        return true;
    }
    const CValue* FieldValue(int field) override { return peek ? &m_values[size_t(field)] : nullptr; }
    CTableFields* GetTableByNumber(int number) override { return number == 1 || number == 2 ? this : nullptr; }
    int FindTableNumber(const std::string& alias) override { return NamesEqual(alias, "DOC") ? 1 : -1; }
    bool peek = false;

private:
    std::vector<CValue> m_values;
    uint64_t m_layout = NewTableLayoutId();
};

int CountArgs(CEval&, CEvalArgs& args, CValue& result)
{
    result = CValue::FromInt(args.count);
    return 0;
}

int MakeArray(CEval&, CEvalArgs& args, CValue& result)
{
    const int n = args.count > 0 ? args[0].ToInt() : 0;
    result.MakeArray(n < 0 ? 0 : n % 64);
    return 0;
}

int Block(CEval& eval, CEvalArgs& args, CValue& result)
{
    if (args.count < 1 || !args[0].Deref().IsString())
        return 524;
    return eval.Compile(std::string(args[0].TextView()), result) ? 0 : eval.LastError();
}

int RunBlock(CEval& eval, CEvalArgs& args, CValue& result)
{
    if (args.count < 1)
        return 524;
    const CValue* a[5] = {};
    for (int i = 1; i < args.count && i <= 5; ++i)
        a[i - 1] = &args[i];
    CValue block;
    block.Assign(args[0]);
    return eval.Run(block, &result, args.count - 1, a[0], a[1], a[2], a[3], a[4]) ? 0 : eval.LastError();
}

// Runs the block held in variable B (AGAINA: in A), without arguments: the shape of recursion that
// once overflowed the C stack.
int RunVariable(CEval& eval, const char* name, CValue& result)
{
    CValue block;
    block.Assign(GetVariable(FindVariable(name)));
    return eval.Run(block, &result) ? 0 : eval.LastError();
}
int RunB(CEval& eval, CEvalArgs&, CValue& result) { return RunVariable(eval, "B", result); }
int RunA(CEval& eval, CEvalArgs&, CValue& result) { return RunVariable(eval, "A", result); }

int Fail(CEval&, CEvalArgs& args, CValue&) { return args.count > 0 && args[0].ToInt() == 1 ? 0 : 523; }

int MakeWindow(CEval&, CEvalArgs&, CValue& result)
{
    result = CValue::FromWindow(nullptr);
    return 0;
}

int Kind(CEval& eval, CEvalArgs&, CValue& result)
{
    result = CValue::FromLogical(eval.Receiver() != nullptr);
    return 0;
}

struct CFuzzEval {
    CFuzzEval()
    {
        eval.SetTableAccess(&table);
        eval.SetShowErrors(false);
        eval.AddFunction("NARGS", CountArgs);
        eval.AddFunction("ARR", MakeArray);
        eval.AddFunction("BLOCK", Block);
        eval.AddFunction("RUN", RunBlock);
        eval.AddFunction("FAIL", Fail);
        eval.AddFunction("WIN", MakeWindow);
        eval.AddMethod("KIND", Kind);
        eval.AddFunction("AGAIN", RunB);
        eval.AddFunction("AGAINA", RunA);
        eval.AddMethod("AGAINM", RunB);
        for (const char* name : {"A", "B", "V", "W"})
            eval.AddVariable(name, CValue());
    }
    CEval eval{"\\fuzz\\"};
    CFuzzTable table;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CFuzzEval f;
    if (size < 1)
        return 0;
    // The first byte chooses the run's setting; the rest is the text.
    const uint8_t mode = data[0];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    f.table.peek = (mode & 1) != 0;
    f.eval.SetShowErrors((mode & 2) != 0);
    f.eval.SetCurrentTable((mode & 4) ? 2 : 1);
    CEvalBlock block;
    if (f.eval.Compile(text, block)) {
        const CValue args[3] = {CValue::FromInt(mode), CValue::FromString("ab"), CValue()};
        CValue ref;
        ref.MakeRef(GetVariable(FindVariable("V")));
        CValue result;
        f.eval.Run(block, &result, 3, &args[0], (mode & 8) ? &ref : &args[1], &args[2]);
        f.eval.Run(block, &result, 1, &args[1]);
    }
    const int error = f.eval.LastError();
    if (error != 0 && (error < 517 || error > 545))
        abort();
    // The variables do not keep growing from one input to the next.
    for (const char* name : {"A", "B", "V", "W"})
        GetVariable(FindVariable(name)).Clear();
    return 0;
}
