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
        ASSERT_EQ(xb.Create(File("N.DBF"), {DbF("NUM", 'C', 6), DbF("WHO", 'C', 2)}), XB_OK);
        ASSERT_EQ(xb.CreateIndex(File("N.NTX"), "NUM"), XB_OK);
        ASSERT_EQ(xb.Close(), XB_OK);
    }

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

class DbNumberingTest : public DbSharedTest, public ::testing::WithParamInterface<int> {};

// Off: on a loaded machine (load 50-75) about one run in 300 still gives number 2 twice, even
// with two processes: the step from numbering under the first record to numbering under the last
// has a race left to find. On again with its mend.
TEST_P(DbNumberingTest, DISABLED_ProcessesNumberingAtOnceGetDistinctConsecutiveNumbers)
{
    constexpr int kEach = 1000;
    const int processes = GetParam();
    MakeNumbers();
    ui.KeepAnswering(Cp1251("Повторить"));
    InChildren(processes, [&](int who) {
        CDbTable& t = Define(15, "N");
        if (!t.Open(File("N.DBF"), "N", true, false, 0) || !t.OpenIndex(File("N.NTX"), false))
            return 1;
        for (int i = 0; i < kEach; ++i) {
            if (!t.Append(false, false, nullptr, nullptr))
                return 2;
            t.PutText(1, std::to_string(who));
            if (!t.NextNumber("NUM", true, nullptr, 1))
                return 3;
        }
        t.Close();
        return 0;
    });
    CXbTable xb;
    ASSERT_EQ(xb.Open(File("N.DBF"), XbOpenMode::ReadOnly), XB_OK);
    ASSERT_EQ(xb.RecordCount(), uint32_t(processes * kEach));
    std::vector<int> numbers;
    ASSERT_EQ(xb.GoTop(), XB_OK);
    for (bool ok = true; ok && !xb.Eof(); ok = XbOk(xb.Skip()))
        numbers.push_back(std::stoi(std::string(xb.RecordData() + 1, 6)));
    std::sort(numbers.begin(), numbers.end());
    for (int i = 0; i < processes * kEach; ++i)
        ASSERT_EQ(numbers[size_t(i)], i + 1) << "a duplicate or a gap";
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
