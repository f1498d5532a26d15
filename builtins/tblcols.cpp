// The active table window as forms and reports read it: its print walk and row scan, the cells of
// the current output row, the footer sums, titles and formats; and the column methods a window's
// own scripts call on the window object.
#include <algorithm>
#include <string>

#include "builtins/args.h"
#include "builtins/handlers.h"
#include "builtins/winaccess.h"
#include "core/eval.h"
#include "res/ids.h"
#include "windows/tblwin.h"
#include "windows/txtwin.h"

namespace {

using namespace args;

// Stores the flag and returns 0, the code the handlers here give for a normal finish, so a handler
// can set its answer and end in one statement.
int SetLogical(CValue& result, bool flag)
{
    result = CValue::FromLogical(flag);
    return 0;
}

// The column a function names: -1 (the default) for the current one.
int ColumnArg(const CEvalArgs& a, int i) { return Int(a, i, -1); }

// The window whose rows the walk is in: its called window or its additional one while the walk is
// there.
CTblWin& WalkWindow(CTblWin& w)
{
    // The called window is tried before the additional one. With neither walk running, or with a
    // nested window that is not a table, the cast gives null and the caller gets w itself, so the
    // answer is a usable table in each case.
    CDataWin* other = w.m_inCalled ? w.m_calledWindow : w.m_inAdditional ? w.m_additionalWindow : nullptr;
    auto* table = dynamic_cast<CTblWin*>(other);
    return table ? *table : w;
}

// Answers with the end flag as it was before the call, and only then stores the new one if an
// argument is given. A missing window counts as the end, so a loop that runs until T_END stops at
// once.
int TEnd(CEval&, CEvalArgs& a, CValue& result)
{
    CDataWin* w = ActiveWindowForOutput();
    result = CValue::FromLogical(!w || w->m_endOfRows);
    if (w && Has(a, 0))
        w->m_endOfRows = a[0].ToLogical();
    return 0;
}

// Moves the output row, which is separate from the scan that T_GOTOP and T_NEXT run. The base
// window class is enough here, while those two need a table window. Without a window the answer is
// false.
int TSkip(CEval&, CEvalArgs& a, CValue& result)
{
    CDataWin* w = ActiveWindowForOutput();
    return SetLogical(result, w && w->StepOutputRow(Logical(a, 0, false)));
}

// Advances the scan that T_GOTOP starts. A window that is not a table answers false, so a loop
// that runs while T_NEXT is true ends there.
int TNext(CEval&, CEvalArgs&, CValue& result)
{
    auto* w = dynamic_cast<CTblWin*>(ActiveWindowForOutput());
    return SetLogical(result, w && w->StepRowScan());
}

int TGoTop(CEval&, CEvalArgs&, CValue& result)
{
    result.Clear();
    if (auto* w = dynamic_cast<CTblWin*>(ActiveWindowForOutput()))
        w->StartRowScan();
    return 0;
}

// Without an active table the count is 0, not an empty value, so scripts can compare the result
// directly.
int IsSelect(CEval&, CEvalArgs&, CValue& result)
{
    CTblWin* w = ActiveTableView();
    result = CValue::FromInt(w ? w->m_selectedCount : 0);
    return 0;
}

// Gives text in every case: the window's own only when it is a text window of type 1 holding a
// string, otherwise an empty one.
int TxtValue(CEval&, CEvalArgs&, CValue& result)
{
    auto* w = dynamic_cast<CTxtWin*>(ActiveWindowForOutput());
    if (w && w->Type() == 1 && w->Text().IsString())
        result.SetText(std::string(w->Text().TextView()));
    else
        result.SetText("");
    return 0;
}

// Serves T_VALUE with Shown true and N_VALUE with Shown false; the flag is only passed on to the
// window. Without an active table the result stays cleared, which differs from an empty text.
template <bool Shown>
int CellText(CEval&, CEvalArgs& a, CValue& result)
{
    result.Clear();
    if (CTblWin* w = ActiveTableView()) {
        std::string text;
        w->GetCellText(text, ColumnArg(a, 0), Logical(a, 1, false), Shown);
        result.SetText(text);
    }
    return 0;
}

// Gives the cell as a value where CellText gives text. The second argument also differs: here true
// moves the output row on after the read, while CellText hands it to the window.
template <bool Shown>
int CellValue(CEval&, CEvalArgs& a, CValue& result)
{
    result.Clear();
    if (CTblWin* w = ActiveTableView()) {
        w->GetCellValue(result, ColumnArg(a, 0), Shown);
        // The step must follow the read, or the result would come from the next row.
        if (Logical(a, 1, false))
            w->StepOutputRow(false);
    }
    return 0;
}

// Takes the footer sum as text, for T_SUM and N_SUM; SumValue below gives the same sum as a value.
template <bool Shown>
int SumText(CEval&, CEvalArgs& a, CValue& result)
{
    result.Clear();
    if (CTblWin* w = ActiveTableView()) {
        std::string text;
        w->GetColumnSumText(text, ColumnArg(a, 0), Shown);
        result.SetText(text);
    }
    return 0;
}

template <bool Shown>
int SumValue(CEval&, CEvalArgs& a, CValue& result)
{
    result.Clear();
    if (CTblWin* w = ActiveTableView())
        w->GetColumnSum(result, ColumnArg(a, 0), Shown);
    return 0;
}

// A negative column becomes the current column of the window the title comes from, which is the
// called window when fromWalk is set and the walk is there. A walk in the additional window does
// not change the source. A number past the last column gives an empty title: with 3 columns, 3 and
// above do.
int Title(CTblWin& w, int column, bool fromWalk, CValue& result)
{
    CTblWin& source = fromWalk && w.m_inCalled ? WalkWindow(w) : w;
    if (column < 0)
        column = source.m_col;
    result.SetText(column < source.ColumnCount() ? source.Columns()[size_t(column)].m_title : std::string());
    return 0;
}

int NHead(CEval&, CEvalArgs& a, CValue& result)
{
    result.Clear();
    CTblWin* w = ActiveTableView();
    return w ? Title(*w, ColumnArg(a, 0), Has(a, 1), result) : 0;
}

// Unlike N_Head, a number here is looked up with FindDisplayedColumn before the title is read.
// Without a number, -1 goes through to Title and means the current column.
int THead(CEval&, CEvalArgs& a, CValue& result)
{
    result.Clear();
    CTblWin* w = ActiveTableView();
    if (!w)
        return 0;
    int column = ColumnArg(a, 0);
    if (IsNumber(a, 0)) {
        column = w->FindDisplayedColumn(column);
        // The argument slot is overwritten with the number found: if displayed column 1 is found
        // at 3, a[0] holds 3 afterwards.
        a[0] = CValue::FromInt(column);
    }
    return Title(*w, column, Has(a, 1), result);
}

// Formats the given value, not a cell, with the format of a displayed column, the first by
// default. The test for zero columns has to come first because the number found indexes m_columns
// directly.
int Dspnc(CEval&, CEvalArgs& a, CValue& result)
{
    result.Clear();
    CTblWin* w = ActiveTableView();
    if (!w || !Has(a, 0) || w->ColumnCount() == 0)
        return 0;
    const int column = w->FindDisplayedColumn(Int(a, 1, 0));
    std::string text;
    w->m_columns[size_t(column)].FormatValue(a[0].Deref(), text);
    result.SetText(text);
    return 0;
}

// ---- column methods ----

// A column number among all columns; outside 0 .. count - 1 (or absent) the current column.
int ColumnOrCurrent(CTblWin& w, const CEvalArgs& a, int i)
{
    // With 4 columns, 0 to 3 are kept, while 4 and -1 both give m_col.
    const int n = Int(a, i, -1);
    return n >= 0 && n < w.ColumnCount() ? n : w.m_col;
}

// Reads or writes depending on the second argument. A nil there means a read, so nil cannot be
// stored through this method. A read passes a negative column on to GetCell, whereas a write
// replaces it with m_col first and answers with what PutCell returns.
int ColValue(CEval& e, CEvalArgs& a, CValue& result)
{
    CTblWin* w = ReceiverTableWindow(e);
    if (!w)
        return kErrNoTable;
    const int column = Int(a, 0, -1);
    if (!Has(a, 1) || a[1].Deref().IsNil()) {
        result.Clear();
        w->GetCell(result, column);
        return 0;
    }
    const CValue value = a[1].Deref();
    return SetLogical(result, w->PutCell(column < 0 ? w->m_col : column, value, Logical(a, 2, false), false));
}

int DispValue(CEval& e, CEvalArgs& a, CValue& result)
{
    CTblWin* w = ReceiverTableWindow(e);
    if (!w)
        return kErrNoTable;
    result.SetText("");
    if (w->ColumnCount() == 0)
        return 0;
    // Out of range numbers go to the nearest column, not to the current one: with 5 columns, 9
    // gives 4 and -2 gives 0. The return above for zero columns is needed because std::clamp
    // requires its upper bound not to be below the lower.
    const int column = std::clamp(Int(a, 0, w->m_col), 0, w->ColumnCount() - 1);
    // CellText is given no row, so the window has to stand on its current row before the call.
    w->PositionOnRow(w->m_row);
    std::string text;
    w->m_columns[size_t(column)].CellText(text);
    result.SetText(text);
    return 0;
}

// Answers with the old column even when it sets a new one, so a script can keep it and restore it
// later.
int ColPos(CEval& e, CEvalArgs& a, CValue& result)
{
    CTblWin* w = ReceiverTableWindow(e);
    if (!w)
        return kErrNoTable;
    result = CValue::FromInt(w->m_col);
    // Only a column of the window becomes the current one.
    if (IsNumber(a, 0) && Int(a, 0) >= 0 && Int(a, 0) < w->ColumnCount())
        w->m_col = Int(a, 0);
    return 0;
}

int ColCount(CEval& e, CEvalArgs&, CValue& result)
{
    CTblWin* w = ReceiverTableWindow(e);
    if (!w)
        return kErrNoTable;
    result = CValue::FromInt(w->ColumnCount());
    return 0;
}

// Answers with the editable flag as it was, then changes it only if the second argument is a
// logical; other types leave it alone.
int ColSafety(CEval& e, CEvalArgs& a, CValue& result)
{
    CTblWin* w = ReceiverTableWindow(e);
    if (!w)
        return kErrNoTable;
    if (w->ColumnCount() == 0)
        return SetLogical(result, false);
    CTblCol& column = w->m_columns[size_t(ColumnOrCurrent(*w, a, 0))];
    SetLogical(result, column.m_editable);
    if (IsLogical(a, 1))
        column.m_editable = a[1].ToLogical();
    return 0;
}

int InSet(CEval& e, CEvalArgs&, CValue& result)
{
    CTblWin* w = ReceiverTableWindow(e);
    if (!w)
        return kErrNoTable;
    // The range test comes first so that m_columns is not indexed when there is no valid current
    // column.
    return SetLogical(result, w->m_col >= 0 && w->m_col < w->ColumnCount() && w->m_columns[size_t(w->m_col)].m_busy);
}

// Gives the column that COLNAME uses when it is called without a number.
int ColIdx(CEval& e, CEvalArgs&, CValue& result)
{
    CTblWin* w = ReceiverTableWindow(e);
    if (!w)
        return kErrNoTable;
    result = CValue::FromInt(w->m_codeColumn);
    return 0;
}

int ColName(CEval& e, CEvalArgs& a, CValue& result)
{
    CTblWin* w = ReceiverTableWindow(e);
    if (!w)
        return kErrNoTable;
    result.Clear();
    if (w->ColumnCount() == 0)
        return 0;
    // There are two different fallbacks: no argument means m_codeColumn, but a number outside the
    // range means the current column. With 3 columns, 7 gives m_col.
    const int n = Int(a, 0, w->m_codeColumn);
    const int column = n >= 0 && n < w->ColumnCount() ? n : w->m_col;
    const std::string& expression = w->m_columns[size_t(column)].m_fieldExpression;
    if (Has(a, 1)) {
        result.SetText(expression);
        return 0;
    }
    w->PositionOnRow(w->m_row);
    CValue value;
    // If the evaluation fails, the result stays cleared. Passing a second argument avoids
    // evaluation altogether and returns the expression's text.
    if (e.EvalText(expression, &value))
        result = value.Deref();
    return 0;
}

// Returns the old footer and replaces it only when the second argument is a string; an empty
// string therefore clears it.
int ColFoot(CEval& e, CEvalArgs& a, CValue& result)
{
    CTblWin* w = ReceiverTableWindow(e);
    if (!w)
        return kErrNoTable;
    result.SetText("");
    if (w->ColumnCount() == 0)
        return 0;
    CTblCol& column = w->m_columns[size_t(ColumnOrCurrent(*w, a, 0))];
    result.SetText(column.m_footer);
    if (IsString(a, 1))
        column.m_footer = Text(a, 1);
    return 0;
}

// The first match wins and ends the loop. Columns that are not shown are passed over even if their
// name fits, and -1 means that none was found.
int FindCol(CEval& e, CEvalArgs& a, CValue& result)
{
    CTblWin* w = ReceiverTableWindow(e);
    if (!w)
        return kErrNoTable;
    if (!IsString(a, 0))
        return kErrBadArguments;
    const std::string name = Text(a, 0);
    int found = -1;
    for (int i = 0; i < w->ColumnCount() && found < 0; ++i)
        if (w->Columns()[size_t(i)].IsShown() && w->Columns()[size_t(i)].MatchesName(name))
            found = i;
    result = CValue::FromInt(found);
    return 0;
}

} // namespace

// Functions find their window through the active output, while methods take the window they are
// called on and return kErrNoTable if it is not a table. Each true and false pair of a template is
// registered under two script names, so a change in the template affects both.
void RegisterColumnFunctions(CEval& eval)
{
    eval.AddFunction("T_END", TEnd);
    eval.AddFunction("T_SKIP", TSkip);
    eval.AddFunction("T_NEXT", TNext);
    eval.AddFunction("T_GOTOP", TGoTop);
    eval.AddFunction("ISSELECT", IsSelect);
    eval.AddFunction("TXT_VALUE", TxtValue);
    eval.AddFunction("T_VALUE", CellText<true>);
    eval.AddFunction("N_VALUE", CellText<false>);
    eval.AddFunction("C_VALUE", CellValue<true>);
    eval.AddFunction("NC_VALUE", CellValue<false>);
    eval.AddFunction("T_SUM", SumText<true>);
    eval.AddFunction("N_SUM", SumText<false>);
    eval.AddFunction("C_SUM", SumValue<true>);
    eval.AddFunction("NC_SUM", SumValue<false>);
    eval.AddFunction("T_Head", THead);
    eval.AddFunction("N_Head", NHead);
    eval.AddFunction("DSPNC", Dspnc);

    eval.AddMethod("COLVALUE", ColValue);
    eval.AddMethod("DISPVALUE", DispValue);
    eval.AddMethod("COLPOS", ColPos);
    eval.AddMethod("COLCOUNT", ColCount);
    eval.AddMethod("COLSAFETY", ColSafety);
    eval.AddMethod("INSET", InSet);
    eval.AddMethod("COLIDX", ColIdx);
    eval.AddMethod("COLNAME", ColName);
    eval.AddMethod("COLFOOT", ColFoot);
    eval.AddMethod("FINDCOL", FindCol);
}
