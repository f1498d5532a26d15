#include "tools/seed.h"

#include "xbase/codepage.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const char* kSample = R"(# a comment
table  SAMPLE
number 17
file   WORK\SAMPLE
file   TEMPL\SAMPLE
index  D_CODE+D_DATE
field  D_CODE  C 3
field  D_DATE  C 6
field  D_LAST  N 8
field  SUM     N 12 2
field  DAY     D
field  FLAG    L
field  NOTE    M
field  BLOCK   C 120
field  UPASS   C 20 raw

row
D_CODE = BLK
d_date <<.
    01
.
D_LAST = 007
SUM    = -3.5
DAY    = 20240229
FLAG   = y
NOTE <<END
  Первая строка
# not a comment

END
BLOCK  = |n| IF(n=1, Tmpl_Dir, Net_Dir)+"FORMS" # '|' "x" \ =
UPASS  = $none$

row
# an empty row is a blank record
)";

CSeedTable Parse(const std::string& text)
{
    CSeedTable t;
    CSeedError e;
    EXPECT_TRUE(ParseSeed(text, "sample.txt", t, e)) << e.Text();
    return t;
}

TEST(SeedParse, ReadsStructureAndRowsVerbatim)
{
    CSeedTable t = Parse(kSample);
    EXPECT_EQ(t.name, "SAMPLE");
    EXPECT_EQ(t.number, 17);
    ASSERT_EQ(t.files.size(), 2u);
    EXPECT_EQ(t.files[0], "WORK\\SAMPLE");
    ASSERT_EQ(t.indexes.size(), 1u);
    EXPECT_EQ(t.indexes[0], "D_CODE+D_DATE");
    ASSERT_EQ(t.fields.size(), 9u);
    EXPECT_EQ(t.fields[3].len, 12);
    EXPECT_EQ(t.fields[3].dec, 2);
    EXPECT_EQ(t.fields[4].len, 8);
    EXPECT_EQ(t.fields[6].len, 10);
    EXPECT_TRUE(t.fields[8].raw);
    ASSERT_EQ(t.rows.size(), 2u);
    const CSeedRow& r = t.rows[0];
    EXPECT_EQ(t.Value(r, "D_DATE"), "    01");
    EXPECT_EQ(t.Value(r, "D_LAST"), "7");
    EXPECT_EQ(t.Value(r, "SUM"), "-3.50");
    EXPECT_EQ(t.Value(r, "FLAG"), "T");
    EXPECT_EQ(t.Value(r, "NOTE"), Utf8ToCp1251("  Первая строка\r\n# not a comment\r\n"));
    EXPECT_EQ(t.Value(r, "BLOCK"), "|n| IF(n=1, Tmpl_Dir, Net_Dir)+\"FORMS\" # '|' \"x\" \\ =");
    EXPECT_EQ(t.Value(r, "UPASS"), "$none$");
    for (const auto& v : t.rows[1].values)
        EXPECT_EQ(v, "");
}

TEST(SeedParse, FormatParsesBackToTheSameTable)
{
    CSeedTable t = Parse(kSample);
    std::string text;
    CSeedError e;
    ASSERT_TRUE(FormatSeed(t, text, e)) << e.Text();
    CSeedTable back = Parse(text);
    EXPECT_EQ(back.name, t.name);
    EXPECT_EQ(back.files, t.files);
    EXPECT_EQ(back.indexes, t.indexes);
    ASSERT_EQ(back.rows.size(), t.rows.size());
    for (size_t i = 0; i < t.rows.size(); ++i)
        EXPECT_EQ(back.rows[i].values, t.rows[i].values);
}

TEST(SeedParse, FormatRefusesALoneLineFeed)
{
    CSeedTable t = Parse(kSample);
    t.rows[0].values[t.FieldIndex("NOTE")] = "a\nb";
    std::string text;
    CSeedError e;
    EXPECT_FALSE(FormatSeed(t, text, e));
    EXPECT_NE(e.message.find("NOTE"), std::string::npos);
}

struct CBadCase {
    const char* name;
    std::string text;
    int line;
    const char* says; // part of the message
};

class SeedParseErrors : public testing::TestWithParam<CBadCase> {};

TEST_P(SeedParseErrors, NameFileAndLine)
{
    const CBadCase& c = GetParam();
    CSeedTable t;
    CSeedError e;
    EXPECT_FALSE(ParseSeed(c.text, "bad.txt", t, e));
    EXPECT_EQ(e.file, "bad.txt");
    EXPECT_EQ(e.line, c.line) << e.Text();
    EXPECT_NE(e.message.find(c.says), std::string::npos) << e.Text();
    EXPECT_EQ(e.Text().rfind("bad.txt:" + std::to_string(c.line) + ": ", 0), 0u);
}

const std::string kHead = "table T\nfile T\nfield A C 3\nfield N N 5 2\nfield D D\nfield L L\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, SeedParseErrors,
    testing::Values(CBadCase{"TooLong", kHead + "row\nA = abcd\n", 8, "длиннее"},
                    CBadCase{"CyrillicCountsBytes", kHead + "row\nA = Ёжик\n", 8, "длиннее"},
                    CBadCase{"NotCp1251", kHead + "row\nA = 中\n", 8, "1251"},
                    CBadCase{"NotANumber", kHead + "row\nN = 1,5\n", 8, "не число"},
                    CBadCase{"TooManyDecimals", kHead + "row\nN = 1.555\n", 8, "десятичных"},
                    CBadCase{"NumberTooWide", kHead + "row\nN = 1000\n", 8, "не помещается"},
                    CBadCase{"BadDate", kHead + "row\nD = 20230229\n", 8, "ГГГГММДД"},
                    CBadCase{"BadLogical", kHead + "row\nL = X\n", 8, "логическое"},
                    CBadCase{"UnknownField", kHead + "row\nB = 1\n", 8, "не описано"},
                    CBadCase{"FieldTwice", kHead + "row\nA = 1\nA = 2\n", 9, "уже задано"},
                    CBadCase{"NoEquals", kHead + "row\nA 1\n", 8, "ожидается"},
                    CBadCase{"UnclosedBlock", kHead + "row\n\nA <<END\nx\n", 9, "закрывающей"},
                    CBadCase{"LineBreakInC", kHead + "row\nA <<E\na\nb\nE\n", 8, "перевод строки"},
                    CBadCase{"BadType", "table T\nfile T\nfield A X 3\n", 3, "тип поля"},
                    CBadCase{"BadWidth", "table T\nfile T\nfield A C 300\n", 3, "ширина"},
                    CBadCase{"DuplicateField", "table T\nfile T\nfield A C 3\nfield a C 4\n", 4, "уже описано"},
                    CBadCase{"BadFieldName", "table T\nfile T\nfield LONGFIELDNAME C 3\n", 3, "имя поля"},
                    CBadCase{"RawNotC", "table T\nfile T\nfield A N 3 raw\n", 3, "raw"},
                    CBadCase{"RawNotAscii", "table T\nfile T\nfield A C 8 raw\nrow\nA = пароль\n", 5, "ASCII"},
                    CBadCase{"UnknownDirective", "table T\nfiles T\n", 2, "неизвестная"},
                    CBadCase{"AbsolutePath", "table T\nfile C:\\T\n", 2, "путь"},
                    CBadCase{"NoFields", "table T\nfile T\nrow\n", 3, "нет полей"},
                    CBadCase{"NoFile", "table T\nfield A C 1\n", 2, "file"},
                    CBadCase{"RecordTooLong",
                             "table T\nfile T\n" +
                                 [] {
                                     std::string s;
                                     for (int i = 0; i < 16; ++i)
                                         s += "field F" + std::to_string(i) + " C 255\n";
                                     return s;
                                 }()
                                 + "row\n",
                             18, "4000"}),
    [](const testing::TestParamInfo<CBadCase>& i) { return std::string(i.param.name); });

} // namespace
