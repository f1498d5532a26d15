// Index key expressions, table-driven: the key each expression gives on a record, its type and
// length, and the texts that are refused.
#include "xbase/keyexpr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// NAME C10, CODE C5, D_DATE D, PRICE N11.4, QTY N5, FLAG L, NOTE M
std::vector<CXbField> Fields()
{
    std::vector<CXbField> f;
    // Byte 0 of a record is the deletion mark, so the fields start at 1. Each one begins where the
    // last ended: NAME 1, CODE 11, D_DATE 16, PRICE 24, QTY 35, FLAG 40, NOTE 41.
    uint32_t off = 1;
    auto add = [&](const char* name, char type, uint16_t len, uint8_t dec = 0) {
        CXbField x;
        x.name = name;
        x.type = type;
        x.len = len;
        x.dec = dec;
        x.offset = off;
        off += len;
        f.push_back(x);
    };
    add("NAME", 'C', 10);
    add("CODE", 'C', 5);
    add("D_DATE", 'D', 8);
    add("PRICE", 'N', 11, 4);
    add("QTY", 'N', 5);
    add("FLAG", 'L', 1);
    add("NOTE", 'M', 10);
    return f;
}

struct Rec {
    const char* name;
    const char* code;
    const char* date;
    const char* price; // as stored: right-aligned
    const char* qty;
    char flag;
};

// Lays the values out in the order and widths that Fields() declares. The two must change
// together, or the compiled offsets would read the wrong bytes.
std::string Image(const Rec& r)
{
    std::string s = " ";
    auto put = [&](const char* v, size_t len, bool right) {
        std::string t(v);
        // Cutting to the field's width first keeps the unsigned subtraction below from wrapping on
        // a value that is too long.
        t.resize(std::min(t.size(), len));
        std::string pad(len - t.size(), ' ');
        s += right ? pad + t : t + pad;
    };
    put(r.name, 10, false);
    put(r.code, 5, false);
    put(r.date, 8, false);
    // Numbers are padded on the left: "-12.5000" gets three blanks in front, and the quantity "7"
    // gets four.
    put(r.price, 11, true);
    put(r.qty, 5, true);
    s += r.flag;
    // Ten blanks stand for the memo field, which brings the image to 51 bytes.
    s += "          ";
    return s;
}

const Rec kRec{"\xa8\xa2\xa0\xad\xae\xa2", "U12", "20240131", "-12.5000", "7", 'T'}; // NAME = иванов (CP866)
// A record with nothing filled in. The cases on it expect a blank flag to count as false, a blank
// number as zero and a blank date as empty.
const Rec kBlank{"", "", "", "", "", ' '};

struct Case {
    const char* expr;
    const Rec* rec;
    // The checks measure this with strlen, so an expected key cannot contain a zero byte.
    const char* key;
    char type;
};

class KeyExprCases : public ::testing::TestWithParam<Case> {};

TEST_P(KeyExprCases, GivesTheKey)
{
    const Case& c = GetParam();
    CXbKeyExpr k;
    ASSERT_EQ(k.Compile(c.expr, Fields()), XB_OK) << k.Error();
    std::string rec = Image(*c.rec);
    // Eval gets a bare pointer without a length, so the image must reach at least as far as the
    // expression reads.
    ASSERT_GE(rec.size(), k.RecordLength());
    EXPECT_EQ(k.Type(), c.type);
    // The length is fixed by compiling, before any record is seen, because the keys of one index
    // share one width.
    EXPECT_EQ(k.Length(), std::strlen(c.key));
    EXPECT_EQ(k.Eval(rec.data()), std::string(c.key));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyExprCases,
    ::testing::Values(
        Case{"CODE", &kRec, "U12  ", 'C'}, Case{"code+name", &kRec, "U12  \xa8\xa2\xa0\xad\xae\xa2    ", 'C'},
        Case{"UPPER(NAME)", &kRec, "\x88\x82\x80\x8d\x8e\x82    ", 'C'},
        Case{"dtos(D_DATE)+CODE", &kRec, "20240131U12  ", 'C'}, Case{"D_DATE", &kRec, "20240131", 'D'},
        Case{"DTOS(D_DATE)", &kBlank, "        ", 'C'}, Case{"substr(CODE,2,2)", &kRec, "12", 'C'},
        Case{"SUBSTR(CODE,2)", &kRec, "12  ", 'C'},
        Case{"SUBSTR(CODE,4,5)", &kRec, "     ", 'C'}, // past the field's end: blanks
        Case{"SUBSTR(CODE,QTY,2)", &kRec, "  ", 'C'}, Case{"padr(CODE,7)", &kRec, "U12    ", 'C'},
        Case{"PADR(CODE,2)", &kRec, "U1", 'C'}, Case{"PADR(CODE,4,'*')", &kRec, "U12 ", 'C'},
        Case{"str(PRICE,11,4)", &kRec, "   -12.5000", 'C'}, Case{"STR(QTY)", &kRec, "         7", 'C'},
        Case{"STR(QTY,3)+STR(PRICE,6,1)", &kRec, "  7 -12.5", 'C'}, Case{"STR(PRICE,3)", &kRec, "-13", 'C'},
        Case{"STR(PRICE,2)", &kRec, "**", 'C'}, Case{"if(FLAG,'T','F')+CODE", &kRec, "TU12  ", 'C'},
        Case{"IIF(FLAG,'T','F')+CODE", &kBlank, "F     ", 'C'}, Case{"if(CODE='U','T','F')", &kRec, "T", 'C'},
        Case{"if(CODE='U12  X','T','F')", &kRec, "F", 'C'}, // a longer right side never matches
        Case{"if(CODE='','T','F')", &kBlank, "T", 'C'}, Case{"if(CODE='X'.or.CODE='U1','T','F')", &kRec, "T", 'C'},
        Case{"if(FLAG.and.!empty(D_DATE),'T','F')+dtos(D_DATE)", &kRec, "T20240131", 'C'},
        Case{"if(FLAG.and.!empty(D_DATE),'T','F')+dtos(D_DATE)", &kBlank, "F        ", 'C'},
        Case{"IF(.NOT. EMPTY(QTY),'Y','N')", &kRec, "Y", 'C'},
        Case{"IF(EMPTY(QTY) .OR. .F.,'Y','N')", &kBlank, "Y", 'C'}, Case{"IF(QTY=7,'SEVEN','NO')", &kRec, "SEVEN", 'C'},
        Case{"IF(FLAG,CODE,NAME)", &kRec, "U12       ", 'C'}, // the shorter branch is padded
        Case{"(CODE)+\"-\"", &kRec, "U12  -", 'C'}, Case{"FLAG", &kRec, "T", 'L'}, Case{"QTY", &kRec, "00007", 'N'},
        Case{"QTY", &kBlank, "00000", 'N'}, Case{"PRICE", &kRec, ",,,,+*.',,,", 'N'},
        Case{"QTY+QTY", &kRec, "00014", 'N'}));

// The key expressions other programs write into their index headers, on a table whose file is
// GOODS.DBF.
TEST(KeyExpr, KeysOfOtherPrograms)
{
    // DESCEND turns each byte b into 256 - b: 'U' is 0x55 and gives 0xAB, a blank is 0x20 and
    // gives 0xE0. The RIGHT key is written as two literals because a hex escape would otherwise
    // take in the digit 2 that follows it.
    const Case cases[] = {
        {"FIELD->CODE", &kRec, "U12  ", 'C'},
        {"_FIELD->code+goods->NAME", &kRec, "U12  \xa8\xa2\xa0\xad\xae\xa2    ", 'C'},
        {"Str( FIELD->PRICE, 11, 2 )", &kRec, "     -12.50", 'C'},
        {"LEFT(NAME,2)+RIGHT(CODE,3)", &kRec,
         "\xa8\xa2"
         "2  ",
         'C'}, // RIGHT counts the trailing blanks
        {"RIGHT(CODE,9)", &kRec, "U12  ", 'C'},
        {"STRZERO(QTY,5)", &kRec, "00007", 'C'},
        {"STRZERO(PRICE,9,2)", &kRec, "-00012.50", 'C'},
        {"STRZERO(QTY)", &kBlank, "0000000000", 'C'},
        {"DESCEND(CODE)", &kRec, "\xab\xcf\xce\xe0\xe0", 'C'},
        {"DESCEND(LEFT(CODE,1))+CODE", &kRec, "\xabU12  ", 'C'},
        {"DESCEND(CODE)", &kBlank, "\xe0\xe0\xe0\xe0\xe0", 'C'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expr);
        CXbKeyExpr k;
        // The third argument is the table's own name, which lets a field be qualified as
        // goods->NAME besides FIELD-> and _FIELD->.
        ASSERT_EQ(k.Compile(c.expr, Fields(), "goods"), XB_OK) << k.Error();
        std::string rec = Image(*c.rec);
        EXPECT_EQ(k.Type(), c.type);
        EXPECT_EQ(k.Eval(rec.data()), std::string(c.key));
    }
    CXbKeyExpr k;
    EXPECT_EQ(k.Compile("OTHER->CODE", Fields(), "GOODS"), XB_INDEX_KEY); // another table's field
    EXPECT_EQ(k.Compile("FIELD->", Fields(), "GOODS"), XB_INDEX_KEY);
    EXPECT_EQ(k.Compile("LEFT(CODE,QTY)", Fields(), "GOODS"), XB_INDEX_KEY); // not a constant
    EXPECT_EQ(k.Compile("DESCEND(QTY)", Fields(), "GOODS"), XB_INDEX_KEY);
    EXPECT_EQ(k.Compile("DTOC(D_DATE)", Fields(), "GOODS"), XB_INDEX_KEY); // its text follows a setting
}

TEST(KeyExpr, NumericKeysSortAsNumbers)
{
    // The values ascend, so each key must compare above the one before it. Pairs such as -10 and
    // -9.5 matter most, since the order of their digits alone is the reverse of the order of the
    // numbers.
    const double values[] = {-1000.5, -99.99, -10, -9.5, -1, -0.01, 0, 0.01, 1, 9.5, 10, 99.99, 1000.5};
    std::string prev;
    for (double v : values) {
        char key[10];
        CXbKeyExpr::EncodeNumber(v, 10, 2, key);
        // The length is passed explicitly because the buffer has no room for a terminator.
        std::string k(key, 10);
        if (!prev.empty()) {
            EXPECT_LT(prev, k) << v;
        }
        prev = k;
    }
    char key[6];
    CXbKeyExpr::EncodeNumber(-0.001, 6, 2, key); // rounds to zero: no sign left
    EXPECT_EQ(std::string(key, 6), "000.00");
}

TEST(KeyExpr, RefusedTexts)
{
    const char* bad[] = {
        "",
        "NOSUCH",
        "LOWER(NAME)",
        "CODE+QTY",     // text and number
        "NOTE",         // memo
        "STR(QTY,LEN)", // a length that is not a constant
        "PADR(CODE,QTY)",
        "SUBSTR(CODE,QTY)", // a start that varies without a length
        "CODE+",
        "(CODE",
        "CODE)",
        "'open",
        "IF(CODE,'A','B')", // condition not logical
        "IF(FLAG,'A',1)",   // branches of two types
        "FLAG.AND.CODE",
        "DTOS(CODE)",
        "PADR(NAME,258)",
        "NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME+"
        "NAME+NAME+NAME+NAME",
        "SUBSTR(CODE,1,0)",
        "CODE # NAME",
    };
    // A refused text must leave the object uncompiled and with a message, not only return the
    // error.
    for (const char* text : bad) {
        CXbKeyExpr k;
        EXPECT_EQ(k.Compile(text, Fields()), XB_INDEX_KEY) << text;
        EXPECT_FALSE(k.IsCompiled()) << text;
        EXPECT_FALSE(k.Error().empty()) << text;
    }
}

TEST(KeyExpr, NestingWithinLimits)
{
    CXbKeyExpr k;
    // Thirty levels must compile, while the 100000 below must be refused with an error instead of
    // exhausting the stack. The run of '!' checks the same for a prefix operator, which nests
    // without parentheses.
    std::string ok = std::string(30, '(') + "CODE" + std::string(30, ')');
    EXPECT_EQ(k.Compile(ok, Fields()), XB_OK) << k.Error();
    std::string deep = std::string(100000, '(') + "CODE" + std::string(100000, ')');
    EXPECT_EQ(k.Compile(deep, Fields()), XB_INDEX_KEY);
    EXPECT_EQ(k.Compile(std::string(100000, '!') + "FLAG", Fields()), XB_INDEX_KEY);
    // Oversized constants are accepted and show up only in the result: the number does not fit
    // five places and gives five asterisks, and the start lies past the field's end and gives two
    // blanks. The same object compiles again after the refusals above.
    ASSERT_EQ(k.Compile("STR(99999999999999999999999999,5)+SUBSTR(CODE,99999999999999999999,2)", Fields()), XB_OK)
        << k.Error();
    EXPECT_EQ(k.Eval(Image(kRec).data()), "*****  ");
}

TEST(KeyExpr, KeyOf257Bytes)
{
    // The type is left at its default, which must be text for the field to join with a literal.
    std::vector<CXbField> f(1);
    f[0].name = "BIG";
    f[0].len = 250;
    f[0].offset = 1;
    CXbKeyExpr k;
    ASSERT_EQ(k.Compile("BIG+'1234567'", f), XB_OK) << k.Error();
    // 250 bytes of field and 7 of literal make 257, the longest key taken; the eighth literal
    // character below makes 258 and is refused.
    EXPECT_EQ(k.Length(), 257);
    // The mark byte plus the field's 250 bytes; the literal takes nothing from the record.
    EXPECT_EQ(k.RecordLength(), 251u);
    ASSERT_EQ(k.Compile("BIG+'12345678'", f), XB_INDEX_KEY);
}

} // namespace
