#include "res/strings.h"

#include <gtest/gtest.h>

#include "xbase/codepage.h"

namespace {

TEST(StringTable, EveryLineOfTheCompiledSourceParses)
{
    std::map<int, std::string> table;
    std::vector<CStringTableError> errors;
    EXPECT_TRUE(ParseStringTable(StringTableSource(), table, errors));
    for (const auto& e : errors)
        ADD_FAILURE() << "strings.txt line " << e.line << ": " << e.reason;
    EXPECT_GT(table.size(), 150u);
}

TEST(StringTable, LooksUpTextsInCp1251)
{
    struct {
        int id;
        const char* utf8;
    } const cases[] = {
        {500, "Корректировка запрещена"},
        {501, "Январь"},
        {516, "IV квартал"},
        {537, "Файл %s \n'%s' \n(или его запись) занят в сети!"},
        {757, "-----|---|---Сетка---|---|------"},
        {786, "ПЕРЕСЧЁТ .  .  ."},    // two blanks kept, Ё
        {804, "Накладная Рег.№ "},    // trailing blank kept
        {814, " /НДС закупа вычтен"}, // leading blank kept
        {901, "Ларимос"},
        {32771, "Войти в следующее Окно\nВглубь"}, // menu prompt, then tool tip
        {61507, "Лист %u"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Cp1251ToUtf8(LoadString(c.id)), c.utf8) << c.id;
}

TEST(StringTable, IdsWithoutTextAreEmpty)
{
    for (int id : {0, -1, 521, 744, 756, 57345, 70000})
        EXPECT_EQ(LoadString(id), "") << id;
}

TEST(StringTable, FaultyLinesAreReportedWithTheirNumbers)
{
    const std::string source = "# comment\n"
                               "\n"
                               "10\tгод\\nмесяц\r\n"
                               "11 no tab\n"
                               "x\ttext\n"
                               "12\tbad \\q escape\n"
                               "10\tduplicate\n"
                               "13\t中\n"
                               "14\tWhat?\n";
    std::map<int, std::string> table;
    std::vector<CStringTableError> errors;
    EXPECT_FALSE(ParseStringTable(source, table, errors));
    std::vector<int> lines;
    for (const auto& e : errors)
        lines.push_back(e.line);
    EXPECT_EQ(lines, (std::vector<int>{4, 5, 6, 7, 8}));
    EXPECT_EQ(Cp1251ToUtf8(table[10]), "год\nмесяц");
    EXPECT_EQ(table[14], "What?");
}

} // namespace
