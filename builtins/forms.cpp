// The form functions: what a form's formulas use to steer the form being printed (variable
// snapshots, the first-page flag, row moves, word wrap) and what a script uses to build a form
// (page set-up, rows and cells). They act on window 18, the form window.
#include <algorithm>
#include <string>

#include "builtins/args.h"
#include "builtins/handlers.h"
#include "core/dbtable.h"
#include "core/dbregistry.h"
#include "core/eval.h"
#include "core/utils.h"
#include "forms/blankwin.h"
#include "shell/mainapp.h"

namespace {

using namespace args;

constexpr int kFormWindow = 18;
constexpr int kCellsTable = 16;
constexpr int kFormulaWidth = 254; // FORMULA of table 16 when its layout cannot be read

// Window 18 when it exists; with `open`, only while it is open.
CBlankWin* FormWindow(bool open)
{
    CMainApp* app = GetApp();
    CDataWin* window = app ? app->GetWindow(kFormWindow) : nullptr;
    if (!window || window->IsRetired())
        return nullptr;
    auto* form = dynamic_cast<CBlankWin*>(window);
    return form && (!open || form->m_open) ? form : nullptr;
}

// The current row; none past the last row, where the row functions do nothing.
CBlankRow* CurrentRow(CBlankWin& form) { return form.RowAt(form.CurrentRow()); }

// The current cell of the current row; the end-of-row cell is no cell a script may set.
CBlankCell* CurrentDataCell(CBlankWin& form)
{
    CBlankCell* cell = form.CurrentCell();
    return cell && cell->m_Type != kCellEndOfRow ? cell : nullptr;
}

int FormulaFieldWidth()
{
    CDbTable* cells = GetTableByNumber(kCellsTable);
    const int field = cells ? cells->GetFieldIndex("FORMULA") : -1;
    return field >= 0 ? cells->GetFieldWidth(field) : kFormulaWidth;
}

// Moves to a row kept to 0 .. row count (past the last row included).
void GoToRowClamped(CBlankWin& form, int row) { form.GoToRow(std::clamp(row, 0, form.GetRowCount())); }

int SaveVarsFn(CEval&, CEvalArgs&, CValue& result)
{
    result.Clear();
    if (CBlankWin* form = FormWindow(/*open=*/true))
        form->SaveVars();
    return 0;
}

int Start(CEval&, CEvalArgs& a, CValue& result)
{
    CBlankWin* form = FormWindow(/*open=*/true);
    result = CValue::FromLogical(form && form->m_FirstPageRun);
    if (form && Has(a, 0))
        form->m_FirstPageRun = a[0].ToLogical();
    return 0;
}

int BSkip(CEval&, CEvalArgs& a, CValue& result)
{
    CBlankWin* form = FormWindow(/*open=*/true);
    result = CValue::FromInt(form ? form->CurrentRow() : -1);
    if (form && IsNumber(a, 0))
        GoToRowClamped(*form, form->CurrentRow() + Int(a, 0));
    return 0;
}

int NextPage(CEval&, CEvalArgs&, CValue& result)
{
    CBlankWin* form = FormWindow(/*open=*/true);
    if (!form) {
        result = CValue::FromInt(-1);
        return 0;
    }
    int row = form->CurrentRow() + 1;
    while (row < form->GetRowCount() && form->RowAt(row)->m_Kind != '$')
        ++row;
    GoToRowClamped(*form, row);
    result = CValue::FromInt(form->CurrentRow());
    return 0;
}

int SFormat(CEval&, CEvalArgs& a, CValue& result)
{
    result.MakeArray(0);
    CBlankWin* form = FormWindow(/*open=*/true);
    if (form && CurrentRow(*form) && Has(a, 0))
        form->WrapText(IsString(a, 0) ? Text(a, 0) : Display(a, 0), result);
    return 0;
}

int BPage(CEval&, CEvalArgs& a, CValue& result)
{
    result.Clear();
    CBlankWin* form = FormWindow(/*open=*/false);
    if (!form)
        return 0;
    // A missing or non-numeric number keeps the current value.
    form->m_PageWidth = Int(a, 0, form->m_PageWidth);
    form->m_PageHeight = Int(a, 1, form->m_PageHeight);
    for (size_t i = 0; i < form->m_Margins.size(); ++i)
        form->m_Margins[i] = Int(a, int(i) + 2, form->m_Margins[i]);
    form->ApplyPageSetup(nullptr);
    return 0;
}

int BRowAdd(CEval&, CEvalArgs&, CValue& result)
{
    result.Clear();
    if (CBlankWin* form = FormWindow(/*open=*/false))
        form->AddRows(1, /*copy=*/false, /*insert=*/false, /*paste=*/false);
    return 0;
}

int BRowHeight(CEval&, CEvalArgs& a, CValue& result)
{
    result.Clear();
    CBlankWin* form = FormWindow(/*open=*/false);
    CBlankRow* row = form ? CurrentRow(*form) : nullptr;
    if (row && IsNumber(a, 0)) {
        row->SetHeight(Int(a, 0));
        form->SetModified();
    }
    return 0;
}

int BCellAdd(CEval&, CEvalArgs&, CValue& result)
{
    result.Clear();
    CBlankWin* form = FormWindow(/*open=*/false);
    CBlankRow* row = form ? CurrentRow(*form) : nullptr;
    if (!row)
        return 0;
    row->EnsureEndCell();
    row->LastCell();
    // Inserted at the end-of-row cell, so that the new cell becomes the current one before it.
    CBlankCell cell;
    cell.m_Owner = form;
    cell.m_Font = form->m_Font;
    cell.m_Type = kCellResult;
    row->InsertCell(&cell);
    return 0;
}

int BCellParams(CEval&, CEvalArgs& a, CValue& result)
{
    result.Clear();
    CBlankWin* form = FormWindow(/*open=*/false);
    CBlankCell* cell = form ? CurrentDataCell(*form) : nullptr;
    if (!cell)
        return 0;
    if (IsNumber(a, 0))
        cell->SetWidth(Int(a, 0));
    if (IsNumber(a, 1))
        cell->m_Borders = uint8_t(Int(a, 1));
    if (IsNumber(a, 2))
        cell->m_BorderStyle = uint8_t(Int(a, 2));
    if (IsString(a, 3))
        TextToFont(Text(a, 3), cell->m_Font);
    if (IsNumber(a, 4))
        cell->m_HAlign = uint8_t(Int(a, 4));
    if (IsNumber(a, 5))
        cell->m_VAlign = uint8_t(Int(a, 5));
    if (IsNumber(a, 6))
        cell->m_RowSpan = uint8_t(Int(a, 6));
    if (IsNumber(a, 7))
        cell->m_FillColor = CHostColor(Int(a, 7));
    form->SetModified();
    const std::string text = Has(a, 8) ? (IsString(a, 8) ? Text(a, 8) : Display(a, 8)) : std::string();
    if (text.empty())
        return 0;
    // A text becomes a quoted formula only when it fits and holds no quote of its own: a quote
    // would end the formula's text and run the rest as code.
    if (int(text.size()) + 2 < FormulaFieldWidth() && text.find('\'') == std::string::npos) {
        cell->m_Type = kCellResult;
        cell->m_Formula = "'" + text + "'";
    } else {
        cell->m_Type = kCellText;
        cell->m_Text = text;
    }
    cell->m_TextChanged = true;
    cell->Evaluate();
    return 0;
}

} // namespace

void RegisterFormFunctions(CEval& eval)
{
    eval.AddFunction("SAVEVARS", SaveVarsFn);
    eval.AddFunction("START", Start);
    eval.AddFunction("B_SKIP", BSkip);
    eval.AddFunction("NXT_PAGE", NextPage);
    eval.AddFunction("S_FORMAT", SFormat);
    eval.AddFunction("BPAGE", BPage);
    eval.AddFunction("BSTRADD", BRowAdd);
    eval.AddFunction("BSTRH", BRowHeight);
    eval.AddFunction("BCLADD", BCellAdd);
    eval.AddFunction("BCLPARS", BCellParams);
}
