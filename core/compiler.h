#pragma once
// The instruction set of the stack machine (core/machine.h), the compiled program, and the entry to
// the expression compiler (core/compiler.cpp: a lexer and a recursive-descent parser that emits the
// instructions straight from the tokens, without a syntax tree).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/codeblock.h"
#include "core/value.h"

class CEval;
class CTableFields;

// The whole instruction set. Operands: `arg` is an index (name-table entry, block parameter, table
// number, jump target, argument count), `step` a step code, `operand` a constant or a field name.
enum class EOp : uint8_t {
    End,            // ends the run; the top value (NIL when none) is the block's value
    Param,          // one per block parameter, leading; the run binds its argument into a frame slot
    PushConst,      // push a copy of the operand
    PushNil,        // push NIL (also an empty argument or an empty IF branch)
    PushTrue,       // push .T.
    PushFalse,      // push .F.
    LoadVar,        // push variable `arg` (an array as a reference to it); `step` before/after
    LoadVarRef,     // @var: push a reference to variable `arg`
    StoreVar,       // variable `arg` := top; the top stays as the assignment's value
    LoadParam,      // push block parameter `arg` (frame slot); `step` before/after
    LoadParamRef,   // @param: push a reference to the parameter's value
    StoreParam,     // parameter `arg` := top (through a reference: the caller's variable)
    LoadField,      // push field `operand` of the run table; `step` writes the stepped value back;
                    // arg 1: the next instruction compares it with a constant (done together)
    StoreField,     // field `operand` of the run table := top
    LoadIndex,      // [array, index] -> element (an array element as a reference); `step`
    StoreIndex,     // [array, index, value] -> value, stored into the element when it exists
    Call,           // call function `arg` with the top `step` values as its arguments
    CallMethod,     // as Call; the receiver is the value below the arguments
    BadStore,       // an assignment whose target is not a name: kErrSyntax when reached
    Add,            // left + right (left is replaced by the result; a reference is read, not written)
    Subtract,       // left - right
    Multiply,       // left * right
    Divide,         // left / right; a divisor of 0 gives 0
    Power,          // left ^ right
    Equal,          // =   loose text comparison (a right text that is a prefix of the left is equal)
    NotEqual,       // !=  loose
    ExactEqual,     // ==  whole texts
    Greater,        // >   loose
    GreaterEqual,   // >=  loose
    Less,           // <   loose
    LessEqual,      // <=  loose
    Contains,       // $   the right value contains the left (substring or array element)
    And,            // left .AND. right, after JumpIfFalse did not jump
    Or,             // left .OR. right, after JumpIfTrue did not jump
    Negate,         // -top
    Not,            // !top
    StepUp,         // ++ applied to a value that is not a name: top + 1
    StepDown,       // -- likewise
    Drop,           // drop the top (between the values of a list)
    Dup,            // push a copy of the top
    Dup2,           // push copies of the two top values, in their order
    Jump,           // go to instruction `arg`
    JumpIfFalse,    // top is not .T.: go to `arg`, keeping it as the result of .AND.
    JumpIfTrue,     // top is .T.: go to `arg`, keeping it as the result of .OR.
    PopJumpIfFalse, // drop the top; when it was not .T. go to `arg` (IF)
    AliasBegin,     // run table := `arg` until AliasEnd
    AliasDynamic,   // run table := the top (a number or an alias text); kErrNoSuchTable when it names no table
    AliasEnd,       // drop the saved context below the term's value, restoring the run table
};

// Step codes of a load: applied to the named value before or after it is taken.
enum EStep : uint8_t { kStepNone = 0, kStepUpBefore, kStepDownBefore, kStepUpAfter, kStepDownAfter };

// Field numbers are cached per instruction together with the table and its layout, so that a block
// run on another table, or after the firm's tables were opened again, looks its field up anew.
struct CFieldCache {
    const CTableFields* table = nullptr;
    uint64_t layout = 0;
    int field = -1;
};

struct CEvalInstr {
    CValue operand;
    EOp op = EOp::End;
    uint8_t step = kStepNone;
    int32_t arg = 0;
    int32_t count = 0; // arguments of a call
    mutable CFieldCache cache;
};

// Compiled instructions, shared by every copy of a block and by every activation that runs them.
struct CEvalProgram {
    std::vector<CEvalInstr> code;
    int params = 0;
};

// Raised inside the interpreter only; Compile and Execute catch it and keep its id as the last error.
struct CEvalException {
    int id;
};
[[noreturn]] void ThrowEvalError(int id);

// Compiles one text into a program: names come from the interpreter's name table, aliases from its
// table access. The text is already trimmed, not empty and not a comment. Throws CEvalException,
// with the detail set on eval.
std::shared_ptr<CEvalProgram> CompileProgram(CEval& eval, const std::string& text);

// Forget every cached field number of the block, so that its field names are looked up again in the
// table that is current at its next run.
void ResetFieldRefs(const CEvalBlock& block);
