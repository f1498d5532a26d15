/*
 * Turns the text of an index key expression into a small program and runs it over raw record bytes
 * to give a key of fixed width. Compile has the recursive descent parser append nodes to a
 * CProgram, with types and widths settled at parse time, then tries to flatten a text or date key
 * into plain copies. Eval follows those copies when they exist and otherwise walks the tree,
 * calling the text, number or logical evaluator by node type. The tree walk builds intermediate
 * texts in one buffer shared through the program, so two evaluations of the same object must not
 * overlap.
 */
#include "xbase/keyexpr.h"

#include "xbase/codepage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// clang-format off
enum class Op : uint8_t {
    FieldC, FieldN, FieldD, FieldL, // a record field
    LitC, LitN, LitL,               // constants
    Concat, Add,                    // `+` on texts / numbers
    Eq,                             // `=`
    And, Or, Not,
    Dtos, Str, StrZero, Substr, Padr, Upper, Descend, Iif, Empty,
};
// clang-format on

struct Node {
    explicit Node(Op o) : op(o) {}
    Op op;
    char type = 'C';            // of the value: 'C', 'N', 'D', 'L'
    uint16_t len = 0;           // 'C': bytes; 'D': 8; 'N': width STR() gives it when it is the key
    uint8_t dec = 0;            // 'N': decimals
    uint32_t off = 0;           // Field*: offset in the record
    // Indices into CProgram::nodes rather than pointers, because the vector moves as it grows; -1
    // means there is no such operand. For Substr a set b is a start that has to be evaluated per
    // record, and c is used by Iif alone.
    int a = -1, b = -1, c = -1; // operands
    uint32_t start = 0;         // Substr with a constant start: 0-based; Padr: fill byte
    uint32_t scratch = 0;       // where an operand's text is built when this node needs it whole
    std::string lit;
    double num = 0;
    bool truth = false;
};

// A piece of the key copied straight from the record: plain fields, SUBSTR and PADR of them,
// UPPER, DTOS of a date field and constants. Most keys are only these.
struct Segment {
    uint32_t off = 0;  // in the record, or in lits for a constant
    uint16_t copy = 0; // bytes copied
    uint16_t pad = 0;  // blanks after them
    bool upper = false;
    bool literal = false;
};

} // namespace

// The compiled form: an immutable tree plus, when fast is set, the equivalent list of copies. The
// type, len and dec here describe the finished key, and can differ from the root node's own, since
// a logical node such as Eq keeps len 0 while its key takes one byte.
struct CXbKeyExpr::CProgram {
    std::vector<Node> nodes;
    int root = -1;
    char type = 'C';
    uint16_t len = 0;
    uint8_t dec = 0;
    // Bytes of the record the expression reaches: the end of its furthest field. It starts at 1
    // for the deletion flag, so a key of constants alone reports 1.
    uint32_t recLen = 1;
    bool fast = false;
    std::vector<Segment> segments;
    std::string lits;
    // Evaluation is const towards the program but writes here. Its size is settled before the
    // first Eval, so pointers taken into it during a walk stay valid.
    mutable std::vector<char> scratch;

    // Writes exactly the node's len bytes at out, with no terminator. Concat relies on this to
    // place its right side, and callers size their buffers by it.
    void EvalC(int n, const char* rec, char* out) const;
    double EvalN(int n, const char* rec) const;
    bool EvalL(int n, const char* rec) const;
};

namespace {

// Gathers the digits in an integer and scales once at the end: "12.50" gives 1250 with scale 2,
// then 1250 / 100 = 12.5. Leading blanks are skipped and reading stops at the first character that
// does not fit, so a blank field gives 0 and trailing blanks do no harm.
double ParseNumber(const char* p, size_t len)
{
    size_t i = 0;
    while (i < len && p[i] == ' ')
        ++i;
    bool neg = false;
    if (i < len && (p[i] == '-' || p[i] == '+'))
        neg = p[i++] == '-';
    int64_t mant = 0;
    int scale = 0;
    bool point = false;
    int digits = 0;
    for (; i < len; ++i) {
        char ch = p[i];
        if (ch == '.' && !point) {
            point = true;
        } else if (ch >= '0' && ch <= '9') {
            // Eighteen digits are sure to fit an int64. A 20-digit whole number keeps its first 18
            // and ends with scale -2, so it is multiplied back by 100; decimals past the
            // eighteenth digit are dropped.
            if (digits < 18) {
                mant = mant * 10 + (ch - '0');
                ++digits;
                if (point)
                    ++scale;
            } else if (!point) {
                --scale; // beyond what an int64 holds: keep the magnitude
            }
        } else {
            break;
        }
    }
    double v = static_cast<double>(mant);
    if (scale > 0)
        v /= std::pow(10.0, scale);
    else if (scale < 0)
        v *= std::pow(10.0, -scale);
    return neg ? -v : v;
}

// STR(value, len, dec) into out, right-aligned; '*' when it does not fit.
void FormatStr(double value, uint16_t len, uint8_t dec, char* out, bool* negative)
{
    double scaled = std::fabs(value) * std::pow(10.0, dec);
    // Half away from zero, as xBase prints; the nudge keeps 0.125 -> 0.13 after binary rounding.
    scaled = std::floor(scaled * (1 + 1e-15) + 0.5);
    // A value that rounds to zero loses its sign: -0.001 with two decimals prints as 0.00, and as
    // a key it falls together with plain zero.
    bool neg = value < 0 && scaled != 0;
    // Set before the overflow exits below, so the caller gets a sign even when the text comes out
    // as stars.
    if (negative)
        *negative = neg;
    char digits[80];
    int n = 0;
    if (!(scaled < 1e60)) { // wider than any key, or not a number
        std::memset(out, '*', len);
        return;
    }
    // Peels off decimal digits from the right. The n <= dec condition keeps going after the value
    // runs out, so there is at least one digit before the point: 0.5 with two decimals is 50,
    // gives the digits 0, 5, 0 and prints as 0.50.
    do {
        double d = std::fmod(scaled, 10.0);
        digits[n++] = static_cast<char>('0' + std::clamp(static_cast<int>(d), 0, 9));
        scaled = std::floor((scaled - d) / 10);
    } while ((scaled > 0 || n <= dec) && n < 79);
    // digits[] is little-endian; lay out [-]int[.frac]
    int intDigits = n - dec;
    // 12.5 with one decimal has three digits, so two are whole and need is 2 + 2 = 4; in a width
    // of 6 that leaves two blanks in front.
    size_t need = static_cast<size_t>(intDigits + (dec ? dec + 1 : 0) + (neg ? 1 : 0));
    if (need > len) {
        std::memset(out, '*', len);
        return;
    }
    char* p = out + (len - need);
    std::memset(out, ' ', len - need);
    if (neg)
        *p++ = '-';
    for (int i = n - 1; i >= dec; --i)
        *p++ = digits[i];
    if (dec) {
        *p++ = '.';
        for (int i = dec - 1; i >= 0; --i)
            *p++ = digits[i];
    }
}

// A number used as a position or a length, kept where the conversion is defined.
int64_t ToInt(double v)
{
    if (!(v > -1e15))
        return v < 0 ? -1000000000000000 : 0; // NaN too
    return v < 1e15 ? static_cast<int64_t>(v) : 1000000000000000;
}

// The test behind EMPTY() for texts and dates. Tabs, line ends and zero bytes count as blank too,
// and a text of length 0 is blank.
bool IsBlank(const char* p, size_t len)
{
    for (size_t i = 0; i < len; ++i)
        if (p[i] != ' ' && p[i] != '\t' && p[i] != '\r' && p[i] != '\n' && p[i] != '\0')
            return false;
    return true;
}

} // namespace

void CXbKeyExpr::CProgram::EvalC(int n, const char* rec, char* out) const
{
    const Node& nd = nodes[n];
    switch (nd.op) {
    case Op::FieldC:
    case Op::FieldD: std::memcpy(out, rec + nd.off, nd.len); return;
    case Op::LitC: std::memcpy(out, nd.lit.data(), nd.len); return;
    // Both sides are built in place. The right one starts after the left node's declared width,
    // not after its last non-blank, so trailing blanks of a field stay in the key.
    case Op::Concat:
        EvalC(nd.a, rec, out);
        EvalC(nd.b, rec, out + nodes[nd.a].len);
        return;
    // A date field already holds its digits as YYYYMMDD text, so DTOS copies them unchanged; what
    // it changes is the type, from 'D' to 'C', which lets the date be joined with `+`.
    case Op::Dtos: EvalC(nd.a, rec, out); return;
    case Op::Str: FormatStr(EvalN(nd.a, rec), nd.len, nd.dec, out, nullptr); return;
    case Op::StrZero: {
        // STR with zeros for the leading blanks, a minus sign first.
        FormatStr(EvalN(nd.a, rec), nd.len, nd.dec, out, nullptr);
        // With a width of 4, -5 arrives as "  -5"; the blanks become zeros, giving "00-5", and
        // then the minus moves to the front, giving "-005". A minus already in the first column
        // stays there, and a result of stars has no blanks to replace.
        uint16_t first = 0;
        while (first < nd.len && out[first] == ' ')
            out[first++] = '0';
        if (first < nd.len && out[first] == '-' && first > 0) {
            out[first] = '0';
            out[0] = '-';
        }
        return;
    }
    case Op::Descend:
        EvalC(nd.a, rec, out);
        // Each byte is replaced by 256 minus itself, which reverses the order: 'A' (65) becomes
        // 191 and 'B' (66) becomes 190. A zero byte gives 256, which the cast turns back into 0.
        for (uint16_t i = 0; i < nd.len; ++i)
            out[i] = static_cast<char>(256 - static_cast<unsigned char>(out[i]));
        return;
    case Op::Upper:
        EvalC(nd.a, rec, out);
        for (uint16_t i = 0; i < nd.len; ++i)
            out[i] = static_cast<char>(UpperCp866(static_cast<unsigned char>(out[i])));
        return;
    case Op::Padr: {
        // The operand may be wider than the result, so it is built whole in this node's own
        // scratch area and then cut; writing it straight to out could run past the end.
        char* tmp = scratch.data() + nd.scratch;
        EvalC(nd.a, rec, tmp);
        uint16_t have = std::min(nodes[nd.a].len, nd.len);
        std::memcpy(out, tmp, have);
        std::memset(out + have, static_cast<int>(nd.start), nd.len - have);
        return;
    }
    case Op::Substr: {
        char* tmp = scratch.data() + nd.scratch;
        uint16_t srcLen = nodes[nd.a].len;
        EvalC(nd.a, rec, tmp);
        int64_t from = nd.start;
        if (nd.b >= 0) { // a start known only per record
            double s = EvalN(nd.b, rec);
            // Starts count from 1, and a negative one counts from the end: over 10 bytes, 8 gives
            // offset 7 and -3 also gives 10 - 3 = 7. Zero acts as 1, and a negative start reaching
            // before the text is held at its beginning.
            int64_t si = ToInt(s);
            from = si > 0 ? si - 1 : si < 0 ? std::max<int64_t>(0, srcLen + si) : 0;
        }
        // The result keeps its width whatever the start: with 10 source bytes, offset 7 and a
        // length of 5, three bytes are copied and two blanks follow. A start past the end gives
        // blanks throughout.
        uint16_t have = from < srcLen ? static_cast<uint16_t>(std::min<int64_t>(nd.len, srcLen - from)) : 0;
        if (have)
            std::memcpy(out, tmp + from, have);
        std::memset(out + have, ' ', nd.len - have);
        return;
    }
    case Op::Iif: {
        // Just the chosen branch is evaluated. It goes straight into out because the node is as
        // wide as the wider branch, and blanks then fill what a narrower one leaves.
        int pick = EvalL(nd.a, rec) ? nd.b : nd.c;
        EvalC(pick, rec, out);
        uint16_t have = nodes[pick].len;
        std::memset(out + have, ' ', nd.len - have);
        return;
    }
    default: std::memset(out, ' ', nd.len); return;
    }
}

double CXbKeyExpr::CProgram::EvalN(int n, const char* rec) const
{
    const Node& nd = nodes[n];
    switch (nd.op) {
    case Op::FieldN: return ParseNumber(rec + nd.off, nd.len);
    case Op::LitN: return nd.num;
    case Op::Add: return EvalN(nd.a, rec) + EvalN(nd.b, rec);
    case Op::Iif: return EvalL(nd.a, rec) ? EvalN(nd.b, rec) : EvalN(nd.c, rec);
    default: return 0;
    }
}

bool CXbKeyExpr::CProgram::EvalL(int n, const char* rec) const
{
    const Node& nd = nodes[n];
    switch (nd.op) {
    case Op::FieldL: {
        // Anything but these four letters, such as the blank or '?' of a field not yet filled in,
        // counts as false.
        char ch = rec[nd.off];
        return ch == 'T' || ch == 't' || ch == 'Y' || ch == 'y';
    }
    case Op::LitL: return nd.truth;
    case Op::And: return EvalL(nd.a, rec) && EvalL(nd.b, rec);
    case Op::Or: return EvalL(nd.a, rec) || EvalL(nd.b, rec);
    case Op::Not: return !EvalL(nd.a, rec);
    case Op::Iif: return EvalL(nd.a, rec) ? EvalL(nd.b, rec) : EvalL(nd.c, rec);
    case Op::Eq: {
        const Node& l = nodes[nd.a];
        const Node& r = nodes[nd.b];
        // The parser has made sure that both sides have one type, so testing the left is enough.
        if (l.type == 'N')
            return EvalN(nd.a, rec) == EvalN(nd.b, rec);
        if (l.type == 'L')
            return EvalL(nd.a, rec) == EvalL(nd.b, rec);
        // Texts and dates: the left begins with the right; a longer right never matches.
        if (r.len > l.len)
            return false;
        char* lt = scratch.data() + nd.scratch;
        char* rt = lt + l.len;
        EvalC(nd.a, rec, lt);
        EvalC(nd.b, rec, rt);
        return std::memcmp(lt, rt, r.len) == 0;
    }
    case Op::Empty: {
        const Node& x = nodes[nd.a];
        if (x.type == 'N')
            return EvalN(nd.a, rec) == 0;
        if (x.type == 'L')
            return !EvalL(nd.a, rec);
        char* t = scratch.data() + nd.scratch;
        EvalC(nd.a, rec, t);
        return IsBlank(t, x.len);
    }
    default: return false;
    }
}

namespace {

// Bad is not reported by the scanner itself; the parse fails when a rule meets it where it needs
// something else.
enum class Tok { End, Name, Number, String, True, False, And, Or, Not, Plus, Eq, LParen, RParen, Comma, Arrow, Bad };

// Recursive descent with one token of lookahead, from loosest to tightest: .OR., .AND., `!`, `=`,
// `+`, then fields, constants, calls and parentheses. A parse method starts with m_tok on its
// first token, leaves it on the first one it did not use, and returns a node index or -1. Node
// types are checked as nodes are made, so the evaluators can assume matching operands.
class CParser {
public:
    CParser(std::string_view text, const std::vector<CXbField>& fields, std::string_view alias,
            CXbKeyExpr::CProgram& prog)
        : m_text(text), m_fields(fields), m_alias(alias), m_prog(prog)
    {
        // The parse methods expect the first token to be loaded already.
        Advance();
    }

    // A valid expression followed by something else is refused here, so `A = B = C` fails: ParseEq
    // takes one comparison and leaves the second `=` unread.
    int ParseAll()
    {
        int n = ParseOr();
        if (n >= 0 && m_tok != Tok::End)
            return Fail("unexpected text after the expression");
        return n;
    }

    std::string error;

private:
    std::string_view m_text;
    const std::vector<CXbField>& m_fields;
    std::string_view m_alias;
    CXbKeyExpr::CProgram& m_prog;
    size_t m_pos = 0;
    Tok m_tok = Tok::End;
    // Overwritten by the next Name or String token, so a caller that needs it must copy it before
    // calling Advance.
    std::string m_word; // Name (upper case), String contents
    double m_num = 0;
    // Decimals and width of the constant as it is written, used when a number is itself the key:
    // 1.50 has a width of 4 and 2 decimals.
    uint16_t m_numDec = 0;
    uint16_t m_numLen = 0;
    int m_depth = 0;

    // Keeps the first message, since that is the one closest to the cause; failures reported while
    // the -1 travels upwards do not replace it.
    int Fail(std::string why)
    {
        if (error.empty())
            error = std::move(why);
        return -1;
    }

    static char Up(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
    static bool IsAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

    // word must be in upper case. The position moves only on a full match, so Advance can try one
    // word after another from the same dot.
    bool MatchDotWord(const char* word)
    {
        size_t n = std::strlen(word);
        if (m_pos + n > m_text.size())
            return false;
        for (size_t i = 0; i < n; ++i)
            if (Up(m_text[m_pos + i]) != word[i])
                return false;
        m_pos += n;
        return true;
    }

    void Advance()
    {
        while (m_pos < m_text.size() && (m_text[m_pos] == ' ' || m_text[m_pos] == '\t'))
            ++m_pos;
        if (m_pos >= m_text.size()) {
            m_tok = Tok::End;
            return;
        }
        char c = m_text[m_pos];
        if (IsAlpha(c)) {
            m_word.clear();
            // Names are folded to upper case here, which is why function names can be compared
            // directly and why the field and alias lookups fold just their own side.
            while (m_pos < m_text.size() && (IsAlpha(m_text[m_pos]) || IsDigit(m_text[m_pos])))
                m_word += Up(m_text[m_pos++]);
            m_tok = Tok::Name;
            return;
        }
        if (IsDigit(c) || (c == '.' && m_pos + 1 < m_text.size() && IsDigit(m_text[m_pos + 1]))) {
            size_t begin = m_pos;
            while (m_pos < m_text.size() && IsDigit(m_text[m_pos]))
                ++m_pos;
            m_numDec = 0;
            // A point belongs to the number only if a digit follows. In `QTY=1.AND.X` the number
            // ends at 1, and the dot is left to begin .AND.
            if (m_pos < m_text.size() && m_text[m_pos] == '.' && m_pos + 1 < m_text.size()
                && IsDigit(m_text[m_pos + 1])) {
                ++m_pos;
                while (m_pos < m_text.size() && IsDigit(m_text[m_pos])) {
                    ++m_pos;
                    ++m_numDec;
                }
            }
            m_numLen = static_cast<uint16_t>(std::min<size_t>(m_pos - begin, 60));
            m_num = ParseNumber(m_text.data() + begin, m_pos - begin);
            m_tok = Tok::Number;
            return;
        }
        if (c == '\'' || c == '"') {
            // A text runs to the next quote of the same kind, with no escapes, so one holding an
            // apostrophe has to be written in double quotes. Its contents keep their case.
            size_t end = m_text.find(c, m_pos + 1);
            if (end == std::string_view::npos) {
                m_tok = Tok::Bad;
                m_pos = m_text.size();
                return;
            }
            m_word = std::string(m_text.substr(m_pos + 1, end - m_pos - 1));
            m_pos = end + 1;
            m_tok = Tok::String;
            return;
        }
        if (c == '.') {
            if (MatchDotWord(".AND."))
                m_tok = Tok::And;
            else if (MatchDotWord(".OR."))
                m_tok = Tok::Or;
            else if (MatchDotWord(".NOT."))
                m_tok = Tok::Not;
            else if (MatchDotWord(".T."))
                m_tok = Tok::True;
            else if (MatchDotWord(".F."))
                m_tok = Tok::False;
            else {
                m_tok = Tok::Bad;
                ++m_pos;
            }
            return;
        }
        // A lone minus falls through to Bad: the grammar has no subtraction and no signed
        // constants.
        if (c == '-' && m_pos + 1 < m_text.size() && m_text[m_pos + 1] == '>') {
            m_pos += 2;
            m_tok = Tok::Arrow;
            return;
        }
        ++m_pos;
        switch (c) {
        case '!': m_tok = Tok::Not; break;
        case '+': m_tok = Tok::Plus; break;
        case '=': m_tok = Tok::Eq; break;
        case '(': m_tok = Tok::LParen; break;
        case ')': m_tok = Tok::RParen; break;
        case ',': m_tok = Tok::Comma; break;
        default: m_tok = Tok::Bad; break;
        }
    }

    // Operands are added before the node that uses them. The push can move the vector, so a
    // reference obtained from N() must not be used after this call.
    int Add(Node nd)
    {
        m_prog.nodes.push_back(std::move(nd));
        return static_cast<int>(m_prog.nodes.size() - 1);
    }
    const Node& N(int n) const { return m_prog.nodes[n]; }

    // Hands out an offset rather than a pointer, because later calls can move the buffer. Areas do
    // not overlap, so a node's text survives while its nested operands build theirs.
    uint32_t Scratch(uint32_t bytes)
    {
        uint32_t at = static_cast<uint32_t>(m_prog.scratch.size());
        m_prog.scratch.resize(at + bytes);
        return at;
    }

    // Accepts -1 for an operand, so the callers can pass a parse result straight in without
    // testing it.
    int Logical(Op op, int a, int b)
    {
        if (a < 0 || b < 0)
            return -1;
        if (N(a).type != 'L' || N(b).type != 'L')
            return Fail(".AND./.OR. need logical operands");
        Node nd{op};
        nd.type = 'L';
        nd.a = a;
        nd.b = b;
        return Add(nd);
    }

    // Parentheses, arguments and `!` nest the parse; a text can nest deeper than the stack holds.
    struct CDepth {
        explicit CDepth(int& d) : depth(++d) {}
        ~CDepth() { --depth; }
        int& depth;
    };

    int ParseOr()
    {
        CDepth guard(m_depth);
        // Parentheses and call arguments come back through ParseOr and repeated `!` through
        // ParseNot, so checking the depth in these two covers the recursion of the parse. The
        // guard counts back down on every return, failures included.
        if (m_depth > 64)
            return Fail("expression nested too deeply");
        int left = ParseAnd();
        while (left >= 0 && m_tok == Tok::Or) {
            Advance();
            left = Logical(Op::Or, left, ParseAnd());
        }
        return left;
    }

    int ParseAnd()
    {
        int left = ParseNot();
        while (left >= 0 && m_tok == Tok::And) {
            Advance();
            left = Logical(Op::And, left, ParseNot());
        }
        return left;
    }

    int ParseNot()
    {
        if (m_tok != Tok::Not)
            return ParseEq();
        Advance();
        CDepth guard(m_depth);
        if (m_depth > 64)
            return Fail("expression nested too deeply");
        // The operand is parsed down to ParseEq, so `!` binds more loosely than `=`: `!A = B`
        // means !(A = B).
        int a = ParseNot();
        if (a < 0)
            return -1;
        if (N(a).type != 'L')
            return Fail("! needs a logical operand");
        Node nd{Op::Not};
        nd.type = 'L';
        nd.a = a;
        return Add(nd);
    }

    int ParseEq()
    {
        int left = ParseSum();
        if (left < 0 || m_tok != Tok::Eq)
            return left;
        Advance();
        int right = ParseSum();
        if (right < 0)
            return -1;
        if (N(left).type != N(right).type)
            return Fail("= compares values of different types");
        Node nd{Op::Eq};
        nd.type = 'L';
        nd.a = left;
        nd.b = right;
        // One area holds both sides, the right directly after the left. Numbers and logicals are
        // compared as values and need none.
        if (N(left).type == 'C' || N(left).type == 'D')
            nd.scratch = Scratch(N(left).len + N(right).len);
        return Add(nd);
    }

    int ParseSum()
    {
        int left = ParsePrimary();
        while (left >= 0 && m_tok == Tok::Plus) {
            Advance();
            int right = ParsePrimary();
            if (right < 0)
                return -1;
            // Both operands are parsed before these references are taken, since parsing the right
            // one adds nodes and could move the left one.
            const Node& l = N(left);
            const Node& r = N(right);
            if (l.type == 'C' && r.type == 'C') {
                // Checked as an int, before the sum is narrowed to the 16-bit width.
                if (l.len + r.len > kXbMaxKeyLen)
                    return Fail("key longer than 257 bytes");
                Node nd{Op::Concat};
                nd.len = static_cast<uint16_t>(l.len + r.len);
                nd.a = left;
                nd.b = right;
                left = Add(nd);
            } else if (l.type == 'N' && r.type == 'N') {
                Node nd{Op::Add};
                nd.type = 'N';
                nd.len = std::max(l.len, r.len);
                nd.dec = std::max(l.dec, r.dec);
                nd.a = left;
                nd.b = right;
                left = Add(nd);
            } else {
                return Fail("+ joins two texts or adds two numbers");
            }
        }
        return left;
    }

    bool Expect(Tok t, const char* what)
    {
        if (m_tok != t) {
            Fail(std::string("expected ") + what);
            return false;
        }
        Advance();
        return true;
    }

    // A constant numeric argument: a length, a start or a count of decimals.
    bool ConstInt(int n, int64_t& out)
    {
        if (n < 0)
            return false;
        // A bare number is required, because nothing is folded at compile time: 2+3 is an Add node
        // and is refused, while (5) passes, as parentheses add no node.
        if (N(n).op != Op::LitN) {
            Fail("lengths in a key must be constants");
            return false;
        }
        out = ToInt(N(n).num);
        return true;
    }

    int ParseArgs(std::vector<int>& args)
    {
        if (!Expect(Tok::LParen, "("))
            return -1;
        // An empty list succeeds here; the function's own count check then rejects it. After a
        // comma an argument must follow, so `F(A,)` fails in ParseOr.
        if (m_tok == Tok::RParen) {
            Advance();
            return 0;
        }
        for (;;) {
            int a = ParseOr();
            if (a < 0)
                return -1;
            args.push_back(a);
            if (m_tok == Tok::Comma) {
                Advance();
                continue;
            }
            if (!Expect(Tok::RParen, ")"))
                return -1;
            return 0;
        }
    }

    int ParsePrimary()
    {
        switch (m_tok) {
        case Tok::LParen: {
            Advance();
            int n = ParseOr();
            if (n < 0 || !Expect(Tok::RParen, ")"))
                return -1;
            return n;
        }
        case Tok::String: {
            if (m_word.size() > kXbMaxKeyLen)
                return Fail("text constant too long");
            Node nd{Op::LitC};
            nd.lit = m_word;
            nd.len = static_cast<uint16_t>(m_word.size());
            Advance();
            return Add(nd);
        }
        case Tok::Number: {
            Node nd{Op::LitN};
            nd.type = 'N';
            nd.num = m_num;
            nd.len = m_numLen;
            nd.dec = static_cast<uint8_t>(std::min<uint16_t>(m_numDec, 15));
            Advance();
            return Add(nd);
        }
        case Tok::True:
        case Tok::False: {
            Node nd{Op::LitL};
            nd.type = 'L';
            // Read before Advance replaces the token.
            nd.truth = m_tok == Tok::True;
            Advance();
            return Add(nd);
        }
        case Tok::Name: {
            std::string name = m_word;
            Advance();
            if (m_tok == Tok::LParen)
                return ParseCall(name);
            if (m_tok == Tok::Arrow) {
                // FIELD->X, _FIELD->X and the table's own alias, as other programs write keys.
                if (name != "FIELD" && name != "_FIELD" && !SameAlias(name))
                    return Fail("alias " + name + " is not this table");
                Advance();
                if (m_tok != Tok::Name)
                    return Fail("a field name must follow ->");
                name = m_word;
                Advance();
            }
            return FieldNode(name);
        }
        case Tok::End: return Fail("expression ends too early");
        default: return Fail("unexpected character");
        }
    }

    bool SameAlias(const std::string& name) const
    {
        if (name.size() != m_alias.size())
            return false;
        for (size_t i = 0; i < name.size(); ++i)
            if (Up(m_alias[i]) != name[i])
                return false;
        return true;
    }

    int FieldNode(const std::string& name)
    {
        // The first field with a matching name wins.
        for (const CXbField& f : m_fields) {
            if (f.name.size() != name.size())
                continue;
            bool same = true;
            for (size_t i = 0; i < name.size() && same; ++i)
                same = Up(f.name[i]) == name[i];
            if (!same)
                continue;
            Node nd{Op::FieldC};
            nd.off = f.offset;
            nd.len = f.len;
            switch (f.type) {
            case 'C': break;
            case 'N':
                nd.op = Op::FieldN;
                nd.type = 'N';
                nd.dec = f.dec;
                break;
            case 'D':
                nd.op = Op::FieldD;
                nd.type = 'D';
                nd.len = 8;
                break;
            case 'L':
                nd.op = Op::FieldL;
                nd.type = 'L';
                nd.len = 1;
                break;
            default: return Fail("field " + name + " cannot be part of a key");
            }
            // Offset 0 is the record's deletion flag, so no real field starts there. The other
            // limits keep dates at 8 bytes, logicals at 1, and texts and numbers within widths the
            // evaluators can build.
            if (f.len == 0 || f.offset == 0 || (f.type == 'D' && f.len != 8) || (f.type == 'L' && f.len != 1)
                || (f.type == 'C' && f.len > kXbMaxKeyLen) || (f.type == 'N' && f.len > 60))
                return Fail("field " + name + " has a width a key cannot take");
            // A field of 5 bytes at offset 11 raises this to 16. It is raised for constructs that
            // read the field conditionally as well, such as a branch of IIF.
            m_prog.recLen = std::max<uint32_t>(m_prog.recLen, f.offset + f.len);
            return Add(nd);
        }
        return Fail("unknown field " + name);
    }

    int ParseCall(const std::string& name)
    {
        std::vector<int> args;
        if (ParseArgs(args) < 0)
            return -1;
        auto argc = [&](size_t lo, size_t hi) {
            if (args.size() < lo || args.size() > hi) {
                Fail(name + ": wrong number of arguments");
                return false;
            }
            return true;
        };
        // Indexes args directly, so it has to come after argc has confirmed the count; the `||`
        // chains below keep that order.
        auto typed = [&](size_t i, char type) {
            if (N(args[i]).type != type) {
                Fail(name + ": argument " + std::to_string(i + 1) + " has the wrong type");
                return false;
            }
            return true;
        };
        if (name == "DTOS") {
            if (!argc(1, 1) || !typed(0, 'D'))
                return -1;
            Node nd{Op::Dtos};
            nd.len = 8;
            nd.a = args[0];
            return Add(nd);
        }
        if (name == "STR" || name == "STRZERO") {
            if (!argc(1, 3) || !typed(0, 'N'))
                return -1;
            // STR(x) without further arguments is ten columns and no decimals.
            int64_t len = 10, dec = 0;
            if (args.size() > 1 && !ConstInt(args[1], len))
                return -1;
            if (args.size() > 2 && !ConstInt(args[2], dec))
                return -1;
            // Decimals need room for a digit and the point too: STR(x, 4, 2) can hold 1.25, while
            // STR(x, 3, 2) is refused.
            if (len < 1 || len > 60 || dec < 0 || dec > 15 || (dec > 0 && dec + 2 > len))
                return Fail("STR: length or decimals out of range");
            Node nd{name == "STR" ? Op::Str : Op::StrZero};
            nd.len = static_cast<uint16_t>(len);
            nd.dec = static_cast<uint8_t>(dec);
            nd.a = args[0];
            return Add(nd);
        }
        if (name == "SUBSTR") {
            if (!argc(2, 3) || !typed(0, 'C') || !typed(1, 'N'))
                return -1;
            uint16_t srcLen = N(args[0]).len;
            Node nd{Op::Substr};
            nd.a = args[0];
            // -1 marks an omitted length.
            int64_t len = -1;
            if (args.size() > 2 && !ConstInt(args[2], len))
                return -1;
            if (N(args[1]).op == Op::LitN) {
                int64_t s = ToInt(N(args[1]).num);
                int64_t from = s > 0 ? s - 1 : s < 0 ? std::max<int64_t>(0, srcLen + s) : 0;
                // Held at the source width, so the subtraction below and the one in Flatten cannot
                // go under zero: a start of 15 over 10 bytes becomes 10 and leaves a length of 0.
                nd.start = static_cast<uint32_t>(std::min<int64_t>(from, srcLen));
                if (len < 0)
                    len = srcLen - nd.start;
            } else {
                // The key's width has to be known at compile time, and "the rest of the text"
                // would change with the start.
                if (len < 0)
                    return Fail("SUBSTR: a start that varies needs a constant length");
                nd.b = args[1];
            }
            if (len < 0)
                len = 0;
            // Limited by the source width but not reduced by the start: SUBSTR(X, 8, 5) over 10
            // bytes stays 5 wide, with its last two bytes blank.
            nd.len = static_cast<uint16_t>(std::min<int64_t>(len, srcLen));
            nd.scratch = Scratch(srcLen);
            return Add(nd);
        }
        if (name == "LEFT" || name == "RIGHT") {
            // A constant count; RIGHT counts from the end of the whole width, blanks included.
            if (!argc(2, 2) || !typed(0, 'C'))
                return -1;
            int64_t count = 0;
            if (!ConstInt(args[1], count))
                return -1;
            const uint16_t srcLen = N(args[0]).len;
            count = std::clamp<int64_t>(count, 0, srcLen);
            // Expressed as a Substr with a constant start, so evaluation and flattening need no
            // case of their own: RIGHT(X, 4) over 10 bytes has start 6 and length 4.
            Node nd{Op::Substr};
            nd.a = args[0];
            nd.start = name == "LEFT" ? 0 : static_cast<uint32_t>(srcLen - count);
            nd.len = static_cast<uint16_t>(count);
            nd.scratch = Scratch(srcLen);
            return Add(nd);
        }
        if (name == "DESCEND") {
            if (!argc(1, 1) || !typed(0, 'C'))
                return -1;
            Node nd{Op::Descend};
            nd.a = args[0];
            nd.len = N(args[0]).len;
            return Add(nd);
        }
        if (name == "PADR") {
            if (!argc(2, 3) || !typed(0, 'C'))
                return -1;
            int64_t len = 0;
            if (!ConstInt(args[1], len))
                return -1;
            if (len < 0 || len > kXbMaxKeyLen)
                return Fail("PADR: length out of range");
            Node nd{Op::Padr};
            nd.a = args[0];
            nd.len = static_cast<uint16_t>(len);
            nd.start = ' ';
            if (args.size() > 2) {
                if (N(args[2]).op != Op::LitC)
                    return Fail("PADR: the fill must be a constant");
                // Just the first byte of the fill text counts, and an empty one means a blank.
                nd.start = N(args[2]).lit.empty() ? ' ' : static_cast<unsigned char>(N(args[2]).lit[0]);
            }
            nd.scratch = Scratch(N(args[0]).len);
            return Add(nd);
        }
        if (name == "UPPER") {
            if (!argc(1, 1) || !typed(0, 'C'))
                return -1;
            Node nd{Op::Upper};
            nd.a = args[0];
            nd.len = N(args[0]).len;
            return Add(nd);
        }
        if (name == "IF" || name == "IIF") {
            if (!argc(3, 3) || !typed(0, 'L'))
                return -1;
            const Node& x = N(args[1]);
            const Node& y = N(args[2]);
            if (x.type != y.type)
                return Fail(name + ": both branches must have one type");
            Node nd{Op::Iif};
            nd.type = x.type;
            // The key must have one width whichever branch a record takes, so the wider one
            // decides.
            nd.len = std::max(x.len, y.len);
            nd.dec = std::max(x.dec, y.dec);
            nd.a = args[0];
            nd.b = args[1];
            nd.c = args[2];
            return Add(nd);
        }
        if (name == "EMPTY") {
            if (!argc(1, 1))
                return -1;
            Node nd{Op::Empty};
            nd.type = 'L';
            nd.a = args[0];
            if (N(args[0]).type == 'C' || N(args[0]).type == 'D')
                nd.scratch = Scratch(N(args[0]).len);
            return Add(nd);
        }
        return Fail("unknown function " + name);
    }
};

// Flattens a text expression into straight copies when it is only fields, constants and the
// simple functions over them.
bool Flatten(const CXbKeyExpr::CProgram& p, int n, bool upper, std::vector<Segment>& out, std::string& lits)
{
    const Node& nd = p.nodes[n];
    switch (nd.op) {
    case Op::FieldC:
    case Op::FieldD: out.push_back({nd.off, nd.len, 0, upper, false}); return true;
    case Op::LitC: {
        // A constant is upper-cased once here, so its segment leaves the flag off and Eval copies
        // it as it is.
        Segment s{static_cast<uint32_t>(lits.size()), nd.len, 0, false, true};
        for (char ch : nd.lit)
            lits += upper ? static_cast<char>(UpperCp866(static_cast<unsigned char>(ch))) : ch;
        out.push_back(s);
        return true;
    }
    case Op::Concat: return Flatten(p, nd.a, upper, out, lits) && Flatten(p, nd.b, upper, out, lits);
    case Op::Dtos: return Flatten(p, nd.a, upper, out, lits);
    case Op::Upper: return Flatten(p, nd.a, true, out, lits);
    case Op::Substr: {
        const Node& src = p.nodes[nd.a];
        // The source must be a plain text field, as a segment is one stretch of the record at a
        // fixed offset; a start that varies has none.
        if (nd.b >= 0 || src.op != Op::FieldC)
            return false;
        // For SUBSTR(X, 8, 5) over 10 bytes, nd.start is 7 and copy is min(5, 3) = 3, leaving a
        // pad of 2, the same bytes EvalC would give.
        uint16_t copy = static_cast<uint16_t>(std::min<uint32_t>(nd.len, src.len - nd.start));
        out.push_back({src.off + nd.start, copy, static_cast<uint16_t>(nd.len - copy), upper, false});
        return true;
    }
    case Op::Padr: {
        const Node& src = p.nodes[nd.a];
        // Segments pad with blanks alone, so another fill byte stays with the tree.
        if (src.op != Op::FieldC || nd.start != ' ')
            return false;
        uint16_t copy = std::min(src.len, nd.len);
        out.push_back({src.off, copy, static_cast<uint16_t>(nd.len - copy), upper, false});
        return true;
    }
    default: return false;
    }
}

} // namespace

// Defined here, where CProgram is complete: destroying or replacing the program needs its full
// definition.
CXbKeyExpr::CXbKeyExpr() = default;
CXbKeyExpr::~CXbKeyExpr() = default;
CXbKeyExpr::CXbKeyExpr(CXbKeyExpr&&) noexcept = default;
CXbKeyExpr& CXbKeyExpr::operator=(CXbKeyExpr&&) noexcept = default;

XbError CXbKeyExpr::Compile(std::string_view text, const std::vector<CXbField>& fields, std::string_view alias)
{
    m_text = std::string(text);
    m_error.clear();
    // The old program goes first and the new one is stored last, so after a failure the object is
    // not compiled, while Text() and Error() tell what was tried and why it failed.
    m_prog.reset();
    auto prog = std::make_unique<CProgram>();
    CParser parser(text, fields, alias, *prog);
    int root = parser.ParseAll();
    if (root < 0) {
        m_error = parser.error.empty() ? "bad expression" : parser.error;
        return XB_INDEX_KEY;
    }
    const Node& r = prog->nodes[root];
    prog->root = root;
    prog->type = r.type;
    switch (r.type) {
    case 'C': prog->len = r.len; break;
    case 'D': prog->len = 8; break;
    case 'L': prog->len = 1; break;
    case 'N':
        prog->len = r.len;
        prog->dec = r.dec;
        // Applies the rule STR has for its arguments to a bare number: the constant .5 has a width
        // of 2 and 1 decimal, and 1 + 2 exceeds 2, so it is refused as a key.
        if (prog->len == 0 || (prog->dec > 0 && prog->dec + 2 > prog->len)) {
            m_error = "numeric key without a usable width";
            return XB_INDEX_KEY;
        }
        break;
    }
    if (prog->len == 0 || prog->len > kXbMaxKeyLen) {
        m_error = prog->len ? "key longer than 257 bytes" : "key of length 0";
        return XB_INDEX_KEY;
    }
    // Number and logical keys are encoded rather than copied, so they go through the tree.
    if (r.type == 'C' || r.type == 'D') {
        std::vector<Segment> segs;
        std::string lits;
        if (Flatten(*prog, root, false, segs, lits)) {
            prog->fast = true;
            prog->segments = std::move(segs);
            prog->lits = std::move(lits);
        }
    }
    prog->scratch.resize(prog->scratch.size() + 1); // never a null buffer, even for empty texts
    m_prog = std::move(prog);
    return XB_OK;
}

bool CXbKeyExpr::IsCompiled() const { return m_prog != nullptr; }
const std::string& CXbKeyExpr::Text() const { return m_text; }
const std::string& CXbKeyExpr::Error() const { return m_error; }
char CXbKeyExpr::Type() const { return m_prog ? m_prog->type : 'C'; }
uint16_t CXbKeyExpr::Length() const { return m_prog ? m_prog->len : 0; }
uint8_t CXbKeyExpr::Decimals() const { return m_prog ? m_prog->dec : 0; }
uint32_t CXbKeyExpr::RecordLength() const { return m_prog ? m_prog->recLen : 0; }

// record must hold at least RecordLength() bytes and key have room for Length(); no terminator is
// written. Without a compiled program key is left untouched.
void CXbKeyExpr::Eval(const char* record, char* key) const
{
    if (!m_prog)
        return;
    const CProgram& p = *m_prog;
    if (p.fast) {
        for (const Segment& s : p.segments) {
            const char* src = s.literal ? p.lits.data() + s.off : record + s.off;
            if (s.upper) {
                for (uint16_t i = 0; i < s.copy; ++i)
                    key[i] = static_cast<char>(UpperCp866(static_cast<unsigned char>(src[i])));
            } else {
                std::memcpy(key, src, s.copy);
            }
            key += s.copy;
            if (s.pad) {
                std::memset(key, ' ', s.pad);
                key += s.pad;
            }
        }
        return;
    }
    switch (p.type) {
    // Numbers become text that sorts bytewise in numeric order, in the form EncodeNumber
    // describes.
    case 'N': EncodeNumber(p.EvalN(p.root, record), p.len, p.dec, key); break;
    // 'F' is below 'T', so false sorts first.
    case 'L': key[0] = p.EvalL(p.root, record) ? 'T' : 'F'; break;
    default: p.EvalC(p.root, record, key); break;
    }
}

std::string CXbKeyExpr::Eval(const char* record) const
{
    // Without a compiled program Length() is 0 and the result is an empty string.
    std::string key(Length(), ' ');
    Eval(record, key.data());
    return key;
}

// Makes numbers of one width and decimal count compare correctly as bytes. Positive ones get
// leading zeros: 5 in four columns is "0005". For negative ones the blanks and minus also become
// zeros, and then the digits are mirrored, so -12.5 in six columns with one decimal goes from "
// -12.5" through "0012.5" to ",,+*.'".
void CXbKeyExpr::EncodeNumber(double value, uint16_t len, uint8_t dec, char* out)
{
    bool negative = false;
    FormatStr(value, len, dec, out, &negative);
    for (uint16_t i = 0; i < len; ++i) {
        char& ch = out[i];
        if (ch == ' ' || ch == '-')
            ch = '0';
        // '0' (48) maps to 44 and '9' (57) to 35, so mirrored digits lie below the plain ones and
        // negatives sort first. A larger magnitude gives a smaller byte: -2 ends in '*' (42) and
        // -1 in '+' (43). The point and the stars of an overflow are not digits and stay as they
        // are.
        if (negative && ch >= '0' && ch <= '9')
            ch = static_cast<char>(92 - ch);
    }
}
