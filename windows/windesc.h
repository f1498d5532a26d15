#pragma once
// Windows are rows of tables: table 6 holds one row per window, table 7 one row per column of a
// table window, table 3 the value lists that columns show instead of stored codes. The two sinks
// here read those rows into plain records (CWindowDesc, CColumnDesc) and write the user's layout
// back from plain records (CWindowLayout, CColumnLayout), so that the readers and writers are
// tested without any window. The window engine and the table window turn the records into their
// own state.
//
// The readers and writers expect their tables open in order 1 through a table-use set of the
// caller; each returns false at once when its table is not open.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/dbevents.h"

class CDbTable;

// The description's code blocks, in the window's order.
enum EWinBlock : int {
    kBlockInit,  // W_INIT (reopen flag, window) -> logical
    kBlockKey,   // W_KEY (reopen flag, window) -> key value
    kBlockHead,  // W_BHEAD (window) -> caption part
    kBlockIn,    // W_BIN (window) -> logical
    kBlockOut,   // W_BOUT (window)
    kBlockAdd,   // W_BADD
    kBlockAPost, // W_BAPOST
    kBlockDel,   // W_BDEL
    kBlockDisp,  // W_BDISP (window) -> status text
    kBlockPost,  // W_BPOST (window, code) -> code
    kBlockReset, // W_BRESET (window) -> code
    kBlockFirst, // W_BFIRST (window)
    kWinBlockCount
};

// The nine colours of a window, in the window's order.
enum EWinColor : int {
    kColorBack,        // W_BKCOLOR; 0 reads as the system window colour
    kColorPanel,       // W_PANCOLOR
    kColorSelBack,     // W_BKSLT
    kColorSelText,     // W_TXTSLT
    kColorFixBack,     // W_BKFIX
    kColorFixText,     // W_TXTFIX
    kColorGrid,        // W_GRIDCLR; 0 reads as the system button-face colour
    kColorDeleted,     // W_BKDEL; 0 reads as the system grey-text colour
    kColorDeletedText, // W_TXTDEL
    kWinColorCount
};

struct CWinRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const CWinRect&) const = default;
};

// One row of table 7, as stored. How a column takes these values (which ones a type ignores, the
// alignment codes, the summed footer) is the table window's.
struct CColumnDesc {
    uint32_t record = 0; // the row's record number
    std::string id;      // T_ID
    std::string combo, head, name;
    char type = 'C'; // first letter of CM_TYPE, blank when empty
    int len = 0, dec = 0;
    std::string disp, set, hid, valid, post, search; // block texts, trimmed
    int format = 0;                                  // CM_FORMAT: 0 left, 1 right, 2 centre
    bool fix = false, left = false, setOnly = false, noEdit = false, multi = false, yes = false, inc = false;
    int width = 0;    // CM_WIDTH, 0.1 mm
    std::string foot; // CM_FOOT, trimmed
    std::string pic;  // CM_PIC, trimmed
    std::string sep;  // CM_SEP, trimmed
    // The optional fields, each only when table 7 has it.
    bool hasTrim = false, hasNDisp = false, hasNSet = false, hasBorder = false;
    bool trim = false;
    int nDisp = 0, nSet = 0, border = 0;
    // The value list of CM_COMBO (C_ITEM texts, C_CMP codes), in index order.
    std::vector<std::string> listTexts, listCodes;
};

// One row of table 6, as stored, except that the three system-default colours are the system's
// colours and W_SAF 0 is the window's number.
struct CWindowDesc {
    uint32_t record = 0;
    int number = 0;
    std::string head; // W_HEAD, trimmed on the right
    bool title = true;
    int type = 0;
    std::string prompt;
    std::array<std::string, kWinBlockCount> blocks; // texts, trimmed
    int inWind = 0;
    bool safety = false, move = false;
    std::array<uint32_t, kWinColorCount> colors{};
    CWinRect rect;     // 0.1 mm
    std::string bases; // W_BASES trimmed on the left
    std::string menu;  // W_MENU trimmed on the left
    std::string font;
    bool autoSize = false, vScroll = false, awt = false, help = false, sys = false, start = false;
    int printNumber = 0; // W_BLK
    int rightsClass = 0; // W_SAF, or the number
    int contextMenu = 0; // W_CONTEXT
    // Table windows only (ReadTableWindow).
    bool isFoot = false, isHead = false;
    int headHeight = 0, footHeight = 0, rowHeight = 0; // 0.1 mm
    std::vector<CColumnDesc> columns;
};

// What a column writes back: its layout, with the sizes already in 0.1 mm.
struct CColumnLayout {
    uint32_t record = 0;
    char type = 'C';
    int width = 0; // 0.1 mm
    bool fix = false, left = false, multi = false, inc = false;
    std::string head;
    int alignment = 0; // 0 left, 1 centre, 2 right (the column's own codes)
    int len = 0, dec = 0;
    bool summed = false;
    std::string storedFoot; // the footer text the row held (not what totals show)
    std::string sep;        // "." is written as empty
    bool trim = false;
};

// What a window writes back.
struct CWindowLayout {
    uint32_t record = 0;
    int number = 0;
    std::array<uint32_t, kWinColorCount> colors{};
    bool title = true;
    CWinRect rect; // 0.1 mm
    std::string font;
    bool autoSize = false, vScroll = false;
    bool table = false; // the fields below are written
    bool isFoot = false, isHead = false;
    int headHeight = 0, footHeight = 0, rowHeight = 0; // 0.1 mm
    std::vector<CColumnLayout> columns;
};

// The alignment codes: CM_FORMAT (0 left, 1 right, 2 centre) and the column's own (0 left, 1
// centre, 2 right).
int AlignmentFromFormat(int format);
int FormatFromAlignment(int alignment);

// The key of a window's rows: its number in two digits.
std::string WindowKey(int number);

// The sink of table 6.
class CWinDefEvents : public CDbEvents {
public:
    static constexpr int kTable = 6;
    explicit CWinDefEvents(CDbTable* table = nullptr) : CDbEvents(table) {}

    void BindFields() override;

    // The window's row: the first with its key whose W_INC holds. False when none.
    bool ReadWindow(int number, CWindowDesc& desc);
    // ReadWindow, the table-window fields and the columns; the result is the columns' read.
    bool ReadTableWindow(int number, CWindowDesc& desc);
    // Writes the layout into the window's row (and for table windows its columns' rows; window 6
    // only its first column).
    bool WriteWindow(const CWindowLayout& layout);
    // The release merge of FRSRC.DBF in `folder` (native, with the separator); run once while the
    // windows are built, before any window reads its row.
    bool MergeSavedSettings(const std::string& folder);

    // W_ID trimmed, W_INC holding, W_TTYPE, W_START of the current row.
    std::string RowId() const;
    bool RowIncluded() const;
    int RowType() const;
    bool RowStart() const;

    // Field indexes by name, -1 when absent.
    int Field(const char* name) const;

private:
    std::vector<int> m_fields; // by the order of the names in windesc.cpp
};

// The sink of table 7, which also reads table 3's lists.
class CColDefEvents : public CDbEvents {
public:
    static constexpr int kTable = 7;
    static constexpr int kListTable = 3;
    explicit CColDefEvents(CDbTable* table = nullptr) : CDbEvents(table) {}

    void BindFields() override;

    // The included rows of the window in index order, appended as read: a row added meanwhile, or
    // a W_INC that changes its mind, cannot give more rows than columns. False when the window has
    // no row at all.
    bool ReadColumns(int number, std::vector<CColumnDesc>& columns);
    // The current row of table 7, with its value list.
    bool ReadColumn(CColumnDesc& column);
    // The rows of list `name` of table 3; false when it has none.
    bool ReadComboList(const std::string& name, std::vector<std::string>& texts, std::vector<std::string>& codes);
    bool WriteColumn(const CColumnLayout& layout);

    bool HasField(const char* name) const { return Field(name) >= 0; }
    int Field(const char* name) const;

private:
    std::vector<int> m_fields;
};

// The sinks of the registry's tables 6 and 7; none while those tables have other sinks.
CWinDefEvents* GetWinDefEvents();
CColDefEvents* GetColDefEvents();
// Makes the table-list load give tables 6 and 7 these sinks.
void RegisterWindowSinks();

// A size stored in 0.1 mm and shown in pixels: written back as read unless the pixels changed
// since the conversion, so that repeated saves do not creep by rounding.
int TenthsToStoreX(int storedTenths, int convertedPixels, int pixels);
int TenthsToStoreY(int storedTenths, int convertedPixels, int pixels);
