#pragma once
// CValue: the one value type of the expression language, its stack, variables, fields and columns.
// A 32-byte tagged variant with xBase semantics. Owned payloads (texts, memos, code blocks, arrays,
// bit sets) belong to exactly one value and are deep-copied; windows, referred values and native
// functions are never freed by a value. Almost every operation follows a reference first.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/date.h"

class CValue;
class CValueArray;
class CDataWin; // a window object (windows/)
class CTblWin;  // a table window handed to code blocks (windows/)

// The compiled instructions of a code block, defined by the interpreter. A value owns its block and
// copies it with Clone; an implementation may share immutable parts between clones.
class CCodeBlockData {
public:
    virtual ~CCodeBlockData() = default;
    virtual std::unique_ptr<CCodeBlockData> Clone() const = 0;
    virtual int InstructionCount() const = 0;
};

// A native function as the interpreter registers it; defined by the interpreter, never owned by a
// value (registrations live as long as the interpreter).
class CNativeHandler;

enum class ValueTag : std::uint8_t {
    Nil = 0,
    Number1 = 1, // second numeric tag: nothing creates it, every numeric test accepts it
    Number = 2,
    Date = 3, // 8 characters YYYYMMDD, 8 blanks = empty date
    Logical = 4,
    NameMarker = 5,   // interpreter only: word 1 = by reference, width = name kind, decimals = index
    AliasContext = 6, // interpreter only: decimals = table number to restore
    Text = 7,
    Memo = 8,
    CodeBlock = 9,
    Window = 10,
    TableWindow = 11,
    Array = 12,
    Ref = 13,    // never refers to another reference
    Native = 14, // handler, binding words 1 and 2
    Method = 15, // handler, binding word 1, bound object
    BitSet = 16, // 16-bit bit count, then the bit bytes
};

// Result of CValue::Compare for values that cannot be compared.
inline constexpr int kIncomparable = -2;

class CValue {
public:
    CValue() = default;
    CValue(const CValue& other);                // NIL, then Assign
    CValue(CValue&& other) noexcept;            // takes the payload as it is (a reference stays one)
    CValue& operator=(const CValue& other);     // Assign: follows references on both sides
    CValue& operator=(CValue&& other) noexcept; // raw exchange, for containers
    ~CValue() { Clear(); }
    void Swap(CValue& other) noexcept; // exchanges the raw values, references included

    // Construction.
    static CValue FromInt(int v);
    static CValue FromUnsigned(unsigned v);
    static CValue FromDouble(double v); // decimals 2
    static CValue FromNumber(double v, int width, int decimals);
    static CValue FromLogical(bool v);
    static CValue FromString(const char* text);       // null gives NIL
    static CValue FromCString(std::string_view text); // all bytes, embedded zeros included
    static CValue FromMemo(std::string_view text);
    static CValue FromText(std::string_view text, char letter); // SetFromText with width 0
    static CValue FromFieldDef(char letter, int width, int decimals);
    static CValue FromDate(const CDate& date);            // 8 blanks for the null date
    static CValue FromDateKey(std::string_view yyyymmdd); // 8 characters stored as they are
    static CValue EmptyDate();
    static CValue FromArray(const CValueArray& values);
    static CValue FromWindow(CDataWin* window);
    static CValue FromTableWindow(CTblWin* window);
    static CValue FromBitSet(int bitCount); // all clear; 0 bits gives the empty set

    // Assignment and setters (all act on the value `this` refers to).
    void Assign(const CValue& source);
    void SetString(const char* text);    // null leaves NIL
    void SetText(std::string_view text); // tag 7, all bytes
    void SetMemo(std::string_view text); // tag 8
    void SetNumber(double v, int width = 0, int decimals = 2);
    void SetDouble(double v); // keeps the width and decimals of a number, else width 0, decimals 2
    void SetLogical(bool v);
    void SetDate(int year, int month, int day); // invalid gives 8 blanks
    void SetDate(const CDate& date);
    void SetFromText(std::string_view text, char letter, int width);
    void SetFromText(const char* text, char letter, int width); // null: no text
    void SetCodeBlock(const CCodeBlockData& block);             // a copy
    void SetCodeBlock(std::unique_ptr<CCodeBlockData> block);   // takes it; null gives an empty block
    void SetWindow(CDataWin* window);
    void SetTableWindow(CTblWin* window);
    void MakeRef(CValue& target); // drops the old payload without following, refers to target's end
    void BindNative(const CNativeHandler* handler, std::intptr_t word1, std::intptr_t word2);
    void BindMethod(const CNativeHandler* handler, std::intptr_t word1, void* object);
    void SetNameMarker(bool byReference, int nameKind, int nameIndex);
    void SetAliasContext(int tableNumber);
    void Clear();     // frees an owned payload, then NIL; a reference is only dropped
    void MakeBlank(); // the blank of the value's own type

    // Raw fields, for the interpreter and the table layer (of the value itself, no reference followed).
    ValueTag Tag() const { return m_tag; }
    int Width() const { return m_width; }
    int Decimals() const { return m_decimals; }
    void SetWidth(int width) { m_width = width; }
    void SetDecimals(int decimals) { m_decimals = static_cast<std::int16_t>(decimals); }
    bool IsRef() const { return m_tag == ValueTag::Ref; }
    CValue* RefTarget() const; // the referred value, or none

    // Tests and conversions (following a reference, except IsString and IsNumeric).
    CValue& Deref();
    const CValue& Deref() const;
    bool IsString() const { return m_tag == ValueTag::Text || m_tag == ValueTag::Memo; }
    bool IsNumeric() const { return m_tag == ValueTag::Number || m_tag == ValueTag::Number1; }
    ValueTag Type() const { return Deref().m_tag; } // the tag of the value referred to
    bool IsNil() const { return Type() == ValueTag::Nil; }
    bool IsDate() const { return Type() == ValueTag::Date; }
    bool IsLogical() const { return Type() == ValueTag::Logical; }
    bool IsArray() const { return Type() == ValueTag::Array; }
    bool IsCodeBlock() const { return Type() == ValueTag::CodeBlock; }
    bool IsBitSet() const { return Type() == ValueTag::BitSet; }
    bool IsEmpty() const;
    char GetTypeLetter() const;
    bool ToLogical() const;
    int ToInt() const; // saturates at the int range; NaN gives 0
    CValue ToNumber() const;
    double ToDouble() const; // a number's double; 0 for every other kind
    CDate ToDate() const;
    std::string ToDateKey() const;
    int Year() const;
    int Month() const;
    int Day() const;

    // Payload access (following a reference); none, empty or 0 for other kinds.
    const char* TextData() const; // text or memo bytes, NUL-terminated; "" otherwise
    int TextLength() const;       // text or memo length; 0 otherwise
    std::string_view TextView() const;
    char* MutableTextData(); // text or memo bytes to patch in place; none otherwise
    CValueArray* Array();
    const CValueArray* Array() const;
    int Count() const; // array element count; 0 otherwise
    CCodeBlockData* CodeBlock() const;
    CDataWin* Window() const;                    // tag 10
    CTblWin* TableWindow() const;                // tag 11
    const CNativeHandler* NativeHandler() const; // tags 14 and 15
    std::intptr_t BindingWord1() const;
    std::intptr_t BindingWord2() const;
    void* BoundObject() const;                // tag 15
    bool NameByReference() const;             // tag 5
    const unsigned char* BitSetBlock() const; // tag 16: count bytes, then the bits; none otherwise
    int BitCount() const;                     // tag 16; 0 otherwise

    // Comparison. Compare gives -1, 0, 1 or kIncomparable; `partial` is the loose text rule of the
    // script operators other than ==.
    int Compare(const CValue& other, bool partial) const;
    bool IsEqual(const CValue& other) const { return Compare(other, false) == 0; }
    bool IsNotEqual(const CValue& other) const { return Compare(other, false) != 0; }
    bool IsGreater(const CValue& other) const { return Compare(other, false) == 1; }
    bool IsGreaterOrEqual(const CValue& other) const { return Compare(other, false) >= 0; }
    bool IsLess(const CValue& other) const { return Compare(other, false) == -1; }
    bool IsLessOrEqual(const CValue& other) const { return Compare(other, false) < 1; }
    bool Equals(const CValue& other) const;
    const CValue& Max(const CValue& other) const;
    bool StartsWith(const char* prefix) const;
    int Find(const CValue& value, int start) const;
    bool Contains(const CValue& value) const { return Find(value, 0) != -1; }

    // Arithmetic in place: this is the left operand and receives the result.
    void Add(const CValue& right);
    void Subtract(const CValue& right);
    void Multiply(const CValue& right);
    void Divide(const CValue& right);
    void Power(const CValue& right);
    void Negate();
    void Not();
    void And(const CValue& right);
    void Or(const CValue& right);
    void StepUp();
    void StepDown();
    void Round(int places);
    CValue& MakeNext();

    // Arithmetic into a new value.
    static CValue MakeSum(const CValue& left, const CValue& right);
    static CValue MakeDifference(const CValue& left, const CValue& right);
    static CValue MakeQuotient(const CValue& left, const CValue& right);

    // Text forms (core/textform.cpp).
    void FormatText(std::string& out, bool dollarSign = false, bool display = false, char decimalChar = '.') const;
    std::string FormatAsText(bool dollarSign = false, bool display = false, char decimalChar = '.') const;
    void GetText(std::string& out, bool display = false); // a number keeps width 0 afterwards
    std::string ToText(bool display = false);
    void FormatAligned(std::string& out, int width, int align, char fill, bool display = false) const;
    std::string ToAlignedText(int width, int align, char fill = ' ') const;
    CValue MakeTrimmedText(bool display = false) const;
    void KeyText(std::string& out) const;
    std::string LongDateText(int form) const;
    void Upper();
    void Lower();
    CValue Substring(int start, int length) const;
    void OverwriteAt(const CValue& text, int position);

    // Arrays (core/array.cpp); indexes are 0-based.
    CValue& At(int index);
    const CValue& At(int index) const;
    CValue* ElementAt(int index);
    const CValue* ElementAt(int index) const;
    int ArrayAppend(const CValue& value);
    void ArrayInsert(const CValue& value, int position);
    void ArrayDelete(int index);
    void ArrayResize(int count);
    void FillArray(const CValue& value);
    void MakeArray(int count);
    int FindIf(const std::function<bool(const CValue&)>& predicate);
    // Without a comparator: Compare (full) of neighbours. Ends after at most count passes, so an
    // inconsistent comparator cannot keep it running.
    void Sort(const std::function<int(const CValue&, const CValue&)>& comparator = nullptr);

    // Bit sets (core/bitset.cpp); k is 1-based. Outside 1..count, or on another kind: false, no change.
    bool SetBit(int k);
    bool ClearBit(int k);
    bool TestBit(int k) const;
    bool PutBit(int k, const bool* flag = nullptr); // no flag: set

private:
    enum class BitOpKind { Set, Clear, Test, Put };
    bool BitOp(int k, BitOpKind kind, bool flag);
    void TakeText(char* buffer, int length, ValueTag tag); // takes an allocated buffer
    bool SetTextBytes(std::string_view text, ValueTag tag);
    bool CopyFrom(const CValue& source); // into a NIL value; false on an allocation failure
    void SetDateChars(const char chars[8]);
    void ExchangeSort(const std::function<int(const CValue&, const CValue&)>& comparator);

    union Payload {
        double number;
        char date[8];
        std::uint32_t word;
        char* text;
        CValueArray* array;
        CCodeBlockData* block;
        CDataWin* window;
        CTblWin* tableWindow;
        CValue* ref;
        const CNativeHandler* handler;
        unsigned char* bits;
    };
    static void ReleasePayload(ValueTag tag, Payload payload);

    Payload m_payload{.number = 0.0};
    std::intptr_t m_binding1 = 0;
    std::intptr_t m_binding2 = 0;
    std::int32_t m_width = 0;
    std::int16_t m_decimals = 0;
    ValueTag m_tag = ValueTag::Nil;

    friend class CValueArray;
};

static_assert(sizeof(CValue) == 32, "the script value is 32 bytes");

// Runs the destructor of `count` consecutive values (for storage that shrinks).
void DestroyValues(CValue* values, int count);
