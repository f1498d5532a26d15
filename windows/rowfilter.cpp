/*
 * Compiles the filter text into a block and runs it once per row. The current table is switched
 * for the run and put back before the result is looked at, so a failed block leaves it restored
 * too.
 */
#include "windows/rowfilter.h"

#include "core/dbtable.h"
#include "core/eval.h"

bool CRowFilter::SetText(const std::string& text)
{
    m_text = text;
    if (text.empty()) {
        m_on = false;
        return true;
    }
    CEvalBlock block;
    if (!CompileExpr(text, block) || !block.IsSet())
        return false;
    m_block = std::move(block);
    m_on = true;
    return true;
}

bool CRowFilter::Passes(const CDbTable* mainTable)
{
    if (!m_on)
        return true;
    const int previous = GetCurrentTable();
    if (mainTable)
        SetCurrentTable(mainTable->TableNumber());
    CValue result;
    const bool ran = EvalCodeBlock(m_block, &result, 0);
    SetCurrentTable(previous);
    if (!ran) {
        m_on = false;
        return true;
    }
    return result.ToLogical();
}
