#pragma once
// The interpreter: one object for the program. It owns the name table, compiles texts into code
// blocks and runs them on its stack machine. Nothing is thrown out of it: compiles and runs return
// false and keep the error id (517..545 or a built-in's id) as the last error.
//
// Start-up order: the application makes the one interpreter first (its constructor registers "IF",
// "NIL" and the system variables); a subclass (the trade interpreter) registers the script library and
// its own names in its constructor, after the base registration. Then the table layer installs its
// table access. Errors are shown through the message helpers (core/msg.h), on the desktop
// registered there. Nothing here relies on static construction order.
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/codeblock.h"
#include "core/machine.h"
#include "core/names.h"
#include "core/value.h"

class CTableAccess;
class CDbUseSet;

class CEval {
public:
    // Registers "IF" (entry 0) and runs the base registration (entry 1 "NIL", the system variables).
    explicit CEval(const std::string& programFolder = ProgramFolderPath());
    CEval(const CEval&) = delete;
    CEval& operator=(const CEval&) = delete;
    virtual ~CEval();

    // Closes the interpreter's own tables (the table-opening built-ins keep them); at exit.
    virtual void CloseTables();
    // The base registration; a subclass adds its own names in its constructor.
    virtual void RegisterBuiltins();
    // Body of the SYSVALUE built-in; 0 or a message id.
    virtual int SysValue(CEvalArgs& args, CValue& result);

    // Name table.
    CEvalName* FindOrAddName(const std::string& name, int& index, bool system);
    CEvalName* FindName(const std::string& name);
    // The handle of a new or existing variable, which gets `initial` when one is given; -1 when the
    // table is full or the name belongs to a function, a method or the read-only NIL.
    int AddVariable(const std::string& name, const CValue* initial);
    int AddVariable(const std::string& name, const CValue& initial) { return AddVariable(name, &initial); }
    int AddLogicalVar(const std::string& name, bool value);
    int AddNumericVar(const std::string& name, int value);
    int AddStringVar(const std::string& name, const char* text);
    // False, and nothing changes, when the name exists or the table is full.
    bool AddFunction(const std::string& name, CEvalHandler handler, std::intptr_t word1 = 0, std::intptr_t word2 = 0);
    bool AddMethod(const std::string& name, CEvalHandler handler, std::intptr_t word1 = 0, std::intptr_t word2 = 0);
    CNameTable& Names() { return m_names; }
    // A variable by handle; a bad handle, and the NIL entry, give a NIL that writes do not reach.
    CValue& Variable(int handle);

    // Compile: an empty or blank text gives an empty block and true; a comment ("*...") an empty
    // block and false without an error; an error an empty block, false and the last error.
    bool Compile(const std::string& text, CEvalBlock& block);
    bool Compile(const std::string& text, CValue& block); // into a code-block value
    bool CompileText(const std::string& text, CEvalBlock& block) { return Compile(text, block); }
    // Runs a block with up to five arguments (an argument that is a reference stays one); the
    // block's value goes to `result` when given. With show-errors on, a block that fails is emptied.
    bool Run(CEvalBlock& block, CValue* result, int count = 0, const CValue* a1 = nullptr, const CValue* a2 = nullptr,
             const CValue* a3 = nullptr, const CValue* a4 = nullptr, const CValue* a5 = nullptr);
    bool Run(CValue& block, CValue* result, int count = 0, const CValue* a1 = nullptr, const CValue* a2 = nullptr,
             const CValue* a3 = nullptr, const CValue* a4 = nullptr, const CValue* a5 = nullptr);
    bool EvalText(const std::string& text, CValue* result, int count = 0, const CValue* a1 = nullptr,
                  const CValue* a2 = nullptr, const CValue* a3 = nullptr, const CValue* a4 = nullptr,
                  const CValue* a5 = nullptr);

    // The current work area: the table number field names refer to at the start of every run.
    int CurrentTable() const { return m_currentTable; }
    void SetCurrentTable(int number) { m_currentTable = number; }
    // The table run in progress (the current table, or an alias's); -1 before the first run.
    int RunTable() const { return m_machine.RunTable(); }
    void SetTableAccess(CTableAccess* access) { m_tables = access; }
    CTableAccess* TableAccess() const { return m_tables; }
    int FindTableNumber(const std::string& alias);

    // Error state.
    int LastError() const { return m_lastError; }
    const std::string& LastErrorDetail() const { return m_detail; }
    void SetErrorDetail(std::string detail) { m_detail = std::move(detail); }
    void ClearError()
    {
        m_lastError = 0;
        m_detail.clear();
    }
    bool ShowErrors() const { return m_showErrors; }
    bool SetShowErrors(bool on);

    // While a method's handler runs: its receiver (an object value); none otherwise.
    CValue* Receiver() const { return m_machine.Receiver(); }

    // What the script stream and printer-port built-ins keep open; closed with the interpreter.
    struct CEvalFiles {
        std::vector<std::FILE*> streams; // open streams; none for a closed one
        std::vector<int> handles;        // each stream's handle number
        std::vector<long> marks;         // one further number per stream
        std::function<void()> closePort; // ends a started raw document and closes the port
    };
    CEvalFiles& Files() { return m_files; }
    // The table-use set of the table-opening built-ins (USE, USECRT, UNUSE), which they replace at
    // each opening; none before the first. CloseTables closes it.
    std::unique_ptr<CDbUseSet>& ScriptTables() { return m_scriptTables; }

private:
    friend class CEvalMachine;
    // 0, an error id, or -1 for a comment.
    int CompileInto(const std::string& text, CEvalBlock& block);

    CNameTable m_names;
    CEvalMachine m_machine;
    std::string m_programFolder;
    CEvalFiles m_files;
    std::unique_ptr<CDbUseSet> m_scriptTables;
    CTableAccess* m_tables = nullptr;
    std::string m_detail;
    int m_lastError = 0;
    int m_currentTable = 0;
    bool m_showErrors = true;
};

// The body of SYSVALUE's framework codes, installed by the script library: the base SysValue
// calls it, so that a module's override answers its own codes first and passes the others on.
// None: no result.
void SetSysValueBody(CEvalHandler body);

// The interpreter singleton (the last one constructed and not yet destroyed); none before.
CEval* GetEval();

// Facade over the singleton, for the rest of the program.
CValue& GetVariable(int handle); // a negative handle reads the NIL variable
int FindVariable(const std::string& name);
int GetLastEvalError();
const std::string& GetLastEvalErrorDetail();
bool SetShowErrors(bool on); // returns the previous flag
int GetCurrentTable();
void SetCurrentTable(int number);
bool EvalText(const std::string& text, CValue* result, int count = 0, const CValue* a1 = nullptr,
              const CValue* a2 = nullptr, const CValue* a3 = nullptr, const CValue* a4 = nullptr,
              const CValue* a5 = nullptr);
bool EvalCodeBlock(CEvalBlock& block, CValue* result, int count = 0, const CValue* a1 = nullptr,
                   const CValue* a2 = nullptr, const CValue* a3 = nullptr, const CValue* a4 = nullptr,
                   const CValue* a5 = nullptr);
bool EvalCodeBlock(CValue& block, CValue* result, int count = 0, const CValue* a1 = nullptr, const CValue* a2 = nullptr,
                   const CValue* a3 = nullptr, const CValue* a4 = nullptr, const CValue* a5 = nullptr);
bool CompileCodeBlock(const std::string& text, CEvalBlock& block);
bool CompileCodeBlock(const std::string& text, CValue& block);
bool CompileExpr(const std::string& text, CEvalBlock& block);
bool CompileExpr(const std::string& text, CValue& block);
bool CodeBlockIsSet(const CEvalBlock& block);
bool CodeBlockIsSet(const CValue& block);
bool EvalCondition(const std::string& text);
bool CompileAndRunQuiet(const std::string& text, const CValue* a1 = nullptr, const CValue* a2 = nullptr,
                        const CValue* a3 = nullptr);
void GetErrorText(std::string& out, int id, const char* detail);
void ShowEvalError(int id, const char* detail);
