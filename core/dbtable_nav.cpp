// Moving through a table: skip, top, bottom, go to, seek in the current order, the program's
// filter, record and file locks with the retry question, and the scan loops.
#include <cstring>

#include "core/dbregistry.h"
#include "core/dbtable.h"
#include "core/eval.h"
#include "core/msg.h"
#include "host/ui.h"
#include "res/ids.h"
#include "res/strings.h"
#include "xbase/codepage.h"
#include "xbase/table.h"

namespace {

// The wait cursor of a scan.
class CDbBusy {
public:
    // The pointer is taken once, so BeginBusy and EndBusy go to the same host; without a host both
    // are left out.
    CDbBusy() : m_ui(HostUi())
    {
        if (m_ui)
            m_ui->BeginBusy();
    }
    ~CDbBusy()
    {
        if (m_ui)
            m_ui->EndBusy();
    }
    // A copy would call EndBusy a second time for one BeginBusy.
    CDbBusy(const CDbBusy&) = delete;
    CDbBusy& operator=(const CDbBusy&) = delete;

private:
    CHostUi* m_ui;
};

// The interpreter's current table for a scope.
class CCurrentTableScope {
public:
    // Makes the given table number current for expressions and puts the old one back on every way
    // out of the scope. Without an interpreter it does nothing.
    explicit CCurrentTableScope(int number) : m_eval(GetEval())
    {
        if (m_eval) {
            m_saved = m_eval->CurrentTable();
            m_eval->SetCurrentTable(number);
        }
    }
    ~CCurrentTableScope()
    {
        if (m_eval)
            m_eval->SetCurrentTable(m_saved);
    }
    CCurrentTableScope(const CCurrentTableScope&) = delete;
    CCurrentTableScope& operator=(const CCurrentTableScope&) = delete;

private:
    CEval* m_eval;
    int m_saved = 0;
};

} // namespace

// Runs an engine operation and reports its error through Check. An index error gets a second run
// if Check leaves m_retry set, so op may run twice and must bear repeating from the same record.
// Other errors are reported once and end the call.
bool CDbTable::Call(const std::function<int()>& op)
{
    int err = op();
    if (err == XB_OK)
        return true;
    if (!XbIsIndexError(err))
        return Check(err);
    Check(err);
    if (!m_retry)
        return false;
    // Repaired and back on its record: the operation once more, without a second repair.
    m_retry = false;
    return Check(op(), false);
}

void CDbTable::FinishMove(bool follow) { ReadRecord(follow); }

// Without a filter the engine makes the whole move in one call. With one, the table goes record by
// record and only matches count: from record 5, with 7 and 9 matching, Skip(2) passes 6, 7 and 8
// and stops on 9.
void CDbTable::Skip(long n, bool follow)
{
    if (!Select())
        return;
    Flush();
    if (!m_filterOn) {
        Call([&] { return m_xb->Skip(n); });
        FinishMove(follow);
        return;
    }
    // Under a filter a zero skip only flushes; without one it reaches the engine, as Refresh also
    // does.
    if (n == 0)
        return;
    const bool forward = n > 0;
    long left = forward ? n : -n;
    while (left > 0) {
        if (!Call([&] { return m_xb->Skip(forward ? 1 : -1); })) {
            FinishMove(follow);
            return;
        }
        // The record must be read before FilterMatches, which judges the current one.
        FinishMove(follow);
        // The end of the table stops the walk even when fewer matches than asked for were found.
        if (forward ? m_xb->Eof() : m_xb->Bof())
            return;
        if (FilterMatches())
            --left;
    }
}

// The engine's top may be a record the filter hides, so Skip looks for the first match from there.
// When nothing matches, the table ends at Eof.
void CDbTable::GoTop(bool follow)
{
    if (!Select())
        return;
    Flush();
    Call([&] { return m_xb->GoTop(); });
    FinishMove(follow);
    if (m_filterOn && !m_xb->Eof() && !FilterMatches())
        Skip(1, follow);
}

void CDbTable::GoBottom(bool follow)
{
    if (!Select())
        return;
    Flush();
    Call([&] { return m_xb->GoBottom(); });
    FinishMove(follow);
    // The same search as in GoTop, but backwards; with no match it stops at Bof.
    if (m_filterOn && !m_xb->Eof() && !FilterMatches())
        Skip(-1, follow);
}

// Goes to a record by its number, without testing it against the filter.
void CDbTable::GoTo(uint32_t recordNumber, bool follow)
{
    if (!Select())
        return;
    // Already there: nothing is flushed or read again, so pending edits stay in the buffer.
    // Callers that want fresh data use Refresh.
    if (recordNumber == m_recNo && recordNumber != 0) {
        if (follow)
            FollowRelations();
        return;
    }
    Flush();
    // A number past the count as last seen may be a record another user appended since.
    if (recordNumber > m_recordCount + 1)
        m_recordCount = m_xb->RecordCount();
    // One past the count is accepted, as the place after the last record. With a count of 10,
    // number 13 makes the count be read again; if it is now 12, the move is made, if still 10, the
    // table stays and its current record is read again.
    if (recordNumber >= 1 && recordNumber <= m_recordCount + 1)
        Call([&] { return m_xb->GoTo(recordNumber); });
    FinishMove(follow);
}

void CDbTable::Refresh(bool follow)
{
    if (!Select() || m_xb->Eof())
        return;
    Flush();
    // A skip of zero keeps the position while the engine takes up the record anew.
    Call([&] { return m_xb->Skip(0); });
    FinishMove(follow);
}

// A table that can't be selected counts as both Eof and Bof, so loops over it end.
bool CDbTable::IsEof() { return !Select() || m_xb->Eof(); }

bool CDbTable::IsBof() { return !Select() || m_xb->Bof(); }

uint32_t CDbTable::GetRecordCount()
{
    if (!Select())
        return 0;
    m_recordCount = m_xb->RecordCount();
    return m_recordCount;
}

// True means go on. Esc is polled only when the counter reaches a multiple of 100, so 99 skips
// pass without a poll.
bool CDbTable::SkipWithProgress(int& counter, bool follow)
{
    Skip(1, follow);
    ++counter;
    return counter % 100 != 0 || !DbPollEsc();
}

std::string CDbTable::KeyToFile(const std::string& key) const
{
    // With the engine translating, it converts the key itself.
    std::string out = key;
    if (m_rawFields)
        Cp1251ToCp866(out.data(), out.size());
    return out;
}

// True if a record with this key is found that also passes the filter. Pending edits are flushed
// first, even when there is no order to seek in.
bool CDbTable::Seek(const std::string& keyText, bool follow)
{
    if (!Select())
        return false;
    Flush();
    if (m_order == 0)
        return false; // the natural order has no keys
    bool found = false;
    const std::string key = KeyToFile(keyText);
    Call([&] { return m_xb->Seek(key, &found); });
    FinishMove(follow);
    // The filter hides the record found, so the next match is taken, but it may belong to another
    // key. Seeking "AB" with the first hit hidden, a next match "ABC" answers true and "AC" false;
    // the table stays on that record either way.
    if (found && m_filterOn && !FilterMatches()) {
        Skip(1, follow);
        return KeyStartsWith(keyText);
    }
    return found;
}

bool CDbTable::SeekValue(const CValue& value, bool follow)
{
    std::string key;
    value.KeyText(key);
    return Seek(key, follow);
}

// Gives the key in the program's code page. Without an order out is left as it was, so callers
// should pass an empty string. With m_sinkKeys set, the events object may supply the key instead.
void CDbTable::GetCurrentKey(std::string& out)
{
    if (!Select() || m_order == 0)
        return;
    if (m_sinkKeys && m_events && m_events->GetKeyText(out))
        return;
    std::string key;
    (void)m_xb->KeyValue(&key); // unreadable: an empty key, and the next move reports the error
    Cp866ToCp1251(key.data(), key.size());
    out = key;
}

bool CDbTable::KeyStartsWith(const std::string& text)
{
    if (!Select() || m_order == 0 || m_xb->Eof())
        return false;
    std::string key;
    GetCurrentKey(key);
    // A prefix test: "ABC" starts with "AB", "A" does not, and an empty text fits any key.
    return key.size() >= text.size() && key.compare(0, text.size(), text) == 0;
}

// Hands record numbers to take, in the engine's order, until it answers false. A prefix counts
// only when an order is set; in natural order it is ignored.
bool CDbTable::ScanForward(const std::string* keyPrefix, const std::function<bool(uint32_t recordNumber)>& take)
{
    if (!Select())
        return false;
    Flush();
    std::string begin;
    const bool prefixed = keyPrefix && m_order != 0;
    const int err = m_xb->ScanForward([&](uint32_t recno, std::string_view key) {
        if (prefixed) {
            if (key.size() < keyPrefix->size())
                return false;
            begin.assign(key.substr(0, keyPrefix->size()));
            // Engine keys are in the file's code page and the prefix in the program's, so the cut
            // piece is converted before comparing.
            Cp866ToCp1251(begin.data(), begin.size());
            if (begin != *keyPrefix)
                return false;
        }
        return take(recno);
    });
    // A damaged index is reported (and repaired) but not walked again: the records taken stay taken.
    const bool ok = err == XB_OK || Check(err);
    FinishMove(true);
    return ok;
}

// Like ScanForward, but loads each record into m_buffer first, so take can read fields without
// moving the table.
bool CDbTable::ScanRecords(const std::string* keyPrefix, bool follow, const std::function<bool()>& take)
{
    bool read = true;
    const bool ok = ScanForward(keyPrefix, [&](uint32_t record) {
        if (!Check(m_xb->ReadScanned(record, &m_buffer))) {
            // Stopping the walk alone could look like a normal end; this flag makes the result
            // false.
            read = false;
            return false;
        }
        if (m_rawFields)
            ToProgram(m_buffer);
        m_buffer.resize(static_cast<size_t>(m_recordLength), ' ');
        // The number must match the buffer before relations, the filter or take use the record.
        m_recNo = record;
        if (follow)
            FollowRelations();
        // A record the filter hides answers true, which goes on without calling take.
        return (m_filterOn && !FilterMatches()) || take();
    });
    return ok && read;
}

bool CDbTable::KeyStartsWithValue(const CValue& value)
{
    std::string key;
    value.KeyText(key);
    return KeyStartsWith(key);
}

// The old filter is dropped first, so a failure leaves the table unfiltered. Blank text just
// clears it and succeeds. The table isn't moved to a matching record here.
bool CDbTable::SetFilter(const std::string& text)
{
    if (!Select())
        return false;
    m_filterText.clear();
    m_filterOn = false;
    m_filterBlock.Clear();
    if (text.find_first_not_of(' ') == std::string::npos)
        return true;
    CEval* eval = GetEval();
    if (!eval)
        return false;
    CValue result;
    bool ok;
    {
        CCurrentTableScope scope(m_number);
        // The trial run on the current record shows whether the expression gives a logical value.
        ok = eval->CompileText(text, m_filterBlock) && eval->Run(m_filterBlock, &result);
    }
    Select();
    if (!ok) {
        // A filter that does not compile or run filters nothing: say so to the caller.
        m_filterBlock.Clear();
        return false;
    }
    if (!result.IsLogical()) {
        DbMessage(LoadString(kMsgLogicalExpected), kMsgLogicalExpected);
        m_filterBlock.Clear();
        return false;
    }
    m_filterText = text;
    m_filterOn = true;
    return true;
}

// Also false when no filter is on, so callers test m_filterOn first. An expression that fails to
// run hides the record.
bool CDbTable::FilterMatches()
{
    if (!m_filterOn || !Select())
        return false;
    CValue result;
    const bool ok = RunTableBlock(m_filterBlock, &result, 0, nullptr, nullptr);
    return ok && result.ToLogical();
}

bool CDbTable::Lock(bool record)
{
    if (m_readOnly)
        return false;
    // An exclusive table needs no locks, and a file lock already held covers a nested request for
    // one.
    if (!m_openedShared || (!record && m_fileHeld))
        return true;
    for (;;) {
        if (!Select())
            return false;
        const XbError err = record ? m_xb->LockRecord(m_recNo) : m_xb->LockFile();
        if (err == XB_OK)
            return true;
        if (err == XB_LOCK_FAILED)
            return Check(err, false); // the reason is shown; asking to retry would not help
        if (err != XB_BUSY)
            return false;
        if (!AskRetryBusy())
            return false; // unsaved edits stay; a Flush that cannot lock drops them itself
    }
}

bool CDbTable::AskRetryBusy() const
{
    const std::string text = DbTableMessage(kMsgFileBusy, Utf8ToCp1251(m_filePath), m_description);
    return DbAskYesNo(text + "\n" + LoadString(kStrRetry) + "?", true);
}

// A record lock is released by the current record number, so the table must not have moved since
// Lock(true). LockForNumber, which moves, keeps the number itself.
void CDbTable::Unlock(bool record)
{
    if (!m_openedShared || !Select())
        return;
    if (!record && m_fileHeld) {
        // A nested file lock's end: its changes are committed, the held lock stays.
        if (m_recNo != 0)
            Check(m_xb->Unlock(m_recNo));
        return;
    }
    Check(m_xb->Unlock(record ? m_recNo : 0));
}

// Calls callback on one record, on those with a key, or on all from the top, then restores order
// and position. Returns how many were accepted, leaving out the one that stopped the scan. A null
// block only counts; a negative order keeps the current one.
int CDbTable::Scan(CDbScanCallback callback, CValue* block, const CValue* seekValue, int order, bool skip, bool once,
                   CValue* a1, CValue* a2, CValue* a3)
{
    CDbBusy busy;
    m_scanStopped = false;
    if (!Select())
        return 0;
    const uint32_t remembered = m_recNo;
    int count = 0;
    int oldOrder = m_order;
    if (order >= 0)
        oldOrder = SetOrder(order);
    // Tested after SetOrder, since a key can only be sought in the order now set.
    const bool seeking = !once && seekValue && !seekValue->IsNil() && m_order != 0;
    std::string key;
    bool run = true;
    if (once) {
        GoTo(remembered, true);
    } else if (!seeking) {
        GoTop(true);
        run = !IsEof();
    } else {
        seekValue->KeyText(key);
        run = SeekValue(*seekValue, true);
    }
    if (run) {
        CCurrentTableScope scope(m_number);
        do {
            if (block) {
                const bool stop = !callback(this, block, a1, a2, a3);
                // Set after the callback returns, so a nested scan of the same table can't leave
                // its own answer here.
                m_scanStopped = stop;
                if (stop)
                    break;
            }
            ++count;
            if (once)
                break;
            // Without skip the callback itself must move the table or change the key, or the loop
            // stays on one record.
            if (skip)
                Skip(1, true);
        } while (seeking ? KeyStartsWith(key) : !IsEof());
    }
    if (order >= 0)
        SetOrder(oldOrder);
    GoTo(remembered, true);
    return count;
}

// A block that can't be run answers false and so stops the scan.
bool CDbTable::ScanCodeBlock(CDbTable* table, CValue* block, CValue* a1, CValue* a2, CValue* a3)
{
    if (!table->Select() || !block || !block->IsCodeBlock() || !GetEval())
        return false;
    CValue result;
    if (!GetEval()->Run(*block, &result, 3, a1, a2, a3))
        return false;
    return result.ToLogical();
}

bool CDbTable::CallSinkMethod(CDbTable* table, CValue* method, CValue* a1, CValue* a2, CValue* a3)
{
    if (!table->Select() || !table->m_events || !method || method->Type() != ValueTag::Method)
        return false;
    const CValue& m = method->Deref();
    const auto* sinkMethod = reinterpret_cast<const CDbSinkMethod*>(m.BindingWord1());
    // The method must be bound to this table's own events object, as it is called on that one.
    if (!sinkMethod || m.BoundObject() != table->m_events.get())
        return false;
    return sinkMethod->call(*table->m_events, a1, a2, a3);
}

// True when the condition held for every record visited, also when there were none. Text is
// compiled once, before the scan.
bool CDbTable::ScanWhere(const CValue& condition, const CValue* seekValue, int order, bool skip, CValue* a1, CValue* a2,
                         CValue* a3)
{
    CValue block;
    if (condition.IsString()) {
        if (!GetEval() || !GetEval()->Compile(std::string(condition.TextView()), block))
            return false;
    } else if (condition.IsCodeBlock()) {
        block = condition;
    } else {
        return false;
    }
    Scan(ScanCodeBlock, &block, seekValue, order, skip, false, a1, a2, a3);
    return !m_scanStopped;
}

// Writes the value into a field of the records whose key starts with keyText. No such record
// counts as success. If a code block fails midway, the records already written stay changed.
bool CDbTable::ReplaceWhileKey(int index, const std::string& keyText, CValue& value)
{
    if (!ValidIndex(index))
        return false;
    // The text a value takes in the field: texts as they are, other values in their stored form.
    auto textOf = [this, index](const CValue& v, std::string& out) {
        if (v.IsString())
            out.assign(v.TextView());
        else if (!StoredForm(index, v, out))
            out = v.FormatAsText();
    };
    if (!Seek(keyText, true))
        return true;
    do {
        Skip(1, true);
        // The next record is noted before writing, because a changed key field can move this one
        // in the index. With records 4 and 9 under the key, 9 is noted, 4 is written, and GoTo(9)
        // flushes it and goes on from there.
        const uint32_t next = m_recNo;
        Skip(-1, true);
        std::string text;
        if (value.IsCodeBlock()) {
            CValue result;
            // A code block runs anew on each record, so its result can depend on that record's
            // fields.
            if (!GetEval() || !GetEval()->Run(value, &result))
                return false;
            textOf(result, text);
        } else {
            textOf(value, text);
        }
        PutText(index, text);
        GoTo(next, true);
    } while (KeyStartsWith(keyText));
    return true;
}

bool CDbTable::ReplaceWhileKeyByName(const char* name, const std::string& keyText, CValue& value)
{
    const int index = GetFieldIndex(name);
    return index >= 0 && ReplaceWhileKey(index, keyText, value);
}
