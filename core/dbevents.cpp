// The base behaviour of table event sinks: nothing to bind, everything allowed, keys from the engine.
#include "core/dbevents.h"

#include "core/dbtable.h"
#include "core/value.h"

bool CDbEvents::OnAppend(bool, CValue*, CValue*) { return true; }

bool CDbEvents::DeleteRecord(CValue*, CValue*, CValue*) { return m_table && m_table->Delete(); }

bool CDbEvents::GetRawFields(std::vector<std::string>&) { return false; }

bool CDbEvents::ReservedHook(void*, void*, void*) { return true; }

bool CDbEvents::GetKeyText(std::string&) { return false; }

void CDbEvents::DeleteRecordMethod(CValue& out)
{
    static const CDbSinkMethod method{
        [](CDbEvents& sink, CValue* a1, CValue* a2, CValue* a3) { return sink.DeleteRecord(a1, a2, a3); }};
    out.BindMethod(nullptr, reinterpret_cast<std::intptr_t>(&method), this);
}
