#include "core/machine.h"

#include <functional>
#include <string>

#include "core/compiler.h"
#include "core/eval.h"
#include "core/names.h"
#include "core/tableaccess.h"
#include "res/ids.h"
#include "xbase/codepage.h"
#include "xbase/invariant.h"

namespace {

const std::string& TextTableNumber()
{
    static const std::string text = Utf8ToCp1251("База Номер ");
    return text;
}

const std::string& TextUnknownTable()
{
    static const std::string text = Utf8ToCp1251("Неизвестная база");
    return text;
}

bool IsNumber(const CValue& v)
{
    const ValueTag t = v.Type();
    return t == ValueTag::Number || t == ValueTag::Number1;
}

bool IsObject(const CValue& v)
{
    const ValueTag t = v.Type();
    return t == ValueTag::Window || t == ValueTag::TableWindow;
}

// Arithmetic works in place on the left slot; a reference there (a by-reference parameter, an
// array variable) is replaced by a copy first, so that reading a value never changes it.
void OwnValue(CValue& slot)
{
    if (!slot.IsRef())
        return;
    CValue copy;
    copy.Assign(slot);
    slot.Swap(copy);
}

// A copy of a stack value; a reference stays a reference to the same value.
void CopySlot(CValue& to, const CValue& from)
{
    if (from.IsRef())
        to.MakeRef(*from.RefTarget());
    else
        to.Assign(from);
}

void ApplyStep(CValue& v, uint8_t step, bool before)
{
    if (before ? step == kStepUpBefore : step == kStepUpAfter)
        v.StepUp();
    else if (before ? step == kStepDownBefore : step == kStepDownAfter)
        v.StepDown();
}

std::string TrimmedAlias(std::string_view text)
{
    size_t b = 0, e = text.size();
    while (b < e && text[b] == ' ')
        ++b;
    while (e > b && text[e - 1] == ' ')
        --e;
    return std::string(text.substr(b, e - b));
}

} // namespace

CEvalMachine::CEvalMachine(CEval& eval) : m_eval(eval), m_stack(kStackSize) {}

void CEvalMachine::Fail(int id, const std::string& detail)
{
    m_eval.SetErrorDetail(detail);
    ThrowEvalError(id);
}

CValue& CEvalMachine::Push()
{
    if (m_sp + 1 >= kStackLimit)
        Fail(kErrStackOverflow, "");
    CValue& slot = m_stack[size_t(++m_sp)];
    if (slot.Tag() != ValueTag::Nil)
        slot.Clear();
    return slot;
}

int CEvalMachine::Execute(const CEvalProgram& program, int count, const CValue* const* args, CValue& result)
{
    const int savedSp = m_sp;
    const int savedTable = m_runTable;
    CValue* const savedReceiver = m_receiver;
    m_runTable = m_eval.CurrentTable();
    m_fields.valid = false;
    // While runs are in progress, arrays that a built-in grows, shrinks or frees in place keep
    // the storage a stack reference points into (an argument A[0] while a later one is ADEL(A, 0)).
    if (m_depth++ == 0)
        m_outerKeeper = CValueArray::SetKeeper(this);
    const auto restore = [&] {
        for (int i = savedSp + 1; i <= m_sp; ++i)
            if (m_stack[size_t(i)].Tag() != ValueTag::Nil)
                m_stack[size_t(i)].Clear();
        m_sp = savedSp;
        m_runTable = savedTable;
        m_receiver = savedReceiver;
        m_fields.valid = false;
        if (--m_depth == 0) {
            CValueArray::SetKeeper(m_outerKeeper);
            std::vector<std::vector<CValue>> kept;
            kept.swap(m_kept);
        }
    };
    int error = 0;
    try {
        // The run starts above every live slot: the calling built-in's arguments stay valid. Every
        // run in progress holds at least one slot, so there are never more runs than slots; the
        // count is checked as well, in case a built-in nests runs without holding one.
        if (m_sp + 1 >= kStackLimit || m_depth > kMaxRuns)
            Fail(kErrStackOverflow, "");
        const int base = m_sp + 1;
        for (int i = 0; i < program.params; ++i) {
            CValue& slot = Push();
            const CValue* arg = i < count ? args[i] : nullptr;
            if (!arg)
                continue;
            if (arg->IsRef())
                slot.MakeRef(*arg->RefTarget());
            else
                slot.Assign(*arg);
        }
        Run(program, base);
        result.Clear();
        if (m_sp >= base) {
            if (Top().IsRef())
                result.Assign(Top());
            else
                result.Swap(Top());
        }
    } catch (const CEvalException& e) {
        error = e.id;
        result.Clear();
    } catch (...) {
        // Not ours (a built-in broke its contract): the machine stays usable, the caller decides.
        restore();
        throw;
    }
    restore();
    return error;
}

CValue& CEvalMachine::Named(const CEvalInstr& in, int) { return m_eval.m_names.At(in.arg).value; }

CValue& CEvalMachine::Parameter(const CEvalInstr& in, int base) { return m_stack[size_t(base + in.arg)]; }

void CEvalMachine::Load(CValue& target, uint8_t step)
{
    ApplyStep(target, step, true);
    CValue& slot = Push();
    // With a step the value is taken as it stands now, never as a reference that the step changes.
    if (step == kStepNone && (target.IsRef() || target.Type() == ValueTag::Array))
        slot.MakeRef(target);
    else
        slot.Assign(target);
    ApplyStep(target, step, false);
}

bool CEvalMachine::RefersInto(const CValue* first, const CValue* end) const
{
    const std::less<const CValue*> below;
    for (int i = 1; i <= m_sp; ++i) {
        const CValue* target = m_stack[size_t(i)].RefTarget();
        if (target && !below(target, first) && below(target, end))
            return true;
    }
    return m_outerKeeper && m_outerKeeper->RefersInto(first, end);
}

void CEvalMachine::Keep(std::vector<CValue>&& storage) { m_kept.push_back(std::move(storage)); }

void CEvalMachine::StoreInto(CValue& target)
{
    target.Assign(Top());
    // The assignment's value is the stored one: a reference on top may point into what the store
    // just replaced (A := A[0]), so it is turned to the target.
    if (Top().IsRef())
        Top().MakeRef(target);
}

CTableFields* CEvalMachine::RunTableFields(bool forStore)
{
    // The table of the run table number, resolved once until something could change it: another
    // run table, or a built-in (which may open, close or reopen tables).
    if (!m_fields.valid) {
        CTableAccess* access = m_eval.TableAccess();
        CTableFields* table = access ? access->GetTableByNumber(m_runTable) : nullptr;
        if (!table)
            Fail(kErrNoSuchVariable, TextTableNumber() + std::to_string(m_runTable));
        if (!table->IsOpen())
            Fail(kErrNoSuchVariable, forStore ? TextUnknownTable() : table->Alias());
        m_fields = {table, table->LayoutId(), true};
    }
    return m_fields.table;
}

int CEvalMachine::FieldIndex(CTableFields& table, const CEvalInstr& in, bool useCache)
{
    CFieldCache& cache = in.cache;
    const uint64_t layout = m_fields.layout;
    if (useCache && cache.table == &table && cache.layout == layout && cache.field >= 0)
        return cache.field;
    const std::string name(in.operand.TextView());
    const int field = table.GetFieldIndex(name);
    if (field < 0)
        Fail(kErrNoSuchVariable, name);
    cache = CFieldCache{&table, layout, field};
    return field;
}

static bool Comparison(EOp op, const CValue& left, const CValue& right)
{
    switch (op) {
    case EOp::Equal: return left.Compare(right, true) == 0;
    case EOp::NotEqual: return left.Compare(right, true) != 0;
    case EOp::ExactEqual: return left.Compare(right, false) == 0;
    case EOp::Greater: return left.Compare(right, true) == 1;
    case EOp::GreaterEqual: return left.Compare(right, true) >= 0;
    case EOp::Less: return left.Compare(right, true) == -1;
    default: return left.Compare(right, true) <= 0;
    }
}

bool CEvalMachine::LoadField(const CEvalInstr& in)
{
    CTableFields* table = RunTableFields(false);
    const int field = FieldIndex(*table, in, true);
    if (in.arg == 1) {
        if (const CValue* value = table->FieldValue(field)) {
            const CEvalInstr& compare = (&in)[1];
            Push().SetLogical(Comparison(compare.op, *value, compare.operand));
            return true;
        }
    }
    CValue& slot = Push();
    table->GetValue(field, slot);
    if (in.step != kStepNone) {
        CValue stepped;
        stepped.Assign(slot);
        ApplyStep(stepped, in.step, true);
        ApplyStep(stepped, in.step, false);
        table->PutValueAt(field, stepped);
        if (in.step == kStepUpBefore || in.step == kStepDownBefore)
            slot.Swap(stepped);
    }
    return false;
}

void CEvalMachine::StoreField(const CEvalInstr& in)
{
    CTableFields* table = RunTableFields(true);
    const int field = FieldIndex(*table, in, true);
    table->PutValueAt(field, Top());
}

void CEvalMachine::LoadIndex(uint8_t step)
{
    CValue& index = Top();
    CValue& array = m_stack[size_t(m_sp - 1)];
    CValue* element = IsNumber(index) ? array.Deref().ElementAt(index.ToInt()) : nullptr;
    CValue taken;
    if (element) {
        // An element array stays shared with its variable only while the array itself is one.
        if (element->Type() == ValueTag::Array && array.IsRef()) {
            taken.MakeRef(*element);
        } else {
            ApplyStep(*element, step, true);
            taken.Assign(*element);
            ApplyStep(*element, step, false);
        }
    }
    Pop();
    // The old slot (possibly the array owning `element`) is released only after the copy.
    array.Swap(taken);
}

void CEvalMachine::StoreIndex()
{
    CValue& value = Top();
    CValue& index = m_stack[size_t(m_sp - 1)];
    CValue& array = m_stack[size_t(m_sp - 2)];
    CValue* element = IsNumber(index) ? array.Deref().ElementAt(index.ToInt()) : nullptr;
    CValue stored;
    if (element) {
        element->Assign(value);
        stored.Assign(*element);
    }
    m_sp -= 2;
    array.Swap(stored);
}

void CEvalMachine::Call(const CEvalInstr& in, bool method)
{
    const int count = in.count;
    const int first = m_sp - count + 1;
    const CEvalName& entry = m_eval.m_names.At(in.arg);
    const CNativeHandler* native = entry.value.Tag() == ValueTag::Native ? entry.value.NativeHandler() : nullptr;
    if (!native || !native->function)
        Fail(kErrUnknownSymbol, entry.name);
    int resultSlot = first;
    CValue* receiver = nullptr;
    if (method || entry.kind == kNameMethod) {
        receiver = method ? &m_stack[size_t(first - 1)] : nullptr;
        if (!receiver || entry.kind != kNameMethod || !IsObject(*receiver))
            Fail(kErrUnknownSymbol, entry.name);
        resultSlot = first - 1;
    } else if (count == 0) {
        // The result slot is taken before the handler runs: a run the handler starts begins above
        // it, so that a recursion through built-ins climbs the stack to its limit.
        Push();
    }
    CEvalArgs args{&m_stack[size_t(first)], count};
    // A fresh result for every call: a handler that sets nothing gives NIL, never an older result.
    CValue result;
    CValue* const savedReceiver = m_receiver;
    m_receiver = receiver;
    const int id = native->function(m_eval, args, result);
    m_receiver = savedReceiver;
    m_fields.valid = false;
    if (id != 0)
        Fail(id, entry.name);
    if (result.IsRef())
        OwnValue(result);
    for (int i = resultSlot + 1; i <= m_sp; ++i)
        m_stack[size_t(i)].Clear();
    m_sp = resultSlot;
    m_stack[size_t(resultSlot)].Swap(result);
}

void CEvalMachine::Binary(const CEvalInstr& in)
{
    // arg 1: the right operand is the instruction's constant, not a stack value.
    const bool constRight = in.arg == 1;
    CValue& left = constRight ? Top() : m_stack[size_t(m_sp - 1)];
    const CValue& right = constRight ? in.operand : Top();
    OwnValue(left);
    switch (in.op) {
    case EOp::Add: left.Add(right); break;
    case EOp::Subtract: left.Subtract(right); break;
    case EOp::Multiply: left.Multiply(right); break;
    case EOp::Divide: left.Divide(right); break;
    case EOp::Power: left.Power(right); break;
    case EOp::Equal:
    case EOp::NotEqual:
    case EOp::ExactEqual:
    case EOp::Greater:
    case EOp::GreaterEqual:
    case EOp::Less:
    case EOp::LessEqual: left.SetLogical(Comparison(in.op, left, right)); break;
    case EOp::Contains: left.SetLogical(right.Contains(left)); break;
    case EOp::And: left.And(right); break;
    case EOp::Or: left.Or(right); break;
    default: break;
    }
    if (!constRight)
        Pop();
}

void CEvalMachine::Alias(int table)
{
    Push().SetAliasContext(m_runTable);
    m_runTable = table;
    m_fields.valid = false;
}

void CEvalMachine::AliasDynamic()
{
    CValue& top = Top();
    int table = -1;
    std::string detail;
    if (IsNumber(top)) {
        table = top.ToInt();
        detail = std::to_string(table);
    } else if (top.Type() == ValueTag::Text || top.Type() == ValueTag::Memo) {
        detail = TrimmedAlias(top.TextView());
        CTableAccess* access = m_eval.TableAccess();
        table = access ? access->FindTableNumber(detail) : -1;
    }
    if (table < 0)
        Fail(kErrNoSuchTable, detail);
    top.SetAliasContext(m_runTable);
    m_runTable = table;
    m_fields.valid = false;
}

void CEvalMachine::AliasEnd()
{
    CValue& context = m_stack[size_t(m_sp - 1)];
    m_runTable = context.Decimals();
    m_fields.valid = false;
    context.Swap(Top());
    Top().Clear();
    Pop();
}

void CEvalMachine::Run(const CEvalProgram& program, int base)
{
    const CEvalInstr* const code = program.code.data();
    size_t pc = size_t(program.params);
    for (;;) {
        // Every instruction finds the stack within this run's frame and below the limit.
        LARIMOS_INVARIANT(m_sp >= base - 1 && m_sp < kStackLimit && pc < program.code.size());
        const CEvalInstr& in = code[pc++];
        switch (in.op) {
        case EOp::End: return;
        case EOp::Param: break;
        case EOp::PushConst: Push().Assign(in.operand); break;
        case EOp::PushNil: Push(); break;
        case EOp::PushTrue: Push().SetLogical(true); break;
        case EOp::PushFalse: Push().SetLogical(false); break;
        case EOp::LoadVar: Load(Named(in, base), in.step); break;
        case EOp::LoadVarRef:
            if (in.arg == CNameTable::kNilEntry)
                Push();
            else
                Push().MakeRef(Named(in, base));
            break;
        case EOp::StoreVar:
            if (in.arg == CNameTable::kNilEntry)
                Fail(kErrSyntax, m_eval.m_names.At(in.arg).name);
            StoreInto(Named(in, base));
            break;
        case EOp::LoadParam: Load(Parameter(in, base), in.step); break;
        case EOp::LoadParamRef: Push().MakeRef(Parameter(in, base)); break;
        case EOp::StoreParam: StoreInto(Parameter(in, base)); break;
        case EOp::LoadField:
            if (LoadField(in))
                ++pc; // the comparison that follows is done
            break;
        case EOp::StoreField: StoreField(in); break;
        case EOp::LoadIndex: LoadIndex(in.step); break;
        case EOp::StoreIndex: StoreIndex(); break;
        case EOp::Call: Call(in, false); break;
        case EOp::CallMethod: Call(in, true); break;
        case EOp::BadStore: Fail(kErrSyntax, "");
        case EOp::Add:
        case EOp::Subtract:
        case EOp::Multiply:
        case EOp::Divide:
        case EOp::Power:
        case EOp::Equal:
        case EOp::NotEqual:
        case EOp::ExactEqual:
        case EOp::Greater:
        case EOp::GreaterEqual:
        case EOp::Less:
        case EOp::LessEqual:
        case EOp::Contains:
        case EOp::And:
        case EOp::Or: Binary(in); break;
        case EOp::Negate:
            OwnValue(Top());
            Top().Negate();
            break;
        case EOp::Not:
            OwnValue(Top());
            Top().Not();
            break;
        case EOp::StepUp:
            OwnValue(Top());
            Top().StepUp();
            break;
        case EOp::StepDown:
            OwnValue(Top());
            Top().StepDown();
            break;
        case EOp::Drop:
            Top().Clear();
            Pop();
            break;
        case EOp::Dup: {
            CValue& top = Top();
            CopySlot(Push(), top);
            break;
        }
        case EOp::Dup2: {
            CValue& below = m_stack[size_t(m_sp - 1)];
            CValue& top = Top();
            CopySlot(Push(), below);
            CopySlot(Push(), top);
            break;
        }
        case EOp::Jump: pc = size_t(in.arg); break;
        case EOp::JumpIfFalse:
            if (!IsTrue(Top()))
                pc = size_t(in.arg);
            break;
        case EOp::JumpIfTrue:
            if (IsTrue(Top()))
                pc = size_t(in.arg);
            break;
        case EOp::PopJumpIfFalse: {
            const bool truth = IsTrue(Top());
            Top().Clear();
            Pop();
            if (!truth)
                pc = size_t(in.arg);
            break;
        }
        case EOp::AliasBegin: Alias(in.arg); break;
        case EOp::AliasDynamic: AliasDynamic(); break;
        case EOp::AliasEnd: AliasEnd(); break;
        }
    }
}
