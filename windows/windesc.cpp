// Reading and writing the rows of tables 6 (windows) and 7 (columns), and table 3's value lists.
#include "windows/windesc.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "core/dbregistry.h"
#include "core/dbtable.h"
#include "core/eval.h"
#include "core/msg.h"
#include "core/utils.h"
#include "host/ui.h"
#include "shell/sinks.h"

namespace {

// Table 6's fields, in the order of m_fields.
enum EWinField : int {
    // Each enumerator is a position in m_fields and in kWinFieldNames, not a field index of the
    // table. A new field has to go in at the same place in both lists; otherwise every later name
    // binds to the wrong enumerator.
    fId,
    fType,
    fInc,
    fHead,
    fTitle,
    fPrompt,
    fInit,
    fKey,
    fBHead,
    fBIn,
    fBOut,
    fBAdd,
    fBAPost,
    fBPost,
    fBDel,
    fBDisp,
    fInWind,
    fSafety,
    fBkColor,
    fPanColor,
    fBkSlt,
    fTxtSlt,
    fTop,
    fLeft,
    fRight,
    fBottom,
    fBases,
    fFont,
    fBkDel,
    fTxtDel,
    fBkFix,
    fTxtFix,
    fIsFoot,
    fIsHead,
    fVScroll,
    fHeadH,
    fFootH,
    fRowH,
    fASize,
    fGridClr,
    fCurClr,
    fStart,
    fMenu,
    fBReset,
    fMove,
    fHelp,
    fContext,
    fBlk,
    fBFirst,
    fSaf,
    fAwt,
    fSys,
    // Being last, it counts the entries. It sizes the name array, and the readers and writers
    // compare it with m_fields.size() to see whether BindFields has run.
    kWinFieldCount
};

// The order must follow EWinField entry by entry: fBHead is 8, so "W_BHEAD" stands ninth. The
// array is sized by the count, so a name left out at the end would compile and leave a null
// pointer.
constexpr const char* kWinFieldNames[kWinFieldCount] = {
    "W_ID",      "W_TTYPE",    "W_INC",    "W_HEAD",    "W_TITLE",  "W_PROMPT", "W_INIT",   "W_KEY",     "W_BHEAD",
    "W_BIN",     "W_BOUT",     "W_BADD",   "W_BAPOST",  "W_BPOST",  "W_BDEL",   "W_BDISP",  "W_INWIND",  "W_SAFETY",
    "W_BKCOLOR", "W_PANCOLOR", "W_BKSLT",  "W_TXTSLT",  "W_TOP",    "W_LEFT",   "W_RIGHT",  "W_BOTTOM",  "W_BASES",
    "W_FONT",    "W_BKDEL",    "W_TXTDEL", "W_BKFIX",   "W_TXTFIX", "W_ISFOOT", "W_ISHEAD", "W_VSCROLL", "W_HEADH",
    "W_FOOTH",   "W_ROWH",     "W_ASIZE",  "W_GRIDCLR", "W_CURCLR", "W_START",  "W_MENU",   "W_BRESET",  "W_MOVE",
    "W_HELP",    "W_CONTEXT",  "W_BLK",    "W_BFIRST",  "W_SAF",    "W_AWT",    "W_SYS"};

// The block fields in the window's block order.
constexpr EWinField kBlockFields[kWinBlockCount] = {fInit,   fKey,  fBHead, fBIn,   fBOut,   fBAdd,
                                                    fBAPost, fBDel, fBDisp, fBPost, fBReset, fBFirst};
// The colour fields in the window's colour order.
constexpr EWinField kColorFields[kWinColorCount] = {fBkColor, fPanColor, fBkSlt, fTxtSlt, fBkFix,
                                                    fTxtFix,  fGridClr,  fBkDel, fTxtDel};

// Table 7's fields.
enum EColField : int {
    // The same pairing as for table 6: positions here match kColFieldNames. The last entries, such
    // as cTrim and cBrd, may be absent from the table and are tested for a negative index before
    // use.
    cId,
    cNpp,
    cInc,
    cCombo,
    cHead,
    cName,
    cType,
    cLen,
    cDec,
    cDisp,
    cSet,
    cHid,
    cValid,
    cPost,
    cFormat,
    cFix,
    cLeft,
    cSetOnly,
    cNEdit,
    cWidth,
    cFoot,
    cMulti,
    cYes,
    cTInc,
    cPic,
    cSearch,
    cSep,
    cTrim,
    cNDisp,
    cNSet,
    cBrd,
    kColFieldCount
};

constexpr const char* kColFieldNames[kColFieldCount] = {
    "T_ID",    "T_NPP",      "W_INC",    "CM_COMBO", "CM_HEAD",   "CM_NAME",  "CM_TYPE",   "CM_LEN",
    "CM_DEC",  "CM_DISP",    "CM_SET",   "CM_HID",   "CM_BVALID", "CM_POST",  "CM_FORMAT", "CM_FIX",
    "CM_LEFT", "CM_SETONLY", "CM_NEDIT", "CM_WIDTH", "CM_FOOT",   "CM_MULTI", "T_YES",     "T_INC",
    "CM_PIC",  "CM_SEARCH",  "CM_SEP",   "CM_TRIM",  "CM_NDISP",  "CM_NSET",  "CM_BRD"};

// Turns names into field indexes once, so that row reads need no search by name. The result has
// `count` entries even without a table, all of them -1 then; a full size therefore means that
// binding ran, not that each field exists.
std::vector<int> BindNames(const CDbTable* table, const char* const* names, int count)
{
    std::vector<int> fields(size_t(count), -1);
    if (table)
        for (int i = 0; i < count; ++i)
            fields[size_t(i)] = table->GetFieldIndex(names[i]);
    return fields;
}

// Gives the position in the name list, which the caller still has to map through m_fields. The
// comparison is exact, case included.
int FindName(const char* const* names, int count, const char* name)
{
    for (int i = 0; i < count; ++i)
        if (std::string_view(names[i]) == name)
            return i;
    return -1;
}

std::string TrimLeft(std::string text)
{
    // On a text of blanks only, the search gives npos; the cap by the size turns that into erasing
    // the whole text. "  A B" becomes "A B", inner blanks staying.
    text.erase(0, std::min(text.find_first_not_of(' '), text.size()));
    return text;
}

// A condition text: empty holds.
bool Holds(const CDbTable& t, int field)
{
    // The text is evaluated anew on each call, so the same row may be included at one time and not
    // at another.
    const std::string text = t.GetTrimmedText(field);
    return text.empty() || EvalCondition(text);
}

void PutLogical(CDbTable& t, int field, bool value) { t.PutText(field, value ? "T" : "F"); }

uint32_t ReadColor(const CDbTable& t, int field, EWinColor which)
{
    // A negative number is raised to 0 before the cast. A stored -1 therefore takes the default
    // path below instead of turning into 0xFFFFFFFF.
    const uint32_t stored = uint32_t(std::max(t.GetInt(field), 0));
    if (stored != 0)
        return stored;
    // With no host interface, as when the readers run without any window, an unset colour stays 0.
    CHostUi* ui = HostUi();
    if (!ui)
        return 0;
    switch (which) {
    case kColorBack: return ui->SystemColor(EHostSystemColor::Window);
    case kColorGrid: return ui->SystemColor(EHostSystemColor::ButtonFace);
    case kColorDeleted: return ui->SystemColor(EHostSystemColor::GrayText);
    // For the other six colours 0 is a value of its own and is passed on as it stands.
    default: return 0;
    }
}

CDbTable* OpenRegistryTable(int number)
{
    // A table that is missing and one that is not open give the same null, so callers have one
    // case to test.
    CDbTable* t = GetTableByNumber(number);
    return t && t->IsTableOpen() ? t : nullptr;
}

} // namespace

// This and FormatFromAlignment undo each other for 0, 1 and 2: format 1 (right) becomes alignment
// 2 and goes back to 1. Any other code falls to 0, left.
int AlignmentFromFormat(int format) { return format == 1 ? 2 : format == 2 ? 1 : 0; }
int FormatFromAlignment(int alignment) { return alignment == 2 ? 1 : alignment == 1 ? 2 : 0; }

// Rows are found by comparing this text with the trimmed id, so the padding matters: window 6 is
// looked up as "06", not "6". Numbers outside 0 to 255 share the key of the nearer end.
std::string WindowKey(int number) { return ZeroPadNumber(unsigned(std::clamp(number, 0, 255)), 2); }

// The caller has to keep both the stored size and the pixels it was first converted to. With 1000
// stored and shown as 378 pixels, an unchanged 378 gives back exactly 1000; 379 is converted
// afresh.
int TenthsToStoreX(int storedTenths, int convertedPixels, int pixels)
{
    return pixels == convertedPixels ? storedTenths : PixelsToTenthsMmX(pixels);
}

int TenthsToStoreY(int storedTenths, int convertedPixels, int pixels)
{
    return pixels == convertedPixels ? storedTenths : PixelsToTenthsMmY(pixels);
}

// ---- table 6 ----

void CWinDefEvents::BindFields() { m_fields = BindNames(m_table, kWinFieldNames, kWinFieldCount); }

int CWinDefEvents::Field(const char* name) const
{
    // The lookup takes two steps, name to position and position to table index. The size test
    // makes a call before BindFields return -1 instead of reading past the empty vector.
    const int i = FindName(kWinFieldNames, kWinFieldCount, name);
    return i < 0 || size_t(i) >= m_fields.size() ? -1 : m_fields[size_t(i)];
}

// This and the three methods after it read the row the table stands on and check nothing
// themselves. They need a table and bound fields; ReadWindow makes sure of both before it calls
// them.
std::string CWinDefEvents::RowId() const { return m_table->GetTrimmedText(m_fields[fId]); }
bool CWinDefEvents::RowIncluded() const { return Holds(*m_table, m_fields[fInc]); }
int CWinDefEvents::RowType() const { return m_table->GetInt(m_fields[fType]); }
bool CWinDefEvents::RowStart() const { return m_table->GetLogical(m_fields[fStart]); }

bool CWinDefEvents::ReadWindow(int number, CWindowDesc& desc)
{
    CDbTable* t = m_table;
    if (!t || !t->IsTableOpen() || m_fields.size() != size_t(kWinFieldCount))
        return false;
    const std::string key = WindowKey(number);
    if (!t->Seek(key, false))
        return false;
    // Several rows may carry one key, each with its own condition, and the first that holds wins.
    // The walk stops at another key or at the end of the table, which the next test tells apart
    // from a hit.
    while (RowId() == key && !t->IsEof() && !RowIncluded())
        t->Skip(1, false);
    if (t->IsEof() || RowId() != key)
        return false;

    const auto& f = m_fields;
    // The record is reset only once a row is found. A failed read leaves the caller's old
    // description as it was, and a good one carries nothing over from an earlier window.
    desc = CWindowDesc{};
    desc.number = number;
    desc.record = t->GetRecNo();
    desc.head = t->GetTrimmedText(f[fHead]);
    desc.title = t->GetLogical(f[fTitle]);
    desc.type = t->GetInt(f[fType]);
    desc.prompt = t->GetTrimmedText(f[fPrompt]);
    // The blocks are taken through kBlockFields because the two orders differ: the table lists
    // W_BPOST before W_BDEL, while the window's order puts kBlockPost after kBlockDisp.
    for (int b = 0; b < kWinBlockCount; ++b)
        desc.blocks[size_t(b)] = TrimLeft(t->GetTrimmedText(f[kBlockFields[b]]));
    desc.inWind = t->GetInt(f[fInWind]);
    desc.safety = t->GetLogical(f[fSafety]);
    desc.move = t->GetLogical(f[fMove]);
    for (int c = 0; c < kWinColorCount; ++c)
        desc.colors[size_t(c)] = ReadColor(*t, f[kColorFields[c]], EWinColor(c));
    // The initializer follows CWinRect's member order, left, top, right, bottom, and not the
    // table's, which begins with the top.
    desc.rect = {t->GetInt(f[fLeft]), t->GetInt(f[fTop]), t->GetInt(f[fRight]), t->GetInt(f[fBottom])};
    desc.bases = TrimLeft(t->GetTrimmedText(f[fBases]));
    desc.menu = TrimLeft(t->GetTrimmedText(f[fMenu]));
    desc.font = t->GetTrimmedText(f[fFont]);
    desc.autoSize = t->GetLogical(f[fASize]);
    desc.vScroll = t->GetLogical(f[fVScroll]);
    desc.awt = t->GetLogical(f[fAwt]);
    desc.help = t->GetLogical(f[fHelp]);
    desc.printNumber = t->GetInt(f[fBlk]);
    desc.rightsClass = t->GetInt(f[fSaf]);
    // Window 12 with no class stored gets rights class 12.
    if (desc.rightsClass == 0)
        desc.rightsClass = number;
    desc.contextMenu = t->GetInt(f[fContext]);
    desc.sys = t->GetLogical(f[fSys]);
    desc.start = t->GetLogical(f[fStart]);
    return true;
}

bool CWinDefEvents::ReadTableWindow(int number, CWindowDesc& desc)
{
    if (!ReadWindow(number, desc))
        return false;
    // ReadWindow leaves table 6 standing on the chosen row, so these fields come from the same row
    // without a second search.
    const CDbTable* t = m_table;
    desc.isFoot = t->GetLogical(m_fields[fIsFoot]);
    desc.isHead = t->GetLogical(m_fields[fIsHead]);
    desc.headHeight = t->GetInt(m_fields[fHeadH]);
    desc.footHeight = t->GetInt(m_fields[fFootH]);
    desc.rowHeight = t->GetInt(m_fields[fRowH]);
    CColDefEvents* columns = GetColDefEvents();
    // When no column row exists the result is false although the window's own fields are already
    // filled in.
    return columns && columns->ReadColumns(number, desc.columns);
}

bool CWinDefEvents::WriteWindow(const CWindowLayout& layout)
{
    CDbTable* t = m_table;
    // Record 0 marks a layout that never came from a row, so there is nothing to write to.
    if (!t || !t->IsTableOpen() || layout.record == 0 || m_fields.size() != size_t(kWinFieldCount))
        return false;
    // The row is found by its record number and not by its key, since several rows can share a key
    // and the layout belongs to the one that was read. The check afterwards catches a record that
    // can no longer be reached.
    t->GoTo(layout.record, false);
    if (t->GetRecNo() != layout.record || t->IsEof())
        return false;
    const auto& f = m_fields;
    for (int c = 0; c < kWinColorCount; ++c)
        t->PutInt(f[kColorFields[c]], int(layout.colors[size_t(c)]));
    PutLogical(*t, f[fTitle], layout.title);
    t->PutInt(f[fTop], layout.rect.top);
    t->PutInt(f[fLeft], layout.rect.left);
    t->PutInt(f[fBottom], layout.rect.bottom);
    t->PutInt(f[fRight], layout.rect.right);
    t->PutText(f[fFont], layout.font);
    PutLogical(*t, f[fASize], layout.autoSize);
    PutLogical(*t, f[fVScroll], layout.vScroll);
    // For other windows these five fields stay as stored, because the layout holds only default
    // values for them.
    if (layout.table) {
        PutLogical(*t, f[fIsFoot], layout.isFoot);
        PutLogical(*t, f[fIsHead], layout.isHead);
        t->PutInt(f[fHeadH], layout.headHeight);
        t->PutInt(f[fFootH], layout.footHeight);
        t->PutInt(f[fRowH], layout.rowHeight);
    }
    // The window's row is flushed before any column is touched, so a failure here leaves table 7
    // unchanged.
    if (!t->Flush())
        return false;
    if (!layout.table)
        return true;
    CColDefEvents* columns = GetColDefEvents();
    if (!columns)
        return false;
    // Window 6's columns are made from the browsed table: only the first one is its own.
    const size_t count = layout.number == 6 ? std::min<size_t>(layout.columns.size(), 1) : layout.columns.size();
    bool ok = true;
    // The write stands before `&& ok` on purpose: with the operands swapped, the first failure
    // would skip all later columns. This way each column is tried and one failure still makes the
    // result false.
    for (size_t i = 0; i < count; ++i)
        ok = columns->WriteColumn(layout.columns[i]) && ok;
    return ok;
}

// ---- table 7 and table 3 ----

void CColDefEvents::BindFields() { m_fields = BindNames(m_table, kColFieldNames, kColFieldCount); }

int CColDefEvents::Field(const char* name) const
{
    const int i = FindName(kColFieldNames, kColFieldCount, name);
    return i < 0 || size_t(i) >= m_fields.size() ? -1 : m_fields[size_t(i)];
}

bool CColDefEvents::ReadColumns(int number, std::vector<CColumnDesc>& columns)
{
    // Cleared before the checks, so each false return leaves an empty list and no columns of an
    // earlier window.
    columns.clear();
    CDbTable* t = m_table;
    if (!t || !t->IsTableOpen() || m_fields.size() != size_t(kColFieldCount))
        return false;
    const std::string key = WindowKey(number);
    if (!t->Seek(key, false) || t->GetTrimmedText(m_fields[cId]) != key)
        return false;
    // The step to the next row sits in the loop header, so that `continue` on an excluded row
    // still moves on. If every row is excluded, the result is true with an empty list.
    for (; !t->IsEof() && t->GetTrimmedText(m_fields[cId]) == key; t->Skip(1, false)) {
        if (!Holds(*t, m_fields[cInc]))
            continue;
        // A fresh record for each row, since the previous one was moved into the list.
        CColumnDesc column;
        if (ReadColumn(column))
            columns.push_back(std::move(column));
    }
    return true;
}

bool CColDefEvents::ReadColumn(CColumnDesc& c)
{
    const CDbTable* t = m_table;
    if (!t || !t->IsTableOpen() || m_fields.size() != size_t(kColFieldCount))
        return false;
    const auto& f = m_fields;
    c = CColumnDesc{};
    c.record = t->GetRecNo();
    c.id = t->GetTrimmedText(f[cId]);
    c.combo = TrimLeft(t->GetTrimmedText(f[cCombo]));
    c.head = t->GetTrimmedText(f[cHead]);
    c.name = TrimLeft(t->GetTrimmedText(f[cName]));
    // Read without trimming, so the type is the very first character of the field, even when that
    // is a blank.
    const std::string type = t->GetText(f[cType]);
    c.type = type.empty() ? ' ' : type[0];
    c.len = t->GetInt(f[cLen]);
    c.dec = t->GetInt(f[cDec]);
    c.disp = TrimLeft(t->GetTrimmedText(f[cDisp]));
    c.set = TrimLeft(t->GetTrimmedText(f[cSet]));
    c.hid = TrimLeft(t->GetTrimmedText(f[cHid]));
    c.valid = TrimLeft(t->GetTrimmedText(f[cValid]));
    c.post = TrimLeft(t->GetTrimmedText(f[cPost]));
    c.search = TrimLeft(t->GetTrimmedText(f[cSearch]));
    c.format = t->GetInt(f[cFormat]);
    c.fix = t->GetLogical(f[cFix]);
    c.left = t->GetLogical(f[cLeft]);
    c.setOnly = t->GetLogical(f[cSetOnly]);
    c.noEdit = t->GetLogical(f[cNEdit]);
    c.width = t->GetInt(f[cWidth]);
    c.foot = t->GetTrimmedText(f[cFoot]);
    c.multi = t->GetLogical(f[cMulti]);
    c.yes = t->GetLogical(f[cYes]);
    c.inc = t->GetLogical(f[cTInc]);
    c.pic = TrimLeft(t->GetTrimmedText(f[cPic]));
    c.sep = t->GetTrimmedText(f[cSep]);
    // An index of -1 means that this table 7 lacks the field. The value is then not read and keeps
    // false or 0, and the flag lets the caller tell "absent" from a stored 0.
    c.hasTrim = f[cTrim] >= 0;
    c.trim = c.hasTrim && t->GetLogical(f[cTrim]);
    c.hasNDisp = f[cNDisp] >= 0;
    c.nDisp = c.hasNDisp ? t->GetInt(f[cNDisp]) : 0;
    c.hasNSet = f[cNSet] >= 0;
    c.nSet = c.hasNSet ? t->GetInt(f[cNSet]) : 0;
    c.hasBorder = f[cBrd] >= 0;
    c.border = c.hasBorder ? t->GetInt(f[cBrd]) : 0;
    // The result is ignored: a column whose list cannot be found is still read, with both vectors
    // empty.
    if (!c.combo.empty())
        ReadComboList(c.combo, c.listTexts, c.listCodes);
    return true;
}

bool CColDefEvents::ReadComboList(const std::string& name, std::vector<std::string>& texts,
                                  std::vector<std::string>& codes)
{
    texts.clear();
    codes.clear();
    CDbTable* t = OpenRegistryTable(kListTable);
    if (!t)
        return false;
    const int id = t->GetFieldIndex("C_ID"), item = t->GetFieldIndex("C_ITEM"), code = t->GetFieldIndex("C_CMP");
    if (id < 0 || !t->Seek(name, false))
        return false;
    // Rows of one list lie together in the index, so the walk ends at the first other name. Text
    // and code are added in pairs, which keeps listTexts[i] and listCodes[i] on the same row.
    for (; !t->IsEof() && t->GetTrimmedText(id) == name; t->Skip(1, false)) {
        texts.push_back(t->GetTrimmedText(item));
        codes.push_back(t->GetTrimmedText(code));
    }
    return !texts.empty();
}

bool CColDefEvents::WriteColumn(const CColumnLayout& c)
{
    CDbTable* t = m_table;
    if (!t || !t->IsTableOpen() || c.record == 0 || m_fields.size() != size_t(kColFieldCount))
        return false;
    // Works like WriteWindow: go to the record that was read, and give up if the table does not
    // end on it.
    t->GoTo(c.record, false);
    if (t->GetRecNo() != c.record || t->IsEof())
        return false;
    const auto& f = m_fields;
    t->PutInt(f[cWidth], c.width);
    PutLogical(*t, f[cFix], c.fix);
    PutLogical(*t, f[cLeft], c.left);
    // For type 'L' the stored mark is left untouched, whatever the layout says.
    if (c.type != 'L')
        PutLogical(*t, f[cMulti], c.multi);
    PutLogical(*t, f[cTInc], c.inc);
    t->PutText(f[cHead], c.head);
    t->PutInt(f[cFormat], FormatFromAlignment(c.alignment));
    t->PutInt(f[cLen], c.len);
    t->PutInt(f[cDec], c.dec);
    // Starts as false, so saving a column of any type but 'N' or 'U' clears the stored mark. A
    // numeric column keeps it only with decimals: with dec 2 and trim set "T" is written, with dec
    // 0 "F".
    bool trim = false;
    if (c.type == 'N') {
        // The footer text of the row survives a save; only the summed mark is the layout's.
        t->PutText(f[cFoot], c.summed ? std::string("X") : c.storedFoot);
        t->PutText(f[cSep], c.sep == "." ? std::string() : c.sep);
        trim = c.dec > 0 && c.trim;
    } else if (c.type == 'U') {
        trim = c.trim;
    }
    // The field is optional, so a table without it is saved with no attempt to write the mark.
    if (f[cTrim] >= 0)
        PutLogical(*t, f[cTrim], trim);
    return t->Flush();
}

CWinDefEvents* GetWinDefEvents()
{
    CDbTable* t = GetTableByNumber(CWinDefEvents::kTable);
    // The cast gives null when the table has no sink or one of another class, so callers have to
    // test the result, as ReadTableWindow and WriteWindow do for the columns' sink.
    return t ? dynamic_cast<CWinDefEvents*>(t->Events()) : nullptr;
}

CColDefEvents* GetColDefEvents()
{
    CDbTable* t = GetTableByNumber(CColDefEvents::kTable);
    return t ? dynamic_cast<CColDefEvents*>(t->Events()) : nullptr;
}

void RegisterWindowSinks()
{
    // What is registered is a maker and not an object. Each sink it makes starts with a null table
    // and no bound fields, and until both are set the readers return false.
    RegisterTableEvents(CWinDefEvents::kTable, [] { return std::make_unique<CWinDefEvents>(); });
    RegisterTableEvents(CColDefEvents::kTable, [] { return std::make_unique<CColDefEvents>(); });
}
