/*
 * Moves printed forms between memory and two database tables, one record for each header, row and
 * cell. A load reads the header first, then walks table 16 in key order, where a row's record is
 * followed by those of its cells. A save takes the header's record lock, carries the records over
 * to a changed code, marks them unwritten, writes the rows and cells back and deletes the records
 * still marked. The table position is shared state: the read methods work on the current record,
 * and seeks, appends and writes move it.
 */
#include "forms/blankstore.h"

#include <algorithm>

#include "core/dbregistry.h"
#include "core/dbtable.h"
#include "core/msg.h"
#include "core/utils.h"
#include "core/value.h"
#include "forms/blankrow.h"
#include "forms/blankwin.h"
#include "shell/sinks.h"
#include "xbase/codepage.h"

namespace {

// Bind pairs names[i] with fields[i], so the order here must stay that of
// CBlankCellEvents::EField. A name out of place would send values to the wrong column.
constexpr const char* kCellFieldNames[CBlankCellEvents::kFieldCount] = {
    "CODE", "N_PP", "SIZE",    "SYM",    "BORDER", "HFORMAT", "FORMULA", "WRT", "TYPE",
    "TEXT", "FONT", "VFORMAT", "BSTYLE", "DIR",    "BKCLR",   "PANCLR",  "PAT", "SCNT"};

// Same order as CBlankEvents::EField, for the same reason.
constexpr const char* kHeaderFieldNames[CBlankEvents::kFieldCount] = {
    "CODE", "FML",   "FML2",   "N_OBJ", "FONT",  "SCALE", "WIDTH", "HEIGHT", "LEFT",
    "TOP",  "RIGHT", "BOTTOM", "COUNT", "F_INC", "BSYS",  "EMPH",  "W_INC",  "F_LABEL"};

// A colour of 0 reads as the default, so black is stored with a bit above the colour that other
// readers ignore too.
constexpr int kStoredBlack = 0x02000000;

template <size_t N>
void Bind(const CDbTable* table, const char* const (&names)[N], std::array<int16_t, N>& fields)
{
    // Without a table each index becomes -1, which the Get and Put helpers below treat as an
    // absent field.
    for (size_t i = 0; i < N; ++i)
        fields[i] = static_cast<int16_t>(table ? table->GetFieldIndex(names[i]) : -1);
}

CDbTable* OpenTable(int number)
{
    CDbTable* t = GetTableByNumber(number);
    return t && t->IsTableOpen() ? t : nullptr;
}

std::string RightTrimmed(std::string text)
{
    // For an empty or all-blank text find_last_not_of gives npos, and npos + 1 wraps to 0, so the
    // whole text is erased.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// Clamped before the cast, which would otherwise wrap: 70000 becomes 65535 instead of 4464, and an
// absent or zero size becomes 20.
uint16_t StoredSize(int size) { return static_cast<uint16_t>(std::clamp(size, 20, 65535)); }

// The whole code as the key's first field holds it: the seek finds this code, never a longer one.
std::string CodeKey(const CDbTable& t, int field, const std::string& code)
{
    // With a field 5 wide, "12" becomes "12" and three blanks, which does not match "123". A code
    // already as wide as the field is left as it is.
    std::string key = RightTrimmed(code);
    const int width = t.GetFieldWidth(field);
    if (static_cast<int>(key.size()) < width)
        key.append(static_cast<size_t>(width) - key.size(), ' ');
    return key;
}

bool HoldsCode(CDbTable& t, int field, const std::string& code)
{
    // The stop test of the loops over a form's records. The end of the table is tested first, as
    // there is no record to compare there.
    return !t.IsEof() && RightTrimmed(t.GetTrimmedText(field)) == RightTrimmed(code);
}

void PutNumber(CDbTable& t, int field, int value)
{
    // A table without this column is simply not written, so older layouts with fewer fields still
    // work.
    if (field >= 0)
        t.PutInt(field, value);
}

void PutString(CDbTable& t, int field, const std::string& text)
{
    if (field >= 0)
        t.PutText(field, text);
}

int GetNumber(const CDbTable& t, int field) { return field >= 0 ? t.GetInt(field) : 0; }

std::string GetString(const CDbTable& t, int field) { return field >= 0 ? t.GetTrimmedText(field) : std::string(); }

// Black goes out as 0x02000000, which is not 0, and ReadCell masks it with 0xFFFFFF back to 0.
// Other colours are stored unchanged in their lower 24 bits.
int StoredColor(CHostColor color) { return color == 0 ? kStoredBlack : static_cast<int>(color & 0xFFFFFF); }

// The record of a row or cell may be reused only while it still is this form's: another user's save
// may have deleted it meanwhile.
bool ReusableRecord(CDbTable& t, int codeField, int32_t record, const std::string& code)
{
    // The range is checked before GoTo, so a new row or cell, whose number is 0, moves nothing. On
    // true the table stands on the record, and the caller writes to it without another move.
    if (record <= 0 || static_cast<uint32_t>(record) > t.GetRecordCount())
        return false;
    t.GoTo(static_cast<uint32_t>(record), false);
    return !t.IsDeleted() && HoldsCode(t, codeField, code);
}

} // namespace

// ---- table 16 ----

CBlankCellEvents::CBlankCellEvents(CDbTable* table) : CDbEvents(table) { m_Fields.fill(-1); }

void CBlankCellEvents::BindFields() { Bind(m_table, kCellFieldNames, m_Fields); }

// Needs row.m_Owner set, which CBlankRow::Load does, and the table on a row record. The row's
// values come first, because the cell loop moves the table on.
bool CBlankCellEvents::ReadRow(CBlankRow& row)
{
    CDbTable* t = OpenTable(kTable);
    if (!t)
        return false;
    const auto& f = m_Fields;
    const std::string code = GetString(*t, f[fCode]);
    row.m_Number = GetString(*t, f[fNpp]).substr(0, 3);
    row.m_Height = StoredSize(GetNumber(*t, f[fSize]));
    row.m_RecNo = static_cast<int32_t>(t->GetRecNo());
    const std::string sym = f[fSym] >= 0 ? t->GetText(f[fSym]) : std::string();
    const char kind = sym.empty() ? ' ' : sym[0];
    row.m_Kind = kind == '*' || kind == '#' || kind == '@' || kind == '$' ? kind : ' ';
    // A row record reuses the cell columns with other meanings: SIZE is the height, BORDER the
    // repeat count, HFORMAT the choice of sheets and FORMULA the condition.
    row.m_Repeat = static_cast<int16_t>(GetNumber(*t, f[fBorder]));
    row.m_PrintOn = static_cast<uint8_t>(std::clamp(GetNumber(*t, f[fHFormat]), 0, 2));
    row.m_Condition = GetString(*t, f[fFormula]);
    row.m_Cells.clear();
    bool complete = true;
    // Row "004" owns "004000", "004001" and so on. The next row's "005" has just three characters
    // and ends the loop, leaving the table on that row for the next read.
    for (t->Skip(1, false); HoldsCode(*t, f[fCode], code); t->Skip(1, false)) {
        const std::string number = GetString(*t, f[fNpp]);
        if (number.size() <= 3 || number.compare(0, 3, row.m_Number) != 0)
            break;
        CBlankCell& cell = row.m_Cells.emplace_back();
        // Load stands left of the && so that the remaining cells are still read after one has
        // failed.
        complete = cell.Load(*row.m_Owner) && complete;
    }
    return complete;
}

bool CBlankCellEvents::ReadCell(CBlankCell& cell)
{
    CDbTable* t = OpenTable(kTable);
    if (!t)
        return false;
    const auto& f = m_Fields;
    const CBlankWin* form = cell.m_Owner;
    const int type = GetNumber(*t, f[fType]);
    // A stored 5 or any unknown type turns into a text cell, so an end-of-row cell cannot come
    // from a record.
    cell.m_Type = static_cast<uint8_t>(type >= 0 && type <= 4 ? type : 0);
    cell.m_RecNo = static_cast<int32_t>(t->GetRecNo());
    bool ok = true;
    if (cell.m_Type != kCellResult && cell.m_Type != kCellPicture && f[fText] >= 0) {
        // The table layer reports a damaged memo and lets the user go on with an empty text; the
        // cell must not then be saved over the text it could not read.
        CDbErrorRecord& error = GetEngineErrorRecord();
        // Cleared first, so that an error left by earlier work is not taken for a failure of this
        // memo.
        error.code = 0;
        std::string text;
        ok = t->GetMemo(f[fText], text) && error.code == 0;
        cell.m_Text = ok ? text : std::string();
    }
    cell.m_Formula = GetString(*t, f[fFormula]);
    const std::string fontText = GetString(*t, f[fFont]);
    CHostFont font;
    if (!fontText.empty() && TextToFont(fontText, font)) {
        // The stored height is converted at the form's scale, or at 96 when there is no form or
        // its scale is not positive.
        FontHeightToTenthPoints(font, form && form->m_Scale > 0 ? form->m_Scale : 96);
        cell.m_Font = font;
    } else if (form) {
        // A cell without a readable font takes the form's, so the header's font and scale must be
        // loaded before the rows.
        cell.m_Font = form->m_Font;
    }
    cell.m_VAlign = static_cast<uint8_t>(std::clamp(GetNumber(*t, f[fVFormat]), 0, 2));
    cell.m_HAlign = static_cast<uint8_t>(std::clamp(GetNumber(*t, f[fHFormat]), 0, 2));
    cell.m_Borders = static_cast<uint8_t>(GetNumber(*t, f[fBorder]) & 15);
    const int style = GetNumber(*t, f[fBStyle]);
    cell.m_BorderStyle = static_cast<uint8_t>(style >= 0 && style <= 3 ? style : 0);
    cell.m_Width = StoredSize(GetNumber(*t, f[fSize]));
    cell.m_Angle = GetNumber(*t, f[fDir]);
    // 0 leaves the colour the cell already has, which for a newly made cell is the default: white
    // fill here, black text below.
    if (const int fill = GetNumber(*t, f[fBkClr]); fill != 0)
        cell.m_FillColor = static_cast<CHostColor>(fill) & 0xFFFFFF;
    if (const int text = GetNumber(*t, f[fPanClr]); text != 0)
        cell.m_TextColor = static_cast<CHostColor>(text) & 0xFFFFFF;
    const int pattern = GetNumber(*t, f[fPat]);
    cell.m_Pattern = static_cast<uint8_t>(pattern >= 0 && pattern <= 6 ? pattern : 0);
    cell.m_RowSpan = static_cast<uint8_t>(std::clamp(GetNumber(*t, f[fScnt]), 0, 255));
    return ok;
}

// Expects m_Number to be set by CBlankRow::Store. A reused record is overwritten in place;
// otherwise a record is appended and its number kept in the row, so that the next save finds it
// again.
bool CBlankCellEvents::WriteRow(CBlankRow& row)
{
    CDbTable* t = OpenTable(kTable);
    if (!t || !row.m_Owner)
        return false;
    const auto& f = m_Fields;
    const std::string& code = row.m_Owner->m_Code;
    if (!ReusableRecord(*t, f[fCode], row.m_RecNo, code)) {
        if (!t->Append(false, false, nullptr, nullptr))
            return false;
        row.m_RecNo = static_cast<int32_t>(t->GetRecNo());
    }
    PutString(*t, f[fCode], code);
    PutString(*t, f[fNpp], row.m_Number);
    PutNumber(*t, f[fSize], row.m_Height);
    // Marks the record as written in this save; CBlankEvents::Save deletes those it finds still
    // marked "F".
    PutString(*t, f[fWrt], "T");
    PutString(*t, f[fSym], std::string(1, row.m_Kind));
    PutNumber(*t, f[fBorder], row.m_Repeat);
    PutNumber(*t, f[fHFormat], row.m_PrintOn);
    PutString(*t, f[fFormula], row.m_Condition);
    // The row is flushed before its cells, since each stored cell moves the same table to another
    // record.
    bool ok = t->Flush();
    for (size_t i = 0; i < row.m_Cells.size(); ++i)
        ok = row.m_Cells[i].Store(static_cast<int>(i), row.m_Number) && ok;
    return ok;
}

bool CBlankCellEvents::WriteCell(CBlankCell& cell, const std::string& number)
{
    CDbTable* t = OpenTable(kTable);
    // An end-of-row cell has no record, yet counts as a success while the table is open; otherwise
    // WriteRow would report a failure for a complete row.
    if (!t || cell.m_Type == kCellEndOfRow)
        return t != nullptr;
    if (!cell.m_Owner)
        return false;
    const auto& f = m_Fields;
    const std::string& code = cell.m_Owner->m_Code;
    if (!ReusableRecord(*t, f[fCode], cell.m_RecNo, code)) {
        if (!t->Append(false, false, nullptr, nullptr))
            return false;
        cell.m_RecNo = static_cast<int32_t>(t->GetRecNo());
        // A new record has no memo yet, so the text must be written even if it was not edited
        // since it was loaded.
        cell.m_TextChanged = true;
    }
    PutString(*t, f[fCode], code);
    PutString(*t, f[fNpp], number);
    PutNumber(*t, f[fType], cell.m_Type);
    if (cell.m_Type != kCellResult && cell.m_Type != kCellPicture && cell.m_TextChanged && f[fText] >= 0)
        t->PutMemo(f[fText], cell.m_Text);
    PutString(*t, f[fFormula], cell.m_Formula);
    PutString(*t, f[fFont], FontToText(cell.m_Font));
    PutNumber(*t, f[fVFormat], cell.m_VAlign);
    PutNumber(*t, f[fHFormat], cell.m_HAlign);
    PutNumber(*t, f[fBorder], cell.m_Borders);
    PutNumber(*t, f[fBStyle], cell.m_BorderStyle);
    PutNumber(*t, f[fSize], cell.m_Width);
    PutNumber(*t, f[fDir], cell.m_Angle);
    PutString(*t, f[fWrt], "T");
    PutNumber(*t, f[fBkClr], StoredColor(cell.m_FillColor));
    PutNumber(*t, f[fPanClr], StoredColor(cell.m_TextColor));
    PutNumber(*t, f[fPat], cell.m_Pattern);
    PutNumber(*t, f[fScnt], cell.m_RowSpan);
    const bool ok = t->Flush();
    // Cleared only after a successful flush, so that a failed write leaves the text due for the
    // next save.
    if (ok)
        cell.m_TextChanged = false;
    return ok;
}

void CBlankCellEvents::CopyBlank(const std::string& oldCode, const std::string& newCode)
{
    CDbTable* t = OpenTable(kTable);
    // An empty code would match the records whose CODE is blank, so nothing is copied for it.
    if (!t || oldCode.empty() || oldCode[0] == ' ')
        return;
    const int codeField = m_Fields[fCode];
    if (!t->Seek(CodeKey(*t, codeField, oldCode), false))
        return;
    while (HoldsCode(*t, codeField, oldCode)) {
        // The append leaves the table on the copy, so the source record's number is kept to return
        // to it and step on from there.
        const uint32_t copied = t->GetRecNo();
        if (!t->Append(true, false, nullptr, nullptr))
            break;
        PutString(*t, codeField, newCode);
        t->Flush();
        t->GoTo(copied, false);
        t->Skip(1, false);
    }
}

// ---- table 15 ----

CBlankEvents::CBlankEvents(CDbTable* table) : CDbEvents(table) { m_Fields.fill(-1); }

void CBlankEvents::BindFields() { Bind(m_table, kHeaderFieldNames, m_Fields); }

bool CBlankEvents::Load(CBlankWin& form)
{
    CDbTable* t = OpenTable(kTable);
    if (!t)
        return false;
    const auto& f = m_Fields;
    // Header values are set before any row is read, because the cells fall back on the form's font
    // and scale.
    form.m_Code = GetString(*t, f[fCode]);
    form.m_Fml = GetString(*t, f[fFml]);
    form.m_Fml2 = GetString(*t, f[fFml2]);
    form.m_HeaderRecNo = static_cast<int32_t>(t->GetRecNo());
    form.m_IsSystem = GetString(*t, f[fNObj]) == "00";
    CHostFont font;
    // An unreadable font text is replaced by whatever font the empty text gives, so the conversion
    // below has a font to work on.
    if (!TextToFont(GetString(*t, f[fFont]), font))
        TextToFont("", font);
    form.m_Scale = static_cast<int16_t>(GetNumber(*t, f[fScale]));
    FontHeightToTenthPoints(font, form.m_Scale > 0 ? form.m_Scale : 96);
    form.m_Font = font;
    form.m_PageWidth = GetNumber(*t, f[fWidth]);
    form.m_PageHeight = GetNumber(*t, f[fHeight]);
    form.m_Margins = {GetNumber(*t, f[fLeft]), GetNumber(*t, f[fTop]), GetNumber(*t, f[fRight]),
                      GetNumber(*t, f[fBottom])};
    form.m_LabelCount = GetNumber(*t, f[fCount]);
    form.m_Emph = static_cast<int16_t>(GetNumber(*t, f[fEmph]));
    form.m_Rows.clear();
    form.m_ReadIncomplete = false;
    CDbTable* cells = OpenTable(CBlankCellEvents::kTable);
    CBlankCellEvents* sink = GetBlankCellEvents();
    // Without table 16 or its sink the form still loads, with its header and no rows.
    if (!cells || !sink)
        return true;
    const int codeField = sink->m_Fields[CBlankCellEvents::fCode];
    cells->Seek(CodeKey(*cells, codeField, form.m_Code), false);
    while (HoldsCode(*cells, codeField, form.m_Code)) {
        const uint32_t before = cells->GetRecNo();
        CBlankRow& row = form.m_Rows.emplace_back();
        if (!row.Load(form))
            form.m_ReadIncomplete = true;
        // A row read that did not move the table would be repeated for ever; stepping over the
        // record guarantees progress.
        if (cells->GetRecNo() == before)
            cells->Skip(1, false);
    }
    return true;
}

bool CBlankEvents::Save(CBlankWin& form)
{
    CDbTable* t = OpenTable(kTable);
    CDbTable* cells = OpenTable(CBlankCellEvents::kTable);
    CBlankCellEvents* sink = GetBlankCellEvents();
    if (!t || form.m_HeaderRecNo <= 0)
        return false;
    // Rows are numbered with three digits, 000 to 999, so 1000 is the most that fits, and ReadRow
    // matches a row's cells by those three digits.
    if (form.m_Rows.size() > 1000) {
        static const std::string text = Utf8ToCp1251("В бланке не может быть больше 1000 строк.");
        MessageBoxText(text);
        return false;
    }
    // Records that could not be read have no full counterpart in memory, so a save would overwrite
    // or delete what is still in the table.
    if (form.m_ReadIncomplete)
        return false;
    const uint32_t header = static_cast<uint32_t>(form.m_HeaderRecNo);
    // Another user's save of the same form waits for this one: records are reused or swept only
    // while nobody else is writing them.
    if (!t->HoldRecordLockAsking(header))
        return false;
    const auto& f = m_Fields;
    t->GoTo(header, false);
    const std::string stored = GetString(*t, f[fCode]);
    const int codeField = sink ? sink->m_Fields[CBlankCellEvents::fCode] : -1;
    if (cells && sink && RightTrimmed(stored) != RightTrimmed(form.m_Code)) {
        // A changed form code is carried over to the records first; under the old code
        // ReusableRecord would refuse them. Each turn seeks afresh, because changing CODE moves
        // the record within the order being walked. A failed flush ends the loop, as the same
        // record could be found again and again.
        while (cells->Seek(CodeKey(*cells, codeField, stored), false) && HoldsCode(*cells, codeField, stored)) {
            PutString(*cells, codeField, form.m_Code);
            if (!cells->Flush())
                break;
        }
    }
    t->GoTo(header, false);
    PutString(*t, f[fCode], form.m_Code);
    PutString(*t, f[fFml], form.m_Fml);
    PutString(*t, f[fFml2], form.m_Fml2);
    PutString(*t, f[fFont], FontToText(form.m_Font));
    PutNumber(*t, f[fScale], form.m_Scale);
    PutNumber(*t, f[fWidth], form.m_PageWidth);
    PutNumber(*t, f[fHeight], form.m_PageHeight);
    PutNumber(*t, f[fLeft], form.m_Margins[0]);
    PutNumber(*t, f[fTop], form.m_Margins[1]);
    PutNumber(*t, f[fRight], form.m_Margins[2]);
    PutNumber(*t, f[fBottom], form.m_Margins[3]);
    PutNumber(*t, f[fCount], form.m_LabelCount);
    PutNumber(*t, f[fBSys], 1);
    bool ok = t->Flush();
    if (cells && sink) {
        // Three passes: mark the form's records "F", let the rows and cells write "T" into theirs,
        // then delete those still "F". If a row with two cells was removed from the form, its
        // three records get no "T" and go in the last pass. Without a WRT field nothing is
        // deleted.
        const int wrt = sink->m_Fields[CBlankCellEvents::fWrt];
        const std::string key = CodeKey(*cells, codeField, form.m_Code);
        if (cells->Seek(key, false))
            for (; HoldsCode(*cells, codeField, form.m_Code); cells->Skip(1, false)) {
                PutString(*cells, wrt, "F");
                ok = cells->Flush() && ok;
            }
        for (size_t i = 0; i < form.m_Rows.size(); ++i)
            ok = form.m_Rows[i].Store(static_cast<int>(i)) && ok;
        if (cells->Seek(key, false))
            for (; HoldsCode(*cells, codeField, form.m_Code); cells->Skip(1, false))
                if (wrt >= 0 && !cells->GetLogical(wrt))
                    cells->Delete();
    }
    // No return lies between taking the lock and this line; an exit added in between would have to
    // release it too.
    t->ReleaseRecordLock(header);
    return ok;
}

bool CBlankEvents::OnAppend(bool copy, CValue* /*value*/, CValue* initialValues)
{
    CDbTable* t = m_table;
    if (!t)
        return false;
    const auto& f = m_Fields;
    std::string oldCode;
    bool duplicate = copy;
    if (copy) {
        // The source form's code is read before NextNumber gives the new record its own; CopyBlank
        // needs both.
        oldCode = GetString(*t, f[fCode]);
    } else if (initialValues && initialValues->Deref().IsArray() && initialValues->Deref().Count() > 0) {
        CValue& values = initialValues->Deref();
        // With an array of initial values, its first element serves as the source code, and the
        // form counts as a duplicate, so its rows and cells are copied as well.
        oldCode = RightTrimmed(std::string(values.At(0).Deref().TextView()));
        t->RecordToArray(values, 0, false, 0);
        m_valueSet = true;
        PutString(*t, f[fCode], "");
        duplicate = true;
    }
    t->NextNumber("CODE", true, nullptr, 1);
    PutNumber(*t, f[fFInc], 1);
    if (duplicate) {
        if (!oldCode.empty())
            if (CBlankCellEvents* sink = GetBlankCellEvents())
                sink->CopyBlank(oldCode, GetString(*t, f[fCode]));
    } else {
        // An entirely new form starts as 210 by 297 mm, A4 upright, with margins of 10 mm.
        PutNumber(*t, f[fWidth], 21000);
        PutNumber(*t, f[fHeight], 29700);
        for (int field : {fLeft, fTop, fRight, fBottom})
            PutNumber(*t, f[field], 1000);
    }
    return t->Flush();
}

bool CBlankEvents::MayDelete()
{
    CDbTable* t = m_table;
    CDbTable* cells = OpenTable(CBlankCellEvents::kTable);
    CBlankCellEvents* sink = GetBlankCellEvents();
    if (!t || !cells || !sink)
        return false;
    const std::string code = GetString(*t, m_Fields[fCode]);
    const int codeField = sink->m_Fields[CBlankCellEvents::fCode];
    // The form's rows and cells are deleted here, before the header itself. When table 16 or its
    // sink is missing the answer is false and nothing is touched.
    if (cells->Seek(CodeKey(*cells, codeField, code), false))
        for (; HoldsCode(*cells, codeField, code); cells->Skip(1, false))
            cells->Delete();
    t->Select();
    return true;
}

// ---- rows and cells ----

bool CBlankRow::Load(CBlankWin& form)
{
    // The owner is set first, since ReadRow passes it on to the cells. The end-of-row cell is
    // ensured even after a failed read, as it is not stored.
    m_Owner = &form;
    CBlankCellEvents* sink = GetBlankCellEvents();
    const bool ok = sink && sink->ReadRow(*this);
    EnsureEndCell();
    return ok;
}

bool CBlankRow::Store(int index)
{
    // Numbers are rebuilt from the position at each save, so inserted or removed rows leave no
    // gaps: the third row becomes "002".
    m_Number = ZeroPadNumber(static_cast<unsigned>(index), 3);
    CBlankCellEvents* sink = GetBlankCellEvents();
    return sink && sink->WriteRow(*this);
}

bool CBlankCell::Load(CBlankWin& form)
{
    m_Owner = &form;
    // The text will match the record just read, so a later save need not write the memo again.
    m_TextChanged = false;
    CBlankCellEvents* sink = GetBlankCellEvents();
    if (!sink || !sink->ReadCell(*this))
        return false;
    // The path is in m_Formula, so the picture comes after the read. A missing loader leaves the
    // cell without a picture but does not fail the load.
    if (m_Type == kCellPicture && !m_Formula.empty())
        if (const CBlankPictureLoader& loader = BlankPictureLoader())
            m_Picture = loader(m_Formula);
    return true;
}

bool CBlankCell::Store(int index, const std::string& rowNumber)
{
    CBlankCellEvents* sink = GetBlankCellEvents();
    // Cell 1 of row "002" becomes "002001", which sorts after its row and before row "003".
    return sink && sink->WriteCell(*this, rowNumber + ZeroPadNumber(static_cast<unsigned>(index), 3));
}

// ---- the sinks ----

CBlankCellEvents* GetBlankCellEvents()
{
    CDbTable* t = GetTableByNumber(CBlankCellEvents::kTable);
    // Gives null as well when the table's sink is of another class, so callers test for null
    // before use.
    return t ? dynamic_cast<CBlankCellEvents*>(t->Events()) : nullptr;
}

CBlankEvents* GetBlankEvents()
{
    CDbTable* t = GetTableByNumber(CBlankEvents::kTable);
    return t ? dynamic_cast<CBlankEvents*>(t->Events()) : nullptr;
}

void RegisterFormSinks()
{
    RegisterTableEvents(CBlankEvents::kTable, [] { return std::make_unique<CBlankEvents>(); });
    RegisterTableEvents(CBlankCellEvents::kTable, [] { return std::make_unique<CBlankCellEvents>(); });
}
