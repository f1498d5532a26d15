#pragma once
// The lock under which every change of a shared index file is made, as a reader of the index needs
// it: the index itself never locks, its table does (CXbLocks).
#include "xbase/xberror.h"

class CNtxChangeLock {
public:
    // Whether another open holds it: a change marked in the counter may still be being written.
    virtual bool ChangeHeldByOther() = 0;
    // Whether this open holds it for a change: nobody else writes the file meanwhile.
    virtual bool ChangeHeldHere() const = 0;
    // Keeps changes out for one read that changes keep overtaking (a bounded wait): XB_OK, or
    // XB_BUSY / XB_LOCK_FAILED when it cannot be had.
    virtual XbError HoldChangesForRead() = 0;
    virtual void ReleaseChangesForRead() = 0;

protected:
    ~CNtxChangeLock() = default;
};
