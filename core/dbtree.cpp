// The tree walker: depth-first walks with hooks, loop checks, subtree deletion and new codes.
#include "core/dbtree.h"

#include <cstdio>
#include <unordered_set>
#include <vector>

#include "core/dbtable.h"
#include "core/eval.h"
#include "core/msg.h"
#include "host/ui.h"
#include "res/ids.h"
#include "res/strings.h"

namespace {

// The interpreter's current table, and the table's order and record, for the time of a walk.
class CTreeScope {
public:
    // With currentTable false the interpreter's current table is left alone: m_eval stays null,
    // which tells the destructor there is nothing to put back. The order and record are saved
    // either way.
    CTreeScope(CDbTable& table, bool currentTable) : m_table(table)
    {
        if (currentTable && GetEval()) {
            m_eval = GetEval();
            m_savedCurrent = m_eval->CurrentTable();
            m_eval->SetCurrentTable(table.TableNumber());
        }
        m_order = table.GetOrder();
        m_record = table.GetRecNo();
    }
    // The order goes back before the record, so the last move is the GoTo and the caller ends on
    // its own record in its own order.
    ~CTreeScope()
    {
        if (m_eval)
            m_eval->SetCurrentTable(m_savedCurrent);
        m_table.SetOrder(m_order);
        m_table.GoTo(m_record, true);
    }
    CTreeScope(const CTreeScope&) = delete;
    CTreeScope& operator=(const CTreeScope&) = delete;

private:
    CDbTable& m_table;
    CEval* m_eval = nullptr;
    int m_savedCurrent = 0;
    int m_order = 0;
    uint32_t m_record = 0;
};

// Raises a flag for one scope and lowers it on every way out, early returns included.
class CFlag {
public:
    explicit CFlag(bool& flag) : m_flag(flag) { m_flag = true; }
    ~CFlag() { m_flag = false; }
    CFlag(const CFlag&) = delete;
    CFlag& operator=(const CFlag&) = delete;

private:
    bool& m_flag;
};

// Keeps the host's busy state on for one scope. The host pointer is fetched once, so BeginBusy and
// EndBusy go to the same host, or neither is called when there is none.
class CWait {
public:
    CWait() : m_ui(HostUi())
    {
        if (m_ui)
            m_ui->BeginBusy();
    }
    ~CWait()
    {
        if (m_ui)
            m_ui->EndBusy();
    }
    CWait(const CWait&) = delete;
    CWait& operator=(const CWait&) = delete;

private:
    CHostUi* m_ui;
};

std::string TrimRight(std::string text)
{
    // For a text of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, so the
    // whole text is erased, as it should be.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

} // namespace

// ---- fields ----

bool CDbTree::BindFields(const char* upNode, const char* node, const char* root, const char* name)
{
    if (!m_table || !m_table->IsTableOpen())
        return false;
    m_upNode = m_table->GetFieldIndex(upNode ? upNode : "UP_NODE");
    m_node = m_table->GetFieldIndex(node ? node : "NODE");
    m_root = m_table->GetFieldIndex(root ? root : "ROOT");
    m_nameField = m_table->GetFieldIndex(name ? name : "N_NAME");
    m_position = m_table->GetFieldIndex("N_PP");
    m_rows = m_table->GetFieldIndex("ROWS");
    // Only these four fields decide whether the tree is bound. N_PP and ROWS may be missing;
    // AddNode tests their indexes for itself.
    m_bound = m_upNode >= 0 && m_node >= 0 && m_root >= 0 && m_nameField >= 0;
    return m_bound;
}

std::string CDbTree::GetParentCode() { return m_bound && m_table ? m_table->GetText(m_upNode) : std::string(); }

std::string CDbTree::GetNodeCode() { return m_bound && m_table ? m_table->GetText(m_node) : std::string(); }

// The name block has the first word. If it is not set or its run fails, the name field is used,
// and without that field the name is empty.
std::string CDbTree::GetNodeName()
{
    if (m_nameBlock.IsSet() && GetEval()) {
        CValue result;
        if (GetEval()->Run(m_nameBlock, &result))
            return std::string(result.TextView());
    }
    return m_table && m_nameField >= 0 ? m_table->GetTrimmedText(m_nameField) : std::string();
}

bool CDbTree::IsRoot() { return m_table && m_root >= 0 && m_table->GetLogical(m_root); }

// ---- hooks ----

bool CDbTree::RunHookBlock(CEvalBlock& block, bool& skip, CValue* a1, CValue* a2, CValue* a3)
{
    if (!block.IsSet() || !GetEval())
        return true;
    CValue flag = CValue::FromLogical(false);
    CValue ref;
    ref.MakeRef(flag);
    CValue none;
    CValue result;
    if (!GetEval()->Run(block, &result, 4, &ref, a1 ? a1 : &none, a2 ? a2 : &none, a3 ? a3 : &none))
        return false;
    skip = flag.ToLogical();
    return result.ToLogical();
}

// An unset block counts as consent, while a block that fails to run counts as refusal.
bool CDbTree::RunCondition(CEvalBlock& block)
{
    if (!block.IsSet() || !GetEval())
        return true;
    CValue result;
    return GetEval()->Run(block, &result) && result.ToLogical();
}

bool CDbTree::VisitBefore(bool& skip, CValue* a1, CValue* a2, CValue* a3)
{
    return RunHookBlock(m_beforeBlock, skip, a1, a2, a3);
}

bool CDbTree::VisitAfter(bool& skip, CValue* a1, CValue* a2, CValue* a3)
{
    // In delete mode the after hook is replaced by the deletion itself. It comes after the node's
    // subtree, so children go before their parent, and a refused deletion stops the walk.
    if (m_deleteMode)
        return DeleteRecord(true);
    return RunHookBlock(m_afterBlock, skip, a1, a2, a3);
}

bool CDbTree::OnNoChildren()
{
    if (m_noChildrenBlock.IsSet() && GetEval()) {
        CValue result;
        GetEval()->Run(m_noChildrenBlock, &result);
    }
    return true;
}

bool CDbTree::MayDeleteLeaf() { return RunCondition(m_leafDeleteBlock); }

bool CDbTree::OnNodeAdded() { return RunCondition(m_addedBlock); }

// With deleteFlag false nothing is deleted: the method only asks whether deletion is allowed,
// first the delete block and then the table's events. With true the block is asked and the record
// is then deleted.
bool CDbTree::DeleteRecord(bool deleteFlag)
{
    if (!m_table)
        return false;
    if (m_deleteBlock.IsSet() && GetEval()) {
        CValue result;
        const CValue flag = CValue::FromLogical(deleteFlag);
        // Only a logical false is a veto. A failed run or a result of another type lets the
        // deletion go on.
        if (GetEval()->Run(m_deleteBlock, &result, 1, &flag) && result.IsLogical() && !result.ToLogical())
            return false;
    }
    if (deleteFlag)
        return m_table->Delete();
    return m_table->Events() ? m_table->Events()->MayDelete() : true;
}

// ---- walks ----

bool CDbTree::Traverse(const std::string& startCode, CValue* a1, CValue* a2, CValue* a3)
{
    if (!m_table)
        return false;
    CWait wait;
    CFlag busy(m_busy);
    CTreeScope scope(*m_table, true);
    // Order 2 puts records with the same parent code next to each other, which TraverseChildren
    // needs to step through siblings with Skip. It sets no order itself, so a direct caller must
    // have chosen one.
    m_table->SetOrder(2);
    return TraverseChildren(startCode, a1, a2, a3);
}

// The walk keeps its own stack of levels; each level is one parent whose children are visited in
// the current order, and goes back to the record it started from when it ends.
bool CDbTree::TraverseChildren(const std::string& parentCode, CValue* a1, CValue* a2, CValue* a3)
{
    if (!m_table)
        return false;
    // The steps of one level's current record. If B and C are children of A and only B has ROOT
    // set, the walk runs Visit B, Descend into B's own level, End of that level, After B, Next to
    // C, Visit C, Descend (no new level), After C, Next, End.
    enum class EStep { Visit, Descend, After, Next, End };
    struct CLevel {
        std::string parent;
        uint32_t saved;
        bool found;
        EStep step;
    };
    std::vector<CLevel> levels;
    // Holds the start code and every code descended into. The start is included so that a link
    // leading back to it is caught as well.
    std::unordered_set<std::string> entered{parentCode};
    bool stopped = false;
    // Remembers the record the walk stands on, then seeks the first child. A level without
    // children starts at End, so its record is restored and OnNoChildren is called along the same
    // path as for the others.
    auto enter = [&](const std::string& code) {
        const uint32_t saved = m_table->GetRecNo();
        const bool found = m_table->Seek(code, false);
        levels.push_back({code, saved, found, found ? EStep::Visit : EStep::End});
    };
    enter(parentCode);
    while (!levels.empty()) {
        CLevel& level = levels.back();
        // A stop does not leave the loop at once: each open level still passes through End, so the
        // saved records are restored from the innermost level outwards.
        if (stopped)
            level.step = EStep::End;
        switch (level.step) {
        case EStep::Visit:
            m_skip = false;
            if (m_walkMode != 100 && !VisitBefore(m_skip, a1, a2, a3)) {
                stopped = true;
                break;
            }
            // Skipping passes over both the subtree and the after hook, so in delete mode a node
            // skipped by the before block is not deleted by the walk.
            level.step = m_skip ? EStep::Next : EStep::Descend;
            break;
        case EStep::Descend: {
            // Set before the new level is pushed, because the push may move the vector's elements.
            // When the child level ends, this one resumes at After.
            level.step = EStep::After;
            if (!IsRoot())
                break;
            const std::string code = GetNodeCode();
            if (!entered.insert(code).second) {
                // A node met again: the parent links go round in a circle.
                OnLoop();
                stopped = true;
                break;
            }
            enter(code); // level is no longer valid
            break;
        }
        case EStep::After:
            level.step = EStep::Next;
            if (m_walkMode != 100) {
                if (!VisitAfter(m_skip, a1, a2, a3))
                    stopped = true;
            } else if (m_walkBlock.IsSet() && GetEval()) {
                CValue result;
                if (!GetEval()->Run(m_walkBlock, &result, 3, a1, a2, a3) || !result.ToLogical())
                    stopped = true;
            }
            break;
        case EStep::Next:
            m_table->Skip(1, false);
            // The comparison is exact, so the parent code must equal the text GetParentCode
            // returns, including any padding; otherwise the level ends after its first child.
            level.step = !m_table->IsEof() && GetParentCode() == level.parent ? EStep::Visit : EStep::End;
            break;
        case EStep::End: {
            m_skip = false;
            const bool found = level.found;
            // Back to the node whose children were walked, so that the After step of the level
            // above works on that node and its Skip continues from there.
            m_table->GoTo(level.saved, true);
            levels.pop_back();
            if (!found)
                OnNoChildren();
            break;
        }
        }
    }
    return !stopped;
}

// Unlike Traverse, this ignores the ROOT flag and looks below every child. With A the parent of B
// and B the parent of A, a start at A puts B in pending; B's child is then A, already in seen, so
// OnLoop is called and the answer is false. Two records sharing one node code below the start are
// reported in the same way.
bool CDbTree::CheckLoop(const std::string* code)
{
    if (!m_table)
        return false;
    CFlag busy(m_busy);
    const std::string start = code ? *code : GetNodeCode();
    CTreeScope scope(*m_table, true);
    m_table->SetOrder(2);
    // Every node below the start, not only first children: a circle anywhere below is found.
    std::unordered_set<std::string> seen{start};
    std::vector<std::string> pending{start};
    while (!pending.empty()) {
        const std::string parent = std::move(pending.back());
        pending.pop_back();
        // All siblings are read before the next parent is taken from pending, so that parent's
        // Seek may move the record freely.
        for (bool found = m_table->Seek(parent, false); found && !m_table->IsEof() && GetParentCode() == parent;
             m_table->Skip(1, false)) {
            const std::string child = GetNodeCode();
            if (!seen.insert(child).second) {
                OnLoop();
                return false;
            }
            pending.push_back(child);
        }
    }
    return true;
}

// Goes from record to record by parent code. With order 1 this climbs: for C under B under A it
// visits C, B and A, and ends when a parent code is not found, when VisitChild answers false or
// when a record comes round again. The interpreter's current table is not switched.
void CDbTree::WalkChildren(const std::string& code, int order, CValue* a1, CValue* a2, CValue* a3)
{
    if (!m_table)
        return;
    CTreeScope scope(*m_table, false);
    m_table->SetOrder(order);
    CFlag walking(m_walkingChildren);
    // A chain of records that leads back to one already visited would never end.
    std::unordered_set<uint32_t> visited;
    for (bool found = m_table->Seek(code, false); found && !m_table->IsEof();) {
        if (!visited.insert(m_table->GetRecNo()).second) {
            OnLoop();
            break;
        }
        if (!VisitChild(a1, a2, a3))
            break;
        found = m_table->Seek(GetParentCode(), false);
    }
}

// ---- changes ----

bool CDbTree::DeleteNode(bool ask, bool deleteFlag)
{
    if (!m_table)
        return false;
    // The question is built first, while the table still stands on the node whose name it shows.
    const std::string question = ask ? FillMessage(LoadString(kMsgNodeHasData), {GetNodeName()}) : std::string();
    // Turns VisitAfter into a deletion for the Traverse below.
    CFlag deleting(m_deleteMode);
    bool result = true;
    if (IsRoot()) {
        const uint32_t remembered = m_table->GetRecNo();
        const std::string code = GetNodeCode();
        if (m_table->Seek(code, false)) {
            if (ask && !AskYesNo(question, kMsgNodeHasData, false))
                result = false;
            else if (!Traverse(code))
                result = false;
        }
        m_table->GoTo(remembered, true);
    } else {
        if (!ask || MayDeleteLeaf())
            return DeleteRecord(deleteFlag);
        if (!AskYesNo(question, kMsgNodeHasData, false))
            result = false;
    }
    // The walk deletes what lies below the node; the node itself is handled here. With deleteFlag
    // false it stays and only the permission is checked, which is what SetRoot needs.
    if (result)
        result = DeleteRecord(deleteFlag);
    return result;
}

// Returns the flag in force afterwards, not success. A value that is not logical or changes
// nothing returns the present flag, and so does a refusal from DeleteNode, which clears the
// subtree but keeps the node.
bool CDbTree::SetRoot(const CValue& value)
{
    if (!m_table || m_root < 0)
        return false;
    const bool flag = IsRoot();
    if (!value.IsLogical() || value.ToLogical() == flag)
        return flag;
    if (!DeleteNode(true, false))
        return flag;
    m_table->PutValueAt(m_root, value);
    return value.ToLogical();
}

// Fills in the current record, so the caller must already stand on the new one. The parent code is
// written first and stays there even if no node code can be made and the method returns false.
bool CDbTree::AddNode(const std::string& parentCode, int position, bool newCode, int prefixLength)
{
    if (!m_bound || !m_table)
        return false;
    m_table->PutText(m_upNode, parentCode);
    if (newCode) {
        if (prefixLength < 0 || m_rows < 0) {
            if (!m_table->NextNumber(m_table->Fields()[static_cast<size_t>(m_node)].name.c_str(), true, nullptr, 1))
                return false;
        } else {
            std::string code;
            bool ok = false;
            {
                // The inner block ends this scope before the code is stored: its destructor
                // returns from the parent to the new record, where PutText must write.
                CTreeScope scope(*m_table, false);
                m_table->Flush();
                m_table->SetOrder(1);
                const int width = m_table->GetFieldWidth(m_rows);
                // The first number too wide for ROWS: a width of 3 gives 1000, so 999 is the last
                // usable counter.
                long limit = 1;
                for (int i = 0; i < width; ++i)
                    limit *= 10;
                // The parent is locked before its counter is read, so that two users adding
                // children do not draw the same number.
                if (m_table->Seek(parentCode, false) && m_table->Lock(true)) {
                    const uint32_t parent = m_table->GetRecNo();
                    const std::string prefix = GetNodeCode().substr(0, static_cast<size_t>(prefixLength));
                    for (;;) {
                        // The Seek that tests a code may have left the parent, so each round
                        // returns to it before reading the counter.
                        m_table->GoTo(parent, false);
                        const long counter = m_table->GetInt(m_rows) + 1L;
                        if (counter >= limit) {
                            MessageBoxText(LoadString(kMsgTableFull), kMsgTableFull);
                            break;
                        }
                        m_table->PutInt(m_rows, static_cast<int>(counter));
                        m_table->Flush();
                        char digits[32];
                        std::snprintf(digits, sizeof digits, "%0*ld", width, counter);
                        // With prefixLength 2, parent code AB12, ROWS 3 wide and holding 6, the
                        // counter becomes 7 and the code AB007. If that code is taken, the next
                        // round tries AB008; the counter was already raised, so the taken number
                        // is not tried again.
                        code = prefix + digits;
                        // A hit counts as taken only if the whole codes agree, trailing blanks
                        // aside.
                        if (!m_table->Seek(code, false) || TrimRight(GetNodeCode()) != TrimRight(code)) {
                            ok = true;
                            break;
                        }
                    }
                    // The lock was taken on the parent, so the table goes back there before
                    // releasing it, also when the counter has run out.
                    m_table->GoTo(parent, false);
                    m_table->Unlock(true);
                }
            }
            if (!ok)
                return false;
            m_table->PutText(m_node, code);
        }
    }
    if (m_position >= 0) {
        char digits[32];
        // Leading zeros make text order agree with number order: in a field 3 wide, 5 becomes 005
        // and sorts before 010.
        std::snprintf(digits, sizeof digits, "%0*d", m_table->GetFieldWidth(m_position), position);
        m_table->PutText(m_position, digits);
    }
    return OnNodeAdded();
}
