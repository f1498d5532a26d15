#pragma once
// CTradeRowLock: the record lock of one shared row for a check-then-act. It takes the lock of the
// table's current record, rereads the record under it (another user may have written it meanwhile),
// keeps it across every Flush of the scope and releases it at the end. A row's test and its write
// inside one lock cannot race another process's.
//
// Lock order: a document header's lock is never held across a call that takes lot locks, and a lot
// holder never waits for a header (it uses the trying form for a second lot).
#include <cstdint>

class CDbTable;

class CTradeRowLock {
public:
    enum class EMode {
        Ask, // a refusal asks the table layer's retry question (537) until taken or declined
        Try, // a refusal is final at once, nothing asked
    };

    // Locks the current record; an exclusive open needs no lock and counts as held.
    explicit CTradeRowLock(CDbTable& table, EMode mode = EMode::Ask);
    ~CTradeRowLock() { Release(); }
    CTradeRowLock(const CTradeRowLock&) = delete;
    CTradeRowLock& operator=(const CTradeRowLock&) = delete;

    bool Held() const { return m_held; }
    explicit operator bool() const { return m_held; }
    uint32_t RecordNumber() const { return m_record; }
    // Writes what is pending and lets the record go before the scope ends.
    void Release();

private:
    CDbTable& m_table;
    uint32_t m_record = 0;
    bool m_held = false;
    bool m_own = false; // the lock is ours to release (not one held before the scope)
};
