// Table-use sets: open together, give every table back as it was found.
#include "core/dbuse.h"

#include <algorithm>
#include <cctype>
#include <sys/stat.h>

#include "core/bsreg.h"
#include "core/dbfileops.h"
#include "core/dbregistry.h"
#include "core/eval.h"
#include "core/msg.h"
#include "core/names.h"
#include "core/utils.h"
#include "res/ids.h"
#include "res/strings.h"
#include "xbase/codepage.h"

namespace {

// Called here after closing a table as well as after opening one; without a journal it does
// nothing.
void Journal(CDbTable* table)
{
    if (CBaseRegistry* journal = GetJournal())
        journal->NoteOpen(table);
}

// Only a regular file counts, so a folder of the same name is treated as missing.
bool Exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string TemplateFolder()
{
    if (!GetEval() || SysVars().Tmpl_Dir < 0)
        return {};
    return std::string(GetVariable(SysVars().Tmpl_Dir).TextView());
}

} // namespace

// ---- one table ----

CDbUse::CDbUse(int tableNumber, int order, const char* filter, const std::vector<CDbRelation>* relations)
    : m_table(GetTableByNumber(tableNumber)), m_order(static_cast<uint8_t>(order))
{
    // Number 0 stands for the first entry of the table list, or for no table when the list is
    // empty.
    if (tableNumber == 0)
        m_table = GetTables().empty() ? nullptr : GetTables()[0].get();
    if (filter)
        m_filter = filter;
    if (relations)
        m_relations = *relations;
}

CDbUse::~CDbUse() { Close(); }

void CDbUse::Assign(const CDbUse& other)
{
    m_table = other.m_table;
    m_order = other.m_order;
    m_filter = other.m_filter;
    m_relations = other.m_relations;
    m_restorePosition = other.m_restorePosition;
    m_savedRecord = other.m_savedRecord;
    m_savedFilter = other.m_savedFilter;
    m_savedRelations = other.m_savedRelations;
    m_savedOrder = other.m_savedOrder;
    m_opened = other.m_opened;
}

// An empty result means no file was chosen, and Open then fails. The create flag is only ever
// switched on here, never off.
std::string CDbUse::ResolvePath(const char* explicitPath, bool& create)
{
    if (m_table->NameBlock().IsSet())
        return explicitPath ? std::string(explicitPath) : DbMapPath(m_table->FileName(0));
    static const std::string filter = Utf8ToCp1251("Файлы DBF (*.dbf) |*.dbf|");
    std::string chosen = AskFileName("DBF", filter, explicitPath, true, nullptr);
    if (!chosen.empty())
        create = true; // the dialog's create prompt has asked already
    return chosen;
}

bool CDbUse::Open(bool askToCreate, bool create, bool reopen, const char* explicitPath)
{
    const bool held = m_opened;
    // Cleared before anything can fail, so after a failed Open a Close of this descriptor does
    // nothing. The old value is kept to tell a first open from a repeated one.
    m_opened = false;
    if (!m_table)
        return false;
    if (m_table->ValidBlock().IsSet() && GetEval()) {
        CValue result;
        // Only a logical false refuses the open; a failed run or another type of result does not.
        if (GetEval()->Run(m_table->ValidBlock(), &result) && result.IsLogical() && !result.ToLogical())
            return false;
    }
    // A table open already and not to be reopened is taken as it is: its file is not looked up
    // again (a look-up reads the folder, or without a name block even asks for a file).
    const bool takenAsItIs = m_table->IsTableOpen() && !reopen;
    std::string path;
    if (!takenAsItIs) {
        path = ResolvePath(explicitPath, create);
        if (path.empty())
            return false;
        path = ExistingOrUpper(DbMakePath(path, "DBF"));
    }
    // Zero marks a table that was not open before, and Close then has no earlier state to restore.
    m_savedRecord = 0;
    bool openNow = true;
    if (m_table->IsTableOpen()) {
        if (!reopen) {
            m_savedRecord = m_table->GetRecNo();
            m_savedFilter = m_table->GetFilterText();
            m_savedRelations = m_table->Relations();
            m_savedOrder = static_cast<uint8_t>(m_table->GetOrder());
            openNow = false;
        } else if (m_table->KeepOpenFile() || m_table->GetFilePath() == path) {
            // Taken as it is; a descriptor that held no use yet takes one, so that its close is even.
            if (!held)
                ++m_table->UseCount();
            m_opened = true;
            return true;
        } else {
            // Gives up this descriptor's use before the file changes, since the end of the method
            // adds one again. With 2 uses the count is set to 1 here and ends at 2. If the new
            // file cannot be opened, the count is already right without it.
            const int16_t uses = m_table->UseCount();
            m_table->Close();
            Journal(m_table);
            m_table->UseCount() = static_cast<int16_t>(std::max(uses - 1, 0));
        }
    }
    if (openNow) {
        // A restructure stopped after its new files were complete is finished before the files
        // are used, so the data and memo files always belong together.
        const std::string base = DbMakePath(path, "");
        if (Exists(base + ".RS$"))
            RecoverRestructure(base);
        if (!Exists(path)) {
            bool make = create;
            // The question is asked only when creation was not already ordered, the caller allows
            // asking and the table has a second file name.
            const bool ask = !make && askToCreate && !m_table->FileName(1).empty();
            if (ask)
                make = AskYesNo(
                    FillMessage(LoadString(kMsgCreateMissingFile), {m_table->GetDescription(), Utf8ToCp1251(path)}),
                    kMsgCreateMissingFile, true);
            if (!make) {
                // Without the question the user learns here why the table did not open, as from an
                // open of a missing file.
                if (!ask)
                    FileExists(path, /*message=*/true);
                return false;
            }
            const bool noBlock = !m_table->NameBlock().IsSet();
            if (create) {
                const size_t slash = path.find_last_of('/');
                // The folder part keeps its final slash: /data/a/T.DBF gives /data/a/. A slash at
                // position 0 is the root folder, which needs no creating.
                if (slash != std::string::npos && slash > 0 && !MakeFolders(path.substr(0, slash + 1)))
                    return false;
            }
            // A null path makes CreateMissingFiles create the missing files of the whole group; a
            // given path limits it to this one table.
            if (!CreateMissingFiles(noBlock, noBlock || explicitPath ? path.c_str() : nullptr))
                return false;
        }
        // The count is kept aside and written back, so that only the increment below changes it.
        const int16_t uses = m_table->UseCount();
        if (!m_table->Open(path, m_table->GetAlias(), m_table->SharedByDefault(), m_table->IsReadOnly(),
                           m_table->GetDefinedIndexCount()))
            return false;
        m_table->UseCount() = uses;
        Journal(m_table);
    }
    m_table->SetOrder(m_order);
    m_table->SetRelations(m_relations);
    m_table->SetFilter(m_filter);
    ++m_table->UseCount();
    m_opened = true;
    return true;
}

// Works in two ways. Without a name block, the empty template table is copied to the given path,
// which is then required. With one, files are created from the table definitions, either for this
// table at the given path or for every table of its group from number 1 on.
bool CDbUse::CreateMissingFiles(bool noFileExpression, const char* explicitPath)
{
    if (!m_table)
        return false;
    if (noFileExpression || !m_table->NameBlock().IsSet()) {
        if (!explicitPath)
            return false;
        const std::string empty = DbFindFile(DbMapPath(TemplateFolder() + "EMPTY.DBF"));
        return CopyFileChunked(empty, explicitPath);
    }
    const int group = m_table->Group();
    CDbTables& tables = GetTables();
    const int first = explicitPath ? m_table->TableNumber() : 1;
    for (size_t n = static_cast<size_t>(std::max(first, 0)); n < tables.size(); ++n) {
        CDbTable* entry = tables[n].get();
        if (!entry || entry->Group() != group)
            continue;
        if (explicitPath && entry != m_table)
            continue;
        const std::string name = explicitPath ? DbMakePath(explicitPath, "") : DbMapPath(entry->FileName(0));
        // Files that exist are left untouched and entries without a name are passed over, so a
        // second call creates only what is still missing.
        if (name.empty() || Exists(DbFindFile(name + ".DBF")))
            continue;
        // The first failure ends the loop; files created before it remain.
        if (!entry->CreateFile(name, false))
            return false;
    }
    return true;
}

// If the table was open with 1 use on record 57, Open made that 2; here the count returns to 1,
// and the old relations, filter, order and record 57 come back. If Open opened the table itself,
// the count falls from 1 to 0 and the file is closed. A second Close returns false and changes
// nothing.
bool CDbUse::Close()
{
    if (!m_opened)
        return false;
    m_opened = false;
    if (!m_table)
        return true;
    m_table->Flush();
    // A reference into the table, so the decrement changes the shared count.
    int16_t& uses = m_table->UseCount();
    if (uses > 0)
        --uses;
    if (uses > 0 && m_savedRecord != 0) {
        m_table->SetRelations(m_savedRelations);
        m_table->SetFilter(m_savedFilter);
        m_table->SetOrder(m_savedOrder);
        // The record is set last, so that the filter and order set before it cannot move the table
        // away from it.
        if (m_restorePosition)
            m_table->GoTo(m_savedRecord, true);
    }
    if (uses == 0 && m_table->IsTableOpen()) {
        m_table->Close();
        Journal(m_table);
    }
    return true;
}

// ---- the set ----

CDbUseSet::CDbUseSet(int tableNumber, int order) { Add(tableNumber, order); }

CDbUseSet::CDbUseSet(const CDbUseSet& other) : m_savedCurrent(other.m_savedCurrent), m_open(other.m_open)
{
    for (const auto& use : other.m_uses)
        m_uses.push_back(std::make_unique<CDbUse>(*use));
}

CDbUseSet::~CDbUseSet() { Close(); }

void CDbUseSet::Clear()
{
    // While the set is open its descriptors hold the state that Close must restore, so they may
    // not be dropped.
    if (!m_open)
        m_uses.clear();
}

// Ignored while the set is open. A table already in the set is not added twice: the first order,
// filter and relations stand. The first table added becomes the current one on Open.
void CDbUseSet::Add(int tableNumber, int order, bool restorePosition, const char* filter,
                    const std::vector<CDbRelation>* relations)
{
    if (m_open)
        return;
    for (const auto& use : m_uses)
        if (use->IsTable(tableNumber))
            return;
    auto use = std::make_unique<CDbUse>(tableNumber, order, filter, relations);
    use->m_restorePosition = restorePosition;
    m_uses.push_back(std::move(use));
}

void CDbUseSet::SelectSavedCurrent()
{
    if (m_savedCurrent == 0)
        return;
    if (CDbTable* t = GetTableByNumber(m_savedCurrent))
        t->Select();
}

// All or nothing: if one table fails, those already opened are closed again and the earlier
// current table is selected. The same explicitPath is passed to every table of the set.
bool CDbUseSet::Open(bool askToCreate, bool create, bool reopen, const char* explicitPath)
{
    CEval* eval = GetEval();
    // A reopen keeps the table remembered by the first open; otherwise the set would later return
    // to one of its own tables.
    if (!reopen)
        m_savedCurrent = eval ? eval->CurrentTable() : 0;
    for (auto& use : m_uses) {
        if (!use->Open(askToCreate, create, reopen, explicitPath)) {
            if (eval)
                eval->SetCurrentTable(m_savedCurrent);
            // Covers the whole set; descriptors that were not opened return from Close at once.
            for (auto& other : m_uses)
                other->Close();
            SelectSavedCurrent();
            m_open = false;
            return false;
        }
    }
    if (!m_uses.empty() && m_uses.front()->Table()) {
        if (eval)
            eval->SetCurrentTable(m_uses.front()->Table()->TableNumber());
        m_uses.front()->Table()->Select();
    }
    m_open = true;
    return true;
}

// Returns true even when the set was not open; then it only clears the descriptors' marks.
bool CDbUseSet::Close()
{
    if (!m_open) {
        for (auto& use : m_uses)
            use->m_opened = false;
        return true;
    }
    if (CEval* eval = GetEval())
        eval->SetCurrentTable(m_savedCurrent);
    for (auto& use : m_uses)
        use->Close();
    // Selected after the closes, so that none of them can disturb the final selection.
    SelectSavedCurrent();
    m_open = false;
    return true;
}
