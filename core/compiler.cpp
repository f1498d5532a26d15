/*
 * Turns the text of a code block into instructions for a stack machine, in one pass and without a
 * syntax tree. CompileProgram makes a fresh compiler, which checks the bracket counts, reads an
 * optional parameter list and then descends from expression to operand, one method per level of
 * precedence. The methods share one current token: each starts on the first token of its construct
 * and leaves the first token behind it, having emitted its operands before their operator. Forward
 * jumps are emitted without a target and patched once the target is known. An error records its
 * detail on the evaluator and leaves by exception, so no half-built program is returned.
 */
#include "core/compiler.h"

#include <charconv>
#include <cstdint>
#include <cstring>

#include "core/eval.h"
#include "core/names.h"
#include "res/ids.h"

namespace {

// The compiler of one text (see CompileProgram).
class CEvalCompiler {
public:
    // The evaluator supplies the name table and the table numbers and takes the error detail; only
    // a reference is held, so it has to outlive the compiler.
    explicit CEvalCompiler(CEval& eval) : m_eval(eval) {}
    // Throws CEvalException; the text is already trimmed, not empty and not a comment.
    std::shared_ptr<CEvalProgram> Compile(const std::string& text);

private:
    enum class EAssign : uint8_t { None, Plain, Add, Subtract, Multiply, Divide };
    // The kind is settled while reading, from the characters that follow and the names known at
    // that moment, so the parser seldom has to look ahead itself.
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

    // Replaces the current token. At the end of the text it sets m_end and leaves an operator
    // token with empty text, which no Is() matches, so the loops over operators stop by
    // themselves.
    bool NextToken(bool first = false);
    void ReadIdentifier(bool method, bool byRef);
    bool Is(const char* op) const { return m_tok.kind == kOperator && m_tok.text == op; }
    bool AtEnd() const { return m_end; }
    void Expect(const char* op);
    [[noreturn]] void Fail(int id, const std::string& detail);
    void CheckBrackets();

    // Returns the position and not a reference, because the instruction vector may move when it
    // grows.
    size_t Emit(EOp op, int32_t arg = 0, uint8_t step = kStepNone);
    void EmitOperand(EOp op, const std::string& text, uint8_t step = kStepNone);
    size_t EmitConst(CValue v);
    // Sends the jump at this position to the next instruction to be emitted, so it has to be
    // called before that instruction. It also notes the spot in m_label, which keeps EmitBinary
    // from folding across it.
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
    EAssign AssignOp() const;
    static EOp ArithmeticOf(EAssign code);
    uint8_t PostStep();

    CEval& m_eval;
    std::string m_src;
    size_t m_pos = 0;
    // Set by NextToken alone and cleared when a compile starts.
    bool m_end = false;
    // The only token of lookahead. NextToken overwrites it, so whatever is still needed of it has
    // to be copied first.
    CToken m_tok;
    std::vector<std::string> m_params;
    std::shared_ptr<CEvalProgram> m_code;
    int m_depth = 0;
    size_t m_label = SIZE_MAX; // the latest jump target
};

} // namespace

namespace {

// Nesting deeper than this is refused before the parser's own recursion could exhaust the C stack;
// the machine's 99-value stack would refuse such an expression at run time anyway.
constexpr int kMaxDepth = 400;
// Points count as well as digits: 18 digits and a point just fit, 19 digits and a point are
// refused.
constexpr size_t kMaxNumberChars = 19;

// Since braces are skipped, {|x| x+1} reads the same as |x| x+1. A line feed outside a string is
// refused by NextToken as an unknown character.
bool IsBlank(char c)
{
    // Braces are blanks of the language (there are no array literals); a line feed is not a blank.
    return c == ' ' || c == '\t' || c == '\r' || c == '{' || c == '}';
}

// strchr also finds the terminating zero of its list, hence the extra test that keeps a zero byte
// from passing as an operator.
bool IsOperatorChar(char c) { return std::strchr("+-/*^:=(){}|'><,![]@$&\"", c) != nullptr && c != '\0'; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsLetter(char c)
{
    // Where char is signed, the Cyrillic bytes are negative and the comparison with 0xC0 would
    // fail without the cast.
    const auto u = static_cast<unsigned char>(c);
    // CP1251 letters: 0xC0..0xFF, plus Ё and ё.
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_' || u >= 0xC0 || u == 0xA8 || u == 0xB8;
}

bool IsIdentChar(char c) { return IsLetter(c) || IsDigit(c); }

// Changes a to z only, whatever the locale; it lets .and. and .t. match the capital spellings that
// the parser compares with.
std::string AsciiUpper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return s;
}

// A number literal as the value's text form reads it: the width is the literal's length, the
// decimals the digits after the first point (the width grows by one when fewer than two are left).
CValue NumberLiteral(const std::string& text)
{
    double v = 0;
    // from_chars ignores the locale, so the point is the decimal sign everywhere.
    std::from_chars(text.data(), text.data() + text.size(), v);
    int width = int(text.size());
    int decimals = 0;
    const size_t dot = text.find('.');
    if (dot != std::string::npos) {
        // For 12.50 the length is 5 and the point is at 2, which gives 5 - 2 - 1 = 2 decimals and
        // a width of 5.
        decimals = width - int(dot) - 1;
        if (width - decimals < 2)
            ++width;
    }
    return CValue::FromNumber(v, width, decimals);
}

} // namespace

void ThrowEvalError(int id) { throw CEvalException{id}; }

// The exception is built from the id alone, so the detail has to be stored on the evaluator before
// the throw.
void CEvalCompiler::Fail(int id, const std::string& detail)
{
    m_eval.SetErrorDetail(detail);
    ThrowEvalError(id);
}

// An expression, a unary term and a postfix term each count one level, so a pair of brackets costs
// three. With the limit of 400, a name inside 132 pairs compiles (3 * 133 = 399) and a 133rd pair
// is refused. Each Enter needs its Leave on the normal way out; after an exception the count no
// longer matters, as Compile starts again from 0.
void CEvalCompiler::Enter()
{
    if (++m_depth > kMaxDepth)
        Fail(kErrSyntax, m_tok.text);
}

size_t CEvalCompiler::Emit(EOp op, int32_t arg, uint8_t step)
{
    CEvalInstr& in = m_code->code.emplace_back();
    in.op = op;
    in.arg = arg;
    in.step = step;
    return m_code->code.size() - 1;
}

void CEvalCompiler::EmitBinary(EOp op)
{
    // A constant right operand is folded into the operator, unless a jump lands between the two.
    std::vector<CEvalInstr>& code = m_code->code;
    // In x + 2 the PushConst 2 itself becomes Add with arg 1 and keeps 2 as its operand. In x +
    // If(a, 1, 2) the last instruction is also a PushConst, but the jump of the first branch lands
    // right behind it; folding there would leave that branch without its addition, so a separate
    // Add is emitted.
    if (!code.empty() && code.back().op == EOp::PushConst && m_label != code.size()) {
        code.back().op = op;
        code.back().arg = 1;
        // A field compared with a constant is read and compared in one step.
        const bool comparison = op >= EOp::Equal && op <= EOp::LessEqual;
        // F = 5 ends up as LoadField F with arg 1, followed by Equal with arg 1 and operand 5. A
        // field that carries a step keeps arg 0.
        if (comparison && code.size() >= 2 && code[code.size() - 2].op == EOp::LoadField
            && code[code.size() - 2].step == kStepNone)
            code[code.size() - 2].arg = 1;
        return;
    }
    Emit(op);
}

size_t CEvalCompiler::EmitConst(CValue v)
{
    const size_t at = Emit(EOp::PushConst);
    m_code->code[at].operand.Assign(v);
    return at;
}

// The name goes into the instruction as text, so a field name that no table has is not noticed
// while compiling.
void CEvalCompiler::EmitOperand(EOp op, const std::string& text, uint8_t step)
{
    const size_t at = Emit(op, 0, step);
    m_code->code[at].operand.Assign(CValue::FromCString(text));
}

// Compares numbers only, not order: )( passes here and is refused by the parser. Its use is to
// report unpaired brackets as their own error before any parsing.
void CEvalCompiler::CheckBrackets()
{
    auto count = [](const std::string& s, size_t from, size_t to, int& open, int& close) {
        for (size_t i = from; i < to; ++i) {
            if (s[i] == '(')
                ++open;
            else if (s[i] == ')')
                ++close;
        }
    };
    int open = 0, close = 0;
    count(m_src, 0, m_src.size(), open, close);
    // Most texts end here; brackets inside strings matter only when the totals differ. For "(" + x
    // the totals are 1 and 0, and taking away the quoted one leaves 0 and 0, which passes.
    if (open == close)
        return;
    for (size_t i = 0; i < m_src.size(); ++i) {
        const char q = m_src[i];
        if (q != '"' && q != '\'')
            continue;
        const size_t end = m_src.find(q, i + 1);
        // A quote without a partner ends the search, since what follows it cannot be told apart as
        // string or code.
        if (end == std::string::npos)
            break;
        int o = 0, c = 0;
        count(m_src, i + 1, end, o, c);
        open -= o;
        close -= c;
        i = end;
    }
    if (open != close)
        Fail(kErrUnpairedBrackets, "");
}

bool CEvalCompiler::NextToken(bool first)
{
    m_tok = CToken{};
    const size_t n = m_src.size();
    while (m_pos < n && IsBlank(m_src[m_pos]))
        ++m_pos;
    if (m_pos >= n) {
        m_end = true;
        return false;
    }
    const char c = m_src[m_pos];
    const char next = m_pos + 1 < n ? m_src[m_pos + 1] : '\0';

    // A point at the start of a token opens a word such as .T. or .AND., which runs to the next
    // point. A number therefore has to begin with a digit: .5 alone is refused.
    if (c == '.') {
        const size_t dot = m_src.find('.', m_pos + 1);
        if (dot == std::string::npos)
            Fail(kErrSyntax, ".");
        m_tok.text = AsciiUpper(m_src.substr(m_pos, dot + 1 - m_pos));
        m_pos = dot + 1;
        return true;
    }
    if (IsDigit(c)) {
        const size_t start = m_pos;
        while (m_pos < n && IsDigit(m_src[m_pos]))
            ++m_pos;
        // A point belongs to the number only when a digit follows it, so 5.AND.x splits into 5,
        // .AND. and x.
        while (m_pos + 1 < n && m_src[m_pos] == '.' && IsDigit(m_src[m_pos + 1])) {
            ++m_pos;
            while (m_pos < n && IsDigit(m_src[m_pos]))
                ++m_pos;
        }
        m_tok.kind = kNumber;
        m_tok.text = m_src.substr(start, m_pos - start);
        if (m_tok.text.size() > kMaxNumberChars)
            Fail(kErrNumberTooBig, m_tok.text);
        return true;
    }
    if (IsLetter(c)) {
        ReadIdentifier(false, false);
        return true;
    }
    if (!IsOperatorChar(c))
        Fail(kErrSyntax, std::string(1, c));

    // Tried before the single characters, so that <= is not read as < and =. This also makes --a a
    // step and not a double negation, which needs a blank: - -a.
    static const char* const kTwo[] = {"==", "!=", "*=", "+=", "-=", "/=", ":=", "<=", ">=", "++", "--", "->"};
    for (const char* op : kTwo) {
        if (c == op[0] && next == op[1]) {
            m_pos += 2;
            m_tok.text = op;
            // Only a -> that ReadIdentifier has not consumed with a known table name gets here.
            // Its aux stays -1, which means that the value in front of it selects the table at run
            // time.
            if (c == '-' && next == '>')
                m_tok.kind = kAlias;
            return true;
        }
    }
    // Has to come before the string branch below, where a single & is a quote character.
    if (c == '&' && next == '&') {
        m_pos += 2;
        m_tok.text = ".AND.";
        return true;
    }
    if (c == '|' && next == '|') {
        m_pos += 2;
        // At the very start || is an empty parameter list; behind an operand it is the logical
        // operator.
        if (first && m_code->code.empty()) {
            m_tok.kind = kParamList;
            m_tok.text = "||";
        } else {
            m_tok.text = ".OR.";
        }
        return true;
    }
    // A string runs to the next character of the same kind and there is no escape, so a text
    // containing one kind of quote has to be enclosed in another. Without a closing partner the
    // character falls through to a one-character token.
    if (c == '"' || c == '\'' || c == '&' || c == '|') {
        const size_t end = m_src.find(c, m_pos + 1);
        if (end != std::string::npos) {
            m_tok.kind = c == '|' ? kParamList : kString;
            m_tok.text = m_src.substr(m_pos, end + 1 - m_pos);
            m_pos = end + 1;
            return true;
        }
    }
    // The name has to follow the sign directly, without a blank. An assignment with := does not
    // get here, as the two-character operators were tried first.
    if ((c == ':' || c == '@') && m_pos + 1 < n) {
        ++m_pos;
        if (!IsLetter(m_src[m_pos]))
            Fail(kErrSyntax, std::string(1, c));
        ReadIdentifier(c == ':', c == '@');
        return true;
    }
    ++m_pos;
    m_tok.text = std::string(1, c);
    return true;
}

// Decides what a name is, in a fixed order: table in front of ->, parameter, entry of the name
// table, field. A parameter thus hides a function or variable of the same name. The byRef mark has
// an effect on parameters and variables only.
void CEvalCompiler::ReadIdentifier(bool method, bool byRef)
{
    const size_t n = m_src.size();
    const size_t start = m_pos;
    while (m_pos < n && IsIdentChar(m_src[m_pos]))
        ++m_pos;
    m_tok.text = m_src.substr(start, m_pos - start);
    m_tok.method = method;

    // The arrow has to follow the name without a blank. If the name is no known table it is read
    // on as an ordinary name, and the arrow becomes a token of its own.
    if (!method && m_pos + 1 < n && m_src[m_pos] == '-' && m_src[m_pos + 1] == '>') {
        const int table = m_eval.FindTableNumber(m_tok.text);
        if (table >= 0) {
            m_pos += 2;
            m_tok.kind = kAlias;
            m_tok.aux = table;
            return;
        }
    }
    // Blanks may stand between a function name and its bracket; the look ahead does not move
    // m_pos.
    size_t look = m_pos;
    while (look < n && IsBlank(m_src[look]))
        ++look;
    const bool call = method || (look < n && m_src[look] == '(');

    if (!method) {
        for (size_t i = 0; i < m_params.size(); ++i) {
            if (NamesEqual(m_params[i], m_tok.text)) {
                m_tok.kind = byRef ? kParamRef : kParam;
                m_tok.aux = int(i);
                return;
            }
        }
    }
    const int index = m_eval.Names().Find(m_tok.text);
    if (index >= 0) {
        const int kind = m_eval.Names().At(index).kind;
        m_tok.aux = index;
        // A function name without a bracket is taken as a field, so a field may be called like a
        // function. Behind a colon the name is a call even when the table lists it as a variable.
        if (kind == kNameVariable && !method)
            m_tok.kind = byRef ? kVariableRef : kVariable;
        else if (kind == kNameVariable || call)
            m_tok.kind = kCall;
        else
            m_tok.kind = kField;
        return;
    }
    // An unknown name is an error only when it is called; otherwise it passes as a field.
    if (call)
        Fail(kErrSyntax, m_tok.text);
    m_tok.kind = kField;
    m_tok.aux = -1;
}

void CEvalCompiler::Expect(const char* op)
{
    if (!Is(op) || m_end)
        Fail(kErrSyntax, m_tok.text);
    NextToken();
}

// The comparisons ==, !=, <= and >= also end in = but fall to the default, so they never count as
// assignments.
CEvalCompiler::EAssign CEvalCompiler::AssignOp() const
{
    if (m_tok.kind != kOperator || m_tok.text.size() != 2 || m_tok.text[1] != '=')
        return EAssign::None;
    switch (m_tok.text[0]) {
    case ':': return EAssign::Plain;
    case '+': return EAssign::Add;
    case '-': return EAssign::Subtract;
    case '*': return EAssign::Multiply;
    case '/': return EAssign::Divide;
    default: return EAssign::None;
    }
}

// Callers rule out None and Plain first; either would come out as Divide.
EOp CEvalCompiler::ArithmeticOf(EAssign code)
{
    switch (code) {
    case EAssign::Add: return EOp::Add;
    case EAssign::Subtract: return EOp::Subtract;
    case EAssign::Multiply: return EOp::Multiply;
    default: return EOp::Divide;
    }
}

uint8_t CEvalCompiler::PostStep()
{
    if (Is("++")) {
        NextToken();
        return kStepUpAfter;
    }
    if (Is("--")) {
        NextToken();
        return kStepDownAfter;
    }
    return kStepNone;
}

std::shared_ptr<CEvalProgram> CEvalCompiler::Compile(const std::string& text)
{
    m_src = text;
    m_pos = 0;
    m_end = false;
    m_depth = 0;
    m_tok = CToken{};
    m_params.clear();
    m_code = std::make_shared<CEvalProgram>();
    m_code->code.reserve(16);

    CheckBrackets();
    NextToken(true);
    if (m_tok.kind == kParamList) {
        // Strips the two bars: |a,b| leaves a,b and || leaves nothing, which means no parameters.
        const std::string inner = m_tok.text.substr(1, m_tok.text.size() - 2);
        if (!inner.empty()) {
            size_t from = 0;
            for (;;) {
                const size_t comma = inner.find(',', from);
                m_params.push_back(inner.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
                if (comma == std::string::npos)
                    break;
                from = comma + 1;
            }
            // Any number of names: a run binds at most five arguments, and the other parameters
            // start as NIL, which scripts use as local variables.
            for (size_t i = 0; i < m_params.size(); ++i)
                Emit(EOp::Param, int32_t(i));
            m_code->params = int(m_params.size());
        }
        NextToken();
    }
    bool firstExpression = true;
    while (!m_end) {
        // Every expression leaves one value; only the last is the block's value.
        if (!firstExpression)
            Emit(EOp::Drop);
        firstExpression = false;
        CompileExpression();
        // The token that ended an expression is skipped as the separator, whatever it is: a, b
        // gives load a, Drop, load b, End. An alias token is kept, because with its table name
        // already in it it is the start of the next expression.
        if (!(m_tok.kind == kAlias && !m_end))
            NextToken();
    }
    Emit(EOp::End);
    // Hands the program over and leaves the member empty; the next Compile makes a new one.
    return std::move(m_code);
}

// Ordinary assignments do not reach the test below: the name, field or element consumes its
// assignment operator deep inside CompileLogical. What remains are targets such as (a) := 5.
void CEvalCompiler::CompileExpression()
{
    Enter();
    CompileLogical();
    if (AssignOp() != EAssign::None) {
        // Nothing that can be stored into is below: the store fails when it is reached.
        NextToken();
        CompileExpression();
        Emit(EOp::BadStore);
    }
    Leave();
}

// .AND. and .OR. have the same rank and group from the left: a .OR. b .AND. c means (a .OR. b)
// .AND. c.
void CEvalCompiler::CompileLogical()
{
    CompileComparison();
    for (;;) {
        const bool isAnd = Is(".AND.");
        if (!isAnd && !Is(".OR."))
            return;
        // The jump lands behind the And or Or, so the left value has to stay on the stack as the
        // result when the right side is skipped. Either way one value remains.
        const size_t jump = Emit(isAnd ? EOp::JumpIfFalse : EOp::JumpIfTrue);
        NextToken();
        CompileComparison();
        Emit(isAnd ? EOp::And : EOp::Or);
        PatchJump(jump);
    }
}

// All comparisons share one rank and group from the left, so a = b = c compares the result of a =
// b with c.
void CEvalCompiler::CompileComparison()
{
    static const struct {
        const char* text;
        EOp op;
    } kOps[] = {{"=", EOp::Equal},         {"!=", EOp::NotEqual}, {"==", EOp::ExactEqual}, {">", EOp::Greater},
                {">=", EOp::GreaterEqual}, {"<", EOp::Less},      {"<=", EOp::LessEqual},  {"$", EOp::Contains}};
    CompileAdditive();
    for (;;) {
        const auto* found = static_cast<decltype(&kOps[0])>(nullptr);
        for (const auto& op : kOps)
            if (Is(op.text))
                found = &op;
        if (!found)
            return;
        NextToken();
        CompileAdditive();
        EmitBinary(found->op);
    }
}

// The loop groups from the left: 10 - 4 - 3 becomes PushConst 10, Subtract 4, Subtract 3 and gives
// 3, not 9.
void CEvalCompiler::CompileAdditive()
{
    CompileTerm();
    for (;;) {
        const bool plus = Is("+");
        if (!plus && !Is("-"))
            return;
        NextToken();
        CompileTerm();
        EmitBinary(plus ? EOp::Add : EOp::Subtract);
    }
}

void CEvalCompiler::CompileTerm()
{
    CompilePower();
    for (;;) {
        const bool times = Is("*");
        if (!times && !Is("/"))
            return;
        NextToken();
        CompilePower();
        EmitBinary(times ? EOp::Multiply : EOp::Divide);
    }
}

// The sign binds tighter than the power, as both sides are unary terms: -2^2 is (-2)^2, which is
// 4.
void CEvalCompiler::CompilePower()
{
    CompileUnary();
    // At most one: in a^b^c the expression ends after a^b.
    if (Is("^")) {
        NextToken();
        CompileUnary();
        EmitBinary(EOp::Power);
    }
}

void CEvalCompiler::CompileUnary()
{
    Enter();
    if (Is("-") || Is("!")) {
        const EOp op = Is("-") ? EOp::Negate : EOp::Not;
        NextToken();
        CompileUnary();
        Emit(op);
    } else if (Is("++") || Is("--")) {
        // A step in front is not emitted here but passed down, so that the instruction that loads
        // the name or element can carry it.
        const uint8_t step = Is("++") ? kStepUpBefore : kStepDownBefore;
        NextToken();
        CompilePostfix(step);
    } else {
        CompilePostfix(kStepNone);
    }
    Leave();
}

void CEvalCompiler::CompilePostfix(uint8_t preStep)
{
    Enter();
    // Taken before CompileOperand, which moves on to the token behind the operand.
    const EKind kind = m_tok.kind;
    const bool name = kind == kVariable || kind == kVariableRef || kind == kParam || kind == kParamRef || kind == kField
                      || (kind == kAlias && m_tok.aux >= 0);
    CompileOperand(preStep);
    // A name took the step itself unless an element or a term behind it takes it.
    uint8_t pending = name && !Is("[") ? uint8_t(kStepNone) : preStep;
    for (;;) {
        if (Is("[")) {
            CompileIndex(pending);
            pending = kStepNone;
        } else if (m_tok.kind == kCall && m_tok.method) {
            // A copy, since CompileCall reads the name again after it has moved past the token.
            const CToken method = m_tok;
            CompileCall(method, true);
        } else if (m_tok.kind == kAlias && m_tok.aux < 0) {
            // The value just compiled selects the table for the term behind the arrow. The
            // recursion groups from the right, so the pairs nest: in a->b->c the inner pair closes
            // before the outer one.
            Emit(EOp::AliasDynamic);
            NextToken();
            CompilePostfix(pending);
            pending = kStepNone;
            Emit(EOp::AliasEnd);
        } else {
            break;
        }
    }
    // Still pending when nothing could carry the step, as in ++(x); it is then applied as an
    // instruction of its own.
    if (pending == kStepUpBefore)
        Emit(EOp::StepUp);
    else if (pending == kStepDownBefore)
        Emit(EOp::StepDown);
    Leave();
}

// After a literal only an operator, the end or an alias may follow, so 5 x and a method call on a
// string literal are refused. An arrow is allowed, as a literal can select a table.
void CEvalCompiler::CompileLiteralEnd()
{
    if (!(m_tok.kind == kOperator || m_tok.kind == kAlias))
        Fail(kErrSyntax, m_tok.text);
}

void CEvalCompiler::CompileOperand(uint8_t preStep)
{
    switch (m_tok.kind) {
    case kNumber:
        EmitConst(NumberLiteral(m_tok.text));
        NextToken();
        CompileLiteralEnd();
        return;
    case kString:
        EmitConst(CValue::FromCString(m_tok.text.substr(1, m_tok.text.size() - 2)));
        NextToken();
        CompileLiteralEnd();
        return;
    case kVariable:
    case kVariableRef:
    case kParam:
    case kParamRef: CompileName(preStep); return;
    case kField: {
        // A field token keeps its name-table index for this test alone: If without a bracket is
        // refused and not read as a field.
        if (m_tok.aux == CNameTable::kIfEntry)
            Fail(kErrSyntax, "If()");
        const std::string field = m_tok.text;
        NextToken();
        CompileField(field, preStep);
        return;
    }
    case kCall: {
        const CToken call = m_tok;
        // A method needs a value in front of it, which only the loop of CompilePostfix provides.
        if (call.method)
            break;
        // Entry 0 is compiled in place so that only the chosen branch runs; an ordinary call
        // evaluates all its arguments first.
        if (call.aux == 0)
            CompileIf();
        else
            CompileCall(call, false);
        return;
    }
    case kAlias:
        if (m_tok.aux < 0)
            break;
        CompileAlias(m_tok.aux, preStep);
        return;
    case kParamList: break;
    case kOperator:
        if (m_end)
            break;
        if (Is(".T.") || Is(".F.")) {
            Emit(Is(".T.") ? EOp::PushTrue : EOp::PushFalse);
            NextToken();
            return;
        }
        if (Is("(")) {
            CompileList();
            return;
        }
        break;
    }
    Fail(kErrSyntax, m_tok.text);
}

// The right side is a whole expression, so a + b := 5 + c stores 5 + c in b and then adds that
// value to a. A compound form loads the target first: x += 2 becomes load x, Add 2, store x.
void CEvalCompiler::CompileAssignTail(EOp load, EOp store, int32_t arg, const std::string& field)
{
    const EAssign code = AssignOp();
    const bool isField = load == EOp::LoadField;
    // Field instructions carry the name as operand, those for variables and parameters an index in
    // arg; this hides the difference from the steps below.
    auto emit = [&](EOp op, uint8_t step = kStepNone) {
        if (isField)
            EmitOperand(op, field, step);
        else
            Emit(op, arg, step);
    };
    NextToken();
    if (code != EAssign::Plain)
        emit(load);
    CompileExpression();
    if (code != EAssign::Plain)
        EmitBinary(ArithmeticOf(code));
    emit(store);
}

void CEvalCompiler::CompileName(uint8_t preStep)
{
    const bool param = m_tok.kind == kParam || m_tok.kind == kParamRef;
    const bool byRef = m_tok.kind == kParamRef || m_tok.kind == kVariableRef;
    const int32_t index = m_tok.aux;
    const EOp load = param ? EOp::LoadParam : EOp::LoadVar;
    const EOp store = param ? EOp::StoreParam : EOp::StoreVar;
    NextToken();
    if (Is("[")) {
        // The array is pushed as a reference to it; the element takes the step.
        Emit(load, index);
        return;
    }
    if (AssignOp() != EAssign::None) {
        CompileAssignTail(load, store, index, "");
        return;
    }
    if (byRef) {
        Emit(param ? EOp::LoadParamRef : EOp::LoadVarRef, index);
        return;
    }
    // An instruction has room for one step, so the one in front wins and a following ++ or -- is
    // then not read here.
    const uint8_t step = preStep != kStepNone ? preStep : PostStep();
    Emit(load, index, step);
}

void CEvalCompiler::CompileField(const std::string& name, uint8_t preStep)
{
    if (Is("[")) {
        EmitOperand(EOp::LoadField, name);
        return;
    }
    if (AssignOp() != EAssign::None) {
        CompileAssignTail(EOp::LoadField, EOp::StoreField, 0, name);
        return;
    }
    const uint8_t step = preStep != kStepNone ? preStep : PostStep();
    EmitOperand(EOp::LoadField, name, step);
}

// a[1,2] and a[1][2] give the same code. Each LoadIndex is held back until the next index is seen,
// so that the last one can become a store or take a step instead.
void CEvalCompiler::CompileIndex(uint8_t preStep)
{
    // On entry the array is on the stack and the token is '['.
    bool firstIndex = true;
    while (Is("[")) {
        do {
            if (!firstIndex)
                Emit(EOp::LoadIndex);
            firstIndex = false;
            NextToken();
            CompileExpression();
        } while (Is(","));
        Expect("]");
    }
    const EAssign code = AssignOp();
    if (code != EAssign::None) {
        NextToken();
        if (code != EAssign::Plain) {
            // LoadIndex uses up the array and the index, and StoreIndex needs them again. So a[2]
            // += 3 runs as a, 2, Dup2, LoadIndex, Add 3, StoreIndex.
            Emit(EOp::Dup2);
            Emit(EOp::LoadIndex);
        }
        CompileExpression();
        if (code != EAssign::Plain)
            EmitBinary(ArithmeticOf(code));
        Emit(EOp::StoreIndex);
    } else {
        const uint8_t step = preStep != kStepNone ? preStep : PostStep();
        Emit(EOp::LoadIndex, 0, step);
    }
}

// The pair encloses one postfix term: in T->F + G the field G is read after AliasEnd. An
// assignment belongs to the term, however, so in T->F := G + 1 the right side, G included, runs
// with T selected.
void CEvalCompiler::CompileAlias(int table, uint8_t preStep)
{
    Emit(EOp::AliasBegin, table);
    NextToken();
    CompilePostfix(preStep);
    Emit(EOp::AliasEnd);
}

void CEvalCompiler::CompileCall(const CToken& name, bool method)
{
    NextToken();
    if (!Is("("))
        Fail(kErrSyntax, name.text);
    const int count = CompileArguments();
    const size_t at = Emit(method ? EOp::CallMethod : EOp::Call, name.aux);
    // The object of a method lies on the stack below the arguments and is not counted.
    m_code->code[at].count = count;
}

// A gap still has to leave one value, or the argument count and the stack would disagree: f(,2)
// passes NIL and 2.
void CEvalCompiler::CompileArgumentOrNil()
{
    if (Is(",") || Is(")"))
        Emit(EOp::PushNil);
    else
        CompileExpression();
}

int CEvalCompiler::CompileArguments()
{
    // On entry the token is the '(' of the list; on exit the token after its ')'.
    NextToken(true);
    int count = 0;
    // f() passes no argument at all, whereas f(,) passes two, both NIL.
    if (Is(")")) {
        NextToken();
        return 0;
    }
    for (;;) {
        CompileArgumentOrNil();
        ++count;
        if (Is(",")) {
            NextToken();
            continue;
        }
        Expect(")");
        return count;
    }
}

// If(c, a, b) becomes c, PopJumpIfFalse to b, a, Jump to the end, b. Both commas are required,
// though a part between them may be left out and then counts as NIL.
void CEvalCompiler::CompileIf()
{
    NextToken();
    if (!Is("("))
        Fail(kErrSyntax, "If()");
    NextToken(true);
    if (Is(")"))
        Fail(kErrSyntax, "If()");
    CompileArgumentOrNil();
    const size_t toElse = Emit(EOp::PopJumpIfFalse);
    if (!Is(","))
        Fail(kErrSyntax, "If()");
    NextToken();
    CompileArgumentOrNil();
    const size_t toEnd = Emit(EOp::Jump);
    // Patched only after the Jump has been emitted, so that a false condition lands on the third
    // part and not on the jump over it.
    PatchJump(toElse);
    if (!Is(","))
        Fail(kErrSyntax, "If()");
    NextToken();
    CompileArgumentOrNil();
    PatchJump(toEnd);
    if (!Is(")") || m_end)
        Fail(kErrSyntax, "If()");
    NextToken();
}

// Brackets may hold several expressions, run in order: (a, b) is a, Drop, b. Empty brackets give
// NIL, so there is always one value.
void CEvalCompiler::CompileList()
{
    NextToken(true);
    if (Is(")")) {
        Emit(EOp::PushNil);
        NextToken();
        return;
    }
    for (;;) {
        CompileArgumentOrNil();
        if (Is(",")) {
            // Only the last value of a list is its value.
            Emit(EOp::Drop);
            NextToken();
            continue;
        }
        Expect(")");
        return;
    }
}

// With a new compiler for each text, an exception frees the unfinished program, and only the error
// detail stays behind on the evaluator.
std::shared_ptr<CEvalProgram> CompileProgram(CEval& eval, const std::string& text)
{
    CEvalCompiler compiler(eval);
    return compiler.Compile(text);
}

int CEvalBlock::ParamCount() const { return m_program ? m_program->params : 0; }
// Every compiled program ends with End, so a text with nothing to run, such as {}, has size 1,
// which IsSet does not accept.
int CEvalBlock::Size() const { return m_program ? int(m_program->code.size()) : 0; }

// Empties the field cache of each instruction. Copies of a block share their instructions, so the
// reset reaches all of them.
void ResetFieldRefs(const CEvalBlock& block)
{
    if (!block.IsSet())
        return;
    for (const CEvalInstr& in : block.Program()->code)
        in.cache = CFieldCache{};
}
