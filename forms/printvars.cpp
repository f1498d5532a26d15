/*
 * Reads and writes script variables by name: each call looks the name up anew, so no handle is
 * held between calls, and a failed lookup ends in null before a value is touched.
 */
#include "forms/printvars.h"

#include "core/eval.h"
#include "core/value.h"

namespace {

CValue* LibraryVar(const char* name)
{
    const int handle = FindVariable(name);
    return handle < 0 ? nullptr : &GetVariable(handle);
}

} // namespace

bool LibraryFlag(const char* name)
{
    const CValue* value = LibraryVar(name);
    return value && value->ToLogical();
}

void SetLibraryFlag(const char* name, bool on)
{
    if (CValue* value = LibraryVar(name))
        *value = CValue::FromLogical(on);
}

void SetLibraryNumber(const char* name, int number)
{
    if (CValue* value = LibraryVar(name))
        *value = CValue::FromInt(number);
}
