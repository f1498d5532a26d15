#pragma once
// CDbTree: the walker over a table whose records form a tree: every record is a node with its own
// code (NODE), its parent's code (UP_NODE), a flag that it may have children (ROOT) and a name
// (N_NAME); N_PP (position among the parent's children) and ROWS (children numbered so far) are
// optional. Order 1 of the table is by NODE, order 2 by UP_NODE.
//
// Walks never trust the data to be a tree: a node code met twice in a walk or a loop check is
// reported to OnLoop and ends the walk, and walks keep their own stack, so a deep or cyclic chain
// of parent links can neither hang the program nor overflow its stack.
//
// For the trade module's trees: BeforeNode/AfterNode are VisitBefore/VisitAfter, ClearLink is
// OnLoop, ClimbChain is WalkChildren with VisitChild as its per-record step (the walking-children
// flag is the key-order flag), and the depth limit of a script walk is walk mode 100.
#include <cstdint>
#include <string>

#include "core/codeblock.h"

class CDbTable;
class CValue;

class CDbTree {
public:
    explicit CDbTree(CDbTable* table) : m_table(table) {}
    CDbTree(const CDbTree&) = delete;
    CDbTree& operator=(const CDbTree&) = delete;
    virtual ~CDbTree() = default;

    virtual std::string GetParentCode();
    virtual std::string GetNodeCode();
    virtual std::string GetNodeName();
    virtual bool IsRoot();
    virtual bool VisitAfter(bool& skip, CValue* a1, CValue* a2, CValue* a3);
    virtual bool VisitBefore(bool& skip, CValue* a1, CValue* a2, CValue* a3);
    virtual bool OnNoChildren();
    virtual bool DeleteRecord(bool deleteFlag);
    virtual bool OnNodeAdded();
    virtual bool MayDeleteLeaf();
    // Each name may be none for its default (UP_NODE, NODE, ROOT, N_NAME).
    virtual bool BindFields(const char* upNode = nullptr, const char* node = nullptr, const char* root = nullptr,
                            const char* name = nullptr);
    // A node code met a second time: the current record is where it was met.
    virtual void OnLoop() {}
    virtual void WalkChildren(const std::string& code, int order, CValue* a1, CValue* a2, CValue* a3);
    virtual bool VisitChild(CValue* /*a1*/, CValue* /*a2*/, CValue* /*a3*/) { return true; }

    bool Traverse(const std::string& startCode, CValue* a1 = nullptr, CValue* a2 = nullptr, CValue* a3 = nullptr);
    bool TraverseChildren(const std::string& parentCode, CValue* a1 = nullptr, CValue* a2 = nullptr,
                          CValue* a3 = nullptr);
    // True when no loop; code none: the current record's node.
    bool CheckLoop(const std::string* code = nullptr);
    bool DeleteNode(bool ask, bool deleteFlag);
    bool SetRoot(const CValue& value);
    bool AddNode(const std::string& parentCode, int position, bool newCode, int prefixLength);

    CDbTable* Table() const { return m_table; }
    bool IsBound() const { return m_bound; }
    bool IsBusy() const { return m_busy; }
    bool IsWalkingChildren() const { return m_walkingChildren; }
    bool InDeleteMode() const { return m_deleteMode; }

    // The code blocks, set by the script functions and the trees' windows.
    CEvalBlock m_deleteBlock, m_addedBlock, m_noChildrenBlock, m_afterBlock, m_beforeBlock, m_leafDeleteBlock,
        m_nameBlock, m_walkBlock;
    int m_walkMode = 0; // 100: a script walk, the walk block runs after each node's subtree

protected:
    bool RunHookBlock(CEvalBlock& block, bool& skip, CValue* a1, CValue* a2, CValue* a3);
    bool RunCondition(CEvalBlock& block);

    CDbTable* m_table;
    int m_upNode = -1, m_node = -1, m_root = -1, m_nameField = -1, m_position = -1, m_rows = -1;
    bool m_bound = false;
    bool m_skip = false;
    bool m_deleteMode = false;
    bool m_busy = false;
    bool m_walkingChildren = false;
};
