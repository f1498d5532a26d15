#pragma once
// The rows and cells of a printed form. Lengths are hundredths of a millimetre; a complete row ends
// with one end-of-row cell (type 5), which is never stored and never counts in a row's width.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/printing.h"
#include "host/ui.h"

class CBlankWin;

// Loads a picture cell's bitmap from its path; the desktop installs one (none: no pictures).
using CBlankPictureLoader = std::function<std::unique_ptr<CHostPicture>(const std::string& path)>;
const CBlankPictureLoader& BlankPictureLoader();
void SetBlankPictureLoader(CBlankPictureLoader loader);

// Display types of a cell.
enum : uint8_t {
    kCellText = 0,
    kCellResult = 1,
    kCellTextResult = 2,
    kCellResultText = 3,
    kCellPicture = 4,
    kCellEndOfRow = 5,
};

inline constexpr uint16_t kDefaultCellWidth = 2540;
inline constexpr uint16_t kEndCellWidth = 200;
inline constexpr uint16_t kDefaultRowHeight = 500;
// More cells than this before the end-of-row cell would overflow the stored three-digit number.
inline constexpr size_t kMaxRowCells = 1000;

class CBlankCell {
public:
    CBlankCell();
    CBlankCell(const CBlankCell& other);
    CBlankCell& operator=(const CBlankCell& other);
    virtual ~CBlankCell();

    // Every member but the picture; the copy is text-changed and unselected.
    void CopyFrom(const CBlankCell& other);
    void SetWidth(int width);
    void Evaluate();
    // From table 16's current record (forms/blankstore.cpp); false when the read failed.
    bool Load(CBlankWin& form);
    // As cell index of the row numbered rowNumber.
    bool Store(int index, const std::string& rowNumber);
    bool HasColours() const { return m_TextColor != 0 || m_FillColor != kWhite; }
    bool HasPattern() const { return m_Pattern != 0; }

    static constexpr CHostColor kWhite = 0xFFFFFF;

    CHostFont m_Font;
    // The bitmap of a picture cell, loaded from m_Formula; never copied.
    std::unique_ptr<CHostPicture> m_Picture;
    CBlankWin* m_Owner = nullptr;
    std::string m_Formula;
    std::string m_Text;
    std::string m_Result;
    CHostColor m_FillColor = kWhite;
    CHostColor m_TextColor = 0;
    int32_t m_Angle = 0;
    int32_t m_RecNo = 0;
    uint16_t m_Width = kDefaultCellWidth;
    uint8_t m_VAlign = 0;      // 0 bottom, 1 top, 2 centre
    uint8_t m_HAlign = 0;      // 0 left, 1 right, 2 centre
    uint8_t m_Borders = 0;     // 8 top, 4 left, 1 bottom, 2 right
    uint8_t m_BorderStyle = 0; // 0 thin, 1 dotted, 2 thick, 3 double
    uint8_t m_Type = kCellText;
    uint8_t m_Pattern = 0;
    uint8_t m_RowSpan = 0;
    bool m_TextChanged = true;
    bool m_Selected = false;
};

class CBlankRow {
public:
    CBlankRow() = default;
    CBlankRow(const CBlankRow& other);
    CBlankRow& operator=(const CBlankRow& other);
    virtual ~CBlankRow();

    void CopyFrom(const CBlankRow& other);
    void SetHeight(int height);
    // -1: the owner's current cell; none outside the row.
    CBlankCell* CellAt(int index);
    // With a cell, a copy at the current cell; without, a default cell at the end. False (nothing
    // changed, the message shown) when the row already holds the most cells it may.
    bool InsertCell(const CBlankCell* cell);
    void RemoveCell(int index);
    // Copies of the other row's cells in place of this row's end-of-row cell; false as InsertCell.
    bool AppendCells(const CBlankRow& other);
    void EnsureEndCell();
    bool NextCell();
    bool PrevCell();
    void FirstCell();
    void LastCell();
    void Evaluate();
    // From table 16's row record with its cells; false when any read failed.
    bool Load(CBlankWin& form);
    // As row index, with its cells.
    bool Store(int index);
    // "Параметры строки" for this row, the first of the rows treated; true on OK.
    bool EditParams(const std::vector<CBlankRow*>& rows);
    // Cells before the end-of-row cell.
    size_t DataCellCount() const;
    int HeightInDevice(int dpiY) const;
    int CellWidthInDevice(int dpiX, int index) const;
    int WidthInDevice(int dpiX) const;

    std::vector<CBlankCell> m_Cells;
    CBlankWin* m_Owner = nullptr;
    std::string m_Condition;
    std::string m_Number;
    int32_t m_RecNo = 0;
    int16_t m_CurCell = 0;
    uint16_t m_Height = kDefaultRowHeight;
    int16_t m_Repeat = 0;
    uint8_t m_PrintOn = 0; // 0 every sheet, 1 the first only, 2 the last only
    char m_Kind = ' ';     // ' ', '*', '#', '@', '$'
    bool m_Selected = false;

private:
    void AfterMove();
};
