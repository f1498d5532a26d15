#pragma once
// The two form tables: 15 holds one header per form, 16 its rows and cells, one record each, read
// in the order of CODE and N_PP. A form's records are those whose whole CODE is the form's code.
#include <array>
#include <string>

#include "core/dbevents.h"

class CBlankCell;
class CBlankRow;
class CBlankWin;
class CDbTable;

// The sink of table 16.
class CBlankCellEvents : public CDbEvents {
public:
    static constexpr int kTable = 16;
    enum EField : int {
        fCode,
        fNpp,
        fSize,
        fSym,
        fBorder,
        fHFormat,
        fFormula,
        fWrt,
        fType,
        fText,
        fFont,
        fVFormat,
        fBStyle,
        fDir,
        fBkClr,
        fPanClr,
        fPat,
        fScnt,
        kFieldCount
    };
    explicit CBlankCellEvents(CDbTable* table = nullptr);

    void BindFields() override;

    // On a row record: the row and its cells; the table then stands after them.
    bool ReadRow(CBlankRow& row);
    bool WriteRow(CBlankRow& row);
    bool ReadCell(CBlankCell& cell);
    bool WriteCell(CBlankCell& cell, const std::string& number);
    // The rows and cells of one form copied under another code.
    void CopyBlank(const std::string& oldCode, const std::string& newCode);

    // Field indexes by the names above; -1 when absent.
    std::array<int16_t, kFieldCount> m_Fields;
};

// The sink of table 15.
class CBlankEvents : public CDbEvents {
public:
    static constexpr int kTable = 15;
    enum EField : int {
        fCode,
        fFml,
        fFml2,
        fNObj,
        fFont,
        fScale,
        fWidth,
        fHeight,
        fLeft,
        fTop,
        fRight,
        fBottom,
        fCount,
        fFInc,
        fBSys,
        fEmph,
        fWInc,
        fFLabel,
        kFieldCount
    };
    explicit CBlankEvents(CDbTable* table = nullptr);

    void BindFields() override;
    bool OnAppend(bool copy, CValue* value, CValue* initialValues) override;
    bool MayDelete() override;

    // The header at the table's current record and the form's rows; false when table 15 is not
    // open. A row or cell that could not be read marks the form read incompletely.
    bool Load(CBlankWin& form);
    // The header at the form's header record and all rows, under the header's record lock; false
    // (nothing written) when the lock was given up, the form has more than 1000 rows or was read
    // incompletely.
    bool Save(CBlankWin& form);

    std::array<int16_t, kFieldCount> m_Fields;
};

// Table 16's sink, none while it is not in the registry.
CBlankCellEvents* GetBlankCellEvents();
CBlankEvents* GetBlankEvents();
// The table-list load makes both sinks.
void RegisterFormSinks();
