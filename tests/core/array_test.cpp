/*
 * Checks CValue as a zero-based array and as a one-based bit set, with expected contents written
 * out as text or raw bytes. The array tests build nested values with the small helpers, change
 * them in place and compare a flattened dump of the result. Several of them pass an element of the
 * array back into that same array, or change it from inside a sort callback, since storage may
 * move or vanish there. The reference test installs a keeper that takes over storage still pointed
 * into, so an old element pointer can be read after the change.
 */
#include "core/array.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/bitset.h"

namespace {

CValue Num(double d) { return CValue::FromDouble(d); }
CValue Text(const char* s) { return CValue::FromString(s); }
// An empty list never enters the loop, so Array({}) is NIL and not an array of no elements.
CValue Array(std::initializer_list<CValue> items)
{
    CValue a;
    for (const CValue& v : items)
        a.ArrayAppend(v);
    return a;
}

// Recurses into nested arrays. Texts get no quotes, so the number 1 and the text "1" dump alike.
std::string Dump(const CValue& v)
{
    if (!v.IsArray())
        return v.MakeTrimmedText().TextData();
    std::string s = "{";
    for (int i = 0; i < v.Count(); ++i)
        s += (i ? "," : "") + Dump(v.At(i));
    return s + "}";
}

} // namespace

TEST(ArrayTest, IndexesAreZeroBasedAndOutOfRangeGivesTheArrayItself)
{
    CValue a = Array({Num(1), Num(2), Num(3)});
    EXPECT_EQ(a.Width(), 3);
    EXPECT_EQ(a.At(0).ToDouble(), 1);
    // The addresses are compared because a bad index answers with a reference to the array itself;
    // ElementAt is the call that reports it, with a null pointer.
    EXPECT_EQ(&a.At(3), &a);
    EXPECT_EQ(&a.At(-1), &a);
    EXPECT_EQ(a.ElementAt(3), nullptr);
    CValue n = Num(1);
    EXPECT_EQ(&n.At(0), &n);
    EXPECT_EQ(n.ElementAt(0), nullptr);
}

TEST(ArrayTest, GrowingAndShrinking)
{
    CValue a;
    EXPECT_EQ(a.ArrayAppend(Num(1)), 1); // NIL becomes an array first
    // Insert positions are clamped: -5 puts 0 in front of the 1, and 10 puts 9 at the end.
    // Deleting at 7 below, past the end, changes nothing.
    a.ArrayInsert(Num(0), -5);
    a.ArrayInsert(Num(9), 10);
    EXPECT_EQ(Dump(a), "{0,1,9}");
    a.ArrayDelete(1);
    a.ArrayDelete(7);
    EXPECT_EQ(Dump(a), "{0,9}");
    EXPECT_EQ(a.Width(), 2);
    a.ArrayResize(4);
    EXPECT_EQ(a.Width(), 4);
    EXPECT_TRUE(a.At(3).IsNil());
    a.ArrayResize(1);
    // A negative size is ignored, so the single element stays.
    a.ArrayResize(-1);
    EXPECT_EQ(Dump(a), "{0}");
    a.FillArray(Text("x"));
    EXPECT_EQ(Dump(a), "{x}");
    a.MakeArray(2);
    EXPECT_EQ(a.Count(), 2);
    EXPECT_TRUE(a.At(0).IsNil());

    CValue t = Text("abc");
    EXPECT_EQ(t.ArrayAppend(Num(1)), 3); // other kinds answer their width and stay
    EXPECT_EQ(t.TextView(), "abc");
}

TEST(ArrayTest, AppendingAnElementOfTheSameArrayCopiesItFirst)
{
    CValue a = Array({Text("first")});
    for (int i = 0; i < 20; ++i)
        a.ArrayAppend(a.At(0)); // the storage moves while the source is in it
    EXPECT_EQ(a.Count(), 21);
    EXPECT_EQ(a.At(20).TextView(), "first");
    // The source sits in the elements that the insert at 0 shifts. The count becomes 22, which
    // makes 21 the last index below.
    a.ArrayInsert(a.At(5), 0);
    EXPECT_EQ(a.At(0).TextView(), "first");
    a.FillArray(a.At(1));
    EXPECT_EQ(a.At(21).TextView(), "first");
    CValue b = Array({Array({Num(1)})});
    b.ArrayAppend(b); // an array appended to itself holds a copy of what it was
    EXPECT_EQ(Dump(b), "{{1},{{1}}}");
}

TEST(ArrayTest, FindInTextsAndArrays)
{
    struct Case {
        CValue hay, needle;
        int start, want;
    } cases[] = {
        {Text("abcb"), Text("b"), 0, 1},
        {Text("abcb"), Text("b"), 2, 3},
        {Text("abcb"), Text("b"), 4, -1},
        {Text(""), Text(""), 0, -1},
        {Text("abc"), Num(1), 0, -1},
        {Array({Num(1), Array({Num(2), Num(9)}), Num(2)}), Num(2), 0, 1},
        {Array({Num(1), Array({}), Num(2)}), Num(2), 0, 2},
        {Array({Num(1), Num(2)}), Num(2), 2, -1},
        {Array({Text("ABC")}), Text("AB"), 0, -1},
        {Num(5), Num(5), 0, -1},
    };
    // The start index is inclusive. An inner array matches by its first element, so 2 is found at
    // index 1 in {1,{2,9},2}, while an empty inner value is passed over and the answer is 2. Array
    // elements must match whole: "AB" does not find "ABC".
    for (const Case& c : cases)
        EXPECT_EQ(c.hay.Find(c.needle, c.start), c.want) << Dump(c.hay);
    EXPECT_TRUE(Array({Num(3)}).Contains(Num(3)));
}

TEST(ArrayTest, FindIfAndSort)
{
    CValue a = Array({Num(3), Num(1), Num(2)});
    EXPECT_EQ(a.FindIf([](const CValue& v) { return v.ToDouble() < 2; }), 1);
    EXPECT_EQ(a.FindIf([](const CValue&) { return false; }), -1);
    a.Sort();
    EXPECT_EQ(Dump(a), "{1,2,3}");
    // A result of 1 means the pair is in the wrong order, so answering 1 for x < y sorts
    // descending.
    a.Sort([](const CValue& x, const CValue& y) { return x.ToDouble() < y.ToDouble() ? 1 : 0; });
    EXPECT_EQ(Dump(a), "{3,2,1}");

    CValue mixed = Array({Num(3), Text("a"), Num(1)});
    mixed.Sort();
    EXPECT_EQ(Dump(mixed), "{3,a,1}"); // no neighbouring pair can be compared

    CValue pairs = Array({Array({Num(2), Text("x")}), Array({Num(1), Text("y")}), Array({Num(2), Text("z")})});
    pairs.Sort();
    EXPECT_EQ(Dump(pairs), "{{1,y},{2,x},{2,z}}"); // stable

    CValue loop = Array({Num(1), Num(2), Num(3), Num(4)});
    int calls = 0;
    loop.Sort([&calls](const CValue&, const CValue&) {
        ++calls;
        return 1; // "greater" whatever the pair: a comparator that never settles
    });
    // The bound is four passes over the three neighbouring pairs of four elements, 12 calls.
    EXPECT_LE(calls, 4 * 3);
    EXPECT_EQ(loop.Count(), 4);

    // A comparator (a script block) may change the array it sorts: the sort stops, nothing is read
    // from the storage that went away.
    CValue shrinking = Array({Num(3), Num(2), Num(1)});
    // The callback still answers 1 after cutting the array to one element, so the sort must notice
    // the change before it swaps the pair.
    shrinking.Sort([&shrinking](const CValue&, const CValue&) {
        shrinking.ArrayResize(1);
        return 1;
    });
    EXPECT_EQ(shrinking.Count(), 1);
    CValue replaced = Array({Num(3), Num(2), Num(1)});
    replaced.Sort([&replaced](const CValue&, const CValue&) {
        replaced = CValue::FromInt(0);
        return 1;
    });
    EXPECT_EQ(replaced.ToDouble(), 0);

    CValue nil;
    nil.Sort();
    EXPECT_TRUE(nil.IsArray());
}

namespace {

// Holds one reference, as the interpreter's stack would, and the storage handed to it.
class OneReference : public CValueArrayKeeper {
public:
    // SetKeeper returns the keeper it replaces, which the destructor puts back, so these objects
    // must end in reverse order of creation.
    explicit OneReference(const CValue* target) : m_target(target), m_outer(CValueArray::SetKeeper(this)) {}
    ~OneReference() { CValueArray::SetKeeper(m_outer); }
    bool RefersInto(const CValue* first, const CValue* end) const override
    {
        // The range is half-open: end itself is outside. std::less orders pointers into unrelated
        // storage too, which a plain < does not guarantee.
        return !std::less<const CValue*>()(m_target, first) && std::less<const CValue*>()(m_target, end);
    }
    // Moving a vector hands over its buffer, so the elements keep their addresses and the target
    // pointer stays valid.
    void Keep(std::vector<CValue>&& storage) override { kept.push_back(std::move(storage)); }
    std::vector<std::vector<CValue>> kept;

private:
    const CValue* m_target;
    CValueArrayKeeper* m_outer;
};

} // namespace

TEST(ArrayTest, AReferencedElementOutlivesEveryInPlaceChange)
{
    struct Case {
        const char* name;
        std::function<void(CValue&)> change;
        const char* after;
    };
    const Case cases[] = {
        {"append past the capacity", [](CValue& a) { a.ArrayAppend(Num(9)); }, "{{1,2},3,9}"},
        {"insert before", [](CValue& a) { a.ArrayInsert(Num(9), 0); }, "{9,{1,2},3}"},
        {"delete", [](CValue& a) { a.ArrayDelete(0); }, "{3}"},
        {"shrink", [](CValue& a) { a.ArrayResize(0); }, "{}"},
        {"replace", [](CValue& a) { a.Assign(Num(0)); }, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CValue a;
        a.MakeArray(2); // no spare capacity: an append must grow the storage
        a.At(0).Assign(Array({Num(1), Num(2)}));
        a.At(1).Assign(Num(3));
        CValue* element = a.ElementAt(0);
        // Declared after the array and alive until the dumps are done, because the kept storage is
        // freed with it.
        OneReference reference(element);
        c.change(a);
        EXPECT_EQ(Dump(a), c.after);
        EXPECT_EQ(Dump(*element), "{1,2}");
    }
}

TEST(BitSetTest, BitsAreOneBasedWithinTheCount)
{
    // SetBit and ClearBit return the bit's former state. In the raw block the data starts at index
    // 2, lowest bit first: bit 1 is 0x01 in [2], bit 16 is 0x80 in [3], and [4] is the spare byte.
    CValue bits = CValue::FromBitSet(16);
    EXPECT_EQ(bits.Width(), 3); // one spare byte when the count is a multiple of 8
    EXPECT_EQ(BitSetByteCount(16), 3);
    EXPECT_EQ(BitSetByteCount(0), 0);
    EXPECT_FALSE(bits.SetBit(1));
    EXPECT_TRUE(bits.TestBit(1));
    EXPECT_TRUE(bits.SetBit(1));
    EXPECT_FALSE(bits.SetBit(16));
    EXPECT_EQ(bits.BitSetBlock()[2], 0x01);
    EXPECT_EQ(bits.BitSetBlock()[3], 0x80);
    EXPECT_FALSE(bits.SetBit(17));
    EXPECT_FALSE(bits.SetBit(0));
    EXPECT_EQ(bits.BitSetBlock()[4], 0);
    EXPECT_TRUE(bits.ClearBit(1));
    EXPECT_FALSE(bits.TestBit(1));
    const bool off = false;
    EXPECT_TRUE(bits.PutBit(16, &off));
    EXPECT_FALSE(bits.TestBit(16));
    // Without a value PutBit sets the bit; either way it returns the state before.
    EXPECT_FALSE(bits.PutBit(9));
    EXPECT_TRUE(bits.TestBit(9));

    CValue empty = CValue::FromBitSet(0);
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_FALSE(empty.SetBit(1));
    CValue text = Text("ab");
    EXPECT_FALSE(text.SetBit(1));
    EXPECT_EQ(text.TextView(), "ab");
}

TEST(BitSetTest, ReadFromAFieldNeverPastItsEnd)
{
    // A count of 200 bits needs 26 bytes; the field holds 4 after the count.
    std::string field("\xC8\x00\xFF\x01\x00\x00", 6);
    CValue v;
    // The first two bytes, C8 00, are the count 200, low byte first. Of the data, FF holds bits 1
    // to 8 and 01 holds bit 9; bit 100 would need a thirteenth data byte.
    v.SetFromText(field, 'V', 6);
    EXPECT_EQ(v.BitCount(), 200);
    EXPECT_EQ(v.Width(), 4);
    EXPECT_TRUE(v.TestBit(8));
    EXPECT_TRUE(v.TestBit(9));
    EXPECT_FALSE(v.TestBit(100)); // beyond the stored bytes: no bit, no change
    EXPECT_FALSE(v.SetBit(100));

    CValue blanks;
    // A blank field is an empty set; its spaces are not taken as a count.
    blanks.SetFromText("      ", 'V', 6);
    EXPECT_TRUE(blanks.IsEmpty());
    EXPECT_EQ(blanks.Width(), 0);

    // Read as long as the field is: count 10 gives 2 bytes.
    CValue exact;
    // The explicit length is needed because the data contains zero bytes. 03 sets bits 1 and 2.
    exact.SetFromText(std::string_view("\x0A\x00\x03\x00\x00\x00", 6), 'V', 6);
    EXPECT_EQ(exact.Width(), 2);
    EXPECT_TRUE(exact.TestBit(2));
    const CValue copy(exact);
    EXPECT_TRUE(copy.TestBit(2));
}
