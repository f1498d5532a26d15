/*
 * Holds the formatted cell texts of a run of consecutive rows, where entry k stands for row
 * m_firstRow + k. Refresh shifts the entries to follow the view, adapts them to the column count
 * and then formats just those whose filled flag is off. The invalidating calls only clear flags,
 * so old texts stay in place until the next fill. Formatting goes through the source's current
 * row, which is why the filling methods read that row before they start.
 */
#include "windows/textcache.h"

#include <algorithm>
#include <cstdlib>

void CTextCache::SetRowCount(int n)
{
    n = std::max(n, 0);
    if (m_source)
        m_columnCount = std::max(m_source->CacheColumnCount(), 0);
    if (n == 0) {
        // The swap gives the memory back; a resize to 0 would keep the capacity.
        std::vector<CTextCacheEntry>().swap(m_entries);
    } else {
        m_entries.resize(static_cast<size_t>(n));
        for (CTextCacheEntry& e : m_entries)
            e.texts.resize(static_cast<size_t>(m_columnCount));
    }
    m_valid = false;
}

void CTextCache::ResizeColumns(int count)
{
    m_columnCount = count;
    for (CTextCacheEntry& e : m_entries) {
        // Unlike a resize, assign also blanks the texts of the columns that remain.
        e.texts.assign(static_cast<size_t>(count), std::string());
        e.filled = false;
    }
}

const CTextCacheEntry* CTextCache::EntryOfRow(int row) const
{
    // With first row 10 and 5 entries, row 12 gives k = 2 and row 15 gives 5, which is outside.
    // The pointer returned goes into m_entries: SetRowCount can leave it dangling, and a shift
    // puts another row's texts behind it.
    const int k = row - m_firstRow;
    if (k < 0 || k >= EntryCount())
        return nullptr;
    return &m_entries[static_cast<size_t>(k)];
}

void CTextCache::FillEntry(int k)
{
    CTextCacheEntry& e = m_entries[static_cast<size_t>(k)];
    const int row = m_firstRow + k;
    // CacheCellText takes no row, so the row must be current before any text is asked for. Callers
    // have checked the source and k, and they see to the return to the old row.
    m_source->CacheGoToRow(row);
    e.deleted = m_source->CacheShowsDeleted() && m_source->CacheRowDeleted(row);
    if (static_cast<int>(e.texts.size()) != m_columnCount)
        e.texts.resize(static_cast<size_t>(m_columnCount));
    for (int c = 0; c < m_columnCount; ++c) {
        std::string& text = e.texts[static_cast<size_t>(c)];
        text.clear();
        if (m_source->CacheColumnShown(c))
            m_source->CacheCellText(c, text);
    }
    e.filled = true;
    ++m_fills;
}

void CTextCache::FillFrom(int first)
{
    m_firstRow = std::max(first, 0);
    if (!m_source)
        return;
    const int saved = m_source->CacheCurrentRow();
    // From row 95 of 100, 10 entries give n = 5. A start past the last row makes n zero or
    // negative, and the current row is then never moved.
    const int n = std::min(EntryCount(), m_source->CacheRowCount() - m_firstRow);
    for (int k = 0; k < n; ++k)
        FillEntry(k);
    if (n > 0)
        m_source->CacheGoToRow(saved);
    m_valid = true;
}

bool CTextCache::FillRow(int k, bool restore)
{
    if (!m_source || k < 0 || k >= EntryCount() || m_entries[static_cast<size_t>(k)].filled)
        return false;
    if (m_firstRow + k >= m_source->CacheRowCount())
        return false;
    const int saved = m_source->CacheCurrentRow();
    FillEntry(k);
    if (restore)
        m_source->CacheGoToRow(saved);
    return true;
}

void CTextCache::SyncFirstRow()
{
    if (!m_source)
        return;
    const int first = m_source->CacheFirstVisibleRow();
    const int d = first - m_firstRow;
    if (d == 0)
        return;
    m_firstRow = first;
    const int n = EntryCount();
    // No row is in both ranges, so nothing can be kept; past this point the rotations also stay
    // within the vector.
    if (std::abs(d) >= n) {
        for (CTextCacheEntry& e : m_entries)
            e.filled = false;
        return;
    }
    // Scrolled down by d: entry k now shows what entry k + d held.
    if (d > 0) {
        // With 5 entries and the first row going from 10 to 12, entry 2 (row 12) becomes entry 0,
        // and entries 3 and 4 go stale for rows 15 and 16.
        std::rotate(m_entries.begin(), m_entries.begin() + d, m_entries.end());
        for (int k = n - d; k < n; ++k)
            m_entries[static_cast<size_t>(k)].filled = false;
    } else {
        std::rotate(m_entries.rbegin(), m_entries.rbegin() + (-d), m_entries.rend());
        for (int k = 0; k < -d; ++k)
            m_entries[static_cast<size_t>(k)].filled = false;
    }
}

bool CTextCache::Refresh()
{
    if (!m_source)
        return false;
    SyncFirstRow();
    const int columns = std::max(m_source->CacheColumnCount(), 0);
    if (columns != m_columnCount) {
        ResizeColumns(columns);
        m_source->CacheColumnsChanged();
    }
    const int n = std::min(EntryCount(), m_source->CacheRowCount() - m_firstRow);
    bool any = false;
    if (n > 0) {
        const int saved = m_source->CacheCurrentRow();
        bool begun = false;
        for (int k = 0; k < n; ++k) {
            if (m_entries[static_cast<size_t>(k)].filled)
                continue;
            // The source is only prepared at the first stale entry, so a refresh with nothing to
            // format leaves its order and row alone.
            if (!begun) {
                m_source->CacheBeginFill();
                begun = true;
            }
            FillEntry(k);
            any = true;
        }
        if (begun)
            m_source->CacheEndFill(saved, any && m_source->CacheCurrentRow() != saved);
    }
    m_valid = true;
    return any;
}

void CTextCache::InvalidateFrom(int k)
{
    for (int i = std::max(k, 0); i < EntryCount(); ++i)
        m_entries[static_cast<size_t>(i)].filled = false;
    m_valid = false;
}

void CTextCache::InvalidateRow(int row)
{
    if (row < 0) {
        if (!m_source)
            return;
        row = m_source->CacheCurrentRow();
    }
    // m_valid stays as it is: Refresh goes by the filled flags and will format this entry again.
    const int k = row - m_firstRow;
    if (k >= 0 && k < EntryCount())
        m_entries[static_cast<size_t>(k)].filled = false;
}
