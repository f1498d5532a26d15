#pragma once
// Table-use sets: the tables one operation needs, each with the order, filter and relations it
// wants. Opening the set opens every table or none, creating missing files where the caller allows
// it; a table that is open already is not reopened, its record, filter, relations and order are
// kept and given back when the set closes. A use count on the table decides when its file is
// really closed. The first table of the set is the interpreter's current table meanwhile, and every
// file a set opens or closes is noted in the journal of open tables.
//
// A set is a scope object: its destructor closes what is still open, so an early return leaves
// every table as it was found.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/dbtable.h"

class CDbUse {
public:
    CDbUse() = default;
    CDbUse(int tableNumber, int order, const char* filter = nullptr,
           const std::vector<CDbRelation>* relations = nullptr);
    CDbUse(const CDbUse& other) { Assign(other); }
    CDbUse& operator=(const CDbUse& other)
    {
        Assign(other);
        return *this;
    }
    virtual ~CDbUse();

    void Assign(const CDbUse& other);
    bool IsTable(int tableNumber) const { return m_table && m_table->TableNumber() == tableNumber; }
    // explicitPath: a native path for a table whose file-name block does not decide its file.
    bool Open(bool askToCreate, bool create, bool reopen, const char* explicitPath = nullptr);
    bool CreateMissingFiles(bool noFileExpression, const char* explicitPath);
    bool Close();

    CDbTable* Table() const { return m_table; }
    bool IsOpened() const { return m_opened; }
    void SetRestorePosition(bool on) { m_restorePosition = on; }

private:
    friend class CDbUseSet;
    std::string ResolvePath(const char* explicitPath, bool& create);

    CDbTable* m_table = nullptr;
    uint8_t m_order = 0;
    std::string m_filter;
    std::vector<CDbRelation> m_relations;
    bool m_restorePosition = true;
    uint32_t m_savedRecord = 0;
    std::string m_savedFilter;
    std::vector<CDbRelation> m_savedRelations;
    uint8_t m_savedOrder = 0;
    bool m_opened = false;
};

class CDbUseSet {
public:
    CDbUseSet() = default;
    CDbUseSet(int tableNumber, int order);
    CDbUseSet(const CDbUseSet& other);
    CDbUseSet& operator=(const CDbUseSet&) = delete;
    ~CDbUseSet();

    // Ignored while the set is open; a table already in the set keeps its first descriptor.
    void Add(int tableNumber, int order, bool restorePosition = true, const char* filter = nullptr,
             const std::vector<CDbRelation>* relations = nullptr);
    // Forgets every table; ignored while the set is open.
    void Clear();
    bool Open(bool askToCreate = false, bool create = false, bool reopen = false, const char* explicitPath = nullptr);
    bool Close();

    bool IsOpen() const { return m_open; }
    int Count() const { return static_cast<int>(m_uses.size()); }
    CDbUse& At(int i) { return *m_uses[static_cast<size_t>(i)]; }

private:
    void SelectSavedCurrent();

    std::vector<std::unique_ptr<CDbUse>> m_uses;
    int m_savedCurrent = 0;
    bool m_open = false;
};
