#pragma once
// CTblCol: one column of a table window. It knows where the cell value of the current row comes
// from (a field, an element of the row's array, or only code blocks), how a value is read and
// stored (through its blocks or the window's handler), how the cell becomes display text, and the
// layout the view and the print walk use. The window owns its columns; a column only points at its
// window (through CTblColOwner) and its table.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/compiler.h"
#include "core/value.h"
#include "windows/coldlg.h"

class CDbTable;
struct CDbField;
struct CColumnDesc;
struct CColumnLayout;

// What a column asks of its window. The table window implements it.
class CTblColOwner {
public:
    // The window as the first argument of every block.
    virtual CValue ColumnWindowValue() = 0;
    virtual CDbTable* ColumnMainTable() = 0;
    // The current row's element array (array rows); none without one.
    virtual CValue* ColumnRowArray() = 0;
    // The column whose code runs now (read by the script library).
    virtual void SetCodeBlockColumn(int column) = 0;
    // The handler's codes; false without a handler.
    virtual bool ColumnHandlerText(int code, CValue& value) = 0;
    virtual bool ColumnHandlerAccess(int code, CValue& value, const CValue& newValue, bool inPlace) = 0;
    // The handler of window 9 sets it: column number 1 takes its format from the field definition.
    virtual bool ShowsPerRowFormats() = 0;
    // Right after a store locked the column's record: the window decides whether the record is read
    // again under the lock and whether the store goes on (false: refused, the lock is let go).
    virtual bool ColumnRecordLocked(CDbTable& table) = 0;
    // Program-wide option that switches thousands grouping on (the Tab option).
    virtual bool GroupingOption() { return false; }
    // The column dialog changed a column: the window's layout is to be written back.
    virtual void ColumnLayoutChanged() {}

protected:
    ~CTblColOwner() = default;
};

// Column kinds.
enum class ETblColKind : uint8_t { None = 0, Computed = 1, Field = 2, Element = 3, Empty = 4 };

// Held alignment; the column description and the column dialog give other codes (see Setup).
inline constexpr int kColAlignLeft = 0;
inline constexpr int kColAlignCentre = 1;
inline constexpr int kColAlignRight = 2;
// Text-drawing flags of DrawFlags (as the view and the printing use them).
inline constexpr int kDrawCentre = 1;
inline constexpr int kDrawRight = 2;
inline constexpr int kDrawWordBreak = 16;

// The texts of a column's code blocks as its description gives them.
struct CTblColBlocks {
    std::string display;     // CM_DISP
    std::string data;        // CM_SET
    std::string hide;        // CM_HID
    std::string validation;  // CM_BVALID
    std::string afterChange; // CM_POST
};

class CTblCol {
public:
    CTblCol() = default;
    virtual ~CTblCol() = default;
    // Whole copies, for the window's column array; CopyFrom is the copy the handlers make.
    CTblCol(const CTblCol&) = default;
    CTblCol& operator=(const CTblCol&) = default;
    CTblCol(CTblCol&&) = default;
    CTblCol& operator=(CTblCol&&) = default;

    // Alignment code: 0 left, 1 right, 2 centre; negative: by type (N right, L centre, else left);
    // any other code keeps the alignment.
    void Setup(CTblColOwner* window, const std::string& title, const std::string& fieldExpression, char type,
               int dataWidth, int decimals, const CTblColBlocks& blocks, int alignCode);
    void SetupFromField(CTblColOwner* window, const CDbField& field);
    // Takes a row of table 7 as its reader gave it; `number` is the column's position among the
    // rows read for the window. A footer "X" on an N column makes it summed.
    bool LoadDescription(CTblColOwner* window, const CColumnDesc& desc, int number);
    // The layout to write back: false when the column is not a row of table 7 or nothing changed.
    bool SaveLayout(CColumnLayout& layout) const;
    // The display width from 0.1 mm to pixels; saves write the stored width back unless the user
    // changed the pixels since.
    void ConvertToPixels();

    void GetValue(CValue& value);
    bool PutValue(const CValue& value, bool flag, bool validate);
    void AfterChange();
    void ResetFieldRefs();
    void CellText(std::string& out);
    void FormatValue(const CValue& value, std::string& out);
    int ListIndex();
    bool MatchesName(const std::string& name) const;
    CTblCol& CopyFrom(const CTblCol& other);
    // The column dialog: `run` shows the model and answers true on OK (none: the desktop's RunForm).
    // The out-flags tell whether the title, the look of numbers (summed, separator, trim zeros) or
    // word wrap changed.
    using CColumnDialog = std::function<bool(CColumnDlgModel&)>;
    bool EditParams(const CColumnDialog& run = {}, bool* titleChanged = nullptr, bool* lookChanged = nullptr,
                    bool* wrapChanged = nullptr);
    void TrimZeros(std::string& text) const;
    int ShownWidth(int* border = nullptr) const;
    int DrawFlags() const;
    // Runs the hide block; a block that fails to run leaves hidden as it was.
    void RunHideBlock();
    // Whether numbers are grouped: the Tab option, then the picture ("$" only while Is_Ye holds).
    bool Grouping() const;

    bool IsShown() const { return m_included && !m_hidden; }
    bool HasDataCode() const { return m_dataBlock.IsSet() || m_handlerAccess != 0; }
    bool HasDisplayCode() const { return m_displayBlock.IsSet() || m_handlerDisplay != 0; }
    // The field of a field column, looked up once; -1 when the table lacks it.
    int ResolveFieldIndex();

    CTblColOwner* m_window = nullptr;
    CDbTable* m_table = nullptr;
    CEvalBlock m_displayBlock;
    CEvalBlock m_dataBlock;
    CEvalBlock m_validBlock;
    CEvalBlock m_postBlock;
    CEvalBlock m_hideBlock;
    CEvalBlock m_searchBlock;
    std::vector<std::string> m_listTexts;
    std::vector<std::string> m_listCodes;
    std::string m_fieldExpression;
    std::string m_title;
    std::string m_footer;
    std::string m_storedFooter; // the row's CM_FOOT less a summed mark; written back as it was
    int32_t m_descRecord = 0;
    int32_t m_align = kColAlignLeft;
    int16_t m_fieldIndex = -1;
    int16_t m_displayWidth = 0;
    int16_t m_storedWidth = 0;    // CM_WIDTH as read, 0.1 mm
    int16_t m_convertedWidth = 0; // the pixels the conversion gave
    int16_t m_border = 0;
    int16_t m_dataWidth = 0;
    ETblColKind m_kind = ETblColKind::None;
    uint8_t m_handlerDisplay = 0;
    uint8_t m_handlerAccess = 0;
    uint8_t m_picture = 0; // 0 none, 1 "$", 2 "$$"
    char m_separator = '.';
    uint8_t m_decimals = 0;
    uint8_t m_columnNumber = 255;
    char m_type = 0;
    bool m_hasList = false;
    bool m_plainName = false;
    bool m_trimZeros = false;
    bool m_hidden = false;
    bool m_setOnly = false;
    bool m_fixed = false;
    bool m_alwaysFixed = false;
    bool m_changed = false;
    bool m_wordWrap = false;
    bool m_editable = false;
    bool m_summed = false;
    bool m_tYes = true;
    bool m_included = true;
    bool m_indexResolved = false;
    bool m_busy = false;
    bool m_widthConverted = false;

private:
    bool TableClosed() const;
    bool RowFormat(int* width, int* decimals, char* type) const;
    void TextFromList(std::string& text) const;
    void FormatDisplayValue(const CValue& value, std::string& out);
    void FinishText(std::string& out, bool numeric) const;
};

// The last filter expression the filter command proposed and remembers; one for the program.
std::string& LastFilterExpression();
