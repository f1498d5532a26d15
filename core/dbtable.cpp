// The table object: construction, open and close, the selected table, the field list and the
// record buffer with its code-page conversion.
#include "core/dbtable.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/dbregistry.h"
#include "core/eval.h"
#include "core/names.h"
#include "res/strings.h"
#include "xbase/codepage.h"
#include "xbase/memo.h"
#include "xbase/table.h"

namespace {

// Which table owns which work area, so that selecting one clears the current flag of the other.
struct COpenArea {
    int area;
    CDbTable* table;
};
std::vector<COpenArea>& OpenAreas()
{
    static std::vector<COpenArea> areas;
    return areas;
}
int g_nextArea = 0;

bool ReadIsMono()
{
    if (!GetEval() || SysVars().IsMono < 0)
        return false;
    return GetVariable(SysVars().IsMono).ToLogical();
}

bool CompileBlock(const std::string& text, CEvalBlock& block)
{
    block.Clear();
    if (text.find_first_not_of(' ') == std::string::npos || !GetEval())
        return true;
    return GetEval()->CompileText(text, block);
}

} // namespace

CDbTable::CDbTable() : m_xb(std::make_unique<CXbTable>()) { m_xb->SetHideDeleted(true); }

CDbTable::~CDbTable()
{
    // Whoever opened the table closes it first; an open one is only taken off the area list.
    auto& areas = OpenAreas();
    std::erase_if(areas, [this](const COpenArea& a) { return a.table == this; });
    if (GetEngineErrorRecord().current == this)
        GetEngineErrorRecord().current = nullptr;
}

bool CDbTable::Define(const CDbTableDef& def)
{
    m_number = static_cast<uint8_t>(def.number);
    m_alias = def.alias;
    m_description = def.description;
    m_indexCount = static_cast<uint8_t>(def.indexCount);
    m_sharedByDefault = def.shared;
    m_version = def.version;
    m_group = static_cast<uint8_t>(def.group);
    bool ok = CompileBlock(def.nameBlock, m_nameBlock);
    ok = CompileBlock(def.validBlock, m_validBlock) && ok;
    ok = CompileBlock(def.appendBlock, m_appendBlock) && ok;
    ok = CompileBlock(def.deleteBlock, m_deleteBlock) && ok;
    return ok;
}

void CDbTable::SetEvents(std::unique_ptr<CDbEvents> events)
{
    m_events = std::move(events);
    if (m_events)
        m_events->SetTable(this);
}

bool CDbTable::EngineOpen(const std::string& path, int mode)
{
    // A stale answer from an earlier question must not make this open loop.
    m_retry = false;
    for (;;) {
        m_retry = false;
        int err = m_xb->Open(path, static_cast<XbOpenMode>(mode));
        if (err == XB_OK)
            return true;
        if (err == XB_CANNOT_OPEN && m_xb->OpenError() == ENOENT) {
            // The data file was there: its memo file is missing, which no retry brings back.
            DbFileExists(XbMemoPath(path), true);
            return false;
        }
        Check(err);
        if (!m_retry)
            return false;
        // Tried again as the user asked: an error of the operation only if a later try fails too.
        --GetEngineErrorRecord().count;
    }
}

bool CDbTable::Open(const std::string& file, const std::string& alias, bool shared, bool readOnly, int indexCount)
{
    if (m_open)
        Close();
    std::string path = DbMapPath(DbMakePath(file, "DBF"));
    if (!DbFileExists(path, true))
        return false;
    if (m_number != 250 && ReadIsMono())
        shared = false;
    const int mode = readOnly ? 1 : shared ? 0 : 2;
    // Paths stay as found: on this system the case of a name is part of it.
    m_filePath = path;
    m_alias = alias;
    GetEngineErrorRecord().current = this;
    if (!EngineOpen(path, mode)) {
        m_workArea = 0;
        return false;
    }
    m_workArea = ++g_nextArea;
    m_openedShared = shared;
    m_readOnly = readOnly;
    m_fieldCount = static_cast<int16_t>(m_xb->Fields().size());
    m_indexCount = static_cast<uint8_t>(indexCount);
    m_open = true;
    m_filterText.clear();
    m_filterOn = false;
    m_relations.clear();
    m_recordLength = static_cast<int16_t>(m_xb->RecordLength());
    m_recordCount = m_xb->RecordCount();
    OpenAreas().push_back({m_workArea, this});
    m_current = false;
    Select();
    if (!OpenIndexes()) {
        Close();
        return false;
    }
    if (m_detectBinary || RebuildNeeded()) {
        RebuildFields();
        if (m_events)
            m_events->BindFields();
    }
    m_rawFields = std::any_of(m_fields.begin(), m_fields.end(), [](const CDbField& f) { return f.raw; });
    m_xb->SetTranslate(false);
    if (m_detectBinary)
        DetectBinaryFields();
    m_xb->SetTranslate(!m_rawFields);
    if (m_events)
        m_events->OnOpened();
    ReadRecord(true);
    return true;
}

// The list is kept only when the file's structure is the one it describes, field by field: a
// table whose fields changed but kept their count and record length gets a new list.
bool CDbTable::RebuildNeeded() const
{
    const auto& xf = m_xb->Fields();
    if (xf.size() != m_fields.size() || m_buffer.size() != m_xb->RecordLength())
        return true;
    for (size_t i = 0; i < xf.size(); ++i) {
        CDbField f;
        f.name = xf[i].name;
        f.type = xf[i].type;
        f.width = static_cast<int16_t>(xf[i].len);
        f.decimals = xf[i].dec;
        f.offset = static_cast<int16_t>(xf[i].offset);
        if (!f.SameLayout(m_fields[i]))
            return true;
    }
    return false;
}

void CDbTable::RebuildFields()
{
    m_fields.clear();
    int16_t offset = 1;
    for (const CXbField& x : m_xb->Fields()) {
        CDbField f;
        f.name = x.name;
        f.type = x.type;
        f.width = static_cast<int16_t>(x.len);
        f.decimals = x.dec;
        f.offset = offset;
        offset = static_cast<int16_t>(offset + f.width);
        m_fields.push_back(f);
    }
    m_buffer.assign(m_xb->RecordLength(), ' ');
    m_layoutId = NewTableLayoutId();
}

void CDbTable::DetectBinaryFields()
{
    ReadRecord(true);
    const size_t len = std::min(m_buffer.size(), static_cast<size_t>(m_recordLength));
    if (std::memchr(m_buffer.data(), 0, len) == nullptr)
        return;
    m_rawFields = true;
    for (CDbField& f : m_fields)
        f.raw = std::memchr(m_buffer.data() + f.offset, 0, static_cast<size_t>(f.width)) != nullptr;
    // The record was read before the decision: convert the fields that are not raw now.
    ToProgram(m_buffer);
}

void CDbTable::ForgetOpenState()
{
    m_useCount = 0;
    m_indexNames.clear();
    m_openIndexCount = 0;
    m_order = 0;
    m_filePath.clear();
    m_workArea = 0;
    m_open = false;
    m_filterText.clear();
    m_filterOn = false;
    m_relations.clear();
    m_recordCount = 0;
    m_current = false;
    m_heldLocks.clear();
    m_fileHeld = false;
}

void CDbTable::Close()
{
    if (Select()) {
        Flush();
        Check(m_xb->Close());
        m_current = false;
    }
    auto& areas = OpenAreas();
    const int area = m_workArea;
    std::erase_if(areas, [area](const COpenArea& a) { return a.area == area; });
    ForgetOpenState();
}

bool CDbTable::Select(int previousArea)
{
    if (m_current && previousArea == 0)
        return m_workArea != 0;
    if (m_workArea == 0)
        return false;
    // The engine keeps no selected area of its own; the flags keep the program's view of it.
    int before = 0;
    for (const COpenArea& a : OpenAreas())
        if (a.table != this && a.table->m_current)
            before = a.area;
    m_current = true;
    GetEngineErrorRecord().current = this;
    if (previousArea != 0)
        before = previousArea;
    if (before != 0 && before != m_workArea)
        for (const COpenArea& a : OpenAreas())
            if (a.area == before)
                a.table->m_current = false;
    return true;
}

void CDbTable::ToProgram(std::string& image) const
{
    for (const CDbField& f : m_fields)
        if (!f.raw && f.type == 'C' && static_cast<size_t>(f.offset + f.width) <= image.size())
            Cp866ToCp1251(image.data() + f.offset, static_cast<size_t>(f.width));
}

void CDbTable::ToFile(std::string& image) const
{
    for (const CDbField& f : m_fields)
        if (!f.raw && f.type == 'C' && static_cast<size_t>(f.offset + f.width) <= image.size())
            Cp1251ToCp866(image.data() + f.offset, static_cast<size_t>(f.width));
}

void CDbTable::ReadRecord(bool follow)
{
    if (!Select())
        return;
    m_xb->ReadRecord(&m_buffer);
    if (m_rawFields)
        ToProgram(m_buffer);
    m_buffer.resize(static_cast<size_t>(m_recordLength), ' ');
    m_dirty = false;
    m_recNo = m_xb->RecNo();
    if (follow)
        FollowRelations();
}

bool CDbTable::Flush()
{
    if (!m_dirty)
        return true;
    if (!Select())
        return false; // a change that cannot be written is not reported as written
    if (m_xb->Eof()) {
        // There is no record to write to; the change cannot be kept.
        m_dirty = false;
        ReadRecord(false);
        return false;
    }
    if (!Lock(true)) {
        ReadRecord(true);
        return false;
    }
    std::string image = m_buffer;
    if (m_rawFields)
        ToFile(image);
    // A repair of a damaged index inside the commit closes and reopens the table, which must not
    // write the change a second time; after the repair it is written once more here.
    m_dirty = false;
    bool ok = Check(m_xb->WriteRecord(image)) && Check(m_xb->Commit());
    bool repaired = false;
    if (!ok && m_retry) {
        m_retry = false;
        repaired = true;
        ok = Lock(true) && Check(m_xb->WriteRecord(image), false) && Check(m_xb->Commit(), false);
    }
    if (m_openedShared && !m_readOnly
        && std::find(m_heldLocks.begin(), m_heldLocks.end(), m_recNo) == m_heldLocks.end())
        Check(m_xb->Unlock(m_recNo));
    if (!ok || repaired) {
        // Failed: the engine dropped the change, and the buffer shows the record as stored. After
        // a repair: the buffer shows the change as written.
        ReadRecord(false);
        return ok;
    }
    return true;
}

bool CDbTable::StoreRecord()
{
    if (m_openedShared || m_readOnly)
        return Flush();
    if (!m_dirty)
        return true;
    if (!Select() || m_xb->Eof())
        return Flush();
    std::string image = m_buffer;
    if (m_rawFields)
        ToFile(image);
    m_dirty = false;
    if (!Check(m_xb->WriteRecord(image))) {
        ReadRecord(false);
        return false;
    }
    return true;
}

bool CDbTable::CommitRecords() { return Select() && Check(m_xb->Commit()); }

void CDbTable::SetRecordText(const std::string& text)
{
    const size_t len = static_cast<size_t>(std::max<int16_t>(m_recordLength, 0));
    m_buffer.assign(len, ' ');
    std::memcpy(m_buffer.data(), text.data(), std::min(text.size(), len));
    m_dirty = true;
}

int CDbTable::GetFieldIndex(const char* name) const
{
    if (!m_open || name == nullptr || std::strchr(name, '+') != nullptr)
        return -1;
    const char* arrow = std::strrchr(name, '>');
    std::string_view wanted = arrow ? arrow + 1 : name;
    for (size_t i = 0; i < m_fields.size(); ++i) {
        const std::string& f = m_fields[i].name;
        if (f.size() == wanted.size() && std::equal(f.begin(), f.end(), wanted.begin(), [](char a, char b) {
                return UpperCp1251(static_cast<unsigned char>(a)) == UpperCp1251(static_cast<unsigned char>(b));
            }))
            return static_cast<int>(i);
    }
    return -1;
}

int CDbTable::GetFieldWidth(int index) const
{
    return ValidIndex(index) ? m_fields[static_cast<size_t>(index)].width : 0;
}

bool CDbTable::IsAlias(const std::string& name) const
{
    return name.size() == m_alias.size() && std::equal(name.begin(), name.end(), m_alias.begin(), [](char a, char b) {
               return UpperCp1251(static_cast<unsigned char>(a)) == UpperCp1251(static_cast<unsigned char>(b));
           });
}

// Runs one of the table's blocks with this table as the interpreter's current table.
bool CDbTable::RunTableBlock(CEvalBlock& block, CValue* result, int count, const CValue* a1, const CValue* a2)
{
    CEval* eval = GetEval();
    if (!eval || !block.IsSet())
        return false;
    const int saved = eval->CurrentTable();
    eval->SetCurrentTable(m_number);
    const bool ok = eval->Run(block, result, count, a1, a2);
    eval->SetCurrentTable(saved);
    Select();
    return ok;
}

void CDbTable::SetHideDeleted(bool hide) { m_xb->SetHideDeleted(hide); }

void CDbTable::MarkRawFields(const std::vector<std::string>& names)
{
    bool any = false;
    for (CDbField& f : m_fields)
        for (const std::string& name : names)
            if (name.size() == f.name.size()
                && std::equal(name.begin(), name.end(), f.name.begin(), [](char a, char b) {
                       return UpperCp1251(static_cast<unsigned char>(a)) == UpperCp1251(static_cast<unsigned char>(b));
                   }))
                f.raw = any = true;
    if (!any || !m_open)
        return;
    m_rawFields = true;
    m_xb->SetTranslate(false);
    ReadRecord(false);
}

bool CDbTable::HoldRecordLock(uint32_t recordNumber)
{
    if (!Select() || m_readOnly)
        return false;
    if (std::find(m_heldLocks.begin(), m_heldLocks.end(), recordNumber) != m_heldLocks.end())
        return true;
    if (m_openedShared) {
        const XbError err = m_xb->LockRecord(recordNumber);
        if (err == XB_LOCK_FAILED)
            return Check(err, false);
        if (err != XB_OK)
            return false;
    }
    m_heldLocks.push_back(recordNumber);
    return true;
}

bool CDbTable::HoldRecordLockAsking(uint32_t recordNumber)
{
    while (!HoldRecordLock(recordNumber)) {
        if (!Select() || m_readOnly || !AskRetryBusy())
            return false;
    }
    return true;
}

bool CDbTable::HoldsRecordLock(uint32_t recordNumber) const
{
    return std::find(m_heldLocks.begin(), m_heldLocks.end(), recordNumber) != m_heldLocks.end();
}

bool CDbTable::HoldFileLock()
{
    if (m_fileHeld)
        return true;
    if (!Lock(false))
        return false;
    m_fileHeld = m_openedShared;
    return true;
}

void CDbTable::ReleaseFileLock()
{
    if (!m_fileHeld)
        return;
    m_fileHeld = false;
    Unlock(false);
}

void CDbTable::ReleaseRecordLock(uint32_t recordNumber)
{
    auto it = std::find(m_heldLocks.begin(), m_heldLocks.end(), recordNumber);
    if (it == m_heldLocks.end())
        return;
    m_heldLocks.erase(it);
    if (m_openedShared && Select())
        Check(m_xb->Unlock(recordNumber));
}

bool CDbTable::AppendRaw()
{
    if (!Select())
        return false;
    Flush();
    const bool done = Check(m_xb->AppendBlank());
    m_recordCount = m_xb->RecordCount();
    ReadRecord(false);
    return done;
}
