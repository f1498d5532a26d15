#pragma once
// The stack machine: runs compiled programs (core/compiler.h) on a value stack of 100 slots.
// Runs nest (a built-in may run blocks while its call is in progress); each run starts above every
// live slot and restores what it changed.
#include <cstdint>
#include <string>
#include <vector>

#include "core/array.h"
#include "core/value.h"

class CEval;
struct CEvalProgram;
struct CEvalInstr;
class CTableFields;

class CEvalMachine : private CValueArrayKeeper {
public:
    static constexpr int kStackSize = 100;
    static constexpr int kStackLimit = 99; // pushing onto this slot is kErrStackOverflow
    static constexpr int kMaxRuns = 98;    // a run that would make more in progress is kErrStackOverflow

    explicit CEvalMachine(CEval& eval);
    // Runs a program with up to five bound arguments. Returns 0 and the block's value in `result`,
    // or the error id (the detail is left on the interpreter). Never throws.
    int Execute(const CEvalProgram& program, int count, const CValue* const* args, CValue& result);
    int RunTable() const { return m_runTable; }
    CValue* Receiver() const { return m_receiver; }

private:
    void Run(const CEvalProgram& program, int base);
    bool RefersInto(const CValue* first, const CValue* end) const override;
    void Keep(std::vector<CValue>&& storage) override;
    CValue& Push();
    CValue& Top() { return m_stack[size_t(m_sp)]; }
    void Pop() { --m_sp; }
    [[noreturn]] void Fail(int id, const std::string& detail);
    CValue& Named(const CEvalInstr& in, int base);
    CValue& Parameter(const CEvalInstr& in, int base);
    void Load(CValue& target, uint8_t step);
    void StoreInto(CValue& target);
    CTableFields* RunTableFields(bool forStore);
    int FieldIndex(CTableFields& table, const CEvalInstr& in, bool useCache);
    bool LoadField(const CEvalInstr& in); // true when it did the next instruction's comparison too
    void StoreField(const CEvalInstr& in);
    void LoadIndex(uint8_t step);
    void StoreIndex();
    void Call(const CEvalInstr& in, bool method);
    void Binary(const CEvalInstr& in);
    void Alias(int table);
    void AliasDynamic();
    void AliasEnd();

    CEval& m_eval;
    std::vector<CValue> m_stack; // allocated once: argument pointers into it stay valid
    int m_sp = 0;                // slot of the top value; 0 (the result slot) when empty
    int m_runTable = -1;
    CValue* m_receiver = nullptr;
    int m_depth = 0;                         // runs in progress
    std::vector<std::vector<CValue>> m_kept; // array storage changed while a reference into it was live
    CValueArrayKeeper* m_outerKeeper = nullptr;
    struct {
        CTableFields* table = nullptr;
        uint64_t layout = 0;
        bool valid = false;
    } m_fields;
};

// Truth of a jump condition: only a logical true counts.
inline bool IsTrue(const CValue& v) { return v.Type() == ValueTag::Logical && v.ToLogical(); }
