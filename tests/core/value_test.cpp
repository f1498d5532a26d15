#include "core/value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/array.h"

namespace {

// A code block as the interpreter would give one: a count of instructions and a copy counter.
class CFakeBlock : public CCodeBlockData {
public:
    explicit CFakeBlock(int n) : m_n(n) {}
    std::unique_ptr<CCodeBlockData> Clone() const override
    {
        ++clones;
        return std::make_unique<CFakeBlock>(m_n);
    }
    int InstructionCount() const override { return m_n; }
    static inline int clones = 0;

private:
    int m_n;
};

CValue Text(const char* s) { return CValue::FromString(s); }
CValue Memo(const char* s) { return CValue::FromMemo(s); }
CValue Num(double d) { return CValue::FromDouble(d); }
CValue Date(int y, int m, int d)
{
    CValue v;
    v.SetDate(y, m, d);
    return v;
}
CValue Array(std::initializer_list<CValue> items)
{
    CValue a;
    for (const CValue& v : items)
        a.ArrayAppend(v);
    return a;
}
CValue Block(int n)
{
    CValue v;
    v.SetCodeBlock(std::make_unique<CFakeBlock>(n));
    return v;
}

} // namespace

TEST(ValueConstruction, FieldDefinitionsGiveTheEmptyValueOfTheirType)
{
    struct Case {
        char letter;
        int width, decimals;
        char typeLetter;
        int wantWidth, wantDecimals;
    } cases[] = {
        {'A', 3, 0, 'A', 0, 0},  {'B', 0, 0, 'B', 0, 0}, {'C', 5, 0, 'C', 5, 0},   {'M', 10, 0, 'M', 10, 0},
        {'D', 8, 0, 'D', 8, 0},  {'L', 1, 0, 'L', 1, 0}, {'N', 10, 2, 'N', 10, 2}, {'N', 3, 2, 'N', 4, 2},
        {'V', 16, 0, 'V', 3, 0}, {'X', 7, 0, 'U', 7, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.letter);
        const CValue v = CValue::FromFieldDef(c.letter, c.width, c.decimals);
        EXPECT_EQ(v.GetTypeLetter(), c.typeLetter);
        EXPECT_EQ(v.Width(), c.wantWidth);
        EXPECT_EQ(v.Decimals(), c.wantDecimals);
        if (c.typeLetter != 'U' && c.typeLetter != 'V') { // a set with bit bytes is not empty
            EXPECT_TRUE(v.IsEmpty());
        }
    }
    EXPECT_EQ(CValue::FromFieldDef('C', 3, 0).TextView(), "   ");
    EXPECT_EQ(CValue::FromFieldDef('V', 16, 0).BitCount(), 16);
}

TEST(ValueConstruction, NumbersTextsAndDates)
{
    EXPECT_EQ(CValue::FromInt(5).Decimals(), 0);
    EXPECT_EQ(CValue::FromDouble(5).Decimals(), 2);
    EXPECT_EQ(CValue::FromString(nullptr).Type(), ValueTag::Nil);
    const CValue embedded = CValue::FromCString(std::string_view("a\0b", 3));
    EXPECT_EQ(embedded.Width(), 3);
    EXPECT_EQ(embedded.TextView(), std::string_view("a\0b", 3));
    EXPECT_EQ(Date(2003, 3, 5).ToDateKey(), "20030305");
    EXPECT_EQ(Date(2003, 2, 29).ToDateKey(), "        ");
    EXPECT_EQ(CValue::FromDate(CDate::Make(1899, 12, 30)).ToDateKey(), "        ");
    EXPECT_EQ(Date(2003, 3, 5).Year(), 2003);
    EXPECT_EQ(Date(2003, 3, 5).Month(), 3);
    EXPECT_EQ(Date(2003, 3, 5).Day(), 5);
    EXPECT_EQ(CValue::EmptyDate().Month(), 0);
}

TEST(ValueCopy, EveryOwnedKindIsCopiedDeep)
{
    const CValue values[] = {Text("abc"),
                             Memo("memo"),
                             Array({Num(1), Array({Text("x")})}),
                             Block(4),
                             CValue::FromBitSet(12),
                             Num(1.5),
                             Date(2020, 1, 2),
                             CValue::FromLogical(true)};
    for (const CValue& original : values) {
        SCOPED_TRACE(original.GetTypeLetter());
        CValue copy(original);
        EXPECT_EQ(copy.Tag(), original.Tag());
        EXPECT_EQ(copy.Width(), original.Width());
        EXPECT_TRUE(copy.Equals(original) || copy.Tag() == ValueTag::CodeBlock || copy.Tag() == ValueTag::BitSet);
    }
    CValue a = Array({Array({Text("x")})});
    CValue b = a;
    b.At(0).At(0).SetString("changed");
    EXPECT_EQ(a.At(0).At(0).TextView(), "x");

    CValue bits = CValue::FromBitSet(12);
    CValue bits2 = bits;
    bits2.SetBit(3);
    EXPECT_FALSE(bits.TestBit(3));

    const int before = CFakeBlock::clones;
    CValue block = Block(4);
    CValue block2 = block;
    EXPECT_EQ(CFakeBlock::clones, before + 1);
    EXPECT_EQ(block2.Width(), 4);
    EXPECT_NE(block2.CodeBlock(), block.CodeBlock());
}

TEST(ValueCopy, EveryKindKeepsItsTagWidthAndDecimals)
{
    int object = 0;
    auto* handler = reinterpret_cast<const CNativeHandler*>(0x2000);
    CValue native, method, marker, alias;
    native.BindNative(handler, 3, 4);
    method.BindMethod(handler, 5, &object);
    marker.SetNameMarker(true, 2, 17);
    alias.SetAliasContext(25);
    const CValue values[] = {CValue(),
                             CValue::FromNumber(1.5, 10, 3),
                             Date(2020, 1, 2),
                             CValue::FromLogical(true),
                             marker,
                             alias,
                             Text("abc"),
                             Memo("m"),
                             Block(2),
                             CValue::FromWindow(reinterpret_cast<CDataWin*>(0x10)),
                             CValue::FromTableWindow(reinterpret_cast<CTblWin*>(0x20)),
                             Array({Num(1)}),
                             native,
                             method,
                             CValue::FromBitSet(9)};
    for (const CValue& original : values) {
        SCOPED_TRACE(static_cast<int>(original.Tag()));
        CValue copy;
        copy.Assign(original);
        EXPECT_EQ(copy.Tag(), original.Tag());
        EXPECT_EQ(copy.Width(), original.Width());
        EXPECT_EQ(copy.Decimals(), original.Decimals());
        EXPECT_EQ(copy.BindingWord1(), original.BindingWord1());
        EXPECT_EQ(copy.BindingWord2(), original.BindingWord2());
    }
    CValue copiedMarker(marker);
    EXPECT_TRUE(copiedMarker.NameByReference());
    EXPECT_EQ(CValue(native).NativeHandler(), handler);
    EXPECT_EQ(CValue::FromTableWindow(reinterpret_cast<CTblWin*>(0x20)).TableWindow(),
              reinterpret_cast<CTblWin*>(0x20));
}

TEST(ValueCopy, AssigningFromInsideTheDestinationKeepsTheSource)
{
    CValue a = Array({Array({Num(1), Text("inner")}), Num(2)});
    a.Assign(a.At(0));
    ASSERT_EQ(a.Count(), 2);
    EXPECT_EQ(a.At(1).TextView(), "inner");

    CValue self = Text("same");
    self.Assign(self);
    EXPECT_EQ(self.TextView(), "same");
    CValue ref;
    ref.MakeRef(self);
    self.Assign(ref);
    EXPECT_EQ(self.TextView(), "same");
}

TEST(ValueCopy, AssignmentThroughAReferenceWritesTheTarget)
{
    CValue target = Num(1);
    CValue ref;
    ref.MakeRef(target);
    CValue ref2;
    ref2.MakeRef(ref); // refers to the end, never to another reference
    EXPECT_EQ(ref2.RefTarget(), &target);
    ref2.Assign(Text("new"));
    EXPECT_EQ(target.TextView(), "new");
    EXPECT_EQ(ref.Tag(), ValueTag::Ref);
    CValue copy(ref); // a copy of a reference is a copy of what it refers to
    EXPECT_EQ(copy.Tag(), ValueTag::Text);
    ref.Clear(); // only drops the reference
    EXPECT_EQ(target.TextView(), "new");
}

TEST(ValueCopy, WindowsAndFunctionsAreCopiedAsTheyAre)
{
    auto* window = reinterpret_cast<CDataWin*>(0x1000);
    CValue w = CValue::FromWindow(window);
    EXPECT_EQ(CValue(w).Window(), window);
    EXPECT_EQ(w.GetTypeLetter(), 'O');
    int object = 0;
    auto* handler = reinterpret_cast<const CNativeHandler*>(0x2000);
    CValue m;
    m.BindMethod(handler, 7, &object);
    const CValue m2(m);
    EXPECT_EQ(m2.NativeHandler(), handler);
    EXPECT_EQ(m2.BindingWord1(), 7);
    EXPECT_EQ(m2.BoundObject(), &object);
    EXPECT_EQ(m2.GetTypeLetter(), 'U');
}

TEST(ValueCompare, TableOfKinds)
{
    const CValue nil;
    struct Case {
        CValue left, right;
        int full, partial;
    } cases[] = {
        {Text("ABC"), Text("AB"), 1, 0},
        {Text("AB"), Text("ABC"), -1, -1},
        {Text("Z"), Text("AAA"), 1, 1}, // a longer right text does not decide by length alone
        {Text("A"), Text("ZZZ"), -1, -1},
        {Text("ABC"), Text(""), 1, 0},
        {Text("abc"), Text("abc"), 0, 0},
        {Text("\xC0"), Text("a"), 1, 1}, // CP1251 bytes order unsigned
        {Memo("ABC"), Text("ABC"), 0, 0},
        {Text("ABD"), Memo("ABC"), 1, 1},
        {Num(1.0000001), Num(1.0), 0, 0},
        {Num(1.001), Num(1.0), 1, 1},
        {Num(1), CValue::FromInt(2), -1, -1},
        {Num(1), Text("1"), kIncomparable, kIncomparable},
        {Num(1), nil, 1, 1},
        {nil, Num(1), kIncomparable, kIncomparable},
        {nil, nil, 0, 0},
        {CValue::FromLogical(false), CValue::FromLogical(true), -1, -1},
        {Date(2003, 3, 5), Date(2003, 3, 4), 1, 1},
        {CValue::EmptyDate(), Date(1930, 1, 1), -1, -1},
        {Array({Num(2), Num(1)}), Array({Num(2)}), 0, 0},
        {Array({Text("ABC")}), Array({Text("AB")}), 1, 0},
        {Array({}), Array({Num(1)}), kIncomparable, kIncomparable},
        {Block(1), Block(1), kIncomparable, kIncomparable},
        {CValue::FromBitSet(8), CValue::FromBitSet(8), kIncomparable, kIncomparable},
        {Num(std::nan("")), Num(std::nan("")), kIncomparable, kIncomparable},
        {Num(std::nan("")), Num(1), kIncomparable, kIncomparable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.left.FormatAsText() + " vs " + c.right.FormatAsText());
        EXPECT_EQ(c.left.Compare(c.right, false), c.full);
        EXPECT_EQ(c.left.Compare(c.right, true), c.partial);
    }
}

TEST(ValueCompare, IncomparableValuesAreOnlyNotEqualAndLessOrEqual)
{
    const CValue n = Num(1), t = Text("1");
    EXPECT_TRUE(n.IsNotEqual(t));
    EXPECT_TRUE(n.IsLessOrEqual(t));
    EXPECT_FALSE(n.IsEqual(t));
    EXPECT_FALSE(n.IsGreater(t));
    EXPECT_FALSE(n.IsGreaterOrEqual(t));
    EXPECT_FALSE(n.IsLess(t));
    const CValue nan = Num(std::nan(""));
    EXPECT_FALSE(nan.IsEqual(Num(0)));
    EXPECT_FALSE(nan.IsEqual(nan));
}

TEST(ValueCompare, EqualsMaxAndStartsWith)
{
    EXPECT_TRUE(Array({}).Equals(Array({})));
    EXPECT_TRUE(Array({Num(1), Text("a")}).Equals(Array({Num(1), Text("a")})));
    EXPECT_FALSE(Array({Num(1), Text("a")}).Equals(Array({Num(1), Text("b")})));
    EXPECT_FALSE(Array({Num(1)}).Equals(Array({Num(1), Num(2)})));
    EXPECT_FALSE(Text("ab").Equals(Text("a")));
    EXPECT_EQ(Num(1).Max(Num(3)).ToDouble(), 3);
    EXPECT_EQ(Num(5).Max(Num(3)).ToDouble(), 5);
    EXPECT_TRUE(Memo("abc").StartsWith("ab"));
    EXPECT_FALSE(Text("ab").StartsWith("abc"));
    EXPECT_FALSE(Num(1).StartsWith(""));
}

TEST(ValueConversion, EmptinessLogicalAndIntegers)
{
    EXPECT_TRUE(CValue().IsEmpty());
    EXPECT_TRUE(Num(1e-8).IsEmpty());
    EXPECT_FALSE(Num(0.001).IsEmpty());
    EXPECT_TRUE(Text(" \t\r\n ").IsEmpty());
    EXPECT_FALSE(Text(" a ").IsEmpty());
    EXPECT_FALSE(CValue::FromWindow(nullptr).IsEmpty());
    EXPECT_TRUE(CValue::FromLogical(true).ToLogical());
    EXPECT_FALSE(Num(1).ToLogical());

    struct Case {
        CValue v;
        int want;
    } cases[] = {
        {Memo("12"), 0},
        {Text("12abc"), 12},
        {Text("  -7"), -7},
        {Num(-2.7), -2},
        {Date(2003, 1, 1), 0},
        {CValue::FromLogical(true), 0},
        {Num(1e300), std::numeric_limits<int>::max()},
        {Num(-1e300), std::numeric_limits<int>::min()},
        {Num(std::nan("")), 0},
        {Text("99999999999999999999"), std::numeric_limits<int>::max()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.v.ToInt(), c.want) << c.v.FormatAsText();

    const CValue n = Text("12.75").ToNumber();
    EXPECT_DOUBLE_EQ(n.ToDouble(), 12.75);
    EXPECT_EQ(n.Decimals(), 2);
    EXPECT_EQ(Num(3).ToNumber().ToDouble(), 0);
}

TEST(ValueConversion, MakeBlankKeepsTheType)
{
    CValue n = CValue::FromNumber(12.5, 10, 2);
    n.MakeBlank();
    EXPECT_EQ(n.ToDouble(), 0);
    EXPECT_EQ(n.Width(), 1);
    EXPECT_EQ(n.Decimals(), 0);
    CValue t = Text("abc");
    t.MakeBlank();
    EXPECT_EQ(t.Tag(), ValueTag::Text);
    EXPECT_EQ(t.Width(), 0);
    CValue a = Array({Num(1)});
    a.MakeBlank();
    EXPECT_EQ(a.Count(), 0);
    CValue w = CValue::FromWindow(nullptr);
    w.MakeBlank();
    EXPECT_EQ(w.Tag(), ValueTag::Nil);
}

TEST(ValueArithmetic, MixedKindsInPlace)
{
    CValue x = CValue::FromNumber(7, 10, 3);
    x.Divide(Num(0));
    EXPECT_EQ(x.ToDouble(), 0);
    EXPECT_EQ(x.Width(), 10);
    EXPECT_EQ(x.Decimals(), 3);

    CValue m = Memo("ab");
    m.Add(Text("cd"));
    EXPECT_EQ(m.Tag(), ValueTag::Text);
    EXPECT_EQ(m.TextView(), "abcd");
    EXPECT_EQ(m.Width(), 4);

    CValue d = Date(2003, 2, 28);
    d.Add(Num(1));
    EXPECT_EQ(d.ToDateKey(), "20030301");
    CValue leap = Date(2004, 2, 28);
    leap.StepUp();
    EXPECT_EQ(leap.ToDateKey(), "20040229");
    CValue e = CValue::EmptyDate();
    e.Add(Num(1));
    EXPECT_EQ(e.ToDateKey(), "        ");
    CValue nd = Num(2);
    nd.Add(Date(2003, 12, 31));
    EXPECT_EQ(nd.ToDateKey(), "20040102");

    CValue diff = Date(2004, 3, 1);
    diff.Subtract(Date(2004, 2, 1));
    EXPECT_EQ(diff.ToDouble(), 29);
    EXPECT_EQ(diff.Decimals(), 0);
    CValue back = Date(2004, 3, 1);
    back.Subtract(Num(1));
    EXPECT_EQ(back.ToDateKey(), "20040229");
    CValue numMinusDate = Num(5);
    numMinusDate.Subtract(Date(2004, 3, 1));
    EXPECT_EQ(numMinusDate.ToDouble(), 5);

    CValue t = Text("a");
    t.Multiply(Num(2));
    t.Subtract(Num(1));
    t.Negate();
    EXPECT_EQ(t.TextView(), "a");
    CValue p = Num(2);
    p.Power(Num(10));
    EXPECT_EQ(p.ToDouble(), 1024);
    CValue l = CValue::FromLogical(true);
    l.And(CValue::FromLogical(false));
    EXPECT_FALSE(l.ToLogical());
    l.Or(CValue::FromLogical(true));
    EXPECT_TRUE(l.ToLogical());
    l.Not();
    EXPECT_FALSE(l.ToLogical());
    l.And(Num(1));
    EXPECT_EQ(l.Tag(), ValueTag::Logical);

    CValue r = CValue::FromNumber(2.675, 9, 3);
    r.Round(2);
    EXPECT_DOUBLE_EQ(r.ToDouble(), 2.68);
    EXPECT_EQ(r.Decimals(), 2);
    EXPECT_EQ(r.Width(), 9);
    r.Round(-1);
    EXPECT_EQ(r.Decimals(), 0);
}

TEST(ValueArithmetic, IntoNewValues)
{
    const CValue sum = CValue::MakeSum(CValue::FromNumber(1, 10, 4), Num(2));
    EXPECT_EQ(sum.ToDouble(), 3);
    EXPECT_EQ(sum.Width(), 0);
    EXPECT_EQ(sum.Decimals(), 2);
    EXPECT_EQ(CValue::MakeSum(Text("ab"), Memo("c")).TextView(), "abc");
    EXPECT_EQ(CValue::MakeSum(Date(2003, 1, 31), Num(1)).ToDateKey(), "20030201");
    EXPECT_EQ(CValue::MakeDifference(Date(2003, 1, 31), Date(2003, 1, 1)).ToDouble(), 30);
    const CValue other = CValue::MakeSum(Text("a"), Num(1));
    EXPECT_EQ(other.ToDouble(), 0);
    EXPECT_EQ(other.Decimals(), 2);
    EXPECT_EQ(CValue::MakeQuotient(Num(1), Num(0)).ToDouble(), 0);
    EXPECT_EQ(CValue::MakeQuotient(Num(1), Num(4)).ToDouble(), 0.25);
}

TEST(ValueArithmetic, MakeNextAdvancesDocumentNumbers)
{
    struct Case {
        const char* from;
        const char* to;
    } cases[] = {
        {"A0099", "A0100"},
        {"A9999", "B0000"},
        {" 0041", "00042"},
        {"A", "B"},
        {"\xC0"
         "09",
         "\xC0"
         "10"},
    };
    for (const Case& c : cases) {
        CValue v = Text(c.from);
        v.MakeNext();
        EXPECT_EQ(v.TextView(), c.to) << c.from;
    }
    CValue n = Num(4);
    EXPECT_EQ(n.MakeNext().ToDouble(), 5);
    CValue empty = Text("");
    empty.MakeNext();
    EXPECT_EQ(empty.TextView(), "");
}
