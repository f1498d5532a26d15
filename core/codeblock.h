#pragma once
// The compiled code block as the rest of the program holds it (table definitions, windows, menus):
// a handle on instructions that only the interpreter (core/eval.h) compiles and runs.
#include <memory>

#include "core/value.h"

struct CEvalProgram;

// A compiled code block, also the payload of a code-block value. Copies share the instructions;
// emptying a block (after a failed run) only drops this block's hold on them, so that an outer
// activation of the same block keeps running on instructions that are still alive.
class CEvalBlock : public CCodeBlockData {
public:
    CEvalBlock() = default;
    explicit CEvalBlock(std::shared_ptr<const CEvalProgram> p) : m_program(std::move(p)) {}
    std::unique_ptr<CCodeBlockData> Clone() const override { return std::make_unique<CEvalBlock>(m_program); }
    int InstructionCount() const override { return Size(); }

    bool IsSet() const { return Size() > 1; }
    int ParamCount() const;
    int Size() const;
    void Clear() { m_program.reset(); }
    const std::shared_ptr<const CEvalProgram>& Program() const { return m_program; }
    void SetProgram(std::shared_ptr<const CEvalProgram> p) { m_program = std::move(p); }

private:
    std::shared_ptr<const CEvalProgram> m_program;
};
