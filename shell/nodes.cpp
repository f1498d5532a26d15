/*
 * Gives appended records a fresh code and makes the records filed under the old code follow. Both
 * append handlers note the source's code first, from the copied record or the pasted array, then
 * let NextNumber store a new one, and copy the dependents last. Nodes hand that copying to the
 * sink of the constants table, while procedures walk their lines themselves. A failed numbering
 * fails the append; missing dependents do not. The handlers use field positions, so BindFields has
 * to run before them.
 */
#include "shell/nodes.h"

#include "core/dbregistry.h"
#include "core/dbtable.h"
#include "core/dbtree.h"
#include "core/value.h"
#include "shell/consts.h"

namespace {

std::string Trimmed(std::string text)
{
    // For text of blanks only, the first erase removes everything, and the second is then harmless
    // because npos + 1 wraps to 0.
    text.erase(0, text.find_first_not_of(' '));
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::string ElementText(CValue& array, int index)
{
    // A negative index, as from a field that was not bound, gives empty text like one past the
    // end.
    if (index < 0 || index >= array.Count())
        return {};
    std::string text;
    array.At(index).GetText(text);
    return text;
}

} // namespace

// ---- nodes ----

void CNodeEvents::BindFields() { m_node = m_table->GetFieldIndex("NODE"); }

bool CNodeEvents::IsGroup() const
{
    CDbTree* tree = m_table ? m_table->Tree() : nullptr;
    return tree && tree->IsRoot();
}

bool CNodeEvents::OnAppend(bool copy, CValue* value, CValue*)
{
    CDbTable& t = *m_table;
    std::string oldCode;
    bool copied = copy;
    if (copy) {
        // A group's code is not noted, so copying a group brings no constants along.
        if (!IsGroup())
            oldCode = t.GetTrimmedText(m_node);
    } else if (value && value->IsArray() && value->Count() > 0) {
        // A pasted record: its fields come from the array, its code is made anew.
        copied = true;
        oldCode = Trimmed(ElementText(*value, m_node));
        t.RecordToArray(*value, 0, false, 0);
        t.PutText(m_node, "");
        m_valueSet = true;
        if (IsGroup())
            oldCode.clear();
    }
    if (!t.NextNumber("NODE", /*store=*/true, nullptr, 1))
        return false;
    const std::string newCode = t.GetTrimmedText(m_node);
    if (copied && !oldCode.empty())
        if (CDbTable* consts = GetTableByNumber(CConstEvents::kTable))
            if (auto* sink = dynamic_cast<CConstEvents*>(consts->Events()))
                sink->CopyCode(oldCode, newCode);
    return true;
}

// More than a question: for a leaf node the constants are deleted here, before the answer is
// given. If their table is not available the answer is false, so that they are not left behind
// without their node.
bool CNodeEvents::MayDelete()
{
    if (IsGroup())
        return true; // a group's constants stay
    CDbTable* consts = GetTableByNumber(CConstEvents::kTable);
    if (!consts || !consts->IsTableOpen() || !consts->Events())
        return false;
    const std::string code = m_table->GetTrimmedText(m_node);
    if (code.empty())
        return true;
    CValue method;
    consts->Events()->DeleteRecordMethod(method);
    const CValue seek = CValue::FromCString(code);
    // The key limits the scan to this node's code, and once=false carries it past the first match.
    consts->Scan(CDbTable::CallSinkMethod, &method, &seek, 1, /*skip=*/true, /*once=*/false);
    return true;
}

// ---- procedures ----

void CReqListEvents::BindFields()
{
    m_dop = m_table->GetFieldIndex("DOP");
    m_code = m_table->GetFieldIndex("CODE");
    m_npp = m_table->GetFieldIndex("N_PP");
    m_name = m_table->GetFieldIndex("NAME");
    m_key = m_table->GetFieldIndex("KEY");
    m_inc = m_table->GetFieldIndex("F_INC");
}

bool CReqListEvents::OnAppend(bool copy, CValue* value, CValue*)
{
    CDbTable& t = *m_table;
    std::string oldCode;
    bool copied = copy;
    if (copy) {
        oldCode = t.GetTrimmedText(m_code);
    } else if (value && value->IsArray() && value->Count() > 0) {
        copied = true;
        oldCode = ElementText(*value, 0);
        t.RecordToArray(*value, 0, false, 0);
        t.PutText(m_code, "");
        m_valueSet = true;
    }
    if (!t.NextNumber("CODE", /*store=*/true, nullptr, 1))
        return false;
    const std::string newCode = t.GetTrimmedText(m_code);
    // Set on every new procedure, so a copy of an excluded one starts out included.
    CValue included = CValue::FromLogical(true);
    t.PutValue(m_inc, included);
    if (!copied || oldCode.empty() || oldCode[0] == ' ')
        return true;
    CDbTable* lines = GetTableByNumber(kLinesTable);
    if (!lines || !lines->IsTableOpen())
        return true;
    const int code = lines->GetFieldIndex("CODE");
    // Codes compared trimmed on both sides: a code shorter than its field is still found.
    const std::string old = Trimmed(oldCode);
    // KeyStartsWith accepts a key that is longer than the code. The loop then compares whole
    // codes, so a search for 12 that lands on 123 copies nothing.
    if (code < 0 || (!lines->Seek(old, false) && !lines->KeyStartsWith(old)))
        return true;
    while (!lines->IsEof() && lines->GetTrimmedText(code) == old) {
        // Append leaves the table on the new record, so the source's number is kept to resume
        // from. The copy gets the new code before the walk goes on, which takes it out of the run
        // being read.
        const uint32_t source = lines->GetRecNo();
        if (lines->Append(/*copy=*/true, false, nullptr, nullptr)) {
            lines->PutText(code, newCode);
            lines->Flush();
        }
        lines->GoTo(source, false);
        lines->Skip(1, false);
    }
    return true;
}
