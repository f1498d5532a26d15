#pragma once
// The DBF export of a table window: one field per shown column (F and the column's 1-based position
// among all columns), one record per row of the window's output walk.
#include <string>
#include <vector>

#include "core/value.h"

class CTblCol;

// The structure array {name, type, width, decimals} for the shown columns, every width and decimal
// count inside what the engine accepts: C (and U, X, written as C) 1..255; N 1..20, decimals at
// most 15 and the width at least decimals + 2; D, L and M the engine's own widths.
CValue BuildExportStructure(const std::vector<CTblCol>& columns);

// What the export needs of its window.
class CExportSource {
public:
    virtual const std::vector<CTblCol>& ExportColumns() = 0;
    // The view's redraw locked and the wait cursor shown, until EndExport; both are called once.
    virtual void BeginExport() = 0;
    virtual void EndExport() = 0;
    // The output walk: start (the walk's state 1 restored before the first row); false without rows.
    virtual bool ExportFirstRow() = 0;
    virtual bool ExportNextRow() = 0;
    // The cell of the current output row: the value (C, D, L, M, N) or the display text (U, X).
    virtual void ExportCellValue(int column, CValue& value) = 0;
    virtual void ExportCellText(int column, std::string& out) = 0;

protected:
    ~CExportSource() = default;
};

// Asks for the file ("DBF"), creates it (asking before it replaces one), opens it as table 10 and
// writes the rows, polling Esc every 100 rows. False when table 10 is busy, the dialog is cancelled,
// the file is not replaced or cannot be created or opened; only the new file is touched.
// `file` (when not empty) is taken instead of asking.
bool ExportRowsToDbf(CExportSource& source, const std::string& file = {});
