#pragma once
// Error codes of the engine. The table layer above decides what each one means to the user:
// busy and cannot-open ask whether to retry, the index codes lead to an exclusive reindex, and any
// other code is an error the program does not recognise.
enum [[nodiscard]] XbError : int{
    XB_OK = 0,
    XB_BUSY = 1700,          // a lock or an exclusive open held by another open of the file
    XB_CANNOT_OPEN = 1800,   // missing file, no permission, or an open mode that is refused
    XB_INDEX_HEADER = 2100,  // index header unreadable or inconsistent with its table
    XB_INDEX_KEY = 4600,     // index key expression cannot be evaluated on this table
    XB_INDEX_PAGE = 4900,    // index page out of range or unreadable
    XB_INDEX_ORDER = 5000,   // keys of a page out of order
    XB_INDEX_COUNT = 5100,   // key count of a page out of range
    XB_INDEX_LINK = 5200,    // child page pointer out of range or looping
    XB_INDEX_RECNO = 5300,   // key points past the table's last record
    XB_INDEX_MISSING = 5400, // a record's key not found in the index on update
    XB_INDEX_SIZE = 5500,    // index file size not a whole number of pages
    XB_INDEX_DAMAGED = 5600, // any other inconsistency found in an index
    XB_BAD_HEADER = 6100,    // table header truncated or garbage
    XB_BAD_MEMO = 6200,      // memo file damaged or a memo block out of range
    XB_WRITE = 6300,         // a write, flush or resize failed (disk full, I/O error)
    XB_READ = 6400,          // a read failed or came back short
    XB_ARGUMENT = 6500,      // call made in a state that does not allow it (no record, bad field)
    XB_EXCLUSIVE = 6600,     // operation needs the table opened exclusive
    XB_NOT_LOCKED = 6700,    // a shared write of a record this open has not locked
    XB_LOCK_FAILED = 6800,   // a lock call failed for another reason than a holder: no lock support, I/O
};

inline bool XbIsIndexError(int code)
{
    return code == XB_INDEX_HEADER || code == XB_INDEX_KEY
           || (code >= XB_INDEX_PAGE && code <= XB_INDEX_DAMAGED && code % 100 == 0);
}
