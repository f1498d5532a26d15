/*
 * Writes the shown columns and the rows of a table window to a new DBF file. ExportRowsToDbf has
 * the structure built, creates the file from it, opens it in a work area that must be free, and
 * then copies what the source hands over, row by row. The structure and the row loop skip hidden
 * columns by the same test, so a field's index in one matches its place in the other. Two guard
 * objects end the export phase and close the table on whichever path leaves the function.
 */
#include "windows/dbfexport.h"

#include <algorithm>

#include "core/dbfileops.h"
#include "core/dbregistry.h"
#include "core/dbtable.h"
#include "core/msg.h"
#include "core/utils.h"
#include "windows/tblcol.h"
#include "xbase/codepage.h"

namespace {

constexpr int kForeignTable = 10; // the work area for foreign tables

// Maps a column to a field type, width and decimals. U and X become C, and so does a type the
// switch doesn't list, with its width held to 1..255.
void ExportFieldSize(const CTblCol& c, char& type, int& width, int& decimals)
{
    type = c.m_type == 'U' || c.m_type == 'X' ? 'C' : c.m_type;
    width = c.m_dataWidth;
    decimals = 0;
    switch (type) {
    case 'N':
        decimals = std::min<int>(c.m_decimals, 15);
        width = std::clamp(width, 1, 20);
        // Leaves room for the decimal point and one digit before it: width 3 with 4 decimals
        // becomes 6. At 15 decimals the result is 17, still under the limit of 20.
        if (decimals > 0)
            width = std::max(width, decimals + 2);
        break;
    case 'D': width = 8; break;
    case 'L': width = 1; break;
    case 'M': width = 10; break;
    default:
        type = 'C';
        width = std::clamp(width, 1, 255);
        break;
    }
}

// Ends the export phase on every exit.
class CExportPhase {
public:
    explicit CExportPhase(CExportSource& source) : m_source(source) { m_source.BeginExport(); }
    ~CExportPhase() { m_source.EndExport(); }
    CExportPhase(const CExportPhase&) = delete;
    CExportPhase& operator=(const CExportPhase&) = delete;

private:
    CExportSource& m_source;
};

// Made once the open has succeeded, so a failed open closes nothing.
class CCloseTable {
public:
    explicit CCloseTable(CDbTable& table) : m_table(table) {}
    ~CCloseTable() { m_table.Close(); }
    CCloseTable(const CCloseTable&) = delete;
    CCloseTable& operator=(const CCloseTable&) = delete;

private:
    CDbTable& m_table;
};

} // namespace

CValue BuildExportStructure(const std::vector<CTblCol>& columns)
{
    CValue structure;
    structure.MakeArray(0);
    for (size_t i = 0; i < columns.size(); ++i) {
        const CTblCol& c = columns[i];
        if (!c.IsShown())
            continue;
        char type = 'C';
        int width = 0;
        int decimals = 0;
        ExportFieldSize(c, type, width, decimals);
        CValue field;
        field.MakeArray(4);
        // i counts hidden columns too: with the second of three hidden, the fields are F1 and F3.
        field.At(0).SetText("F" + std::to_string(i + 1));
        field.At(1).SetText(std::string(1, type));
        field.At(2).SetNumber(width, 0, 0);
        field.At(3).SetNumber(decimals, 0, 0);
        structure.ArrayAppend(field);
    }
    return structure;
}

bool ExportRowsToDbf(CExportSource& source, const std::string& file)
{
    CDbTable* target = GetTableByNumber(kForeignTable);
    if (!target || target->IsTableOpen())
        return false;
    std::string path = file;
    if (path.empty()) {
        static const std::string filter = Utf8ToCp1251("Файлы DBF (*.dbf) |*.dbf|");
        path = AskFileName("DBF", filter, nullptr, false, nullptr);
        if (path.empty())
            return false;
    }
    const std::vector<CTblCol>& columns = source.ExportColumns();
    const CValue structure = BuildExportStructure(columns);
    if (structure.Count() == 0 || !CreateTableFromStructure(path, structure, /*ask=*/true))
        return false;
    // Begins after the file dialogs, so a cancelled one never starts the phase. The table guard is
    // declared later and so destroyed first: the table is closed before EndExport runs.
    CExportPhase phase(source);
    if (!target->Open(DbMakePath(path, "DBF"), target->GetAlias(), /*shared=*/false, /*readOnly=*/false, 0))
        return false;
    CCloseTable closer(*target);
    target->SetOrder(0);
    int rows = 0;
    for (bool more = source.ExportFirstRow(); more; more = source.ExportNextRow()) {
        if (!target->Append(false, false, nullptr, nullptr))
            return false;
        int field = 0;
        for (size_t i = 0; i < columns.size(); ++i) {
            const CTblCol& c = columns[i];
            if (!c.IsShown())
                continue;
            CValue value;
            if (c.m_type == 'U' || c.m_type == 'X') {
                std::string text;
                source.ExportCellText(static_cast<int>(i), text);
                value.SetText(text);
            } else {
                source.ExportCellValue(static_cast<int>(i), value);
            }
            (void)target->PutValueAt(field, value); // a value of another type leaves the field blank
            ++field;
        }
        if (!target->Flush())
            return false;
        // Esc ends the walk early with a true result, and the rows appended so far stay.
        if (++rows % 100 == 0 && PollKey(0x1B))
            break;
    }
    return true;
}
