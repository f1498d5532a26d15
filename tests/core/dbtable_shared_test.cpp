// Several processes on one shared table through the table layer: numbering and blank appends
// racing each other. Each child is a fork of the test with its own open of the table.
#include "tests/core/dbtable_util_test.h"
#include "tests/xbase/xbok.h"

#include <algorithm>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class DbSharedTest : public DbTableTest {
protected:
    // The numbering table N.DBF (NUM C6, WHO C2), with its index on NUM.
    void MakeNumbers()
    {
        CXbTable xb;
        ASSERT_EQ(xb.Create(File("N.DBF"), {XbF("NUM", 'C', 6), XbF("WHO", 'C', 2)}), XB_OK);
        ASSERT_EQ(xb.CreateIndex(File("N.NTX"), "NUM"), XB_OK);
        ASSERT_EQ(xb.Close(), XB_OK);
    }

    static constexpr unsigned kChildSeconds = 120;
    // Runs body in `count` children at once (released together) and expects each to exit with 0.
    template <class Body>
    void InChildren(int count, Body body)
    {
        int go[2];
        ASSERT_EQ(::pipe(go), 0);
        std::vector<pid_t> children;
        for (int i = 0; i < count; ++i) {
            const pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                ::alarm(kChildSeconds); // a live-lock ends the child and fails the test
                ::close(go[1]);
                char c;
                (void)!::read(go[0], &c, 1);
                ::_exit(body(i));
            }
            children.push_back(pid);
        }
        ::close(go[0]);
        ::close(go[1]); // every child reads the end of the pipe at once
        for (pid_t pid : children) {
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }
    }
};

class DbNumberingTest : public DbSharedTest, public ::testing::WithParamInterface<int> {
protected:
    // In `processes` children at once, each appends `each` records and numbers them.
    void NumberInChildren(int processes, int each)
    {
        InChildren(processes, [&](int who) {
            CDbTable& t = Define(15, "N");
            if (!t.Open(File("N.DBF"), "N", true, false, 0) || !t.OpenIndex(File("N.NTX"), false))
                return 1;
            for (int i = 0; i < each; ++i) {
                if (!t.Append(false, false, nullptr, nullptr))
                    return 2;
                t.PutText(1, std::to_string(who));
                if (!t.NextNumber("NUM", true, nullptr, 1))
                    return 3;
            }
            t.Close();
            return 0;
        });
    }
    // The numbers on the file are 1 to count, each once.
    void ExpectConsecutive(int count)
    {
        CXbTable xb;
        ASSERT_EQ(xb.Open(File("N.DBF"), XbOpenMode::ReadOnly), XB_OK);
        ASSERT_EQ(xb.RecordCount(), uint32_t(count));
        std::vector<int> numbers;
        ASSERT_EQ(xb.GoTop(), XB_OK);
        for (bool ok = true; ok && !xb.Eof(); ok = XbOk(xb.Skip()))
            numbers.push_back(std::stoi(std::string(xb.RecordData() + 1, 6)));
        std::sort(numbers.begin(), numbers.end());
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(numbers[size_t(i)], i + 1) << "a duplicate or a gap";
    }
};

TEST_P(DbNumberingTest, ProcessesNumberingAtOnceGetDistinctConsecutiveNumbers)
{
    constexpr int kEach = 1000;
    MakeNumbers();
    ui.KeepAnswering(Cp1251("Повторить"));
    NumberInChildren(GetParam(), kEach);
    ExpectConsecutive(GetParam() * kEach);
}

// The first numbers of a table, while the last record is still a blank one that every append
// moves, and then the step to numbering under the last numbered record.
TEST_P(DbNumberingTest, TheFirstNumbersOfATableAreDistinctToo)
{
    constexpr int kTables = 30, kEach = 3;
    ui.KeepAnswering(Cp1251("Повторить"));
    for (int table = 0; table < kTables && !HasFailure(); ++table) {
        ::unlink(File("N.DBF").c_str());
        ::unlink(File("N.NTX").c_str());
        MakeNumbers();
        NumberInChildren(GetParam(), kEach);
        ExpectConsecutive(GetParam() * kEach);
    }
}

INSTANTIATE_TEST_SUITE_P(Processes, DbNumberingTest, ::testing::Values(2, 4, 8));

TEST_F(DbSharedTest, ABlankAppendRacingOtherAppendsIsAlwaysBlank)
{
    constexpr int kEach = 3000;
    constexpr int kProcesses = 5;
    MakeNumbers();
    ui.KeepAnswering(Cp1251("Повторить"));
    InChildren(kProcesses, [&](int who) {
        CDbTable& t = Define(15, "N");
        if (!t.Open(File("N.DBF"), "N", true, false, 0) || !t.OpenIndex(File("N.NTX"), false))
            return 1;
        for (int i = 0; i < kEach; ++i) {
            if (who == 0) {
                // In the index order, where the others' new records come after the last one.
                if (!t.Append(false, false, nullptr, nullptr))
                    return 2;
                if (t.GetText(0) != "      " || t.GetText(1) != "  ")
                    return 4;
                t.Unlock(false);
            } else {
                if (!t.Append(false, false, nullptr, nullptr))
                    return 2;
                char num[8];
                std::snprintf(num, sizeof num, "%d%05d", who, i);
                t.PutText(0, num);
                t.PutText(1, std::to_string(who));
                if (!t.Flush())
                    return 3;
                t.Unlock(false);
            }
        }
        t.Close();
        return 0;
    });
    CXbTable xb;
    ASSERT_EQ(xb.Open(File("N.DBF"), XbOpenMode::ReadOnly), XB_OK);
    ASSERT_EQ(xb.RecordCount(), uint32_t(kProcesses * kEach));
    int blank = 0;
    std::set<std::string> numbers;
    ASSERT_EQ(xb.GoTop(), XB_OK);
    for (bool ok = true; ok && !xb.Eof(); ok = XbOk(xb.Skip())) {
        const std::string num(xb.RecordData() + 1, 6);
        if (num == "      ")
            ++blank;
        else
            EXPECT_TRUE(numbers.insert(num).second) << "a record copied: " << num;
    }
    EXPECT_EQ(blank, kEach);
    EXPECT_EQ(numbers.size(), size_t((kProcesses - 1) * kEach));
}

} // namespace
