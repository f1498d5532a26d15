#pragma once
// The expression compiler: a lexer and a recursive-descent parser that emits instructions for the
// stack machine (core/machine.h) straight from the tokens, without a syntax tree.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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
    BadStore,       // an assignment whose target is not a name: error 519 when reached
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
    AliasDynamic,   // run table := the top (a number or an alias text); 520 when it names no table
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
    int ParamCount() const { return m_program ? m_program->params : 0; }
    int Size() const { return m_program ? int(m_program->code.size()) : 0; }
    void Clear() { m_program.reset(); }
    const std::shared_ptr<const CEvalProgram>& Program() const { return m_program; }
    void SetProgram(std::shared_ptr<const CEvalProgram> p) { m_program = std::move(p); }

private:
    std::shared_ptr<const CEvalProgram> m_program;
};

// Raised inside the interpreter only; Compile and Execute catch it and keep its id as the last error.
struct CEvalException {
    int id;
};
[[noreturn]] void ThrowEvalError(int id);

// Compiles one text into a program. The compiler reads names from the interpreter's name table and
// aliases from the table access; errors are raised as CEvalException with the detail set on `eval`.
class CEvalCompiler {
public:
    explicit CEvalCompiler(CEval& eval) : m_eval(eval) {}
    // Throws CEvalException; the text is already trimmed, not empty and not a comment.
    std::shared_ptr<CEvalProgram> Compile(const std::string& text);

private:
    enum EKind : uint8_t {
        kOperator = 1, // operator, punctuation, .T./.F./.AND./.OR., or the end (empty text)
        kNumber = 2,
        kCall = 3, // function or method name used as a call
        kField = 5,
        kVariable = 6,
        kAlias = 7, // `->`, with the table number or -1 (dynamic)
        kString = 8,
        kParamList = 9,
        kParam = 10,
        kParamRef = 12,
        kVariableRef = 13,
    };
    struct CToken {
        EKind kind = kOperator;
        std::string text;
        int aux = -1;        // table number, parameter index or name-table index
        bool method = false; // came after ':'
    };

    bool NextToken(bool first = false);
    void ReadIdentifier(bool method, bool byRef);
    bool Is(const char* op) const { return m_tok.kind == kOperator && m_tok.text == op; }
    bool AtEnd() const { return m_end; }
    void Expect(const char* op);
    [[noreturn]] void Fail(int id, const std::string& detail);
    void CheckBrackets();

    size_t Emit(EOp op, int32_t arg = 0, uint8_t step = kStepNone);
    void EmitOperand(EOp op, const std::string& text, uint8_t step = kStepNone);
    size_t EmitConst(CValue v);
    void PatchJump(size_t at)
    {
        m_code->code[at].arg = int32_t(m_code->code.size());
        m_label = m_code->code.size();
    }
    void EmitBinary(EOp op);

    void CompileExpression();
    void CompileLogical();
    void CompileComparison();
    void CompileAdditive();
    void CompileTerm();
    void CompilePower();
    void CompileUnary();
    void CompilePostfix(uint8_t preStep);
    void CompileOperand(uint8_t preStep);
    void CompileName(uint8_t preStep);
    void CompileField(const std::string& name, uint8_t preStep);
    void CompileIndex(uint8_t preStep);
    void CompileAlias(int table, uint8_t preStep);
    void CompileCall(const CToken& name, bool method);
    int CompileArguments();
    void CompileArgumentOrNil();
    void CompileIf();
    void CompileList();
    void CompileLiteralEnd();
    void CompileAssignTail(EOp load, EOp store, int32_t arg, const std::string& field);
    void Enter();
    void Leave() { --m_depth; }
    uint8_t AssignOp() const;
    uint8_t PostStep();

    CEval& m_eval;
    std::string m_src;
    size_t m_pos = 0;
    bool m_end = false;
    CToken m_tok;
    std::vector<std::string> m_params;
    std::shared_ptr<CEvalProgram> m_code;
    int m_depth = 0;
    size_t m_label = SIZE_MAX; // the latest jump target
};

// Forget every cached field number of the block, so that its field names are looked up again in the
// table that is current at its next run.
void ResetFieldRefs(const CEvalBlock& block);
