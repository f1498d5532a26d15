#pragma once
// CTextCache: the display texts of the visible rows of a table window, so that a paint formats no
// cell twice and never moves a table while running code relies on its record. The window owns it
// and fills it when its view paints; the view only draws what the entries hold.
#include <cstdint>
#include <string>
#include <vector>

// What the cache needs of its window. Filling moves the window's current row (the table goes to the
// row's record, the handler hears of the row) and the source puts row and record back at the end.
class CTextCacheSource {
public:
    virtual int CacheRowCount() = 0;
    virtual int CacheColumnCount() = 0;
    // The view's first visible row; 0 without a view.
    virtual int CacheFirstVisibleRow() = 0;
    virtual int CacheCurrentRow() = 0;
    // Makes the row current for formatting: no network check, no row fetched or dropped.
    virtual void CacheGoToRow(int row) = 0;
    // Included and not hidden.
    virtual bool CacheColumnShown(int column) = 0;
    virtual void CacheCellText(int column, std::string& out) = 0;
    // Whether deleted rows are shown, and then whether the current row's record is deleted.
    virtual bool CacheShowsDeleted() = 0;
    virtual bool CacheRowDeleted(int row) = 0;
    // The column count changed: the view rebuilds its header and footer lists.
    virtual void CacheColumnsChanged() {}
    // Around a whole refresh: the source may switch its table to natural order for the fill; the end
    // restores the order and, when the fill moved the current row, the row and its record.
    virtual void CacheBeginFill() {}
    virtual void CacheEndFill(int savedRow, bool moved) = 0;

protected:
    ~CTextCacheSource() = default;
};

struct CTextCacheEntry {
    std::vector<std::string> texts; // one per column; empty for columns not shown
    bool filled = false;
    bool deleted = false; // the row's record is marked deleted (with deleted rows shown)
};

class CTextCache {
public:
    explicit CTextCache(CTextCacheSource* source = nullptr) : m_source(source) {}
    void SetSource(CTextCacheSource* source) { m_source = source; }

    // Resizes to n entries (0 frees them); every entry holds texts for the column count.
    void SetRowCount(int n);
    // Fills every entry from window row `first` on and goes back to the row that was current.
    void FillFrom(int first);
    // Brings the cache up to date with the view; true when an entry was filled.
    bool Refresh();
    // Fills entry k unless it is filled; with restore the window goes back to its current row.
    bool FillRow(int k, bool restore);
    // Follows the view's first visible row: entries shift with their rows, the freed ones go stale.
    void SyncFirstRow();
    // Entries from k on (a negative k counts as 0) go stale; the cache is no longer valid.
    void InvalidateFrom(int k);
    // The entry of a window row (-1: the current row) goes stale when it is inside the cache.
    void InvalidateRow(int row);

    int EntryCount() const { return static_cast<int>(m_entries.size()); }
    const CTextCacheEntry& Entry(int k) const { return m_entries[static_cast<size_t>(k)]; }
    // The entry of a window row, or none when the row is outside the cache.
    const CTextCacheEntry* EntryOfRow(int row) const;
    int FirstRow() const { return m_firstRow; }
    int ColumnCount() const { return m_columnCount; }
    bool IsValid() const { return m_valid; }
    // Rows formatted since construction (each fill of one entry counts).
    uint64_t FillCount() const { return m_fills; }

private:
    void FillEntry(int k);
    void ResizeColumns(int count);

    CTextCacheSource* m_source;
    std::vector<CTextCacheEntry> m_entries;
    int m_columnCount = 0;
    int m_firstRow = 0;
    uint64_t m_fills = 0;
    bool m_valid = false;
};
