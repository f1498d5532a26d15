// What changes a table rather than where it stands: index files and orders, relations, appending,
// deleting and recalling records, zap, next numbers, and the exclusive reopen with reindex and pack.
#include <cctype>

#include "core/dbregistry.h"
#include "core/dbtable.h"
#include "core/eval.h"
#include "xbase/codepage.h"
#include "xbase/table.h"

namespace {

// A new file's name is upper case, as the other programs on the share expect.
std::string NewFilePath(const std::string& path)
{
    std::string found = DbMapPath(path);
    if (DbFileExists(found, false))
        return found;
    const size_t slash = found.find_last_of('/');
    for (size_t i = slash == std::string::npos ? 0 : slash + 1; i < found.size(); ++i)
        found[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(found[i])));
    return found;
}

// Times the numbering looks again for the last record before it asks as for a refused lock.
constexpr int kNumberingRounds = 100;

} // namespace

std::string CDbTable::IndexFileName(int n) const
{
    return DbFindFile(DbMakePath(m_filePath, "") + std::string(static_cast<size_t>(n), '_') + ".NTX");
}

bool CDbTable::OpenIndexes()
{
    for (int n = 0; n < m_indexCount; ++n)
        if (!OpenIndex(IndexFileName(n), false))
            return false;
    return true;
}

// A damaged header would keep the index from opening, and so from the reindex that mends other
// damage: while its key expression can be read, the index is built anew from it.
int CDbTable::OpenIndexFile(const std::string& path)
{
    const int err = m_xb->OpenIndex(path);
    return err == XB_INDEX_HEADER || err == XB_INDEX_SIZE ? m_xb->RecreateIndex(path) : err;
}

bool CDbTable::OpenIndex(const std::string& name, bool quiet)
{
    const std::string path = DbMapPath(DbMakePath(name, "NTX"));
    for (size_t i = 0; i < m_indexNames.size(); ++i)
        if (m_indexNames[i] == path) {
            SetOrder(static_cast<int>(i) + 1);
            return true;
        }
    if (!Select() || !DbFileExists(path, !quiet))
        return false;
    if (!Call([&] { return OpenIndexFile(path); }))
        return false;
    m_indexNames.push_back(path);
    ++m_openIndexCount;
    m_order = m_openIndexCount; // the engine makes a new index the current order
    return true;
}

void CDbTable::CloseIndex(int order)
{
    if (!Select())
        return;
    if (order != 0)
        SetOrder(order);
    if (m_order == 0 || m_openIndexCount == 0)
        return;
    Check(m_xb->CloseIndex());
    m_indexNames.erase(m_indexNames.begin() + (m_order - 1));
    m_order = 0;
    --m_openIndexCount;
    if (m_openIndexCount > 0)
        SetOrder(1);
}

bool CDbTable::CreateIndex(const char* file, const std::string& keyExpression, bool lock)
{
    if (!Select() || file == nullptr)
        return false;
    if (lock && !Lock(false))
        return false;
    const std::string path = NewFilePath(DbMakePath(file, "NTX"));
    std::string key = keyExpression;
    Cp1251ToCp866(key.data(), key.size());
    const std::vector<std::string> previous = m_indexNames;
    Check(m_xb->CloseAllIndexes());
    m_indexNames.clear();
    m_order = 0;
    m_openIndexCount = 0;
    GetEngineErrorRecord().current = this;
    const bool ok = Check(m_xb->CreateIndex(path, key));
    Unlock(false);
    Check(m_xb->CloseAllIndexes());
    OpenIndexFiles(previous);
    if (ok)
        OpenIndex(path, false);
    return ok;
}

int CDbTable::SetOrder(int order)
{
    const int previous = m_order;
    if (order == m_order)
        return previous;
    if (Select() && Check(m_xb->SetOrder(order)))
        m_order = static_cast<uint8_t>(order);
    return previous;
}

std::string CDbTable::GetIndexKey(int order)
{
    if (order < 0 || order > m_openIndexCount || !Select())
        return {};
    const int o = order == 0 ? m_order : order;
    if (o == 0)
        return {};
    std::string key = m_xb->KeyExpression(o);
    Cp866ToCp1251(key.data(), key.size());
    return key;
}

bool CDbTable::OpenIndexFiles(const std::vector<std::string>& names)
{
    m_openIndexCount = 0;
    m_indexNames.clear();
    m_order = 0;
    for (const std::string& name : names) {
        if (!DbFileExists(name, true) || !Check(OpenIndexFile(name))) {
            // The list keeps what is open, so that orders and files stay in step.
            SetOrder(m_openIndexCount);
            return false;
        }
        m_indexNames.push_back(name);
        ++m_openIndexCount;
    }
    m_order = m_openIndexCount; // the engine stands on the last one opened
    return true;
}

void CDbTable::CloseAllIndexes(std::vector<std::string>& names, int& order)
{
    names = m_indexNames;
    order = m_order;
    if (m_indexNames.empty())
        return;
    Check(m_xb->CloseAllIndexes());
    m_order = 0;
    m_indexNames.clear();
    m_openIndexCount = 0;
}

void CDbTable::RestoreIndexes(const std::vector<std::string>& names, int order)
{
    if (names.empty())
        return;
    OpenIndexFiles(names);
    SetOrder(order);
    // Only an exclusive open can rebuild; a shared one keeps the indexes as the others keep them.
    if (!m_openedShared)
        Check(m_xb->Reindex());
}

// ---- relations ----

bool CDbTable::ReachesTable(const CDbTable* target, int depth) const
{
    if (this == target)
        return true;
    if (depth > 256)
        return true; // deeper than any registry: treat as a cycle
    for (const CDbRelation& r : m_relations)
        if (r.child && r.child->ReachesTable(target, depth + 1))
            return true;
    return false;
}

bool CDbTable::AddRelation(const std::string& keyText, int childNumber)
{
    CDbTable* child = GetTableByNumber(childNumber);
    // A child that is no table, or one that leads back here, would make every move loop.
    if (!child || child->ReachesTable(this, 0))
        return false;
    for (const CDbRelation& r : m_relations)
        if (r.keyText == keyText && r.child == child)
            return true;
    CDbRelation r;
    r.child = child;
    r.keyText = keyText;
    r.fieldIndex = static_cast<int16_t>(GetFieldIndex(keyText));
    if (r.fieldIndex < 0 && GetEval()) {
        const int saved = GetEval()->CurrentTable();
        GetEval()->SetCurrentTable(m_number);
        GetEval()->CompileText(keyText, r.keyBlock);
        GetEval()->SetCurrentTable(saved);
    }
    m_relations.push_back(std::move(r));
    return true;
}

void CDbTable::FollowRelations()
{
    for (size_t i = 0; i < m_relations.size(); ++i) {
        CDbRelation& r = m_relations[i];
        std::string key;
        if (r.fieldIndex >= 0) {
            ReadText(r.fieldIndex, key, false);
        } else {
            CEval* eval = GetEval();
            if (!eval || !r.keyBlock.IsSet())
                continue;
            CValue result;
            const int saved = eval->CurrentTable();
            eval->SetCurrentTable(m_number);
            const bool shown = eval->SetShowErrors(false);
            const bool ok = eval->Run(r.keyBlock, &result);
            eval->SetShowErrors(shown);
            eval->SetCurrentTable(saved);
            if (!ok)
                continue; // no key: the child stays where it is
            result.KeyText(key);
        }
        r.child->Seek(key, true);
    }
    Select();
}

// ---- records ----

bool CDbTable::Append(bool copy, bool follow, CValue* value, CValue* initialValues)
{
    if (!Select())
        return false;
    Flush();
    const uint32_t remembered = m_recNo;
    if (!copy) {
        // The blank record from the field list: the file's record after the last may be the
        // one another user has just appended.
        m_buffer.assign(static_cast<size_t>(m_recordLength), ' ');
        m_dirty = false;
    }
    CValue snapshot;
    RecordToArray(snapshot, 0, false, 0);
    // A header held too long by other appends is busy: the user's answer decides on another try.
    bool done = false;
    for (;;) {
        const XbError err = m_xb->AppendBlank();
        done = Check(err);
        if (done || err != XB_BUSY || !m_retry)
            break;
        --GetEngineErrorRecord().count; // tried again: as with a busy open
    }
    m_retry = false;
    ReadRecord(false);
    if (done) {
        RecordToArray(snapshot, 0, false, 0);
        m_recordCount = m_xb->RecordCount();
    } else {
        Check(m_xb->GoTo(remembered));
    }
    ReadRecord(follow);
    if (!done)
        return false;
    bool ok = true;
    if (!m_events && initialValues) {
        ok = RecordToArray(*initialValues, 0, false, 0);
        if (!ok) {
            DiscardAppended();
            return false;
        }
    }
    if (m_appendBlock.IsSet()) {
        CValue copyFlag = CValue::FromLogical(copy);
        CValue none;
        CValue result;
        if (RunTableBlock(m_appendBlock, &result, 2, &copyFlag, value ? value : &none) && result.IsLogical())
            ok = result.ToLogical();
    }
    if (ok && m_events) {
        m_events->m_valueSet = false;
        ok = m_events->OnAppend(copy, value, initialValues);
        if (ok && initialValues && !m_events->m_valueSet)
            ok = RecordToArray(*initialValues, 0, false, 0);
    }
    if (!ok)
        DiscardAppended();
    return ok;
}

// A refused append leaves its record marked deleted, even when the normal delete is refused too.
void CDbTable::DiscardAppended()
{
    if (Delete() || IsDeleted() || !Select())
        return;
    const uint32_t recno = m_recNo;
    const bool shared = m_openedShared && !m_readOnly;
    if (shared && m_xb->LockRecord(recno) != XB_OK)
        return;
    if (Check(m_xb->DeleteMark())) {
        m_buffer[0] = '*';
        m_dirty = false;
    }
    if (shared)
        Check(m_xb->Unlock(recno));
}

bool CDbTable::AppendIfEof(const CValue& first, const CValue* second)
{
    if (!IsEof())
        return false;
    if (!Append(false, true, nullptr, nullptr))
        return false;
    PutValueAt(0, first);
    if (second)
        PutValueAt(1, *second);
    return Flush();
}

bool CDbTable::Delete()
{
    if (!Select() || !Lock(true))
        return false;
    bool allowed = true;
    if (m_deleteBlock.IsSet()) {
        CValue result;
        if (RunTableBlock(m_deleteBlock, &result, 0, nullptr, nullptr) && result.IsLogical())
            allowed = result.ToLogical();
        Select();
        if (!allowed) {
            Unlock(true);
            return false;
        }
    }
    if (m_events) {
        allowed = m_events->MayDelete();
        Select();
    }
    if (allowed) {
        allowed = Check(m_xb->DeleteMark());
        if (allowed) {
            m_buffer[0] = '*';
            m_dirty = false;
        }
    }
    Unlock(true);
    return allowed;
}

bool CDbTable::Recall()
{
    if (!Select() || !Lock(true))
        return false;
    const bool ok = Check(m_xb->Recall());
    Unlock(true);
    if (ok)
        m_buffer[0] = ' ';
    return ok;
}

bool CDbTable::Zap()
{
    if (m_openedShared || !Select())
        return false;
    m_filterText.clear();
    m_filterOn = false;
    m_filterBlock.Clear();
    m_relations.clear();
    // Edits of a record that no longer exists must not reach the next one written.
    m_dirty = false;
    const bool ok = Check(m_xb->Zap());
    m_recordCount = m_xb->RecordCount();
    ReadRecord(false);
    return ok;
}

// The last record of the order serialises the numbering, but only while it is the last: a user
// who waited for record 7 while another numbered record 8 would read 8 as well as the one who
// locked 8. So the lock counts once the record is found still last, and the number is read from
// that very record; else it is let go and the numbering looks again. While the last record has
// no number (an empty table, or blank records only, which every append moves), no record stays
// last: the file lock serialises the read-and-write instead. Under the lock, last gets the value
// of the field name (name empty: the order's key expression); the order is already set.
// The moves made under the lock are the engine's own: one that fails answers nothing, and its
// report (with the repair of a damaged index, which closes and opens the table again and so lets
// go of every lock) comes only after the lock is let go of.
bool CDbTable::LockForNumber(std::string& name, CValue& last)
{
    if (name.empty())
        name = GetIndexKey(0);
    auto readBottom = [&] {
        const XbError err = m_xb->GoBottom();
        FinishMove(true);
        GetValueByName(name.c_str(), last);
        return err == XB_OK;
    };
    bool wholeFile = false;
    for (int round = 1;; ++round) {
        // Always overtaken: asked as a lock refused.
        if (round % kNumberingRounds == 0 && !AskRetryBusy())
            return false;
        if (wholeFile || m_xb->Eof()) {
            if (!Lock(false))
                return false;
            if (readBottom())
                return true;
            Unlock(false);
        } else {
            const uint32_t held = m_recNo;
            if (!Lock(true))
                return false;
            if (readBottom() && !m_xb->Eof() && m_recNo == held) {
                if (!last.IsEmpty())
                    return true;
                wholeFile = true;
            }
            Check(m_xb->Unlock(held));
        }
        GoBottom(true);
    }
}

bool CDbTable::NextNumber(const char* fieldName, bool store, CValue* out, int order)
{
    if (!Select())
        return false;
    const uint32_t remembered = m_recNo;
    const bool filterWasOn = m_filterOn;
    m_filterOn = false;
    const int oldOrder = SetOrder(order);
    GoBottom(true);
    CValue next;
    std::string name = fieldName ? fieldName : "";
    const bool locked = LockForNumber(name, next);
    SetOrder(oldOrder);
    GoTo(remembered, true);
    bool result = locked;
    if (locked) {
        next.MakeNext();
        if (out)
            out->Assign(next);
        if (store) {
            PutValueByName(name.c_str(), next);
            result = Flush();
        }
    }
    Unlock(false);
    m_filterOn = filterWasOn;
    return result;
}

// ---- exclusive use and maintenance ----

bool CDbTable::SaveAndClose(bool close)
{
    if (!Select())
        return false;
    m_saved.useCount = m_useCount;
    m_saved.filterText = m_filterText;
    m_saved.filePath = m_filePath;
    m_saved.indexNames = m_indexNames;
    m_saved.order = m_order;
    m_saved.indexCount = m_indexCount;
    m_saved.recordNumber = m_recNo;
    m_saved.relations = m_relations;
    m_saved.shared = m_openedShared;
    if (close) {
        Close();
        m_indexCount = 0;
    }
    return true;
}

bool CDbTable::Reopen(bool goTo)
{
    if (!Open(m_saved.filePath, m_alias, m_saved.shared, m_readOnly, 0))
        return false;
    OpenIndexFiles(m_saved.indexNames);
    m_relations = m_saved.relations;
    SetFilter(m_saved.filterText);
    SetOrder(m_saved.order);
    m_useCount = m_saved.useCount;
    m_indexCount = m_saved.indexCount;
    if (goTo)
        GoTo(m_saved.recordNumber, true);
    return true;
}

bool CDbTable::SetExclusive(bool exclusive, bool& changed)
{
    changed = false;
    if (!m_open || m_readOnly)
        return false;
    if (exclusive) {
        if (!m_openedShared)
            return true;
        if (!Lock(false))
            return false;
        Unlock(false);
    } else if (m_openedShared) {
        return true;
    }
    if (!SaveAndClose(true))
        return false;
    m_saved.shared = !m_saved.shared;
    // The callers of a mode switch go on where they stood.
    if (Reopen(true)) {
        changed = true;
        return true;
    }
    m_saved.shared = !m_saved.shared;
    Reopen(true);
    return false;
}

bool CDbTable::Maintain(int kind)
{
    bool changed = false;
    if (!SetExclusive(true, changed))
        return false;
    bool ok = Select();
    if (ok && kind == 1)
        ok = Check(m_xb->Reindex());
    else if (ok && kind == 2)
        ok = Check(m_xb->Pack());
    m_recordCount = m_xb->RecordCount();
    if (changed) {
        bool back = false;
        SetExclusive(false, back);
    }
    return ok;
}

bool CDbTable::CheckKeyExpression(const std::string& text)
{
    if (!m_open)
        return false;
    std::string key = text;
    Cp1251ToCp866(key.data(), key.size());
    return m_xb->CheckExpression(key) == XB_OK;
}
