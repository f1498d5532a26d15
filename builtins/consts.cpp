// XVAL: the value of a constant of the list of constants.
#include <string>

#include "builtins/args.h"
#include "builtins/handlers.h"
#include "core/dbregistry.h"
#include "core/dbtable.h"
#include "core/dbuse.h"
#include "core/eval.h"
#include "core/textform.h"
#include "shell/consts.h"

using namespace args;

namespace {

CConstEvents* ConstSink()
{
    CDbTable* table = GetTableByNumber(CConstEvents::kTable);
    return table ? dynamic_cast<CConstEvents*>(table->Events()) : nullptr;
}

// The code part of a key: the display text right-aligned and filled with "0" to the field. A text
// longer than the field would be cut and name another constant: none.
bool KeyPart(const CValue& value, int width, std::string& out)
{
    constexpr int kWidest = 4096;
    const std::string plain = value.ToAlignedText(kWidest, kAlignLeft);
    const size_t end = plain.find_last_not_of(' ');
    if (width <= 0 || (end != std::string::npos && end + 1 > size_t(width)))
        return false;
    out = value.ToAlignedText(width, kAlignRight, '0');
    return true;
}

int Xval(CEval& eval, CEvalArgs& a, CValue& result)
{
    result = CValue();
    CConstEvents* sink = ConstSink();
    if (!Has(a, 0) || a[0].IsNil()) {
        if (sink && sink->Table()->IsTableOpen() && !sink->Table()->IsEof())
            sink->Value(true, &result);
        return 0;
    }
    result.SetText(ConstErrorText());
    if (!sink)
        return 0;
    // Nothing opens the constants at start-up: the call opens what is not open for itself, and the
    // formula runs with the caller's current table.
    const int current = eval.CurrentTable();
    CDbUseSet consts(CConstEvents::kTable, 1);
    CDbUseSet cache(CConstEvents::kCacheTable, 1);
    const bool open = consts.Open(false, false);
    cache.Open(false, true);
    eval.SetCurrentTable(current);
    if (!open)
        return 0;

    std::string subCode;
    if (!KeyPart(a[0].Deref(), sink->SubCodeWidth(), subCode))
        return 0;
    std::string group = sink->m_group;
    if (Has(a, 1) && !a[1].IsNil() && !KeyPart(a[1].Deref(), sink->CodeWidth(), group))
        return 0;
    sink->ValueByKey(result, group + subCode);
    return 0;
}

} // namespace

void RegisterConstFunctions(CEval& eval) { eval.AddFunction("XVAL", Xval); }
