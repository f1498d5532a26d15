#pragma once
// The form window: a data window that holds the rows of a printed form, walks them page by page
// while its source window supplies data rows, and keeps what a page range or a preview needs to lay
// a page out again.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/value.h"
#include "forms/blankformsource.h"
#include "forms/blankrow.h"
#include "forms/formsource.h"
#include "forms/rtfwriter.h"
#include "host/printing.h"
#include "host/ui.h"
#include "windows/datawin.h"
#include "windows/tblprint.h"
#include "windows/txtwin.h"

class CHostFormView;

// The form variables _V0.._V19.
inline constexpr int kFormVariables = 20;

// Registers the form window as the class of window type 5.
void RegisterFormWindowClass();

// Paper sizes and orientations of the printer settings.
inline constexpr int kPaperA3 = 8;
inline constexpr int kPaperA4 = 9;
inline constexpr int kPaperA5 = 11;

class CBlankWin : public CDataWin, public CCellTextTarget, public CTblPrintForm {
public:
    CBlankWin();
    ~CBlankWin() override;

    // ---- life ----
    // Loads the form at table 15's current record, takes the caller's caller as the source and
    // runs the entry formula; false (with the message when the form tables are not open) refuses.
    bool Open(bool reopen) override;
    // The view was made: the source's walk restarted, then the pending print or preview posted,
    // else the cells evaluated.
    void InitialUpdate() override;
    // recompute: the exit and entry formulas run again and the form goes to page 1.
    bool LoadRows(const CValue* key, bool recompute, bool runChecks) override;
    // Writes a changed form; with ask and FixBlanks a form whose code does not begin with "*" gets
    // a code of its own first. False when it was not written (it stays modified).
    bool Save(bool ask);
    bool SaveDescription(bool table6Open) override;
    // The source put back, the exit formula, and the question 762 for a changed form.
    void Close() override;
    // After a print or preview: a form opened to print (or writing RTF) closes.
    void AfterPrintJob(bool wroteRtf);
    bool OpenedToPrint() const { return m_OpenedToPrint; }
    std::string StatusText() override;
    std::string MarginsText();
    int HelpContext() override;
    void ShowWindowMenu() override;
    bool CommandEnabled(int id) override;
    void UpdateWindowMenuItem(int id, bool& enabled) override;

    // ---- rows and cells ----
    int GetRowCount() override { return static_cast<int>(m_Rows.size()); }
    bool HasRows() override { return !m_Rows.empty(); }
    // None outside the rows; -1 is the current row.
    CBlankRow* RowAt(int index);
    // None past the last row.
    CBlankCell* CurrentCell();
    int CurrentRow() const { return m_row; }
    int CurrentColumn() const { return m_col; }
    void SetCurrentColumn(int column) { m_col = column; }
    void SetModified() { m_changed = true; }
    bool IsModified() const { return m_changed; }
    // Adds the cell to the cell selection when it is not in it yet.
    void SelectCell(CBlankCell& cell);
    void SelectCurrentCell();
    // Unselects every cell; repaints when some cell was selected.
    void ClearCellSelection();
    // A new cell selection from the current cell, extended by the moves that follow.
    void StartCellSelection();
    // The selected cells of all rows, else the current cell alone; answers how many.
    int CollectCells(std::vector<CBlankCell*>& cells);
    bool IsRowSelected(int row) override;
    void SelectRow(int row) override;
    void UnselectRow(int row) override;
    // Selects the rows from the current one to the last.
    void SelectAll() override;
    void UnselectAll() override;
    // The rows marked for the move taken out in their order and put in at the current row.
    void FinishMove() override;
    // The selected rows, else the current row alone; answers how many.
    int CollectRows(std::vector<CBlankRow*>& rows);
    // Each value that is not negative is kept to 5..100 mm and stored.
    void SetMargins(int left, int top, int right, int bottom);
    // After the page dialog: the printer's paper and orientation from the page, margins raised to
    // the printer's unprintable area when its caps are known, modified, the source at its first
    // state, the view laid out again.
    void ApplyPageSetup(const CHostPageCaps* caps);
    // The form commands of the window menu and the print commands are the view's.
    void OnWindowCommand(int id) override;
    void OnFrameCommand(int id) override;
    // ---- editing ----
    // A cell of the current row: its formula, text or picture edited, or with clearing removed (on
    // the end-of-row cell: a new row after this one, or with clearing the next row joined to it).
    void EditCell(bool clearing) override;
    // A result cell at the current cell.
    void InsertRow() override;
    // One row: a copy of the current row or of the clipboard's row at its paste index, or a default
    // row; inserted at the current row plus offset, or appended.
    bool AddRow(bool copy, bool insert, bool paste, int offset);
    // A form holds at most 1000 rows: more are refused with the message, nothing added.
    bool AddRows(int count, bool copy, bool insert, bool paste) override;
    void CopySelection(std::string& text) override;
    bool DeleteRow(int* row, int* count) override;
    bool DeleteRows(bool ask) override;
    void RunWindowMenuCommand(int id) override;
    // ---- the form of a table window printing its own rows ----
    double PrintScale() const override { return m_HorzScale; }
    const CHostFont& PrintFont() const override { return m_Font; }
    bool WritesRtf() const override { return m_ToRtf; }
    void RtfBeginRow(const CHostRect& row) override { m_Rtf.BeginTableRow(row); }
    void RtfCell(int rightEdge, int flags, bool framed, const std::string& text) override
    {
        m_Rtf.TableCell(rightEdge, flags, framed, text, m_Font);
    }
    void RtfEndRow() override { m_Rtf.EndTableRow(); }
    // S_FORMAT: the text word-wrapped into the cell being evaluated, in groups of as many lines as
    // its row holds, measured on the output device or the application's printer; empty outside a
    // cell's evaluation.
    void WrapText(const std::string& text, CValue& result);
    // The text window edits the current cell's text.
    CValue CellText() override;
    bool StoreCellText(const std::string& text) override;

    // ---- navigation; each answers whether it moved ----
    bool GoRight() override;
    bool GoLeft() override;
    bool GoNextRow() override;
    bool GoPrevRow() override;
    void GoFirstColumn() override;
    void GoLastColumn() override;
    void GoFirstRow() override;
    void GoLastRow() override;
    // Row count is allowed: the current row is then past the last. Answers the previous row.
    int GoToRow(int row) override;

    // ---- pagination ----
    // True when the source has a row to output.
    bool BeginPrint(bool restart);
    bool StepOutputRow(bool restart) override;
    void NewPage(int page);
    void GoToPage(int page);
    // The next row to output, or -1 (the end flag set when the form has no further row). The block
    // outputs tell when the outermost block began and ended; the skip counter counts skipped rows.
    int NextRow(bool lastSheetCheck, bool& end, bool allowNewSheet, bool* blockStarted = nullptr,
                int* blockStartRow = nullptr, int* skipCount = nullptr);
    void MeasureFoot();
    bool RowCondition(int index);
    int CountPages() const;
    void Redraw(bool now, bool rebuildFont) override;
    void SetPrinterPage();
    void ReadPrinterCaps(const CHostPageCaps& caps);

    // ---- form variables ----
    static void SnapshotFormVariables(CValue& snapshot);
    static void RestoreFormVariables(const CValue& snapshot);
    void SaveVars();

    // ---- members ----
    CRtfWriter m_Rtf;
    CHostFont m_Font;
    int32_t m_PageWidth = 21000, m_PageHeight = 29700;
    // left, top, right, bottom
    std::array<int32_t, 4> m_Margins{1000, 1000, 1000, 1000};
    // Copy_Print, Min_Page, Is_Tree, Print_Nxt as they were when the form opened.
    std::array<CValue, 4> m_SavedPrintVars;
    CValue m_Snapshots;
    double m_HorzScale = 1.0;
    std::vector<CBlankRow> m_Rows;
    std::vector<int> m_BlockStarts;
    std::vector<int> m_BlockCounts;
    std::vector<int> m_PageStarts;
    CHostFormView* m_View = nullptr;
    std::string m_Fml;
    std::string m_Fml2;
    std::string m_Code;
    std::array<int32_t, 4> m_Unprintable{0, 0, 0, 0};
    CFormSource* m_Source = nullptr;
    CHostCanvas* m_OutputDc = nullptr;
    CBlankCell* m_EvalCell = nullptr;
    CBlankRow* m_EvalRow = nullptr;
    int32_t m_HeaderRecNo = 0;
    int32_t m_LabelCount = 0;
    int32_t m_SystemRowHeight = 0; // device units
    int32_t m_PageNo = 0;
    int32_t m_Copies = 1;
    int32_t m_FirstPage = 1, m_LastPage = 9999;
    int32_t m_SourceRow = 0, m_SourceColumn = 0;
    int32_t m_ReservedHeight = 0;
    int32_t m_SelectedCells = 0;
    int32_t m_FootStart = -1;
    int32_t m_FootHeight = 0, m_FootLastHeight = 0;
    int16_t m_Scale = 0; // set at load
    int16_t m_Emph = 0;
    int16_t m_MinSize = 20;
    bool m_KeepFoot = true;
    bool m_FirstPageRun = false;
    bool m_ToRtf = false;
    bool m_Repeating = false;
    bool m_InPreview = false;
    bool m_OnPlace = false;
    bool m_ExtendSelection = false;
    bool m_IsSystem = true;
    bool m_IsOpen = false;
    bool m_KeepSnapshots = false;
    // A row or cell failed to read at the last load: a save would lose it.
    bool m_ReadIncomplete = false;

private:
    // The next BLK number as the form's code, else "*" and the code without its first character
    // when no header holds that; false (with the message) when neither can be had.
    bool TakeOwnCode();

    std::unique_ptr<CBlankFormSource> m_OwnSource;
    bool m_Shown = false;         // the first display ran for this open
    bool m_OpenedToPrint = false; // opened with a pending print or preview
    bool SourceEnded() const { return m_Source && m_Source->AtEnd(); }
    bool PrintsOnThisSheet(const CBlankRow& row) const;
    int StopNextRow(bool* blockStarted, int* blockStartRow);
    void CloseBlock();
    // A row move that keeps the cell selection from growing on the way.
    bool MoveRow(bool next);
};
